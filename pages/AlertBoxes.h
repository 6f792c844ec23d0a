#pragma once

#include "session/UserQuestions.h"

/** The questions as the installer's and the uninstaller's boxes ask them: modal, on the message
    thread. */
class AlertBoxes final : public UserQuestions
{
public:
    AlertBoxes() = default;

    Answer askRetryIgnoreCancel (const juce::String& message) override;
    bool askYesNo (const juce::String& title, const juce::String& message) override;
    bool askYesNoDefaultNo (const juce::String& title, const juce::String& message) override;
    bool confirm (const juce::String& title, const juce::String& message, const juce::String& okText) override;
    void showMessage (const juce::String& title, const juce::String& message) override;
    bool isAttended() const override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertBoxes)
};
