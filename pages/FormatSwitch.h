#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A location page's on/off switch. Space toggles it (the look presses every focused button
    with Space); Return is left to the window, which presses its default button, as a check
    box does on Windows, rather than toggling the switch. */
class FormatSwitch final : public juce::ToggleButton
{
public:
    FormatSwitch() = default;
    ~FormatSwitch() override;

    bool keyPressed (const juce::KeyPress& key) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FormatSwitch)
};
