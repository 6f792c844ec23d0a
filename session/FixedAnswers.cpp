/*
 * Answers in place of a person, without opening a box: questions are declined and logged with
 * their answer, while confirm agrees and logs nothing.
 */
#include "session/FixedAnswers.h"

namespace
{
    juce::String oneLine (const juce::String& text)
    {
        // Keeps a message of several lines within one log entry line.
        return text.replace ("\n", " ");
    }
}

FixedAnswers::FixedAnswers (SetupLog& logToUse) : log (logToUse)
{
}

UserQuestions::Answer FixedAnswers::askRetryIgnoreCancel (const juce::String& message)
{
    log.append ("An error has occurred: " + oneLine (message) + " (answered: Cancel Installation)");
    return Answer::cancel;
}

bool FixedAnswers::askYesNo (const juce::String& title, const juce::String& message)
{
    log.append (title + ": " + oneLine (message) + " (answered: No)");
    return false;
}

bool FixedAnswers::askYesNoDefaultNo (const juce::String& title, const juce::String& message)
{
    // Both kinds of question get the same No, so they share one log format.
    return askYesNo (title, message);
}

bool FixedAnswers::confirm (const juce::String&, const juce::String&, const juce::String&)
{
    // What the switches chose is what the caller confirmed.
    return true;
}

void FixedAnswers::showMessage (const juce::String& title, const juce::String& message)
{
    // Nothing is asked here, so no answer is noted.
    log.append (title + ": " + oneLine (message));
}
