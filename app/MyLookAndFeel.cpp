/*
 * Paints the installer's alert boxes, buttons, toggles and text boxes, and rings the focused
 * control once the keyboard has been used. The look is also a key listener: createAlertWindow
 * attaches it to each box it makes, and the main window adds it to itself. A key event sets
 * keyboardCuesShown, which nothing here clears again, and drawFocusRing paints nothing until then.
 * The drawing methods can therefore ask for a ring whenever their control has the focus.
 */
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
    // The base look builds and lays out the window; the steps below only adjust that layout before
    // the caller receives it.
    auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                            numButtons, associatedComponent);

    // A roomier box around the same centre; the buttons end up 15 pixels lower on screen.
    window->setBounds (window->getBounds().expanded (25));

    // Buttons are placed relative to the window, whose corner has just moved 25 pixels up and
    // left. Adding 25 across cancels that, so a button at (100, 80) goes to (125, 120) and keeps
    // its horizontal place on screen.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setTopLeftPosition (button->getX() + 25, button->getY() + 40);

    // The window holds a bare pointer to this look, so the look has to outlive it.
    window->addKeyListener (this);
    return window;
}

void MyLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                  juce::TextLayout& textLayout)
{
    auto w = alert.getWidth();
    auto h = alert.getHeight();

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f, 2.0f);

    // One pixel is kept on each side for the outline; jmax stops a window under two pixels from
    // giving a negative size. The clip then keeps the fill, icon and text off that border.
    juce::Rectangle<int> inner (1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2));
    g.reduceClipRegion (inner);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (inner.toFloat(), 4.0f);

    // A window 200 high allows 198 + 20 = 218, so the cap of 130 applies. With extra components or
    // a third button the text's height limits it too: 40 pixels of text give an icon of 90.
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
        // At size 130 the glyph is 117 high, in a 130-pixel box that starts at (-13, -13);
        // whatever falls outside the inner area is clipped.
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
    // The text starts at x = 131 beside a 130-pixel icon, or at 1 when there is none. Its height
    // leaves out the button row and 20 pixels more.
    textLayout.draw (g, juce::Rectangle<int> (1 + iconSpaceUsed, 30, inner.getWidth(),
                                              inner.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

int MyLookAndFeel::getAlertBoxWindowFlags()
{
    // Only a taskbar entry is asked for, with neither a native title bar nor a drop shadow.
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}

//==============================================================================
void MyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    LookAndFeel_V3::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                          shouldDrawButtonAsDown);

    // Drawn last, so that the base look's surface does not cover it. Passing false counts focus on
    // the button itself, not on a child.
    if (button.hasKeyboardFocus (false))
        drawFocusRing (g, button.getLocalBounds().toFloat(), backgroundColour);
}

void MyLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown)
{
    // The base look's thin focus rectangle would show after every click; the ring replaces it.
    auto fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    // A button 16 high gets 12-point text and a tick box 13.2 wide at y = 1.4. The box ends at x =
    // 17.2, and the text begins at 18.
    auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    auto textColour = button.findColour (juce::ToggleButton::textColourId);
    g.setColour (textColour);
    g.setFont (fontSize);

    // This has to follow setColour, which would set the opacity back to the colour's own.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 5).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);

    // The switch has no surface of its own: its text colour is the one chosen to stand out.
    if (button.hasKeyboardFocus (false))
        drawFocusRing (g, button.getLocalBounds().toFloat(), textColour.contrasting());
}

void MyLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    LookAndFeel_V3::drawTextEditorOutline (g, width, height, editor);

    // The base look marks only an editable box; a read-only one (the licence) gets the ring.
    if (editor.isEnabled() && editor.isReadOnly() && editor.hasKeyboardFocus (true))
        drawFocusRing (g, juce::Rectangle<int> (width, height).toFloat(),
                       editor.findColour (juce::TextEditor::backgroundColourId));
}

// The surface colour only decides between the dark and the white ring; a toggle with black text
// passes white and so gets the dark one.
void MyLookAndFeel::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour surface) const
{
    if (! keyboardCuesShown)
        return;

    // Against the installer's light surfaces the header's dark blue, against dark ones white:
    // either differs from the pixels it covers by far more than 3:1.
    g.setColour (surface.getPerceivedBrightness() > 0.5f ? juce::Colour (0xff001f36) : juce::Colours::white);
    // A 3-pixel line centred 2.5 pixels in covers 1 to 4 pixels from the edge, so the ring stays
    // wholly inside the control.
    g.drawRoundedRectangle (area.reduced (2.5f), 3.0f, 3.0f);
}

void MyLookAndFeel::showKeyboardCues()
{
    // Only the first key gets past this test; later ones cause no repaint.
    if (std::exchange (keyboardCuesShown, true))
        return;

    // This control was last painted without a ring, and gaining the cue does not by itself redraw
    // it.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->repaint();
}

bool MyLookAndFeel::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    showKeyboardCues();

    // Space with a modifier held compares unequal and is passed on.
    if (key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (auto* button = dynamic_cast<juce::Button*> (focused))
        {
            // The focused button must be the listened-to component or lie inside it, so a key in
            // one window cannot click a button in another.
            if (button->isEnabled() && button->isShowing() && originatingComponent != nullptr
                && (originatingComponent == button || originatingComponent->isParentOf (button)))
            {
                // The click is posted, not run here: its handler starts after this key event has
                // returned.
                button->triggerClick();
                return true;
            }
        }
    }

    // False leaves the key to other listeners and parent components.
    return false;
}

bool MyLookAndFeel::keyStateChanged (bool, juce::Component*)
{
    // A key that a control used itself never reaches keyPressed here, but its release does.
    showKeyboardCues();
    return false;
}
