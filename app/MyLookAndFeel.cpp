#include "app/MyLookAndFeel.h"

extern "C" const char marquill_font_rubik_bold_italic[];
extern "C" const size_t marquill_font_rubik_bold_italic_size;

MyLookAndFeel::MyLookAndFeel()
{
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));

    boldItalicTypeface =
        juce::Typeface::createSystemTypefaceFor (marquill_font_rubik_bold_italic, marquill_font_rubik_bold_italic_size);
}

MyLookAndFeel::~MyLookAndFeel()
{
    boldItalicTypeface = nullptr;
}

juce::AlertWindow* MyLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                     const juce::String& button1, const juce::String& button2,
                                                     const juce::String& button3, juce::MessageBoxIconType iconType,
                                                     int numButtons, juce::Component* associatedComponent)
{
    auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                            numButtons, associatedComponent);

    // A roomier box around the same centre; the buttons end up 15 pixels lower on screen.
    window->setBounds (window->getBounds().expanded (25));

    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setTopLeftPosition (button->getX() + 25, button->getY() + 40);

    return window;
}

void MyLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                  juce::TextLayout& textLayout)
{
    auto w = alert.getWidth();
    auto h = alert.getHeight();

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f, 2.0f);

    juce::Rectangle<int> inner (1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2));
    g.reduceClipRegion (inner);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (inner.toFloat(), 4.0f);

    auto iconSize = juce::jmin (130, inner.getHeight() + 20);

    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    int iconSpaceUsed = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        auto character = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon ? "!"
                         : alert.getAlertType() == juce::MessageBoxIconType::InfoIcon  ? "i"
                                                                                       : "?";
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font ((float) iconSize * 0.9f, juce::Font::bold), character,
                              (float) (iconSize / -10), (float) (iconSize / -10), (float) iconSize, (float) iconSize,
                              juce::Justification::centred, 0, 0.0f);
        juce::Path icon;
        glyphs.createPath (icon);

        g.setColour (alert.findColour (juce::AlertWindow::textColourId));
        g.fillPath (icon);
        iconSpaceUsed = iconSize;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (1 + iconSpaceUsed, 30, inner.getWidth(),
                                              inner.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

int MyLookAndFeel::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}
