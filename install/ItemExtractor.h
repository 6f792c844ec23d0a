#pragma once

#include "install/InstallItem.h"
#include "install/InstallTransaction.h"
#include "install/ItemRemover.h"
#include "install/ItemStep.h"
#include "install/LibraryLinks.h"
#include "payload/PayloadArchive.h"
#include "platform/GuardedFolder.h"

/** Writes items from the payload into their folders: a plug-in file, a plug-in bundle or the
    content library, and the links a folder item holds. Every byte is checked against the archive
    before it counts as written, and a payload that does not check out is reported as a damaged
    installer. What lay there before is moved out of the way through the remover. */
class ItemExtractor final
{
public:
    ItemExtractor (const PayloadArchive& payload, InstallReporter& reporter, ItemRemover& remover);

    /** Puts the item in its folder as one change of the run: the new copy is written and checked
        beside the destination, then the earlier copy is moved aside and the new one moved in; the
        library and an earlier program's folder are changed file by file the same way. What was written goes to installed. */
    ItemStep write (const InstallItem& item, InstallTransaction& run, InstallItem& installed);

    /** Writes every entry below the prefix into the destination; a failure says what failed.
        The files are new: nothing may lie where they go. When the folder is a new copy that will
        be renamed, finalDestination is where it will lie: links point there, and errors name it. */
    juce::Result extractPayloadFolder (const juce::String& prefix, const juce::File& destination,
                                       const juce::File& finalDestination = {});

private:
    ItemStep writeFileOrBundle (const InstallItem& item, InstallTransaction& run, RunJournal::Change& change,
                                InstallItem& installed);
    /** The library, or a program over its earlier folder: each file of the payload written beside
        its place and moved in, the earlier version's own files (by the record) moved aside, and
        whatever else lies there left as it is. */
    ItemStep writeFileByFile (const InstallItem& item, InstallTransaction& run, RunJournal::Change& change,
                              InstallItem& installed);

    /** The payload's link entries below the prefix, each with its name below it. */
    using LinkEntries = std::vector<std::pair<const juce::ZipFile::ZipEntry*, juce::String>>;
    LinkEntries findLinkEntries (const juce::String& prefix) const;

    /** Makes the library's link entries, each only where the guard sees plain folders all the way
        to it; the guard is closed before any is made. */
    juce::Result createLibraryLinks (const juce::String& prefix, const juce::File& folder,
                                     std::unique_ptr<GuardedFolder> guard);

    /** Makes the link entries below the prefix, once what they point to is there; a failure says
        which link could not be made. */
    juce::Result createPayloadLinks (const juce::String& prefix, const juce::File& destination,
                                     const juce::File& finalDestination);

    void reportDamaged (const juce::String& entryName);

    enum class LibraryCheck
    {
        good,    // no data files, or every one has its hash
        damaged, // one has not: the user was told which
        stopped  // the run was asked to stop meanwhile
    };

    /** Waits for the hashes of the library's data files; a damaged one is logged and named in a box. */
    LibraryCheck checkLibraryFiles();

    const PayloadArchive& payload;
    InstallReporter& reporter;
    ItemRemover& remover;
    LibraryLinks libraryLinks;
    juce::String damagedEntry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemExtractor)
};
