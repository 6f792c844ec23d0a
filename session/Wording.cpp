#include "session/Wording.h"

juce::String joinLines (const juce::Array<juce::File>& files)
{
    juce::String text;

    for (auto& file : files)
        text << file.getFullPathName() << "\n";

    return text;
}

const char* const anotherRunTitle = "Another installation is in progress";

juce::String describeAnotherRun (const juce::String& product)
{
    return product + " is being installed or removed by another program. Wait until it has finished, then start "
                     "this program again.";
}

juce::String describeMegabytes (juce::int64 megabytes)
{
    if (megabytes >= 1000)
        return juce::String ((double) megabytes / 1000.0, 2) + " GB";

    return juce::String (megabytes) + " MB";
}

namespace
{
    /** Whether the words of PART stand in TEXT as whole words, one after another (letter case aside):
        "Lumen Pro Reverb" holds "Pro", "Prof Reverb" does not. */
    bool holdsWords (const juce::String& text, const juce::String& part)
    {
        auto words = juce::StringArray::fromTokens (text, false);
        auto wanted = juce::StringArray::fromTokens (part, false);
        words.removeEmptyStrings();
        wanted.removeEmptyStrings();

        if (wanted.isEmpty())
            return false;

        for (int start = 0; start + wanted.size() <= words.size(); ++start)
        {
            auto all = true;

            for (int i = 0; i < wanted.size() && all; ++i)
                all = words[start + i].equalsIgnoreCase (wanted[i]);

            if (all)
                return true;
        }

        return false;
    }
} // namespace

juce::String makeWindowTitle (const juce::String& fullName, const juce::String& productNameAdd,
                              const juce::String& version, const juce::String& purpose)
{
    // Makers often write the edition into the full name already: it is said once.
    const auto edition = holdsWords (fullName, productNameAdd) ? juce::String() : productNameAdd;
    juce::StringArray parts { fullName, edition, version };
    parts.removeEmptyStrings();
    return (parts.isEmpty() ? juce::String ("Marquill") : parts.joinIntoString (" ")) + " " + purpose;
}
