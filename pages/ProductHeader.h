#pragma once

#include "pages/MyLookAndFeel.h"

/** The top of the installer's and the uninstaller's windows: the product's logo (the maker's
    picture, else its full name drawn as one), and its edition and version below it. It lies on
    its window's background and leaves every click to the window. */
class ProductHeader final : public juce::Component
{
public:
    ProductHeader();

    /** The maker's picture, or null for the full name in the installer's typeface where it has
        every glyph of the name (else the default one). */
    void setProduct (std::unique_ptr<juce::Drawable> picture, const juce::String& fullName,
                     const juce::String& editionAndVersion, MyLookAndFeel* look);

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int height = 100;

private:
    std::unique_ptr<juce::Drawable> createTextLogo (const juce::String& fullName, MyLookAndFeel* look) const;

    std::unique_ptr<juce::Drawable> logo;
    juce::String editionAndVersion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductHeader)
};
