#pragma once

#include "discovery/PluginFolders.h"
#include "discovery/PluginFormats.h"
#include "install/InstallItem.h"
#include "pages/FolderChooser.h"
#include "pages/FormatSwitch.h"
#include "pages/MainContentComponent.h"

/** One location page: an on/off switch, a folder chooser and a status line, for one format of
    the table, which carries every difference between the formats; the engine works on the item
    the page makes. */
class MainContentComponent::PluginLocationInstaller : public juce::Component
{
public:
    PluginLocationInstaller (MainContentComponent& owner, const PluginFormat& format);
    ~PluginLocationInstaller() override;

    /** The height of the folder box at the page's foot; the widths kept for the status and a
        program's desktop-shortcut box at the switch's right. */
    static constexpr int folderBoxHeight = 30, statusWidth = 90, desktopBoxWidth = 150;

    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    bool isContentLibrary() const;
    juce::String getDisplayName();
    juce::String getFormatName() const;
    bool is64Bit() const;
    juce::File findInstallLocation();
    juce::String getSettingsKeySuffix() const;
    juce::String getPayloadFolder();
    bool isPackage();
    juce::String getSearchPattern() const;
    juce::String getItemName() const;

    juce::String getProductSettingsKey();
    juce::String getSharedSettingsKey();

    /** What the page is for, as its controls are named: "VST3 64bit", "Corvane Content Library". */
    juce::String getFormatLabel();

    /** Names the page and its controls for screen readers after the format (and the switch
        after its label, which says when the page is not enabled). */
    void labelControls();

    /** Reads the remembered folder, proposes a folder, labels the switch and checks the payload;
        false when the payload lacks the page's item, and the program is ending. */
    bool preparePage();

    /** The page's item as the engine works on it: the answers and the chosen folder. */
    InstallItem makeItem();

    /** The item's path: the chosen folder and the item name; nothing when no folder is chosen. */
    juce::File getDestination();

    /** The bytes the page's item takes once written; nothing when the page is switched off. */
    juce::int64 getPayloadSize();

    /** The run put the page's item in place (or removed it): the status line says so; false
        takes that back (a run undone as a whole). */
    void markFinished (bool finished = true);

    /** The grey overlay over the content library's folder chooser. */
    class HideSettingsComponent final : public juce::Component
    {
    public:
        explicit HideSettingsComponent (MainContentComponent* owner);
        ~HideSettingsComponent() override;

        void mouseDown (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

    private:
        MainContentComponent* owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HideSettingsComponent)
    };

    /** What the page is for: its texts, its item and how its folder is found. */
    const PluginFormat& format;

    juce::String savedLocation;
    MainContentComponent* owner;
    HideSettingsComponent hideSettings;
    FolderChooser folderChooser;
    FormatSwitch enableSwitch;

    /** A program's page only: whether a shortcut on the desktop comes with the Start menu's. */
    FormatSwitch desktopShortcut;
    juce::String statusText;

private:
    /** The switch's row at the page's top, and the part of it at the right that shows the status. */
    juce::Rectangle<int> getSwitchRow() const;
    juce::Rectangle<int> getStatusArea() const;

    juce::File programFilesRoot (bool sixtyFourBit) const;

    /** True when the payload carries the item as a bundle folder (as JUCE builds a VST 3)
        rather than as a single file. */
    bool payloadHoldsBundle();

    /** The library's default folder, unless another account made it. */
    juce::File findLibraryLocation();

    /** A program's lookup: where the installation record puts it, else the remembered folder,
        else the maker's folder below Program Files. */
    juce::File findProgramLocation (juce::String root);

    /** The shortcuts a program's item comes with: the Start menu's, and the desktop's when asked for. */
    std::vector<ItemShortcut> makeShortcuts() const;

    /** The AAX lookup: an earlier bundle, else the remembered folder, else the maker's folder;
        the page switches itself off when there is no plug-in folder at all. */
    juce::File findAAXLocation (juce::String root);

    /** What the lookups need of this page, below the given Program Files folder. */
    PluginLookup makeLookup (const juce::String& root);

    std::optional<bool> holdsBundle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLocationInstaller)
};

//==============================================================================
/** The page of one format, for code that names it: MainContentComponent::PlugLocationInstallerVST3_64. */
template <PluginFormat::Key key> class MainContentComponent::FormatPage final : public PluginLocationInstaller
{
public:
    explicit FormatPage (MainContentComponent& ownerToUse) : PluginLocationInstaller (ownerToUse, getPluginFormat (key))
    {
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FormatPage)
};
