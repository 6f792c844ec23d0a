/*
 * Keeps Return away from the toggle by reporting it as unhandled.
 */
#include "pages/FormatSwitch.h"

FormatSwitch::~FormatSwitch() = default;

bool FormatSwitch::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::returnKey))
        return false;

    return ToggleButton::keyPressed (key);
}
