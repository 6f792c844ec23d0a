#include "install/InstalledApps.h"
#include "pages/PluginLocationInstaller.h"

#include "discovery/PluginFolders.h"
#include "install/UninstallRecord.h"
#include "platform/Shortcuts.h"
#include "pages/SearchProgressWindow.h"

// What a page answers about its format, read from the table.
using Page = MainContentComponent::PluginLocationInstaller;

bool Page::isContentLibrary() const
{
    return format.isLibrary();
}

juce::String Page::getFormatName() const
{
    return format.formatName;
}

bool Page::is64Bit() const
{
    return format.is64Bit();
}

juce::String Page::getSettingsKeySuffix() const
{
    return format.settingsSuffix;
}

juce::String Page::getItemName() const
{
    return format.getItemName (owner->getSession().product.name);
}

juce::String Page::getFormatLabel()
{
    return format.getDisplayName (owner->getSession().product.name);
}

juce::String Page::getDisplayName()
{
    // The switch says why a plug-in's page is greyed out; the library's never is.
    if (isContentLibrary() || isEnabled())
        return getFormatLabel();

    return getFormatLabel() + " (not enabled)";
}

juce::String Page::getPayloadFolder()
{
    return format.getPayloadPrefix (owner->getSession().product.name, payloadHoldsBundle());
}

bool Page::isPackage()
{
    switch (format.shape)
    {
        case ItemShape::file:
            return false;
        case ItemShape::fileOrBundle:
            return payloadHoldsBundle();
        case ItemShape::bundle:
        case ItemShape::library:
        case ItemShape::program:
            break;
    }

    return true;
}

juce::String Page::getSearchPattern() const
{
    // An update replaces, and a removal removes, only the library's files of the maker's kinds.
    return isContentLibrary() ? owner->getSession().getMaker().libraryPattern : juce::String();
}

juce::String Page::getProductSettingsKey()
{
    return "InstallLocation_" + owner->getSession().product.name + "_" + getSettingsKeySuffix();
}

juce::String Page::getSharedSettingsKey()
{
    return "InstallLocation_" + getSettingsKeySuffix();
}

bool Page::payloadHoldsBundle()
{
    if (format.shape != ItemShape::fileOrBundle)
        return false;

    // Asked for every item the engine is given; the payload never changes, so it is looked up once.
    if (! holdsBundle.has_value())
        holdsBundle =
            owner->getSession().getPayload().holdsFolder (format.getItemPath (owner->getSession().product.name));

    return *holdsBundle;
}

//==============================================================================
juce::File Page::findInstallLocation()
{
    auto root = programFilesRoot (is64Bit()).getFullPathName();

    switch (format.lookup)
    {
        case FolderLookup::vst2:
            return ::findVST2Location (makeLookup (root));
        case FolderLookup::vst3:
            return ::findVST3Location (makeLookup (root));
        case FolderLookup::clap:
            return ::findCLAPLocation (makeLookup (root), is64Bit());
        case FolderLookup::aax:
            return findAAXLocation (root);
        case FolderLookup::program:
            return findProgramLocation (root);
        case FolderLookup::library:
            break;
    }

    return findLibraryLocation();
}

juce::File Page::programFilesRoot (bool sixtyFourBit) const
{
    auto& session = owner->getSession();
    return sixtyFourBit ? session.programFiles64 : session.programFiles32;
}

PluginLookup Page::makeLookup (const juce::String& root)
{
    return { getItemName(),
             savedLocation,
             root,
             owner->getSession().getFolderLister(),
             [this] (const juce::String& line) { owner->appendLog (line); },
             runSearch,
             owner->getSession().getMaker().makerName };
}

juce::File Page::findAAXLocation (juce::String root)
{
    bool noPlugInFolder = false;
    auto folder = ::findAAXLocation (makeLookup (root), noPlugInFolder);

    if (noPlugInFolder)
        enableSwitch.setToggleState (false, juce::dontSendNotification);

    return folder;
}

juce::File Page::findLibraryLocation()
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

juce::File Page::findProgramLocation (juce::String root)
{
    // The record of this product's installation names where its program went, whatever the
    // folder: it is read only where nobody but the administrators can have written it.
    auto& session = owner->getSession();
    auto recordFile = session.getRecordFile();
    juce::File recorded;
    UninstallRecord record;

    if (InstalledApps::isTrustedRecord (recordFile) && record.load (recordFile))
        for (auto& item : record.items)
            if (item.sharedSettingsKey == getSharedSettingsKey() && item.name == getItemName())
                recorded = item.folder;

    return ::findProgramLocation (makeLookup (root), format.getProgramFileName (session.product.name), recorded);
}

std::vector<ItemShortcut> Page::makeShortcuts() const
{
    auto& session = owner->getSession();
    auto name = session.product.fullName;

    // Both programs on one machine get a shortcut each.
    if (! is64Bit())
        for (auto* page : owner->pages)
            if (page != this && page->format.isProgram() && page->is64Bit() && page->enableSwitch.getToggleState()
                && ! owner->isSkippedOnThisSystem (*page))
            {
                name << " (32-bit)";
                break;
            }

    auto fileName = juce::File::createLegalFileName (name) + ".lnk";
    std::vector<ItemShortcut> shortcuts;
    auto programs = Shortcuts::getCommonProgramsFolder();

    if (programs != juce::File())
        shortcuts.push_back ({ programs.getChildFile (juce::File::createLegalFileName (session.getMaker().makerName))
                                   .getChildFile (fileName),
                               session.product.fullName });

    auto desktop = Shortcuts::getCommonDesktopFolder();

    if (desktopShortcut.getToggleState() && desktop != juce::File())
        shortcuts.push_back ({ desktop.getChildFile (fileName), session.product.fullName });

    return shortcuts;
}
