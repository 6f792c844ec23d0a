#pragma once

#include "install/InstallTransaction.h"
#include "install/UninstallRecord.h"
#include "platform/Registry.h"

/** The product's place among the machine's installed programs: its entry in the installed-apps
    list, and the uninstaller with its record in the product's folder. */
namespace InstalledApps
{
    /** The entry's key below HKEY_LOCAL_MACHINE: a stable name, the maker and the product. */
    juce::String getKeyPath (const juce::String& makerName, const juce::String& productName);

    /** What the entry says, as Windows and package managers read it. */
    struct Entry
    {
        juce::String makerName;
        juce::String productName;
        juce::String fullName;
        juce::String version;
        juce::File uninstaller;

        /** The program whose icon the list shows (an installed standalone program); nothing: the
            uninstaller's. */
        juce::File icon;
        juce::File installLocation;
        juce::int64 installedBytes = 0;
        juce::Time installTime;

        std::vector<Registry::Value> getValues() const;
    };

    /** The switches that make the uninstaller run with no window and no question. */
    juce::String getQuietSwitches();

    /** Makes the product's folder one that only administrators can change (see
        Security::secureProgramFolder), with a maker's folder above it that nobody else owns
        either. A record found in a folder that somebody else had made is theirs and goes. False
        when the folder cannot be made safe: then nothing of the uninstaller's belongs there. */
    bool secureProductFolder (const juce::File& productFolder);

    /** True when the folder, and every folder between it and the common application-data folder
        (where every user may make folders), is either not there yet or a folder that nobody but the
        administrators or the running account can have made: no link, no other account's folder.
        Folders elsewhere (Program Files, a folder the user chose) are not judged here. */
    bool isFolderOfOurs (const juce::File& folder);

    /** The outermost folder on the way to the folder that fails that test, or nothing. */
    juce::File findFolderMadeByAnother (const juce::File& folder);

    /** A folder directly below the common application-data folder, named after the maker and the
        product, that is not there yet or is of ours: where the library goes when its default
        folder was made by another account. */
    juce::File findFolderOfItsOwn (const juce::String& makerName, const juce::String& productName);

    /** True when the record's folder, and the maker's folder above it, can be trusted: nobody but
        the administrators (or the user running the program) can have written the record. */
    bool isTrustedRecord (const juce::File& recordFile);

    /** Commits the run: the uninstaller program (its bytes as given), the record (with the
        earlier record's items that are still in place) and the entry, each written to a new file
        and renamed over; then the run's earlier copies go. The record is the moment the new
        version counts as installed. A failure says what failed. Where the run keeps no
        record (the product's folder could not be made safe), none of them is written: the
        installation stands, and a log line says so. */
    juce::Result registerInstallation (UninstallRecord record, InstallTransaction& run, const void* uninstallerData,
                                       size_t uninstallerSize, InstallReporter& reporter);

    /** The installed version of the product and where it was read ("the record", "the
        installed-apps entry"); both empty when nothing names one. */
    struct InstalledVersion
    {
        juce::String version;
        juce::String source;
    };

    /** The record is what the engine commits an installation by, and the entry follows it (a run
        stopped between the two has its entry rewritten from the record): a trusted record that
        names a version decides. The entry speaks where there is no such record (its folder
        removed, or made by another account, whose record nobody may believe). */
    InstalledVersion findInstalledVersion (const juce::File& recordFile, const juce::String& makerName,
                                           const juce::String& productName);

    /** Before a run changes anything: what a run that was stopped half-way left is undone, or
        finished when its record was already written, and the entry follows the record. */
    void recoverInterruptedRun (const juce::File& recordFile, InstallReporter& reporter);

    /** After a removal: the items that are gone leave the record; when none is left, the record,
        the entry and the uninstaller beside the record go, and the folders the installations
        made once they are empty. True when everything went. */
    bool forgetRemovedItems (const juce::File& recordFile, InstallReporter& reporter);
}
