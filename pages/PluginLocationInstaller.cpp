#include "pages/PluginLocationInstaller.h"

#include "pages/QuitRequests.h"
#include "install/UninstallRecord.h"

MainContentComponent::PluginLocationInstaller::PluginLocationInstaller (MainContentComponent& ownerToUse,
                                                                        const PluginFormat& formatToUse)
    : format (formatToUse),
      owner (&ownerToUse),
      hideSettings (&ownerToUse)
{
    enableSwitch.setComponentID ("switch");
    folderChooser.setComponentID ("folder");

    addAndMakeVisible (folderChooser);
    addAndMakeVisible (enableSwitch);

    if (format.isProgram())
    {
        // Between the switch and the folder box, so that Tab meets it in that order.
        desktopShortcut.setComponentID ("desktop");
        desktopShortcut.setButtonText ("Desktop shortcut");
        desktopShortcut.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
        addAndMakeVisible (desktopShortcut);
    }

    // A screen reader meets each page as a group of its own controls; the overlay over the
    // library's chooser is for the mouse only.
    setFocusContainerType (FocusContainerType::focusContainer);
    hideSettings.setAccessible (false);

    enableSwitch.setToggleState (true, juce::dontSendNotification);
    enableSwitch.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
}

MainContentComponent::PluginLocationInstaller::~PluginLocationInstaller() = default;

void MainContentComponent::PluginLocationInstaller::paint (juce::Graphics& g)
{
    if (! isEnabled())
        g.beginTransparencyLayer (0.5f);

    g.fillAll (juce::Colour (0x40ffffff));
    g.setColour (juce::Colours::white);
    g.drawFittedText (statusText, getStatusArea(), juce::Justification::centredRight, 1, 1.0f);

    if (! isEnabled())
        g.endTransparencyLayer();
}

juce::Rectangle<int> MainContentComponent::PluginLocationInstaller::getSwitchRow() const
{
    // Up to ten pages share the screen: the switch keeps a third of a tall page and the
    // folder box its height, and a low page gives up the gap between them first.
    auto h = getHeight();
    return { 0, 0, getWidth(), juce::jlimit (juce::jmin (h, 20), juce::jmax (20, h / 3), h - folderBoxHeight - 10) };
}

juce::Rectangle<int> MainContentComponent::PluginLocationInstaller::getStatusArea() const
{
    return getSwitchRow().removeFromRight (statusWidth).reduced (5, 0);
}

void MainContentComponent::PluginLocationInstaller::resized()
{
    auto w = getWidth();
    auto h = getHeight();
    auto chooserHeight = juce::jmin (folderBoxHeight, juce::jmax (0, h - 10));

    folderChooser.setBounds (5, h - 5 - chooserHeight, juce::jmax (0, w - 10), chooserHeight);
    hideSettings.setBounds (folderChooser.getBounds());

    // The switch's row: the switch, then a program's desktop-shortcut box, then the status.
    auto row = getSwitchRow().withTrimmedLeft (juce::jmin (5, w)).withTrimmedRight (statusWidth);

    if (desktopShortcut.getParentComponent() == this)
        desktopShortcut.setBounds (row.removeFromRight (juce::jmin (desktopBoxWidth, row.getWidth() / 2)));

    enableSwitch.setBounds (row);
}

//==============================================================================
void MainContentComponent::PluginLocationInstaller::labelControls()
{
    auto label = getFormatLabel();
    setTitle (label);
    enableSwitch.setTitle (getDisplayName());
    folderChooser.setFolderLabel (label);
    desktopShortcut.setTitle ("Desktop shortcut for " + label);
    desktopShortcut.setDescription ("A shortcut on the desktop of every user");
}

std::unique_ptr<juce::AccessibilityHandler> MainContentComponent::PluginLocationInstaller::createAccessibilityHandler()
{
    // Its title names the format; its description is the status line ("finished").
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

//==============================================================================
bool MainContentComponent::PluginLocationInstaller::preparePage()
{
    if (isContentLibrary())
        addAndMakeVisible (hideSettings);

    savedLocation = owner->getProperties().getValue (getProductSettingsKey(), {});

    if (savedLocation.isEmpty())
        savedLocation = owner->getProperties().getValue (getSharedSettingsKey(), {});

    folderChooser.setCurrentFile (findInstallLocation(), true, juce::dontSendNotification);
    enableSwitch.setButtonText (getDisplayName());
    labelControls();

    auto path = getPayloadFolder();
    auto& payload = owner->getSession().getPayload();

    for (int i = 0; i < payload.getNumEntries(); ++i)
    {
        if (payload.getEntry (i)->filename == path)
        {
            if (! isPackage())
                return true;

            break;
        }
    }

    if (isPackage() && payload.hasPrefix (path))
        return true;

    owner->reportFatal ("Internal Error",
                        "Please contact support:\n\npath not found:\n" + path + "\n\nzip content:\n" + payload.getListing(),
                        ExitCodes::missingItem);
    return false;
}

//==============================================================================
InstallItem MainContentComponent::PluginLocationInstaller::makeItem()
{
    InstallItem item;
    item.name = getItemName();
    item.payloadPrefix = getPayloadFolder();

    // An empty chooser would otherwise stand for the working folder.
    if (folderChooser.getCurrentFileText().isNotEmpty())
        item.folder = folderChooser.getCurrentFile();

    item.isFolder = isPackage();
    item.searchPattern = getSearchPattern();
    item.productSettingsKey = getProductSettingsKey();
    item.sharedSettingsKey = getSharedSettingsKey();
    item.is64Bit = is64Bit();

    if (format.isProgram())
    {
        item.program = format.getProgramFileName (owner->getSession().product.name);
        item.shortcuts = makeShortcuts();
    }

    return item;
}

juce::File MainContentComponent::PluginLocationInstaller::getDestination()
{
    return makeItem().getDestination();
}

juce::int64 MainContentComponent::PluginLocationInstaller::getPayloadSize()
{
    if (! enableSwitch.getToggleState())
        return 0;

    return owner->getSession().getEngine().getPayloadSize (makeItem());
}

void MainContentComponent::PluginLocationInstaller::markFinished (bool finished)
{
    statusText = finished ? "finished" : "";
    setDescription (statusText);
    repaint();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
}
