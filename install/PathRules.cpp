#include "install/PathRules.h"

namespace PathRules
{
    bool existsOrIsALink (const juce::File& file)
    {
        return file.exists() || file.isSymbolicLink();
    }

    bool leavesFolderThroughALink (const juce::File& file, const juce::File& folder)
    {
        // Where a link finally leads (a few links deep at most; a longer chain leads nowhere).
        auto finalTarget = [] (juce::File f)
        {
            for (int depth = 0; depth < 16 && f.isSymbolicLink(); ++depth)
                f = f.getLinkedTarget();

            return f.isSymbolicLink() ? juce::File() : f;
        };

        for (auto f = file; f != folder && f.isAChildOf (folder); f = f.getParentDirectory())
        {
            if (! f.isSymbolicLink())
                continue;

            auto target = finalTarget (f);

            if (target != folder && ! target.isAChildOf (folder))
                return true;
        }

        return false;
    }

    juce::String nameBelowPrefix (const juce::String& filename, const juce::String& prefix, bool& isFolder)
    {
        auto relative = filename.substring (prefix.length());
        isFolder = relative.endsWithChar ('/') || relative.endsWithChar ('\\');

        if (isFolder)
            relative = relative.dropLastCharacters (1);

        if (relative.startsWithChar ('/') || relative.startsWithChar ('\\'))
            relative = relative.substring (1);

        return relative.replaceCharacter ('\\', '/');
    }

    bool isSafeRelativePath (const juce::String& relativePath)
    {
        auto path = relativePath.replaceCharacter ('\\', '/');

        if (path.startsWithChar ('/') || (path.length() >= 2 && path[1] == ':'))
            return false;

        return ! juce::StringArray::fromTokens (path, "/", {}).contains ("..");
    }

    bool isSafeFileName (const juce::String& name)
    {
        if (name.trim().isEmpty() || name.containsOnly (". "))
            return false;

        for (auto c : name)
            if (c < 0x20 || c == 0x7f || juce::String ("<>:\"/\\|?*").containsChar (c))
                return false;

        return true;
    }

    bool linkTargetIsFolder (const juce::StringArray& entryNames, const juce::String& itemPrefix,
                             const juce::String& linkName, const juce::String& storedTarget)
    {
        auto target = storedTarget.replaceCharacter ('\\', '/');

        if (target.startsWithChar ('/') || (target.length() >= 2 && target[1] == ':'))
            return false;

        // The folder that holds the link; a link at the item's top level has none above it.
        auto parts = juce::StringArray::fromTokens (
            linkName.containsChar ('/') ? linkName.upToLastOccurrenceOf ("/", false, false) : juce::String(), "/", {});

        for (auto& part : juce::StringArray::fromTokens (target, "/", {}))
        {
            if (part == "..")
            {
                if (parts.isEmpty())
                    return false;

                parts.remove (parts.size() - 1);
            }
            else if (part.isNotEmpty() && part != ".")
            {
                parts.add (part);
            }
        }

        if (parts.isEmpty())
            return true; // the item folder itself

        auto below = itemPrefix.trimCharactersAtEnd ("/") + "/" + parts.joinIntoString ("/") + "/";

        for (auto& name : entryNames)
            if (name.startsWith (below))
                return true;

        return false;
    }
}
