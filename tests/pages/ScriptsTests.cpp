/*
 * Checks which typeface is the default after an installer has been created for a given licence
 * text, and that message boxes keep their text clear of edge and buttons. The font tests follow
 * one order: read the default typeface's name, confirm whether it can draw the text, create the
 * installer, then read the default again. The message box test needs no installer and counts dark
 * pixels in a snapshot instead.
 */
#include "TestSystem.h"
#include "pages/LicenseScreen.h"

class Scripts : public TestSystem
{
protected:
    // Makes a new Font on each call, so the answer is the default of that moment and can be
    // compared before and after createInstaller().
    juce::String defaultTypefaceName() { return juce::Font (15.0f).getTypefacePtr()->getName(); }

    int missingInDefault (const juce::String& text)
    {
        return MyLookAndFeel::countMissingGlyphs (*juce::Font (15.0f).getTypefacePtr(), text);
    }
};

TEST_F (Scripts, ALicenceInJapaneseIsDrawnWithAFontThatHasItsGlyphs)
{
    // The text is given as UTF-8 byte escapes, which makes it independent of the source file's
    // encoding; CharPointer_UTF8 tells juce::String how to read them.
    const juce::String japanese = juce::CharPointer_UTF8 (
        "\xe4\xbd\xbf\xe7\x94\xa8\xe8\xa8\xb1\xe8\xab\xbe\xe5\xa5\x91\xe7\xb4\x84\xe6\x9b\xb8\n"
        "\xe3\x81\x93\xe3\x81\xae\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88\xe3\x82\xa6\xe3\x82\xa7\xe3\x82\xa2 "
        "Corvane 1.6");
    auto systemDefault = defaultTypefaceName();
    // If the default already had all the glyphs, a change of font would have no cause and the
    // checks below would mean nothing, so the test stops here.
    ASSERT_GT (missingInDefault (japanese), 0) << systemDefault << " has no Japanese: nothing to show";

    PayloadBuilder payload;
    payload.metadata ("Corvane", juce::CharPointer_UTF8 ("\xe3\x82\xb9\xe3\x82\xbf\xe3\x82\xb8\xe3\x82\xaa"),
                      "1.6.047", japanese, false, juce::CharPointer_UTF8 ("\xe3\x82\xb3\xe3\x83\xab\xe3\x83\xb4\xe3\x82\xa1\xe3\x83\xb3"));
    payload.text ("VST 64bit/Corvane.dll", "x");
    createInstaller (payload);

    EXPECT_NE (defaultTypefaceName(), systemDefault);
    EXPECT_EQ (missingInDefault (japanese), 0) << defaultTypefaceName();
    EXPECT_EQ (missingInDefault (mainComponent->getProductTitle()), 0) << "the edition, in kana, as well";

    // The text logo of a name that Rubik has no glyphs for is drawn in that font too.
    auto* logo = dynamic_cast<juce::DrawablePath*> (findControl<juce::Drawable> (*mainComponent, "logo"));
    // The cast gives null when the logo is missing or is another kind of Drawable, so this must
    // hold before the logo's bounds are read.
    ASSERT_NE (logo, nullptr);
    EXPECT_GT (logo->getDrawableBounds().getWidth(), 60.0f) << "five glyphs, not five empty boxes";
}

TEST_F (Scripts, LatinGreekAndCyrillicKeepTheSystemsDefaultFont)
{
    auto systemDefault = defaultTypefaceName();
    const juce::String text = juce::CharPointer_UTF8 ("Licence \xc3\xa9t\xc3\xa9 \xce\xb1\xce\xb2\xce\xb3 \xd0\xb0\xd0\xb1\xd0\xb2");
    // The reverse of the Japanese case: nothing may be missing beforehand, so that there is no
    // reason to change the font.
    ASSERT_EQ (missingInDefault (text), 0);

    auto payload = PayloadBuilder::product ("Corvane");
    // The product's own licence entry is taken out before the new one goes in under the same name.
    payload.without ("metaData/license.txt").text ("metaData/license.txt", text);
    createInstaller (payload);
    EXPECT_EQ (defaultTypefaceName(), systemDefault);
}

TEST_F (Scripts, AConfirmationBoxKeepsItsTextInsideAtAnyLineLength)
{
    // Lines of paths from short to longer than the screen allows a box to be wide.
    for (auto repeats : { 1, 4, 8, 12, 40 })
    {
        SCOPED_TRACE (repeats);
        juce::String message = "The following files will be created:\n";

        // Two lines use slashes and the third backslashes. At 40 repeats the folder name alone
        // adds 320 characters without a blank to break the line at.
        for (int line = 0; line < 3; ++line)
            message << (line == 2 ? "C:\\Program Files\\Common Files\\VST3\\" : "C:/Program Files/Common Files/VST3/")
                    << juce::String::repeatedString (line == 2 ? "Orvessa\\" : "Orvessa/", repeats) << "Corvane.vst3\n";

        std::unique_ptr<juce::AlertWindow> box (lookAndFeel.createAlertWindow (
            "Please confirm the installation settings:", message, "Install Now!", "Cancel", {},
            juce::MessageBoxIconType::QuestionIcon, 2, nullptr));
        auto image = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);

        int buttonsTop = box->getHeight();

        for (auto* child : box->getChildren())
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                buttonsTop = juce::jmin (buttonsTop, child->getY());

        // No dark text pixel in the strip along the right edge (inside the outline), nor
        // between the text and the buttons' row.
        auto darkIn = [&image] (juce::Rectangle<int> area)
        {
            int count = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    count += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;

            return count;
        };

        // The strip is 9 pixels wide and stops 3 short of the right edge, which leaves the outline
        // out of the count.
        EXPECT_EQ (darkIn ({ box->getWidth() - 12, 4, 9, buttonsTop - 4 }), 0) << box->getWidth();
        EXPECT_EQ (darkIn ({ 140, buttonsTop - 6, box->getWidth() - 150, 6 }), 0) << "text over the buttons";
        // Guards the two checks for zero above, which a box without any text would pass as well.
        EXPECT_GT (darkIn ({ 140, 30, box->getWidth() - 160, buttonsTop - 40 }), 200) << "the text is drawn";
    }
}
