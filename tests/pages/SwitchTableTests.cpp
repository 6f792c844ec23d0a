/*
 * Checks a two-column table of command-line switches from three sides: the geometry that layOut
 * returns, the pixels that paint leaves in an image, and the text recorded when the table is shown
 * in a box. The expected rows come from the usage text itself, where each line before the first
 * blank line holds a switch, a tab and its meaning, and notes follow. The tests measure text with
 * the font given to the table, so that their widths and its layout can be compared.
 */
#include "../support/DialogResponder.h"
#include "pages/MyLookAndFeel.h"
#include "pages/SwitchTable.h"
#include "session/CommandLineOptions.h"

#include <gtest/gtest.h>

namespace
{
    juce::Font boxFont()
    {
        MyLookAndFeel look;
        return look.getAlertWindowMessageFont();
    }

    bool isDark (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getBrightness() < 0.5f;
    }

    bool anyDark (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Reading outside an image gives transparent black, whose brightness is 0 and would count
        // as dark, so the area is clipped first.
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isDark (image, x, y))
                    return true;

        return false;
    }
} // namespace

TEST (SwitchTable, EveryMeaningStartsInOneColumnRightOfTheSwitches)
{
    for (auto forUninstaller : { false, true })
    {
        SCOPED_TRACE (forUninstaller ? "uninstaller" : "installer");
        const auto usage = CommandLineOptions::getUsage (forUninstaller);
        SwitchTable table (usage, boxFont());

        // As wide as it would be shown, and narrower, where more switches take their own line.
        for (auto width : { (float) table.getWidth(), 360.0f })
        {
            auto layout = table.layOut (width);
            juce::StringArray lines;
            lines.addLines (usage.upToFirstOccurrenceOf ("\n\n", false, false));
            // A hard stop, because the loop below uses one index for the switches, the meanings
            // and the usage lines.
            ASSERT_EQ (layout.switches.size(), (size_t) lines.size());
            ASSERT_EQ (layout.meanings.size(), layout.switches.size());

            const auto column = layout.meanings.front().area.getX();
            // Lowest edge of the rows so far. The next switch must not start above it, so a
            // meaning that wraps pushes the following row down.
            float below = 0.0f;

            for (size_t i = 0; i < layout.switches.size(); ++i)
            {
                auto& name = layout.switches[i];
                auto& meaning = layout.meanings[i];
                // Joining the two texts with the tab gives back the usage line, which proves that
                // no text is lost and the order is kept.
                EXPECT_EQ (name.text + "\t" + meaning.text, lines[(int) i]);
                EXPECT_EQ (meaning.area.getX(), column) << meaning.text;
                EXPECT_LE (meaning.area.getRight(), width);
                EXPECT_GE (name.area.getY(), below) << name.text;

                // A switch keeps to its column and shares its line with the meaning, or has a line of its own.
                if (name.area.getY() == meaning.area.getY())
                    EXPECT_LT (name.area.getX() + boxFont().getStringWidthFloat (name.text), column) << name.text;
                else
                    EXPECT_GE (meaning.area.getY(), name.area.getBottom()) << name.text;

                below = juce::jmax (name.area.getBottom(), meaning.area.getBottom());
            }

            ASSERT_FALSE (layout.notes.empty());
            EXPECT_GE (layout.notes.front().area.getY(), below);
            EXPECT_TRUE (layout.notes.back().text.startsWith ("Exit codes: 0 success"));
            EXPECT_EQ (layout.height, std::ceil (layout.notes.back().area.getBottom()));
        }
    }
}

TEST (SwitchTable, PaintsEachMeaningInItsColumnAndNothingBetweenTheColumns)
{
    // Declared before the table so that it is destroyed after it; the table is also detached from
    // it below.
    MyLookAndFeel look;
    SwitchTable table (CommandLineOptions::getUsage(), boxFont());
    table.setLookAndFeel (&look);
    juce::Image image (juce::Image::RGB, table.getWidth(), table.getHeight(), true);
    {
        juce::Graphics g (image);
        // The image starts out black, so without a white ground each area would count as dark.
        g.fillAll (juce::Colours::white);
        table.paint (g);
    }
    table.setLookAndFeel (nullptr);

    auto layout = table.layOut ((float) table.getWidth());
    const auto column = (int) layout.meanings.front().area.getX();

    for (size_t i = 0; i < layout.switches.size(); ++i)
    {
        auto name = layout.switches[i].area.getSmallestIntegerContainer();
        auto meaning = layout.meanings[i].area.getSmallestIntegerContainer();
        EXPECT_TRUE (anyDark (image, name)) << layout.switches[i].text;
        EXPECT_TRUE (anyDark (image, meaning)) << layout.meanings[i].text;

        // The gap between the columns stays blank on a line that the two share.
        if (name.getY() == meaning.getY())
        {
            // The checked gap leaves a pixel free at both ends for soft glyph edges. With a text
            // 80.3 wide and the column at 120, it starts at 82 and is 37 wide, covering pixels 82
            // to 118.
            auto gapStart = (int) std::ceil (boxFont().getStringWidthFloat (layout.switches[i].text)) + 1;
            EXPECT_FALSE (anyDark (image, { gapStart, meaning.getY(), column - gapStart - 1, meaning.getHeight() }))
                << layout.switches[i].text;
        }
    }
}

TEST (SwitchTable, TheBoxShowsTheTableAndReadsItAsLines)
{
    DialogResponder dialogs;
    dialogs.thenPress ("OK");
    SwitchTable::showBox ("Invalid command line", "Unknown switch: /NORESTART", CommandLineOptions::getUsage());

    ASSERT_EQ (dialogs.getBoxes().size(), (size_t) 1);
    auto& box = dialogs.getBoxes().front();
    EXPECT_EQ (box.title, "Invalid command line");
    EXPECT_EQ (box.buttons, juce::StringArray ("OK"));
    EXPECT_TRUE (box.message.startsWith ("Unknown switch: /NORESTART\n\n/SILENT: only the progress box is shown\n"))
        << box.message;
    // The line breaks on both sides make this match a whole line, not a part of one.
    EXPECT_TRUE (box.message.contains ("\n/?: this help\n")) << box.message;
    EXPECT_FALSE (box.message.containsChar ('\t'));
}
