#pragma once

#include "install/UninstallRecord.h"
#include "platform/Platform.h"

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
        juce::File installLocation;
        juce::int64 installedBytes = 0;
        juce::Time installTime;

        std::vector<Platform::RegistryValue> getValues() const;
    };

    /** The switches that make the uninstaller run with no window and no question. */
    juce::String getQuietSwitches();

    /** After an installation: the uninstaller program (its bytes as given), the record (with the
        earlier record's items that are still in place) and the entry. Empty on success, else what
        failed. */
    juce::String registerInstallation (UninstallRecord record, const void* uninstallerData, size_t uninstallerSize,
                                       juce::int64 installedBytes, InstallReporter& reporter);

    /** After a removal: the items that are gone leave the record; when none is left, the record,
        the entry and the uninstaller beside the record go, and the product's folder when it is
        empty. True when everything went. */
    bool forgetRemovedItems (const juce::File& recordFile, InstallReporter& reporter);
}
