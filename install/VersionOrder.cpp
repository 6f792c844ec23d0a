#include "install/VersionOrder.h"

bool VersionOrder::readNumbers (const juce::String& version, juce::StringArray& numbers)
{
    numbers.clear();
    auto text = version.trim();

    if (text.isEmpty())
        return false;

    // Split by hand: StringArray's tokeniser drops empty parts, and "1..2" or "1." is no version.
    for (int start = 0;;)
    {
        auto dot = text.indexOfChar (start, '.');
        auto part = dot < 0 ? text.substring (start) : text.substring (start, dot);

        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
        {
            numbers.clear();
            return false;
        }

        // Kept as digits, so that no number is too long to compare.
        auto digits = part.trimCharactersAtStart ("0");
        numbers.add (digits.isEmpty() ? "0" : digits);

        if (dot < 0)
            break;

        start = dot + 1;
    }

    while (numbers.size() > 1 && numbers[numbers.size() - 1] == "0")
        numbers.remove (numbers.size() - 1);

    return true;
}

VersionOrder::Order VersionOrder::compare (const juce::String& version, const juce::String& other)
{
    juce::StringArray mine, theirs;

    if (! readNumbers (version, mine) || ! readNumbers (other, theirs))
        return version.trim() == other.trim() ? Order::same : Order::different;

    for (int i = 0; i < juce::jmax (mine.size(), theirs.size()); ++i)
    {
        auto a = i < mine.size() ? mine[i] : juce::String ("0");
        auto b = i < theirs.size() ? theirs[i] : juce::String ("0");

        // Without leading zeros, the longer row of digits is the larger number.
        if (a.length() != b.length())
            return a.length() < b.length() ? Order::older : Order::newer;

        if (auto c = a.compare (b); c != 0)
            return c < 0 ? Order::older : Order::newer;
    }

    return Order::same;
}
