#include "pages/MyLookAndFeel.h"
#include "payload/ZstdInputStream.h"

#include <limits>
#include <set>

namespace
{
    const juce::Identifier alertMessageKey ("marquillAlertMessage");

    /** Breaks every line wider than the width, after a path separator or a blank where one
        fits, else after the last character that fits: a path has few blanks to wrap at. */
    juce::String wrapLongLines (const juce::String& text, const juce::Font& font, float width)
    {
        juce::StringArray lines;

        for (auto line : juce::StringArray::fromLines (text))
        {
            while (font.getStringWidthFloat (line) > width && line.length() > 1)
            {
                int fits = 1;

                while (fits < line.length() && font.getStringWidthFloat (line.substring (0, fits + 1)) <= width)
                    ++fits;

                auto cut = fits;

                for (int i = fits; i > fits / 2; --i)
                {
                    if (juce::String ("/\\ ").containsChar (line[i - 1]))
                    {
                        cut = i;
                        break;
                    }
                }

                lines.add (line.substring (0, cut));
                line = line.substring (cut);
            }

            lines.add (line);
        }

        return lines.joinIntoString ("\n");
    }

    /** The box's title and message laid out as the framework lays them out, at another width. */
    juce::TextLayout layoutAlertText (juce::AlertWindow& alert, juce::LookAndFeel& look, float width)
    {
        juce::AttributedString text;
        text.append (alert.getName(), look.getAlertWindowTitleFont());

        auto message = wrapLongLines (alert.getProperties()[alertMessageKey].toString(),
                                      look.getAlertWindowMessageFont(), width);

        if (message.isNotEmpty())
            text.append ("\n\n" + message, look.getAlertWindowMessageFont());

        text.setColour (alert.findColour (juce::AlertWindow::textColourId));
        text.setJustification (alert.getAlertType() == juce::MessageBoxIconType::NoIcon
                                   ? juce::Justification::centredTop
                                   : juce::Justification::topLeft);

        juce::TextLayout layout;
        layout.createLayoutWithBalancedLineLengths (text, width);
        return layout;
    }

    // Where the text starts below the box's top, and what it keeps clear on its right.
    constexpr int alertTextTop = 30;
    constexpr int alertTextRightMargin = 15;
    constexpr int largestIcon = 130;
}

// Embedded by the build (one Zstandard frame that records the font's size).
extern "C" const char marquill_font_rubik_bold_italic_compressed[];
extern "C" const size_t marquill_font_rubik_bold_italic_compressed_size;

namespace
{
    /** The header's font, decoded once and kept for the run; empty if the frame does not decode whole. */
    const juce::MemoryBlock& getBoldItalicFontData()
    {
        static const juce::MemoryBlock font = []
        {
            juce::MemoryBlock block;
            const auto* frame = marquill_font_rubik_bold_italic_compressed;
            const auto frameSize = marquill_font_rubik_bold_italic_compressed_size;
            auto size = ZstdInputStream::contentSizeOf (frame, frameSize);
            if (size < 0)
                return block;
            ZstdInputStream decoding (std::make_unique<juce::MemoryInputStream> (frame, frameSize, false), size);
            decoding.readIntoMemoryBlock (block);
            if (decoding.failed() || (juce::int64) block.getSize() != size)
                block.reset();
            return block;
        }();
        return font;
    }
}

MyLookAndFeel::MyLookAndFeel()
{
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));

    const auto& font = getBoldItalicFontData();
    if (! font.isEmpty())
        boldItalicTypeface = juce::Typeface::createSystemTypefaceFor (font.getData(), font.getSize());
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
    window->setBounds (window->getBounds().expanded (alertBoxGrowth));

    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setTopLeftPosition (button->getX() + alertBoxGrowth, button->getY() + alertButtonsDrop);

    // The framework lays the text out for a narrower icon than the one drawn here, and keeps
    // that width when it caps the box at the screen's width: a long line (a path) would run out
    // of the box. The text is then wrapped to the room beside the icon, and the box grows
    // taller by what that adds.
    window->getProperties().set (alertMessageKey, message);
    auto icon = iconType == juce::MessageBoxIconType::NoIcon ? 0 : largestIcon;
    auto room = window->getWidth() - 2 - icon - alertTextRightMargin;
    auto messageFont = getAlertWindowMessageFont();
    auto widest = juce::jmax (messageFont.getStringWidth (message), messageFont.getStringWidth (title));
    auto framework = juce::jmin (300 + 2 * (int) std::sqrt (messageFont.getHeight() * (float) widest),
                                 (int) ((float) window->getParentWidth() * 0.7f));

    if (layoutAlertText (*window, *this, (float) framework).getWidth() <= (float) room)
    {
        window->addKeyListener (this);
        return window;
    }

    auto layout = layoutAlertText (*window, *this, (float) room);
    auto buttonsTop = window->getHeight();

    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttonsTop = juce::jmin (buttonsTop, button->getY());

    auto overflow = alertTextTop + (int) std::ceil (layout.getHeight()) + 10 - buttonsTop;

    if (numButtons > 0 && overflow > 0)
    {
        window->setBounds (window->getBounds().withSizeKeepingCentre (window->getWidth(),
                                                                      window->getHeight() + overflow));

        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                button->setTopLeftPosition (button->getX(), button->getY() + overflow);
    }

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
    juce::Rectangle<int> textBounds (1 + iconSpaceUsed, alertTextTop, inner.getWidth(),
                                     inner.getHeight() - getAlertWindowButtonHeight() - 20);
    auto room = inner.getWidth() - iconSpaceUsed - alertTextRightMargin;

    // Text laid out wider than the room beside the icon is wrapped again to fit it.
    if (textLayout.getWidth() > (float) room && room > 0)
        layoutAlertText (alert, *this, (float) room).draw (g, textBounds.toFloat());
    else
        textLayout.draw (g, textBounds.toFloat());
}

//==============================================================================
int MyLookAndFeel::countMissingGlyphs (juce::Typeface& typeface, const juce::String& text)
{
    // A missing glyph shows as glyph 0 or 0xffff (Windows), or as the font's ".notdef" shape,
    // which is what a character that no font has, U+10FFFE, gets.
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    juce::Path missingShape;
    typeface.getGlyphPositions (juce::String::charToString ((juce::juce_wchar) 0x10fffe), glyphs, offsets);

    if (glyphs.size() == 1 && glyphs[0] != 0 && glyphs[0] != 0xffff)
        typeface.getOutlineForGlyph (glyphs[0], missingShape);

    std::set<juce::juce_wchar> seen;
    int missing = 0;

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        auto c = t.getAndAdvance();

        if (c < 0x20 || juce::CharacterFunctions::isWhitespace (c) || ! seen.insert (c).second)
            continue;

        glyphs.clearQuick();
        offsets.clearQuick();
        typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        auto found = ! glyphs.isEmpty();

        for (auto glyph : glyphs)
        {
            juce::Path shape;
            found = found && glyph != 0 && glyph != 0xffff
                    && (missingShape.isEmpty() || ! typeface.getOutlineForGlyph (glyph, shape) || shape != missingShape);
        }

        if (! found)
            ++missing;
    }

    return missing;
}

void MyLookAndFeel::useTypefaceCovering (const juce::String& text)
{
    auto missingIn = [&text] (const juce::String& family)
    {
        juce::Font font (family, 15.0f, juce::Font::plain);
        auto typeface = font.getTypefacePtr();
        return typeface != nullptr ? countMissingGlyphs (*typeface, text) : std::numeric_limits<int>::max();
    };

    auto best = juce::Font::getDefaultSansSerifFontName();
    auto fewest = missingIn (best);

    if (fewest == 0)
        return;

    // The interface fonts of Windows first, Japanese ones before Chinese ones for kana and
    // Korean ones for Hangul; then those of Linux systems; then every installed family.
    auto has = [&text] (juce::juce_wchar from, juce::juce_wchar to)
    {
        for (auto t = text.getCharPointer(); ! t.isEmpty();)
            if (auto c = t.getAndAdvance(); c >= from && c <= to)
                return true;

        return false;
    };

    juce::StringArray japanese { "Yu Gothic UI", "Meiryo UI", "Yu Gothic", "Meiryo", "MS UI Gothic" };
    juce::StringArray chinese { "Microsoft YaHei UI", "Microsoft JhengHei UI", "Microsoft YaHei", "SimSun" };
    juce::StringArray korean { "Malgun Gothic" };
    juce::StringArray candidates;

    if (has (0x3040, 0x30ff))
        candidates.addArray (japanese);

    if (has (0xac00, 0xd7af) || has (0x1100, 0x11ff))
        candidates.addArray (korean);

    for (auto* group : { &chinese, &japanese, &korean })
        candidates.addArray (*group);

    candidates.addArray ({ "Segoe UI", "Nirmala UI", "Leelawadee UI", "Ebrima", "Gadugi", "Segoe UI Historic",
                           "Segoe UI Symbol", "Arial Unicode MS", "Noto Sans", "Noto Sans CJK JP", "IPAGothic",
                           "IPAPGothic", "Droid Sans Fallback", "WenQuanYi Zen Hei", "DejaVu Sans" });
    candidates.removeDuplicates (false);

    auto installed = juce::Font::findAllTypefaceNames();

    for (auto& family : installed)
        if (! family.startsWith ("@")) // Windows' vertical variants
            candidates.addIfNotAlreadyThere (family);

    for (auto& family : candidates)
    {
        if (! installed.contains (family))
            continue;

        auto missing = missingIn (family);

        if (missing < fewest)
        {
            best = family;
            fewest = missing;

            if (missing == 0)
                break;
        }
    }

    if (best != juce::Font::getDefaultSansSerifFontName())
        setDefaultSansSerifTypefaceName (best);
}

int MyLookAndFeel::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}

//==============================================================================
void MyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The base look tints a focused button by a hair (more saturation); undone here, so that
    // a button focused from the start looks as it always did until the ring is due.
    auto colour = button.hasKeyboardFocus (true) ? backgroundColour.withMultipliedSaturation (0.9f / 1.3f)
                                                 : backgroundColour;
    LookAndFeel_V3::drawButtonBackground (g, button, colour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (button.hasKeyboardFocus (false))
        drawFocusRing (g, button.getLocalBounds().toFloat(), backgroundColour);
}

void MyLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown)
{
    // The base look's thin focus rectangle would show after every click; the ring replaces it.
    auto fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    auto textColour = button.findColour (juce::ToggleButton::textColourId);
    g.setColour (textColour);
    g.setFont (fontSize);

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

void MyLookAndFeel::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour surface) const
{
    if (! keyboardCuesShown)
        return;

    // Against the installer's light surfaces the header's dark blue, against dark ones white:
    // either differs from the pixels it covers by far more than 3:1.
    g.setColour (surface.getPerceivedBrightness() > 0.5f ? juce::Colour (0xff001f36) : juce::Colours::white);
    g.drawRoundedRectangle (area.reduced (2.5f), 3.0f, 3.0f);
}

void MyLookAndFeel::showKeyboardCues()
{
    if (std::exchange (keyboardCuesShown, true))
        return;

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->repaint();
}

bool MyLookAndFeel::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    showKeyboardCues();

    if (key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (auto* button = dynamic_cast<juce::Button*> (focused))
        {
            if (button->isEnabled() && button->isShowing() && originatingComponent != nullptr
                && (originatingComponent == button || originatingComponent->isParentOf (button)))
            {
                button->triggerClick();
                return true;
            }
        }
    }

    return false;
}

bool MyLookAndFeel::keyStateChanged (bool, juce::Component*)
{
    // A key that a control used itself never reaches keyPressed here, but its release does.
    showKeyboardCues();
    return false;
}
