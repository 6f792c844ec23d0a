#pragma once

#include "pages/MainContentComponent.h"

/** The licence agreement over the lower part of the window, with "Cancel" and "I Agree".
    While it shows, the pages under it are hidden, so that neither Tab nor a screen reader
    reaches them; its text scrolls with the arrows, Page Up/Down and Ctrl+Home/End. */
class MainContentComponent::LicenseScreen final : public juce::Component,
                                                  public juce::Button::Listener
{
public:
    LicenseScreen (const juce::String& licenseText, MainContentComponent* owner);
    ~LicenseScreen() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void visibilityChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::TextEditor licenseEditor;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton agreeButton { "I Agree" };

private:
    bool scrollLicense (const juce::KeyPress& key);

    MainContentComponent* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LicenseScreen)
};
