#pragma once

#include "platform/FileSystem.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

/** How a walk reads one folder: the system's listing, or one that the installer was given
    in its place (a listing that takes its time, say). */
using FolderLister = std::function<bool (const juce::File& folder, std::vector<FileSystem::FolderEntry>& entries)>;

/** A search pattern, with a quick test for the common shapes ("*.ext", a plain name) that
    answers exactly as juce::String::matchesWildcard with case ignored. */
struct SearchPattern
{
    explicit SearchPattern (const juce::String& pattern);
    bool matches (const juce::String& name) const;

    /** The patterns of a search text: split at ";" and ",", a quoted name without its quotes. */
    static std::vector<SearchPattern> split (const juce::String& text);

    juce::String wildcard;
    std::string lowerAscii; // the literal part, when it is all ASCII
    enum class Shape
    {
        general,
        anything,
        endsWith,
        equals
    } shape = Shape::general;
};

/** One walk of a folder tree for the entries whose names match a search text. It runs on
    whatever thread calls it and tells how far it has come through a counter that another
    thread may read; a window that shows it is somebody else's. */
class FolderWalk final
{
public:
    FolderWalk (juce::File folder, int whatToLookFor, bool searchRecursively, const juce::String& pattern,
                bool followLinks, FolderLister lister);

    /** Adds every match to results, depth first; false when shouldStop ended the walk early. A
        walk never goes round a link cycle; without followLinks it enters no linked folder. */
    bool run (juce::Array<juce::File>& results, const std::function<bool()>& shouldStop = {});

    /** The entries looked at so far; from any thread. */
    int getEntriesExamined() const noexcept { return entriesExamined.load (std::memory_order_relaxed); }

private:
    bool walk (const juce::File& folder, juce::Array<juce::File>& results, const std::function<bool()>& shouldStop);

    std::atomic<int> entriesExamined { 0 };
    juce::File searchFolder;
    int whatToLookFor;
    bool searchRecursively;
    std::vector<SearchPattern> patterns;
    bool followLinks;
    FolderLister lister;
    std::set<juce::String> walkedFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderWalk)
};

/** How the lookups and the engine search a folder: as runSearch does (see there), with a window
    the user can cancel where a person watches, or plainly. */
using FileSearch = std::function<int (juce::Array<juce::File>& results, int whatToLookFor, juce::File folder,
                                      bool searchRecursively, juce::String pattern, bool followLinks,
                                      bool* wasCancelled, const FolderLister& lister)>;

/** The walk on the calling thread with no window: nobody can cancel it. */
int searchWithoutWindow (juce::Array<juce::File>& results, int whatToLookFor, juce::File folder, bool searchRecursively,
                         juce::String pattern, bool followLinks, bool* wasCancelled, const FolderLister& lister);
