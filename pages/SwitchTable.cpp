#include "pages/SwitchTable.h"

namespace
{
    // The space between the columns, and between rows and paragraphs, in line heights.
    constexpr float columnGap = 1.5f;
    constexpr float rowGap = 0.25f;
    constexpr float paragraphGap = 0.75f;
    // No column of switches is wider than this share of the table: a longer switch takes its own line.
    constexpr float widestSwitchColumn = 0.45f;
    constexpr float widestMeaning = 420.0f;
} // namespace

SwitchTable::SwitchTable (const juce::String& usage, const juce::Font& fontToUse) : font (fontToUse)
{
    juce::StringArray lines;
    lines.addLines (usage);
    juce::String paragraph;

    for (auto& line : lines)
    {
        if (line.containsChar ('\t') && noteTexts.isEmpty() && paragraph.isEmpty())
        {
            switchTexts.add (line.upToFirstOccurrenceOf ("\t", false, false));
            meaningTexts.add (line.fromFirstOccurrenceOf ("\t", false, false));
        }
        else if (line.trim().isEmpty())
        {
            if (paragraph.isNotEmpty())
                noteTexts.add (paragraph);

            paragraph.clear();
        }
        else
        {
            paragraph << (paragraph.isEmpty() ? "" : " ") << line;
        }
    }

    if (paragraph.isNotEmpty())
        noteTexts.add (paragraph);

    // A screen reader reads the table as the lines it is made of.
    juce::StringArray spoken;

    for (int i = 0; i < switchTexts.size(); ++i)
        spoken.add (switchTexts[i] + ": " + meaningTexts[i]);

    spoken.addArray (noteTexts);
    setTitle (spoken.joinIntoString ("\n"));
    setSize ((int) std::ceil (getBestWidth()), 1);
    setSize (getWidth(), (int) std::ceil (layOut ((float) getWidth()).height));
}

float SwitchTable::getTextHeight (const juce::String& text, float width) const
{
    juce::AttributedString attributed (text);
    attributed.setFont (font);
    juce::TextLayout layout;
    layout.createLayout (attributed, juce::jmax (1.0f, width));
    return layout.getHeight();
}

float SwitchTable::getBestWidth() const
{
    float meanings = 0.0f;

    for (auto& meaning : meaningTexts)
        meanings = juce::jmax (meanings, font.getStringWidthFloat (meaning));

    // Only the switches that keep to their column decide its width: those no wider than its share of
    // the whole, the column, the gap and the meanings.
    const auto rest = columnGap * font.getHeight() + juce::jmin (meanings, widestMeaning);
    const auto limit = widestSwitchColumn * rest / (1.0f - widestSwitchColumn);
    float column = 0.0f;

    for (auto& name : switchTexts)
    {
        auto width = font.getStringWidthFloat (name);

        if (width <= limit)
            column = juce::jmax (column, width);
    }

    return std::ceil (column + rest) + 1.0f;
}

SwitchTable::Layout SwitchTable::layOut (float width) const
{
    Layout layout;
    const auto line = font.getHeight();
    float column = 0.0f;

    for (auto& text : switchTexts)
    {
        auto switchWidth = font.getStringWidthFloat (text);

        if (switchWidth <= width * widestSwitchColumn)
            column = juce::jmax (column, switchWidth);
    }

    const auto meaningX = std::ceil (column + columnGap * line);
    const auto meaningWidth = juce::jmax (line, width - meaningX);
    float y = 0.0f;

    for (int i = 0; i < switchTexts.size(); ++i)
    {
        auto switchWidth = font.getStringWidthFloat (switchTexts[i]);
        auto ownLine = switchWidth > column;
        auto switchHeight = getTextHeight (switchTexts[i], ownLine ? width : column + 1.0f);
        layout.switches.push_back ({ switchTexts[i], { 0.0f, y, ownLine ? width : column + 1.0f, switchHeight } });

        auto meaningY = ownLine ? y + switchHeight : y;
        auto meaningHeight = getTextHeight (meaningTexts[i], meaningWidth);
        layout.meanings.push_back ({ meaningTexts[i], { meaningX, meaningY, meaningWidth, meaningHeight } });
        y = juce::jmax (y + switchHeight, meaningY + meaningHeight) + rowGap * line;
    }

    for (auto& note : noteTexts)
    {
        y += paragraphGap * line;
        auto height = getTextHeight (note, width);
        layout.notes.push_back ({ note, { 0.0f, y, width, height } });
        y += height;
    }

    layout.height = std::ceil (y);
    return layout;
}

void SwitchTable::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::AlertWindow::textColourId));

    auto layout = layOut ((float) getWidth());

    for (auto* cells : { &layout.switches, &layout.meanings, &layout.notes })
    {
        for (auto& cell : *cells)
        {
            juce::AttributedString text (cell.text);
            text.setFont (font);
            text.setColour (findColour (juce::AlertWindow::textColourId));
            juce::TextLayout lines;
            lines.createLayout (text, cell.area.getWidth());
            lines.draw (g, cell.area);
        }
    }
}

void SwitchTable::showBox (const juce::String& title, const juce::String& lead, const juce::String& usage)
{
    juce::AlertWindow box (title, lead, juce::MessageBoxIconType::NoIcon);
    SwitchTable table (usage, box.getLookAndFeel().getAlertWindowMessageFont());

    // Within the screen: the framework places the table at a tenth of the box's width.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        auto room = (float) display->userArea.getWidth() * 0.7f * 0.8f;

        if ((float) table.getWidth() > room)
            table.setSize ((int) room, (int) std::ceil (table.layOut (room).height));
    }

    box.addCustomComponent (&table);
    box.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    box.setDescription (title + ". " + (lead.isNotEmpty() ? lead + "\n\n" : juce::String()) + table.getTitle());
    box.runModalLoop();
}
