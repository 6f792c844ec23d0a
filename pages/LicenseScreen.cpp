#include "pages/LicenseScreen.h"

#include "app/MarquillApplication.h"

MainContentComponent::LicenseScreen::LicenseScreen (const juce::String& licenseText, MainContentComponent* ownerToUse)
    : owner (ownerToUse)
{
    licenseEditor.setMultiLine (true, true);
    licenseEditor.setReadOnly (true);
    licenseEditor.setText (licenseText, true);

    cancelButton.addListener (this);
    agreeButton.addListener (this);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (agreeButton);
    addAndMakeVisible (licenseEditor);
}

MainContentComponent::LicenseScreen::~LicenseScreen() = default;

void MainContentComponent::LicenseScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff001f36));
}

void MainContentComponent::LicenseScreen::resized()
{
    auto w = getWidth();
    auto h = getHeight();

    licenseEditor.setBounds (10, 10, juce::jmax (0, w - 20), juce::jmax (0, h - juce::jmin (h, 90) - 20));
    cancelButton.setBounds (10, h - 90, w / 2 - 15, 80);
    agreeButton.setBounds (w / 2 + 5, h - 90, w / 2 - 15, 80);
}

void MainContentComponent::LicenseScreen::buttonClicked (juce::Button* button)
{
    if (button == &agreeButton)
    {
        // Hidden at once, so a second quick press cannot post the command again.
        owner->getAnimator().fadeOut (this, 1000);
        owner->postCommandMessage (1);
    }
    else if (button == &cancelButton)
    {
        quitApplication();
    }
}
