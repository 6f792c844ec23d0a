#pragma once

#include "app/JuceIncludes.h"
#include "platform/Platform.h"

#include <atomic>
#include <functional>
#include <set>

/** How a walk reads one folder: the system's listing, or one that the installer was given
    in its place (a listing that takes its time, say). */
using FolderLister = std::function<bool (const juce::File& folder, std::vector<Platform::FolderEntry>& entries)>;

/** Walks a folder tree on a worker thread while the message thread waits behind a modal,
    cancellable progress window that stays invisible for its first second. */
class SearchFileThread final : public juce::ThreadWithProgressWindow
{
public:
    SearchFileThread (juce::File folder, juce::Array<juce::File>* results, int whatToLookFor, bool searchRecursively,
                      juce::String pattern, bool followLinks, FolderLister lister);
    ~SearchFileThread() override;

    void run() override;
    void threadComplete (bool userPressedCancel) override;

    /** True when the user ended the walk with "Cancel" before it was over. */
    bool wasCancelled() const noexcept { return cancelled; }

    /** The base class's check that closes the window once the walk is over. */
    juce::Timer& getWindowCheck() noexcept;

    /** Shows the number of entries examined so far; called on the message thread, so that
        the walk itself only counts. */
    void showEntriesExamined();

    /** A search pattern, with a quick test for the common shapes ("*.ext", a plain name) that
        answers exactly as juce::String::matchesWildcard with case ignored. */
    struct Pattern
    {
        explicit Pattern (const juce::String& pattern);
        bool matches (const juce::String& name) const;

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

    /** Fires once, on the message thread. */
    class InternalTimer final : public juce::Timer
    {
    public:
        explicit InternalTimer (std::function<void()> callback);
        ~InternalTimer() override;

        void timerCallback() override;

    private:
        std::function<void()> callback;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalTimer)
    };

private:
    /** Depth first: each entry, then what lies below it. False once asked to stop. */
    bool walk (const juce::File& folder);

    std::atomic<int> entriesExamined { 0 };
    int entriesShown = -1;
    juce::File searchFolder;
    juce::Array<juce::File>* results;
    int whatToLookFor;
    bool searchRecursively;
    std::vector<Pattern> patterns;
    bool followLinks;
    FolderLister lister;
    std::set<juce::String> walkedFolders;
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchFileThread)
};

/** Appends every entry below the folder whose name matches one of the patterns (split at
    ";" and ","; "*" and "?" wildcards, case ignored) and returns how many this call added.
    A walk never goes round a link cycle; with followLinks false it does not enter linked
    folders at all, which a search whose results are deleted or measured must not do.
    When the user cancels the walk, the count is partial and wasCancelled (if given) is set:
    a caller that decides from the count whether deleting is safe must not trust it then.
    Folders are read through the lister; without one, through the system's listing. */
int runSearch (juce::Array<juce::File>& results, int whatToLookFor, juce::File folder, bool searchRecursively,
               juce::String pattern, bool followLinks = true, bool* wasCancelled = nullptr,
               const FolderLister& lister = {});
