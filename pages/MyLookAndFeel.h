#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The installer's look: plain black-on-white alert boxes with a glyph for an icon,
    black combo-box outlines, the typeface of the text logo, and focus rings.

    Focus rings follow Windows' keyboard cues: they appear once a key has been pressed in
    one of the installer's windows and stay from then on, so a mouse user sees the controls
    as they always were. The look also watches the keys of every window it is given: the
    first key shows the cues, and Space presses the focused button. */
class MyLookAndFeel final : public juce::LookAndFeel_V3,
                            public juce::KeyListener
{
public:
    /** How much larger than the framework's a box is on every side, and how much further down
        its buttons sit (so that, the box growing upwards too, they end up lower on screen). */
    static constexpr int alertBoxGrowth = 25;
    static constexpr int alertButtonsDrop = 40;

    MyLookAndFeel();
    ~MyLookAndFeel() override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;

    int getAlertBoxWindowFlags() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    /** Draws the focus ring just inside the area, over a surface of the given colour: dark on
        a light surface, white on a dark one, three pixels wide; nothing while the keyboard
        cues are hidden. */
    void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour surface) const;

    bool areKeyboardCuesShown() const noexcept { return keyboardCuesShown; }

    /** Shows the focus rings from now on, repainting the focused control. */
    void showKeyboardCues();

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    /** Makes the default typeface one with a glyph for every character of the text (the licence
        and the product values): the system's own default when it has them all, else one of the
        system's interface fonts for the text's script, else the installed family that misses
        the fewest. The framework picks no fallback font for a missing glyph by itself. */
    void useTypefaceCovering (const juce::String& text);

    /** How many of the text's characters (white space aside) the typeface has no glyph for. */
    static int countMissingGlyphs (juce::Typeface& typeface, const juce::String& text);

    /** Rubik Bold Italic, from the font data carried in the executable. */
    juce::Typeface::Ptr boldItalicTypeface;

private:
    bool keyboardCuesShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};
