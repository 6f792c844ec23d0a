#pragma once

#include "discovery/PluginFolders.h"
#include "install/InstallItem.h"
#include "pages/FolderChooser.h"
#include "pages/FormatSwitch.h"
#include "pages/MainContentComponent.h"

/** One location page: an on/off switch, a folder chooser and a status line. The virtual
    answers carry every difference between the formats; the engine works on the item they make. */
class MainContentComponent::PluginLocationInstaller : public juce::Component
{
public:
    explicit PluginLocationInstaller (MainContentComponent& owner);
    ~PluginLocationInstaller() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    virtual bool isContentLibrary();
    virtual juce::String getDisplayName();
    virtual juce::String getFormatName() = 0;
    virtual bool is64Bit() = 0;
    virtual juce::File findInstallLocation() = 0;
    virtual juce::String getSettingsKeySuffix();
    virtual juce::String getPayloadFolder();
    virtual bool isPackage();
    virtual juce::String getSearchPattern();
    virtual juce::String getItemName() = 0;
    virtual juce::File findVST3Location (juce::String root);
    virtual juce::File findVST2Location (juce::String root);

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

    juce::String savedLocation;
    MainContentComponent* owner;
    HideSettingsComponent hideSettings;
    FolderChooser folderChooser;
    FormatSwitch enableSwitch;
    juce::String statusText;

protected:
    juce::File programFilesRoot (bool sixtyFourBit) const;

    /** True when the payload carries the item as a bundle folder (as JUCE builds a VST 3)
        rather than as the single file the base answers name. */
    bool payloadHoldsBundle();

    /** The AAX lookup: an earlier bundle, else the remembered folder, else the maker's folder;
        the page switches itself off when there is no plug-in folder at all. */
    juce::File findAAXLocation (juce::String root);

    /** What the lookups need of this page, below the given Program Files folder. */
    PluginLookup makeLookup (const juce::String& root);

private:
    std::optional<bool> holdsBundle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLocationInstaller)
};

//==============================================================================
class MainContentComponent::PlugLocationInstallerVST_32 final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    juce::String getFormatName() override;
    bool is64Bit() override;
    juce::File findInstallLocation() override;
    juce::String getItemName() override;
};

class MainContentComponent::PlugLocationInstallerVST_64 final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    juce::String getFormatName() override;
    bool is64Bit() override;
    juce::File findInstallLocation() override;
    juce::String getItemName() override;
};

class MainContentComponent::PlugLocationInstallerVST3_32 final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    juce::String getFormatName() override;
    bool is64Bit() override;
    juce::File findInstallLocation() override;
    juce::String getPayloadFolder() override;
    bool isPackage() override;
    juce::String getItemName() override;
};

class MainContentComponent::PlugLocationInstallerVST3_64 final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    juce::String getFormatName() override;
    bool is64Bit() override;
    juce::File findInstallLocation() override;
    juce::String getPayloadFolder() override;
    bool isPackage() override;
    juce::String getItemName() override;
};

class MainContentComponent::PlugLocationInstallerAAX_64 final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    juce::String getFormatName() override;
    bool is64Bit() override;
    juce::File findInstallLocation() override;
    juce::String getPayloadFolder() override;
    bool isPackage() override;
    juce::String getItemName() override;
};

class MainContentComponent::LibraryInstaller final : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    bool isContentLibrary() override;
    juce::String getDisplayName() override;
    juce::String getFormatName() override;
    bool is64Bit() override;
    juce::File findInstallLocation() override;
    juce::String getSettingsKeySuffix() override;
    juce::String getPayloadFolder() override;
    bool isPackage() override;
    juce::String getSearchPattern() override;
    juce::String getItemName() override;
};
