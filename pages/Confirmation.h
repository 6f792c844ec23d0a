#pragma once

#include "app/JuceIncludes.h"

#include <functional>

/** Each entry followed by a line break; an empty list gives the empty text. */
juce::String joinLines (const juce::Array<juce::File>& files);

/** A megabyte count as the summary shows it: "12 MB", or "1.23 GB" from 1000 MB on. */
juce::String describeMegabytes (juce::int64 megabytes);

/** Asks about a failed step with "Retry", "Ignore" and "Cancel Installation" (answers 1, 2 and 0).
    Where nobody can answer, it is answered "Cancel Installation" with a log line instead. A Cancel
    sets answeredCancel, which the run's exit code reads. */
int askRetryIgnoreCancel (const juce::String& message, bool answerWithCancel,
                          const std::function<void (const juce::String&)>& log, bool& answeredCancel);

/** Asks whether to go on, with "Yes" and "No". Where nobody can answer, the answer is "No", with
    a log line that says what was asked. */
bool askYesNo (const juce::String& title, const juce::String& message, bool answerWithNo,
               const std::function<void (const juce::String&)>& log);

/** The title of the box that a run shows when another run is at work on its product. */
extern const char* const anotherRunTitle;

/** That box's message, for the product's full name (or its name where it has none). */
juce::String describeAnotherRun (const juce::String& product);
