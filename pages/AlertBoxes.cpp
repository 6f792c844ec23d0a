/*
 * Turns each question into a modal box and the box's result number into the caller's answer. No
 * callback is passed, so a call blocks until its box is closed. Where "No" has to be the default,
 * the box is built by hand and its keys are changed before it runs.
 */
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
        // The third button and Escape both give 0, so a box dismissed without a choice cancels.
        default:
            return Answer::cancel;
    }
}

bool AlertBoxes::askYesNo (const juce::String& title, const juce::String& message)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, "Yes", "No",
                                               nullptr, nullptr);
}

bool AlertBoxes::askYesNoDefaultNo (const juce::String& title, const juce::String& message)
{
    // The look and feel's box, as every other box is; only its keys change, so that a Return
    // pressed without reading says "No".
    std::unique_ptr<juce::AlertWindow> box (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        title, message, "Yes", "No", {}, juce::MessageBoxIconType::QuestionIcon, 2, nullptr));

    for (auto* child : box->getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            // The text alone tells the two buttons apart, so it must match the one given to
            // createAlertWindow.
            auto isNo = button->getButtonText() == "No";
            // The look's own keys go first: a Return left on "Yes" would still accept.
            button->clearShortcuts();
            button->addShortcut (juce::KeyPress (isNo ? 'n' : 'y'));

            if (isNo)
            {
                button->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
                button->addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
            }
        }
    }

    // Only "Yes" closes the box with 1; whatever else ends it counts as "No".
    return box->runModalLoop() == 1;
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
