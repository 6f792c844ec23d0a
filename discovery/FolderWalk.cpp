#include "discovery/FolderWalk.h"

#include <cstring>

SearchPattern::SearchPattern (const juce::String& pattern) : wildcard (pattern)
{
    if (pattern == "*")
    {
        shape = Shape::anything;
        return;
    }

    auto literal = pattern.startsWithChar ('*') ? pattern.substring (1) : pattern;

    if (literal.isEmpty() || literal.containsAnyOf ("*?"))
        return;

    for (auto c : literal)
        if (c >= 0x80)
            return;

    lowerAscii = literal.toLowerCase().toStdString();
    shape = pattern.startsWithChar ('*') ? Shape::endsWith : Shape::equals;
}

bool SearchPattern::matches (const juce::String& name) const
{
    if (shape == Shape::anything)
        return true;

    if (shape == Shape::general)
        return name.matchesWildcard (wildcard, true);

    // The literal is ASCII, so only ASCII characters of the name can match it; where the part
    // compared holds any other character (one whose lower case might be ASCII), the general
    // test decides.
    auto* text = name.toRawUTF8();
    auto length = std::strlen (text);
    auto wanted = lowerAscii.size();

    if (length < wanted || (shape == Shape::equals && length != wanted))
        return false;

    auto* tail = text + (length - wanted);

    for (size_t i = 0; i < wanted; ++i)
    {
        auto c = (unsigned char) tail[i];

        if (c >= 0x80)
            return name.matchesWildcard (wildcard, true);

        if (c >= 'A' && c <= 'Z')
            c = (unsigned char) (c + ('a' - 'A'));

        if (c != (unsigned char) lowerAscii[i])
            return false;
    }

    return true;
}

std::vector<SearchPattern> SearchPattern::split (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ";,", "\"'");
    tokens.trim();
    tokens.removeEmptyStrings();

    // The quotes only protect separators; a quoted name is matched without them. A quote
    // at one end only is part of the name (a product may start with an apostrophe).
    std::vector<SearchPattern> patterns;

    for (auto& p : tokens)
    {
        if (p.length() >= 2 && (p[0] == '"' || p[0] == '\'') && p.getLastCharacter() == p[0])
            p = p.substring (1, p.length() - 1);

        patterns.emplace_back (p);
    }

    return patterns;
}

//==============================================================================
FolderWalk::FolderWalk (juce::File folder, int typesToFind, bool recursive, const juce::String& pattern,
                        bool shouldFollowLinks, FolderLister listerToUse)
    : searchFolder (std::move (folder)),
      whatToLookFor (typesToFind),
      searchRecursively (recursive),
      patterns (SearchPattern::split (pattern)),
      followLinks (shouldFollowLinks),
      lister (listerToUse ? std::move (listerToUse) : FolderLister (FileSystem::listFolder))
{
}

bool FolderWalk::run (juce::Array<juce::File>& results, const std::function<bool()>& shouldStop)
{
    return walk (searchFolder, results, shouldStop);
}

bool FolderWalk::walk (const juce::File& folder, juce::Array<juce::File>& results,
                       const std::function<bool()>& shouldStop)
{
    // Folders already walked are not walked again: a linked folder may lead back up the tree.
    // A folder whose identity cannot be read is walked all the same, and guards nothing.
    if (followLinks)
    {
        auto identity = FileSystem::getFolderIdentity (folder);

        if (identity.isNotEmpty() && ! walkedFolders.insert (identity).second)
            return true;
    }

    std::vector<FileSystem::FolderEntry> entries;
    lister (folder, entries);
    auto prefix = folder.getFullPathName() + juce::File::getSeparatorString();
    auto examined = entriesExamined.load (std::memory_order_relaxed);

    for (auto& entry : entries)
    {
        auto wanted = entry.isFolder ? (whatToLookFor & juce::File::findDirectories) != 0
                                     : (whatToLookFor & juce::File::findFiles) != 0;
        auto descends = searchRecursively && entry.isFolder && (followLinks || ! entry.isLink);

        if (wanted)
        {
            for (auto& pattern : patterns)
            {
                if (pattern.matches (entry.name))
                {
                    results.add (juce::File::createFileWithoutCheckingPath (prefix + entry.name));
                    break;
                }
            }

            entriesExamined.store (++examined, std::memory_order_relaxed);

            if (shouldStop != nullptr && shouldStop())
                return false;
        }

        if (descends)
        {
            if (! walk (juce::File::createFileWithoutCheckingPath (prefix + entry.name), results, shouldStop))
                return false;

            examined = entriesExamined.load (std::memory_order_relaxed);
        }
    }

    return true;
}

int searchWithoutWindow (juce::Array<juce::File>& results, int whatToLookFor, juce::File folder, bool searchRecursively,
                         juce::String pattern, bool followLinks, bool* wasCancelled, const FolderLister& lister)
{
    auto before = results.size();
    FolderWalk walk (std::move (folder), whatToLookFor, searchRecursively, pattern, followLinks, lister);
    walk.run (results);

    if (wasCancelled != nullptr)
        *wasCancelled = false;

    return results.size() - before;
}
