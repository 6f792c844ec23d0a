#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Where the location pages lie between the header and the buttons: a row per format, its
    32-bit page on the left and its 64-bit page on the right, a format of one page across the
    whole row, in the table's order, so that the reading order is the order of the pages. Rows
    keep the height of three to a screen until more are needed; then the large buttons give up
    height before a row becomes too low for its switch and folder. */
class PageGrid final
{
public:
    /** The lowest row that still shows a switch above a folder box, and the lowest the large
        buttons may become for them. */
    static constexpr int minimumRowHeight = 70, minimumButtonHeight = 48;

    /** The pages' formats in their order ("VST", "VST", "VST3", ...), laid out in the area
        below the header of a window of the given height. */
    PageGrid (const juce::StringArray& formatNames, juce::Rectangle<int> window, int headerHeight, int margin,
              int buttonHeight);

    /** Each page's bounds, in the order of the names given. */
    const std::vector<juce::Rectangle<int>>& getPageBounds() const noexcept { return pageBounds; }

    /** The height the two large buttons keep. */
    int getButtonHeight() const noexcept { return buttonHeight; }

    int getNumRows() const noexcept { return numRows; }

private:
    std::vector<juce::Rectangle<int>> pageBounds;
    int buttonHeight = 0;
    int numRows = 0;

    JUCE_LEAK_DETECTOR (PageGrid)
};
