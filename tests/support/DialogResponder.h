#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <vector>

/** Answers the modal alert boxes that the code under test opens, as a test scripted, and
    records what each box said. A box that no answer was scripted for is recorded and closed
    with its last button (the Escape answer), so a surprise never hangs a test. */
class DialogResponder final : private juce::Timer
{
public:
    struct Box
    {
        juce::String title;
        juce::String message;
        juce::MessageBoxIconType icon;
        juce::StringArray buttons;
        juce::String pressed;
        bool wasScripted;
    };

    DialogResponder();
    ~DialogResponder() override;

    /** The next box is answered with the button of this text, after running the action
        (which can, say, remove the fault that the box reports). */
    DialogResponder& thenPress (const juce::String& buttonText, std::function<void()> action = {});

    /** The next box is answered with this button, before what was scripted already. */
    DialogResponder& firstPress (const juce::String& buttonText);

    const std::vector<Box>& getBoxes() const noexcept { return boxes; }
    juce::StringArray getTitles() const;
    int getNumUnanswered() const noexcept { return (int) script.size(); }

    /** Also answer the search's progress windows (normally left alone). */
    void answerSearchWindows (bool shouldAnswer) noexcept { includeSearchWindows = shouldAnswer; }

private:
    void timerCallback() override;

    std::deque<std::pair<juce::String, std::function<void()>>> script;
    std::vector<Box> boxes;
    juce::Component::SafePointer<juce::AlertWindow> lastSeen;
    bool includeSearchWindows = false;
};
