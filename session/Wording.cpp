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

juce::String makeWindowTitle (const juce::String& fullName, const juce::String& productNameAdd,
                              const juce::String& version, const juce::String& purpose)
{
    juce::StringArray parts { fullName, productNameAdd, version };
    parts.removeEmptyStrings();
    return (parts.isEmpty() ? juce::String ("Marquill") : parts.joinIntoString (" ")) + " " + purpose;
}
