/*
 * Runs steps that may fail and turns a failure into a question or a notice shown through the
 * reporter. retryOnFailure goes back and forth between the attempt and the user's answer, and
 * looks for a stop before the first attempt and after each failed one, so that no question follows
 * a stop. Internal errors ask nothing: they show a number and return.
 */
#include "install/FailedSteps.h"

#include "platform/FileSystem.h"

namespace FailedSteps
{
    bool isStopRequested (InstallReporter& reporter)
    {
        // A reporter may have no meter; its run then counts as not stopped.
        auto* meter = reporter.getMeter();
        return meter != nullptr && meter->isStopRequested();
    }

    juce::String closeApplicationsFirst (const juce::String& problem)
    {
        return "Please close all running applications. " + problem;
    }

    juce::String lastSystemError (const juce::File& file)
    {
        return FileSystem::describeSystemError (FileSystem::getLastSystemError(), file);
    }

    Outcome retryOnFailure (InstallReporter& reporter, const std::function<bool()>& attempt,
                            const std::function<juce::String()>& message)
    {
        // A stop asked for is the Cancel of every step that has not begun yet.
        if (isStopRequested (reporter))
            return Outcome::cancelled;

        while (! attempt())
        {
            if (isStopRequested (reporter))
                return Outcome::cancelled;

            switch (reporter.askRetryIgnoreCancel (message()))
            {
                case InstallReporter::Answer::retry:
                    // Leaves the switch only, so the loop makes the next attempt. Two failures
                    // answered with Retry and then a success make three attempts, two questions
                    // and the outcome done.
                    break;
                case InstallReporter::Answer::ignore:
                    return Outcome::ignored;
                case InstallReporter::Answer::cancel:
                    return Outcome::cancelled;
            }
        }

        return Outcome::done;
    }

    namespace
    {
        juce::String askSupport (InternalError number)
        {
            return "Please contact support: Error Number: " + juce::String ((int) number);
        }
    }

    void showInternalError (InstallReporter& reporter, InternalError number)
    {
        reporter.showNotice ("Internal Error", askSupport (number));
    }

    void showInternalError (InstallReporter& reporter, InternalError number, const juce::String& concerning)
    {
        reporter.showNotice ("Internal Error", askSupport (number) + "\n" + concerning);
    }
}
