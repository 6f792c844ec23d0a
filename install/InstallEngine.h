#pragma once

#include "discovery/SearchFileThread.h"
#include "install/InstallItem.h"
#include "install/InstallPlan.h"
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
        cancelled // an error or the user ended the run
    };

    /** The bytes the item takes once written. */
    juce::int64 getPayloadSize (const InstallItem& item) const;

    /** Adds what installing the item would create or replace, and its net need of space. */
    void addToInstallPlan (const InstallItem& item, InstallPlan& plan, bool computeSizes) const;

    /** Puts the item in its folder, replacing an earlier copy, and remembers the folder. */
    Step install (const InstallItem& item);

    /** Removes the item from its folder, within the limits that protect a user's own files. A
        folder item goes as a whole or not at all. */
    Removal removeExistingItem (const InstallItem& item);

    /** True when every payload entry the item writes matches its recorded size and CRC-32;
        otherwise says the installer is damaged. */
    bool verifyItem (const InstallItem& item);

    /** The folder a content library's link leads to (a library the user moved to another
        drive); nothing for any other item. */
    static juce::File getLinkedLibraryFolder (const InstallItem& item);

    /** The name an earlier folder item is given while it is removed; the next run removes any
        such copy that was left behind. */
    static juce::String getAsideNamePrefix (const InstallItem& item);

    Step uninstall (const InstallItem& item);

    /** Writes every entry below the prefix into the destination; empty on success, else the error. */
    juce::String extractPayloadFolder (const juce::String& prefix, const juce::File& destination);

private:
    Removal removeFolderAsAWhole (const InstallItem& item, const juce::File& dest);
    void removeLeftovers (const InstallItem& item);

    const PayloadArchive& payload;
    InstallReporter& reporter;
    FolderLister lister;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallEngine)
};
