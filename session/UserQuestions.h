#pragma once

#include <juce_core/juce_core.h>

/** What a session asks the person at the screen, and what it tells them in a box of its own. The
    installer's and the uninstaller's boxes answer on the message thread; an unattended run with
    nobody to answer gets fixed answers and a log line instead. The session calls these on the
    message thread only, whichever thread its work runs on. */
class UserQuestions
{
public:
    virtual ~UserQuestions() = default;

    enum class Answer
    {
        retry,
        ignore,
        cancel
    };

    /** A step failed: "Retry", "Ignore" or "Cancel Installation". */
    virtual Answer askRetryIgnoreCancel (const juce::String& message) = 0;

    /** Whether to go on with something that needs the user's word ("Yes" or "No"). */
    virtual bool askYesNo (const juce::String& title, const juce::String& message) = 0;

    /** As askYesNo, for a step that is not lightly taken: "No" is the answer Return gives. */
    virtual bool askYesNoDefaultNo (const juce::String& title, const juce::String& message) = 0;

    /** Whether to go on with what the message describes: the button of okText, or "Cancel". */
    virtual bool confirm (const juce::String& title, const juce::String& message, const juce::String& okText) = 0;

    /** A box with one "OK" button. */
    virtual void showMessage (const juce::String& title, const juce::String& message) = 0;

    /** Whether a person answers these; false where the fixed answers are given. */
    virtual bool isAttended() const = 0;
};
