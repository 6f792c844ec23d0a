#include "pages/ProductHeader.h"

ProductHeader::ProductHeader()
{
    setInterceptsMouseClicks (false, false);
    setComponentID ("header");

    // The window's title names the product for a screen reader already.
    setAccessible (false);
}

void ProductHeader::setProduct (std::unique_ptr<juce::Drawable> picture, const juce::String& fullName,
                                const juce::String& editionAndVersionToShow, MyLookAndFeel* look)
{
    logo = picture != nullptr ? std::move (picture) : createTextLogo (fullName, look);
    logo->setComponentID ("logo");
    logo->setInterceptsMouseClicks (false, false);
    logo->setAccessible (false);
    addAndMakeVisible (*logo);
    editionAndVersion = editionAndVersionToShow;
    resized();
    repaint();
}

void ProductHeader::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (16.0f, juce::Font::plain));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.drawFittedText (editionAndVersion, 0, 80, getWidth(), 20, juce::Justification::centred, -1, 0.0f);
}

void ProductHeader::resized()
{
    if (logo != nullptr)
        logo->setTransformToFit (juce::Rectangle<float> (100.0f, 20.0f, (float) getWidth() - 200.0f, 50.0f),
                                 juce::RectanglePlacement::centred);
}

std::unique_ptr<juce::Drawable> ProductHeader::createTextLogo (const juce::String& fullName, MyLookAndFeel* look) const
{
    // Rubik has Latin, Greek and Cyrillic glyphs only; other names are drawn in the default font.
    auto rubik = look != nullptr ? look->boldItalicTypeface : nullptr;
    juce::Font font (rubik != nullptr && MyLookAndFeel::countMissingGlyphs (*rubik, fullName) == 0 ? juce::Font (rubik)
                                                                                                   : juce::Font());

    if (font.getHeight() != 30.0f)
        font.setHeight (30.0f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, fullName, 0.0f, 30.0f);

    juce::Path outline;
    glyphs.createPath (outline);

    auto textLogo = std::make_unique<juce::DrawablePath>();
    textLogo->setPath (outline);
    textLogo->setFill (juce::Colours::white);
    return textLogo;
}
