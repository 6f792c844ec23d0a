/*
 * Draws a translucent grey veil; a click on it shows a warning about changing the installation
 * folder and, once that box is closed, fades the veil out in a quarter of a second.
 */
#include "pages/PluginLocationInstaller.h"

using HideSettings = MainContentComponent::PluginLocationInstaller::HideSettingsComponent;

HideSettings::HideSettingsComponent (MainContentComponent* ownerToUse) : owner (ownerToUse)
{
}

HideSettings::~HideSettingsComponent() = default;

void HideSettings::mouseDown (const juce::MouseEvent&)
{
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Please note:",
                                       "It's not recommended to change the default installation folder.", {});
    owner->getAnimator().fadeOut (this, 250);
}

void HideSettings::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x4c808080));
}
