#pragma once

#include "discovery/FolderWalk.h"
#include "install/InstallItem.h"
#include "install/InstallPlan.h"
#include "install/InstallPlanner.h"
#include "install/InstallTransaction.h"
#include "install/ItemExtractor.h"
#include "install/ItemRemover.h"
#include "install/ItemStep.h"
#include "payload/PayloadArchive.h"

/** Plans, installs and removes items from the payload, asking and telling the user through
    the reporter. It knows nothing of pages: an item carries all it needs. It refuses what no
    installation may do and leaves the work to the planner, the extractor and the remover. */
class InstallEngine final
{
public:
    InstallEngine (const PayloadArchive& payload, InstallReporter& reporter, FolderLister lister);

    using Step = ItemStep;
    using Removal = ItemRemover::Removal;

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
    const PayloadArchive& payload;
    InstallReporter& reporter;
    InstallPlanner planner;
    ItemRemover remover;
    ItemExtractor extractor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallEngine)
};
