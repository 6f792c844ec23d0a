#pragma once

#include "discovery/FolderWalk.h"
#include "install/FailedSteps.h"
#include "install/InstallItem.h"
#include "install/LibraryLinks.h"
#include "install/UninstallRecord.h"

/** Takes an earlier item out of its folder within the limits that protect a user's own files:
    what a trusted record names goes, however much (of the library and a program, only that: their
    folders keep the user's files); without a record a folder item goes as a whole and the library
    loses the files of its pattern, each only within the limit of 150 files. An
    earlier copy goes by being moved aside first, so that one in use stays whole. */
class ItemRemover final
{
public:
    ItemRemover (InstallReporter& reporter, FolderLister lister);

    /** How the removal of an earlier item ended. */
    enum class Removal
    {
        cleared,   // its place is free, or the user chose to go on regardless
        kept,      // the earlier item is in use and stays whole: this item must not be written
        unreached, // a library's link leads to a folder that is not there: the link stays
        declined,  // a library's link made by another account, not followed: the link stays
        cancelled  // an error or the user ended the run
    };

    /** How folders are walked for the files counted or removed by pattern; by default plainly, on
        the calling thread. */
    void setFileSearch (FileSearch search);

    /** The record of the installation on this machine, when one can be trusted. Null: none. */
    void setRecord (const UninstallRecord* record);

    /** The record's files of the item at the destination, or null. */
    const InstallItem* findRecordedItem (const InstallItem& item) const;

    /** Removes the item from its folder: by the record where it names the item's files, else a
        folder item as a whole or, in the library, the pattern's files. */
    Removal removeExistingItem (const InstallItem& item);

    /** Removes the copies that earlier runs left beside the item, or puts an earlier copy back
        where nothing took its place. */
    void removeLeftovers (const InstallItem& item);

    /** Moves what lies at the destination aside, asking Retry/Ignore/Cancel while it is in use. */
    FailedSteps::Outcome moveEarlierCopyAside (const juce::File& dest, const juce::File& aside);

    /** Whether the folder at the item's destination may be replaced: a folder that no record
        describes as the item's goes only within the limit. False once refused. */
    bool mayReplaceEarlierFolder (const InstallItem& item);

    /** Adds to found what the pattern matches below the folder, never inside a linked folder, as
        what is found may be deleted. False once refused: a count over the limit (where limited),
        or one the user cancelled. */
    bool findWithinTheLimit (const InstallItem& item, const juce::File& folder, const juce::String& pattern,
                             bool limited, juce::Array<juce::File>& found);

private:
    Removal removeFileOrLink (const juce::File& dest);
    Removal removeFolderAsAWhole (const InstallItem& item, const juce::File& dest);
    /** The files the record names that are still as written (the library's, a program's), then
        the folders they leave empty; everything else stays. */
    Removal removeRecordedFiles (const InstallItem& item, const InstallItem& recorded, const juce::File& folder);
    Removal removeLibraryByPattern (const InstallItem& item, const juce::File& folder, bool linked,
                                    bool linkOfAnotherAccount);

    FileSearch search;
    const UninstallRecord* record = nullptr;
    InstallReporter& reporter;
    FolderLister lister;
    LibraryLinks libraryLinks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemRemover)
};
