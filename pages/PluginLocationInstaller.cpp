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
    auto h = getHeight();

    if (! isEnabled())
        g.beginTransparencyLayer (0.5f);

    g.fillAll (juce::Colour (0x40ffffff));
    g.setColour (juce::Colours::white);

    auto area = getLocalBounds();
    area.removeFromTop (h / 3);
    area.removeFromBottom (juce::jmin (h / 3, area.getHeight()));
    area.removeFromLeft (30);
    area = area.reduced (5);
    g.drawFittedText (statusText, area, juce::Justification::centredLeft, 1, 1.0f);

    if (! isEnabled())
        g.endTransparencyLayer();
}

void MainContentComponent::PluginLocationInstaller::resized()
{
    auto w = getWidth();
    auto h = getHeight();
    auto t = juce::jmin (h, 2 * h / 3);

    folderChooser.setBounds (5, t + 5, juce::jmax (0, w - 10), juce::jmax (0, h - t - 10));
    enableSwitch.setBounds (juce::jmin (5, w), 0, w - juce::jmin (5, w), h - t);
    hideSettings.setBounds (folderChooser.getBounds());

    // The right half of the middle band, beside the status line, which says only "finished".
    auto band = h - t;
    desktopShortcut.setBounds (w / 2, band, juce::jmax (0, w - w / 2 - 5), juce::jmax (0, t - band));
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
