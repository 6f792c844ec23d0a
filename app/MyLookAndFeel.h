#pragma once

#include "app/JuceIncludes.h"

/** The installer's look: plain black-on-white alert boxes with a glyph for an icon,
    black combo-box outlines, and the typeface of the text logo. */
class MyLookAndFeel final : public juce::LookAndFeel_V3
{
public:
    MyLookAndFeel();
    ~MyLookAndFeel() override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;

    int getAlertBoxWindowFlags() override;

    /** Rubik Bold Italic, from the font data carried in the executable. */
    juce::Typeface::Ptr boldItalicTypeface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};
