#include "install/InstalledApps.h"
#include "pages/PluginLocationInstaller.h"

#include "discovery/PluginFolders.h"

using M = MainContentComponent;

// The per-format answers read best as a table.
// clang-format off

//==============================================================================
juce::String M::PlugLocationInstallerVST_32::getFormatName()  { return "VST"; }
bool M::PlugLocationInstallerVST_32::is64Bit()                { return false; }
juce::String M::PlugLocationInstallerVST_32::getItemName()    { return owner->getSession().product.name + ".dll"; }

juce::File M::PlugLocationInstallerVST_32::findInstallLocation()
{
    return findVST2Location (programFilesRoot (false).getFullPathName());
}

//==============================================================================
juce::String M::PlugLocationInstallerVST_64::getFormatName()  { return "VST"; }
bool M::PlugLocationInstallerVST_64::is64Bit()                { return true; }
juce::String M::PlugLocationInstallerVST_64::getItemName()    { return owner->getSession().product.name + ".dll"; }

juce::File M::PlugLocationInstallerVST_64::findInstallLocation()
{
    return findVST2Location (programFilesRoot (true).getFullPathName());
}

//==============================================================================
// A VST 3 plug-in comes as a single file or as a bundle folder of the same name.
juce::String M::PlugLocationInstallerVST3_32::getFormatName() { return "VST3"; }
bool M::PlugLocationInstallerVST3_32::is64Bit()               { return false; }
bool M::PlugLocationInstallerVST3_32::isPackage()             { return payloadHoldsBundle(); }
juce::String M::PlugLocationInstallerVST3_32::getItemName()   { return owner->getSession().product.name + ".vst3"; }

juce::String M::PlugLocationInstallerVST3_32::getPayloadFolder()
{
    return PluginLocationInstaller::getPayloadFolder() + (isPackage() ? "/" : "");
}

juce::File M::PlugLocationInstallerVST3_32::findInstallLocation()
{
    return findVST3Location (programFilesRoot (false).getFullPathName());
}

//==============================================================================
juce::String M::PlugLocationInstallerVST3_64::getFormatName() { return "VST3"; }
bool M::PlugLocationInstallerVST3_64::is64Bit()               { return true; }
bool M::PlugLocationInstallerVST3_64::isPackage()             { return payloadHoldsBundle(); }
juce::String M::PlugLocationInstallerVST3_64::getItemName()   { return owner->getSession().product.name + ".vst3"; }

juce::String M::PlugLocationInstallerVST3_64::getPayloadFolder()
{
    return PluginLocationInstaller::getPayloadFolder() + (isPackage() ? "/" : "");
}

juce::File M::PlugLocationInstallerVST3_64::findInstallLocation()
{
    return findVST3Location (programFilesRoot (true).getFullPathName());
}

//==============================================================================
juce::String M::PlugLocationInstallerAAX_64::getFormatName()    { return "AAX"; }
bool M::PlugLocationInstallerAAX_64::is64Bit()                  { return true; }
bool M::PlugLocationInstallerAAX_64::isPackage()                { return true; }
juce::String M::PlugLocationInstallerAAX_64::getItemName()      { return owner->getSession().product.name + ".aaxplugin"; }
juce::String M::PlugLocationInstallerAAX_64::getPayloadFolder() { return getFormatName() + "/" + getItemName() + "/"; }

juce::File M::PlugLocationInstallerAAX_64::findInstallLocation()
{
    return findAAXLocation (programFilesRoot (true).getFullPathName());
}

//==============================================================================
bool M::LibraryInstaller::isContentLibrary()            { return true; }
juce::String M::LibraryInstaller::getDisplayName()      { return owner->getSession().product.name + " Content Library"; }
juce::String M::LibraryInstaller::getFormatName()       { return "ContentLibrary"; }
bool M::LibraryInstaller::is64Bit()                     { return false; }
juce::String M::LibraryInstaller::getSettingsKeySuffix() { return getFormatName(); }
juce::String M::LibraryInstaller::getPayloadFolder()    { return "ContentLibrary/"; }
bool M::LibraryInstaller::isPackage()                   { return true; }
juce::String M::LibraryInstaller::getSearchPattern()    { return owner->getSession().getMaker().libraryPattern; }
juce::String M::LibraryInstaller::getItemName()         { return "Library." + owner->getSession().product.name; }

juce::File M::LibraryInstaller::findInstallLocation()
{
    auto& maker = owner->getSession().getMaker().makerName;
    auto folder = getLibraryDefaultFolder (maker, owner->getSession().product.name);

    // Another account's folder could hold a link that leads the administrator's run anywhere.
    auto made = InstalledApps::findFolderMadeByAnother (folder);

    if (made == juce::File())
        return folder;

    auto own = InstalledApps::findFolderOfItsOwn (maker, owner->getSession().product.name);
    owner->tellUser ("A folder is not used", made.getFullPathName() +
                                                 " was made by another user account and is not used.\n"
                                                 "The content library goes to " +
                                                 own.getFullPathName() + " instead.");
    return own;
}
// clang-format on
