#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

/** Sets the process exit code and asks the message loop to end; returns at once. */
void quitWithExitCode (int code);

/** Asks the message loop to end, leaving the exit code as it is; returns at once. */
void quitApplication();

/** Where quit requests go: to the running application unless a test has set its own
    receiver, which gets the exit code, or nothing for a plain quit. */
using QuitReceiver = std::function<void (std::optional<int> exitCode)>;
void setQuitReceiver (QuitReceiver receiver);

/** Holds back the quit requests made while it lives and makes them when it ends, so that a
    quit asked for during start-up cannot end the boxes that start-up still has to show. */
class ScopedQuitDeferral final
{
public:
    ScopedQuitDeferral();
    ~ScopedQuitDeferral();

private:
    JUCE_DECLARE_NON_COPYABLE (ScopedQuitDeferral)
};
