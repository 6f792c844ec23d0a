#include "pages/PageGrid.h"

PageGrid::PageGrid (const juce::StringArray& formatNames, juce::Rectangle<int> window, int headerHeight, int margin,
                    int preferredButtonHeight)
{
    // A row holds the pages of one format: two widths share it, one page alone spans it.
    std::vector<int> rowOfPage, columnOfPage;
    std::vector<int> pagesInRow;

    for (int i = 0; i < formatNames.size(); ++i)
    {
        auto sharesRow = i > 0 && formatNames[i] == formatNames[i - 1] && pagesInRow.back() == 1;

        if (sharesRow)
        {
            ++pagesInRow.back();
        }
        else
        {
            pagesInRow.push_back (1);
        }

        rowOfPage.push_back ((int) pagesInRow.size() - 1);
        columnOfPage.push_back (pagesInRow.back() - 1);
    }

    numRows = (int) pagesInRow.size();

    auto spaceForRows = [&] (int buttons) { return window.getHeight() - headerHeight - 2 * margin - buttons; };

    buttonHeight = preferredButtonHeight;

    if (numRows > 0 && spaceForRows (buttonHeight) / numRows < minimumRowHeight)
        buttonHeight = juce::jmax (minimumButtonHeight, spaceForRows (0) - numRows * minimumRowHeight);

    auto rowHeight = numRows > 0 ? spaceForRows (buttonHeight) / juce::jmax (3, numRows) : 0;
    auto fullWidth = window.getWidth() - 2 * margin;
    auto halfWidth = (fullWidth - margin) / 2;

    for (size_t i = 0; i < rowOfPage.size(); ++i)
    {
        auto row = rowOfPage[i];
        auto alone = pagesInRow[(size_t) row] == 1;
        auto x = window.getX() + margin + (columnOfPage[i] == 0 ? 0 : fullWidth - halfWidth);
        auto y = window.getY() + headerHeight + margin + rowHeight * row;

        pageBounds.emplace_back (x, y, alone ? fullWidth : halfWidth, rowHeight - margin);
    }
}
