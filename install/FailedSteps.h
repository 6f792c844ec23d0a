#pragma once

#include "install/InstallItem.h"
#include "install/InternalErrors.h"

#include <functional>

/** What a step that failed asks the user, and how a failure only support can explain is told. */
namespace FailedSteps
{
    /** How the user answered a failed step. */
    enum class Outcome
    {
        done,     // the step succeeded, at once or after a retry
        ignored,  // the user chose to go on without it
        cancelled // the user chose to cancel the whole run
    };

    /** Repeats the attempt while it fails and the user answers "Retry"; the message is built
        after each failed attempt, so it can quote that attempt's error. A stop the user asked for
        answers Cancel before any further attempt. */
    Outcome retryOnFailure (InstallReporter& reporter, const std::function<bool()>& attempt,
                            const std::function<juce::String()>& message);

    /** Whether the user asked the run to stop: the item in progress goes no further. */
    bool isStopRequested (InstallReporter& reporter);

    /** A question about a file or folder that could not be changed: most often a running host
        holds it, so the question asks first that the programs be closed. */
    juce::String closeApplicationsFirst (const juce::String& problem);

    /** The system's words for the last error, about the file. */
    juce::String lastSystemError (const juce::File& file);

    /** "Internal Error" with the number for support and one "OK" button. */
    void showInternalError (InstallReporter& reporter, InternalError number);

    /** As above, with what it concerns (a path, a name) on a line of its own below the number. */
    void showInternalError (InstallReporter& reporter, InternalError number, const juce::String& concerning);
}
