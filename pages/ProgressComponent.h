#pragma once

#include "pages/MainContentComponent.h"
#include "platform/TaskbarProgress.h"

/** The small box with a bar, a percentage and a status line that long work shows. While it
    follows a run it shows the run's bytes as they are written, the file in progress, the time
    left once the pace is known, and the same on the window's taskbar button. A screen reader
    meets it as a progress bar: its value is the percentage, its description the status line,
    and a new status line is announced. */
class MainContentComponent::ProgressComponent final : public juce::Component,
                                                     private juce::Timer
{
public:
    ProgressComponent();
    ~ProgressComponent() override;

    /** Shows the box below 1.0 and hides it from 1.0 on. */
    void setProgress (float fraction);

    /** Follows the run's meter from now on, showing while the run works; null: follows nothing,
        and the box goes. */
    void follow (const RunMeter* meter);

    /** Shows a new status line (announced to a screen reader unless told not to); an unchanged
        one does nothing. */
    void setStatusText (const juce::String& text, bool announced = true);

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The percentage as painted: 0 to 99 while work goes on. */
    int getPercentage() const;

    /** Where status lines are announced; by default to the screen reader, when one listens. */
    std::function<void (const juce::String&)> announce;

    /** The percentage, an empty line and the status line, as painted. */
    juce::String getText() const;

    float progress = 1.0f;
    juce::String statusText;

    /** What the box says of the time left ("About 2 minutes left"); empty while it says nothing. */
    juce::String timeLeft;

    /** The words for a number of seconds left. */
    static juce::String describeTimeLeft (double seconds);

private:
    void timerCallback() override;

    const RunMeter* meter = nullptr;
    juce::String lastFileShown;
    TaskbarProgress taskbar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressComponent)
};
