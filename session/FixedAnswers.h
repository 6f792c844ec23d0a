#pragma once

#include "session/SetupLog.h"
#include "session/UserQuestions.h"

/** The answers of a run that nobody watches (/SUPPRESSMSGBOXES): every failed step is answered
    "Cancel Installation", every question "No", and each says in the log what it was asked. */
class FixedAnswers final : public UserQuestions
{
public:
    explicit FixedAnswers (SetupLog& log);

    Answer askRetryIgnoreCancel (const juce::String& message) override;
    bool askYesNo (const juce::String& title, const juce::String& message) override;
    bool askYesNoDefaultNo (const juce::String& title, const juce::String& message) override;
    bool confirm (const juce::String& title, const juce::String& message, const juce::String& okText) override;
    void showMessage (const juce::String& title, const juce::String& message) override;
    bool isAttended() const override { return false; }

private:
    SetupLog& log;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedAnswers)
};
