#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The progress a window's taskbar button shows while a run works (Windows 7 on, through the
    shell's ITaskbarList3, found at run time); nothing where the system has no such button.

    Use it on the message thread only, and destroy it there: on Windows it joins that thread's
    COM apartment, and leaves it when it goes.
*/
class TaskbarProgress final
{
public:
    TaskbarProgress();

    /** Takes the progress off the button it was shown on. */
    ~TaskbarProgress();

    /** Shows the fraction (0 to 1) on the button of the window with this native handle (a
        juce::ComponentPeer's getNativeHandle()); a null handle or a missing interface: nothing. */
    void show (void* nativeWindowHandle, double fraction);

    /** Takes the progress off the button. */
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskbarProgress)
};
