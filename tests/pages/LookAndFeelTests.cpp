/*
 * Builds alert boxes from the same arguments with MyLookAndFeel and with plain LookAndFeel_V3, and
 * compares the two. The first test looks at geometry alone. The second takes a snapshot of the
 * box, finds where its buttons begin and hands the area above them to glyphShape(), which cuts the
 * icon's glyph into vertical parts whose proportions tell the three icons apart. That test also
 * swaps the process-wide default look and feel, which has to be put back before the local object
 * it points to is destroyed.
 */
#include "pages/MyLookAndFeel.h"

#include <gtest/gtest.h>

TEST (LookAndFeel, AlertBoxesAreLargerWithButtonsMovedAndPlainGlyphIcons)
{
    MyLookAndFeel look;
    juce::LookAndFeel_V3 plain;

    std::unique_ptr<juce::AlertWindow> ours (look.createAlertWindow ("Title", "A message", "Retry", "Ignore", "Cancel",
                                                                     juce::MessageBoxIconType::InfoIcon, 3, nullptr));
    std::unique_ptr<juce::AlertWindow> theirs (plain.createAlertWindow (
        "Title", "A message", "Retry", "Ignore", "Cancel", juce::MessageBoxIconType::InfoIcon, 3, nullptr));

    // expanded() moves every edge outwards, so width and height each grow by twice alertBoxGrowth
    // while the centre stays where it was.
    EXPECT_EQ (ours->getBounds(), theirs->getBounds().expanded (MyLookAndFeel::alertBoxGrowth));

    for (int i = 0; i < ours->getNumChildComponents(); ++i)
    {
        // One index serves both boxes, so the check relies on their children being added in the
        // same order.
        if (auto* button = dynamic_cast<juce::TextButton*> (ours->getChildComponent (i)))
        {
            // A child's position is relative to its box. As the box's left edge moved out by
            // alertBoxGrowth, adding the same amount to x keeps the button at its old place on the
            // screen; y has its own offset.
            EXPECT_EQ (button->getPosition(), theirs->getChildComponent (i)->getPosition()
                                                 + juce::Point<int> (MyLookAndFeel::alertBoxGrowth, MyLookAndFeel::alertButtonsDrop));
        }
    }

    EXPECT_EQ (look.getAlertBoxWindowFlags(), 1);
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId), juce::Colours::black);
}

namespace
{
    /** The dark parts of the glyph in a box's top-left corner: the leftmost run of columns with
        dark pixels (the text starts further right), split into runs of rows. */
    struct GlyphShape
    {
        // bottom and right are exclusive: dark rows 10 to 14 are stored as top 10 and bottom 15,
        // which gives a height of 5.
        struct Part
        {
            int top, bottom, left, right;
            int height() const { return bottom - top; }
            int width() const { return right - left; }
        };

        std::vector<Part> parts;
        // Starts at white so that the first dark pixel replaces it. If no glyph is found it stays
        // white, and the caller's check for black fails.
        juce::Colour darkest { juce::Colours::white };
    };

    // Scans rows from the margin up to, but not including, height. The caller passes the top of
    // the buttons, so that their captions are not taken for parts of the glyph.
    GlyphShape glyphShape (const juce::Image& image, int height)
    {
        const int margin = 5; // clear of the outline and its rounded corners
        auto isDark = [&] (int x, int y) { return image.getPixelAt (x, y).getBrightness() < 0.5f; };
        auto columnIsDark = [&] (int x)
        {
            for (int y = margin; y < height; ++y)
                if (isDark (x, y))
                    return true;

            return false;
        };

        // Finds the first column with a dark pixel. In an image without any, left and right both
        // end at the image's width and the shape has no parts.
        int left = margin;

        while (left < image.getWidth() && ! columnIsDark (left))
            ++left;

        // The first column without a dark pixel ends the glyph, so at least one clear column has
        // to separate it from the text.
        int right = left;

        while (right < image.getWidth() && columnIsDark (right))
            ++right;

        GlyphShape shape;

        for (int y = margin; y < height; ++y)
        {
            // The limits start out reversed, so a row without dark pixels keeps rowLeft >=
            // rowRight and is skipped below. A single dark pixel at x turns them into x and x + 1.
            int rowLeft = right, rowRight = left;

            for (int x = left; x < right; ++x)
            {
                if (isDark (x, y))
                {
                    rowLeft = juce::jmin (rowLeft, x);
                    rowRight = juce::jmax (rowRight, x + 1);

                    if (image.getPixelAt (x, y).getBrightness() < shape.darkest.getBrightness())
                        shape.darkest = image.getPixelAt (x, y);
                }
            }

            if (rowLeft >= rowRight)
                continue;

            // A row joins the last part only when it lies directly beneath it. With dark rows 10
            // to 14 and 18 to 30, the last bottom is 15 when y reaches 18, so a second part begins
            // there.
            if (shape.parts.empty() || shape.parts.back().bottom != y)
                shape.parts.push_back ({ y, y + 1, rowLeft, rowRight });
            else
                shape.parts.back() = { shape.parts.back().top, y + 1, juce::jmin (rowLeft, shape.parts.back().left),
                                       juce::jmax (rowRight, shape.parts.back().right) };
        }

        return shape;
    }
}

TEST (LookAndFeel, TheBoxAsShownIsBlackOnWhiteWithTheGlyphOfItsKind)
{
    // A box is made by the default look and feel and shown as made: setting the look again
    // would lay it out afresh and undo the enlargement.
    MyLookAndFeel look;
    juce::LookAndFeel_V3 plain;
    juce::Desktop::getInstance().setDefaultLookAndFeel (&look);
    // The destructor also runs when an ASSERT leaves the test early. It is declared after look and
    // so is destroyed before it, which keeps the desktop from pointing at a look and feel that is
    // gone.
    const struct Restore
    {
        ~Restore() { juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr); }
    } restore;

    struct Case
    {
        juce::MessageBoxIconType icon;
        const char* glyph;
    };

    for (auto c :
         { Case { juce::MessageBoxIconType::InfoIcon, "i" }, Case { juce::MessageBoxIconType::WarningIcon, "!" },
           Case { juce::MessageBoxIconType::QuestionIcon, "?" } })
    {
        SCOPED_TRACE (c.glyph);
        std::unique_ptr<juce::AlertWindow> box (
            look.createAlertWindow ("Title", "A message", "OK", {}, {}, c.icon, 1, nullptr));
        std::unique_ptr<juce::AlertWindow> theirs (
            plain.createAlertWindow ("Title", "A message", "OK", {}, {}, c.icon, 1, nullptr));
        ASSERT_EQ (box->getBounds(), theirs->getBounds().expanded (MyLookAndFeel::alertBoxGrowth));

        auto image = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
        auto w = image.getWidth();
        auto h = image.getHeight();
        // Starts at the image's height and shrinks to the topmost button, the lower limit for the
        // glyph search and the colour scan.
        int buttonsTop = h;

        for (auto* child : box->getChildren())
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                buttonsTop = juce::jmin (buttonsTop, child->getY());

        EXPECT_EQ (image.getPixelAt (w - 8, 8), juce::Colour (0xffffffff)) << "background";
        EXPECT_EQ (image.getPixelAt (w - 8, buttonsTop - 4), juce::Colour (0xffffffff)) << "background";

        // The middle of each edge is sampled because the corners are rounded.
        for (auto p : { juce::Point<int> (0, h / 2), juce::Point<int> (w - 1, h / 2), juce::Point<int> (w / 2, 0),
                        juce::Point<int> (w / 2, h - 1) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (0xff000000)) << "outline at " << p.toString();

        // Only black, white and their blends: no coloured disc or triangle behind the glyph.
        for (int y = 0; y < buttonsTop && ! ::testing::Test::HasFailure(); ++y)
            for (int x = 0; x < w; ++x)
                if (auto px = image.getPixelAt (x, y);
                    ! (px.getRed() == px.getGreen() && px.getGreen() == px.getBlue()))
                    ADD_FAILURE() << "coloured pixel at " << x << "," << y;

        auto shape = glyphShape (image, buttonsTop);
        EXPECT_EQ (shape.darkest, juce::Colour (0xff000000)) << "the glyph is in the text colour";
        // This has to be an ASSERT, as the two parts are indexed right after it.
        ASSERT_EQ (shape.parts.size(), 2u) << "a glyph of two parts, one above the other";
        auto& upper = shape.parts[0];
        auto& lower = shape.parts[1];
        EXPECT_GT (upper.height() + lower.height(), 40) << "a large glyph";

        // The small part is on top in "i" and at the bottom in "!" and "?", so heights separate
        // the first from the others and widths then separate those two.
        if (juce::String (c.glyph) == "i")
        {
            EXPECT_LT (upper.height(), lower.height()) << "a dot over a stem";
        }
        else
        {
            EXPECT_GT (upper.height(), 2 * lower.height()) << "a dot below";

            // Widths are measured against the dot: with a dot 10 pixels wide, the stroke of "!"
            // must stay under 15 and the hook of "?" must exceed 20.
            if (juce::String (c.glyph) == "!")
                EXPECT_LT (upper.width(), lower.width() * 3 / 2) << "a straight stroke";
            else
                EXPECT_GT (upper.width(), lower.width() * 2) << "a hook";
        }
    }
}
