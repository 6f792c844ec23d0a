#pragma once

#include "discovery/FolderWalk.h"
#include "install/FailedSteps.h"
#include "install/InstallItem.h"
#include "install/InstallPlan.h"
#include "install/InstallTransaction.h"
#include "payload/PayloadArchive.h"

/** Plans, installs and removes items from the payload, asking and telling the user through
    the reporter. It knows nothing of pages: an item carries all it needs. */
class InstallEngine final
{
public:
    InstallEngine (const PayloadArchive& payload, InstallReporter& reporter, FolderLister lister);

    /** How a step on one item ended. */
    enum class Step
    {
        done,     // the item was handled
        skipped,  // there was nothing to do (no folder chosen)
        failed,   // the item is not (wholly) in place; the run goes on with the next item
        cancelled // an error or the user ended the run
    };

    /** How the removal of an earlier item ended. */
    enum class Removal
    {
        cleared,  // its place is free, or the user chose to go on regardless
        kept,     // the earlier item is in use and stays whole: this item must not be written
        unreached, // a library's link leads to a folder that is not there: the link stays
        declined, // a library's link made by another account, not followed: the link stays
        cancelled // an error or the user ended the run
    };

    /** The bytes the item takes once written, as the archive records them. */
    juce::int64 getPayloadSize (const InstallItem& item) const;

    /** The files the item writes. */
    int getPayloadFileCount (const InstallItem& item) const;

    /** Adds what installing the item would create or replace, and what it needs on its volume
        at the run's fullest moment: the new copy is written while the earlier one still lies
        there, so nothing counts as freed. */
    void addToInstallPlan (const InstallItem& item, InstallPlan& plan, bool computeSizes) const;

    /** How the engine walks a folder for the files it counts or removes by pattern; by default
        plainly, on the thread that calls the engine. A caller that has a window for the walk
        (one the user can cancel) sets one that shows it. */
    void setFileSearch (FileSearch search);

    /** The record of the installation on this machine, when one can be trusted: removals and
        updates then follow it rather than the library's pattern. Null: none. */
    void setRecord (const UninstallRecord* record);

    /** Puts the item in its folder as one change of the run: the new copy is written and
        checked beside the destination, then the earlier copy is moved aside and the new one moved
        in. The earlier copy stays aside until the run ends. What was written goes to installed. */
    Step install (const InstallItem& item, InstallTransaction& run, InstallItem& installed);

    /** Removes the item from its folder, within the limits that protect a user's own files: by
        the record where it names the item's files, else a folder item as a whole or, in the
        library, the pattern's files. */
    Removal removeExistingItem (const InstallItem& item);

    /** The folder a content library's link leads to (a library the user moved to another
        drive); nothing for any other item. */
    static juce::File getLinkedLibraryFolder (const InstallItem& item);

    Step uninstall (const InstallItem& item);

    /** Writes every entry below the prefix into the destination; a failure says what failed.
        The files are new: nothing may lie where they go. When the folder is a new copy that will
        be renamed, finalDestination is where it will lie: links point there, and errors name it. */
    juce::Result extractPayloadFolder (const juce::String& prefix, const juce::File& destination,
                                       const juce::File& finalDestination = {});

private:
    Removal removeFolderAsAWhole (const InstallItem& item, const juce::File& dest);
    Removal removeRecordedLibraryFiles (const InstallItem& item, const InstallItem& recorded, const juce::File& folder);
    void removeLeftovers (const InstallItem& item);

    Step installFileOrBundle (const InstallItem& item, InstallTransaction& run, RunJournal::Change& change,
                              InstallItem& installed);
    Step installLibrary (const InstallItem& item, InstallTransaction& run, RunJournal::Change& change,
                         InstallItem& installed);

    /** Moves what lies at the destination aside, asking Retry/Ignore/Cancel while it is in use. */
    FailedSteps::Outcome moveEarlierCopyAside (const juce::File& dest, const juce::File& aside);

    /** The record's files of the item at the destination, or null. */
    const InstallItem* findRecordedItem (const InstallItem& item) const;

    void reportDamaged (const juce::String& entryName);

    /** Whether the user asked the run to stop: the item in progress goes no further. */
    bool stopRequested() const;

    /** A library link that leads to no folder most likely points at a drive that is not
        connected: asked about until it leads somewhere (then linked is where) or the user goes on. */
    FailedSteps::Outcome askAboutUnreachableLibrary (const InstallItem& item, juce::File& linked);

    /** Whether a library behind a link may be worked on where the link leads: a link that the
        administrators or the running account made is, one of another account's only when the
        user says so. Logs where it leads either way. */
    bool mayFollowLibraryLink (const juce::File& link, const juce::File& target, bool installing,
                               bool& madeByAnotherAccount);

    /** Makes the link entries below the prefix, once what they point to is there; a failure says
        which link could not be made. */
    juce::Result createPayloadLinks (const juce::String& prefix, const juce::File& destination,
                                     const juce::File& finalDestination);

    int findFiles (juce::Array<juce::File>& results, const juce::File& folder, const juce::String& pattern,
                   bool& cancelled);

    FileSearch search;
    juce::String damagedEntry;
    const UninstallRecord* record = nullptr;
    const PayloadArchive& payload;
    InstallReporter& reporter;
    FolderLister lister;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallEngine)
};
