#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The command line's switches as a table: each switch in the first column, its meaning in the
    second, every meaning starting at one place; a switch too wide for its column has the line to
    itself, its meaning below it. The notes after the switches follow as paragraphs. It reads the
    text that CommandLineOptions::getUsage writes: "switch\tmeaning" lines, then the notes. */
class SwitchTable final : public juce::Component
{
public:
    SwitchTable (const juce::String& usage, const juce::Font& font);

    /** The box that shows the table below LEAD (which may be empty), with an OK button; it returns
        when the box is closed. */
    static void showBox (const juce::String& title, const juce::String& lead, const juce::String& usage);

    /** The places of the texts, for WIDTH: what paint() draws and the height it needs. */
    struct Cell
    {
        juce::String text;
        juce::Rectangle<float> area;
    };

    struct Layout
    {
        std::vector<Cell> switches, meanings, notes;
        float height = 0.0f;
    };

    Layout layOut (float width) const;

    /** The width at which no meaning is wrapped, within reason (a long one is). */
    float getBestWidth() const;

    void paint (juce::Graphics& g) override;

private:
    float getTextHeight (const juce::String& text, float width) const;

    juce::StringArray switchTexts, meaningTexts, noteTexts;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchTable)
};
