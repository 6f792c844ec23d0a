#include "pages/AlertBoxes.h"

UserQuestions::Answer AlertBoxes::askRetryIgnoreCancel (const juce::String& message)
{
    switch (juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, "An error has occurred",
                                                   message, "Retry", "Ignore", "Cancel Installation", nullptr, nullptr))
    {
        case 1:
            return Answer::retry;
        case 2:
            return Answer::ignore;
        default:
            return Answer::cancel;
    }
}

bool AlertBoxes::askYesNo (const juce::String& title, const juce::String& message)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, "Yes", "No",
                                               nullptr, nullptr);
}

bool AlertBoxes::confirm (const juce::String& title, const juce::String& message, const juce::String& okText)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, okText, "Cancel",
                                               nullptr, nullptr);
}

void AlertBoxes::showMessage (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, title, message, {});
}
