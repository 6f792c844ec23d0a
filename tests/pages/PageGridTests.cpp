/*
 * Lays out several lists of format names in a fixed 800 by 600 window and checks the rows, the
 * button height and the page rectangles that PageGrid returns. The rectangles come in the order of
 * the names, so the test can compare neighbours: equal y means a shared row, and from that follow
 * the expected width and the reading order.
 */
#include "pages/PageGrid.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int header = 100, margin = 10, buttons = 80;
    const juce::Rectangle<int> window (0, 0, 800, 600);

    struct GridCase
    {
        const char* what;
        juce::StringArray formats;
        int rows;
        int buttonHeight;
    };

    juce::StringArray names (std::initializer_list<const char*> list)
    {
        juce::StringArray result;

        for (auto* name : list)
            result.add (name);

        return result;
    }
} // namespace

TEST (PageGrid, PutsAFormatToARowWithItsTwoWidthsSideBySideAndKeepsEveryPageOnTheScreen)
{
    // The expected rows are the runs of equal neighbouring names: VST twice, VST3 twice and AAX
    // make 3. With the six rows of the last case, the buttons come out 60 high instead of the 80
    // asked for.
    const GridCase cases[] {
        { "one page", names ({ "VST3" }), 1, buttons },
        { "the sample's five", names ({ "VST", "VST", "VST3", "VST3", "AAX" }), 3, buttons },
        { "a format of one width", names ({ "VST3", "AAX" }), 2, buttons },
        { "six of today", names ({ "ContentLibrary", "VST", "VST", "VST3", "VST3", "AAX" }), 4, buttons },
        { "ten", names ({ "ContentLibrary", "VST", "VST", "VST3", "VST3", "CLAP", "CLAP", "AAX", "Standalone", "Standalone" }),
          6, 60 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PageGrid grid (c.formats, window, header, margin, buttons);
        auto& bounds = grid.getPageBounds();

        ASSERT_EQ ((int) bounds.size(), c.formats.size());
        EXPECT_EQ (grid.getNumRows(), c.rows);
        EXPECT_EQ (grid.getButtonHeight(), c.buttonHeight);

        // With buttons 80 high, this area runs from x 10 to 790 and from y 110 to 500. It uses the
        // height the grid reports, so lower buttons leave more room for pages: at 60 it reaches
        // down to 520.
        auto pageArea = window.withTrimmedTop (header + margin).withTrimmedBottom (2 * margin + grid.getButtonHeight())
                            .reduced (margin, 0);

        for (size_t i = 0; i < bounds.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_TRUE (pageArea.contains (bounds[i])) << bounds[i].toString() << " outside " << pageArea.toString();
            // A row's height includes one margin, so the page in it may be that much lower than
            // the minimum.
            EXPECT_GE (bounds[i].getHeight(), PageGrid::minimumRowHeight - margin);

            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE (bounds[i].intersects (bounds[j])) << bounds[i].toString() << " on " << bounds[j].toString();

            // Two widths of one format share a row, 32-bit first; a page alone spans its row.
            auto pairedWithPrevious = i > 0 && bounds[i].getY() == bounds[i - 1].getY();
            auto pairedWithNext = i + 1 < bounds.size() && bounds[i + 1].getY() == bounds[i].getY();

            if (pairedWithPrevious)
            {
                EXPECT_EQ (c.formats[(int) i], c.formats[(int) i - 1]);
            }

            // Two pages share the 780 pixels less one margin, 385 each; a page alone gets all 780.
            auto expectedWidth = pairedWithPrevious || pairedWithNext ? (pageArea.getWidth() - margin) / 2
                                                                      : pageArea.getWidth();
            EXPECT_EQ (bounds[i].getWidth(), expectedWidth);

            // Reading order is the pages' order, which the focus order follows.
            if (i > 0)
            {
                EXPECT_TRUE (bounds[i].getY() > bounds[i - 1].getY()
                             || (bounds[i].getY() == bounds[i - 1].getY() && bounds[i].getX() > bounds[i - 1].getX()));
            }
        }
    }
}
