#pragma once

#include <juce_core/juce_core.h>

/** What a payload's names and links may do: every name stays below its item, and a link leads
    nowhere outside it. */
namespace PathRules
{
    /** A payload entry's name below an item's prefix ("/" between names, no leading separator),
        without a folder entry's trailing separator, which sets isFolder. */
    juce::String nameBelowPrefix (const juce::String& filename, const juce::String& prefix, bool& isFolder);

    /** An unchecked payload name would let the installer write outside its folder. */
    bool isSafeRelativePath (const juce::String& relativePath);

    /** A name Windows can give a file as it is: no separator, drive colon, wildcard or control
        character, and not only dots. A product name becomes part of every item's path. */
    bool isSafeFileName (const juce::String& name);

    /** Whether a link entry of a folder item points at a folder of the payload (a folder entry,
        or a name with entries below it); linkName is relative to the item, as is the target.
        Windows makes file links and folder links, and a host cannot open one as the other. */
    bool linkTargetIsFolder (const juce::StringArray& entryNames, const juce::String& itemPrefix,
                             const juce::String& linkName, const juce::String& storedTarget);

    /** Whether anything lies at the path: a link counts, even one that leads nowhere. */
    bool existsOrIsALink (const juce::File& file);

    /** True when the file itself or a folder between it and the folder is a link that leads out
        of the folder: writing there would land wherever the link points (a user's link to a sample
        drive inside a library, say). Links that stay inside are written through. */
    bool leavesFolderThroughALink (const juce::File& file, const juce::File& folder);
}
