#pragma once

#include "pages/MainContentComponent.h"

/** The licence agreement over the lower part of the window, with "Cancel" and "I Agree". */
class MainContentComponent::LicenseScreen final : public juce::Component,
                                                  public juce::Button::Listener
{
public:
    LicenseScreen (const juce::String& licenseText, MainContentComponent* owner);
    ~LicenseScreen() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::TextEditor licenseEditor;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton agreeButton { "I Agree" };

private:
    MainContentComponent* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LicenseScreen)
};
