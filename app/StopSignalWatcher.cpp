/*
 * Turns a caught stop signal into a call of the owner's callback, checking for one every 50
 * milliseconds once start has run.
 */
#include "app/StopSignalWatcher.h"

#include "platform/ThisProcess.h"

StopSignalWatcher::StopSignalWatcher (std::function<void()> onStopToUse) : onStop (std::move (onStopToUse))
{
}

StopSignalWatcher::~StopSignalWatcher()
{
    stopTimer();
}

void StopSignalWatcher::start()
{
    ThisProcess::catchStopSignals();
    startTimer (50);
}

void StopSignalWatcher::timerCallback()
{
    if (ThisProcess::takeStopSignal() && onStop != nullptr)
        onStop();
}
