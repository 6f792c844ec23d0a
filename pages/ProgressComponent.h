#pragma once

#include "pages/MainContentComponent.h"

/** The small box with a bar, a percentage and a status line that long work shows. It keeps
    the window alive by running the message loop for 50 ms at each step. */
class MainContentComponent::ProgressComponent final : public juce::Component
{
public:
    ProgressComponent() = default;
    ~ProgressComponent() override;

    /** Shows the box below 1.0 and hides it from 1.0 on, then pumps the message loop. */
    void setProgress (float fraction);

    /** Shows a new status line; an unchanged one does nothing. */
    void setStatusText (const juce::String& text);

    void paint (juce::Graphics& g) override;

    /** The percentage, an empty line and the status line, as painted. */
    juce::String getText() const;

    float progress = 1.0f;
    juce::String statusText;

    /** How long each step lets the message loop run. */
    static constexpr int pumpMilliseconds = 50;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressComponent)
};
