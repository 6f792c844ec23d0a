#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Hands Ctrl+C and termination requests to a program's own stop logic, the same as its window's
    close button: the signals themselves only raise a flag, which this reads on the message thread.
    Without it, JUCE would end the message loop at once, under a run still at work. */
class StopSignalWatcher final : private juce::Timer
{
public:
    explicit StopSignalWatcher (std::function<void()> onStop);
    ~StopSignalWatcher() override;

    /** Catches the signals from now on and starts watching for them. */
    void start();

private:
    void timerCallback() override;

    std::function<void()> onStop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StopSignalWatcher)
};
