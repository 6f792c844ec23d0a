#pragma once

#include "pages/MainContentComponent.h"

/** The small box with a bar, a percentage and a status line that long work shows. It keeps
    the window alive by running the message loop for 50 ms at each step. A screen reader meets
    it as a progress bar: its value is the percentage, its description the status line, and a
    new status line is announced. */
class MainContentComponent::ProgressComponent final : public juce::Component
{
public:
    ProgressComponent();
    ~ProgressComponent() override;

    /** Shows the box below 1.0 and hides it from 1.0 on, then pumps the message loop. */
    void setProgress (float fraction);

    /** Shows a new status line; an unchanged one does nothing. */
    void setStatusText (const juce::String& text);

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

    /** How long each step lets the message loop run. */
    static constexpr int pumpMilliseconds = 50;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressComponent)
};
