#pragma once

#include "discovery/FolderWalk.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Walks a folder tree on a worker thread while the message thread waits behind a modal,
    cancellable progress window that stays invisible for its first second. */
class SearchProgressWindow final : public juce::ThreadWithProgressWindow
{
public:
    SearchProgressWindow (juce::File folder, juce::Array<juce::File>* results, int whatToLookFor, bool searchRecursively,
                          juce::String pattern, bool followLinks, FolderLister lister);
    ~SearchProgressWindow() override;

    void run() override;
    void threadComplete (bool userPressedCancel) override;

    /** True when the user ended the walk with "Cancel" before it was over. */
    bool wasCancelled() const noexcept { return cancelled; }

    /** The base class's check that closes the window once the walk is over. */
    juce::Timer& getWindowCheck() noexcept;

    /** Shows the number of entries examined so far; called on the message thread, so that
        the walk itself only counts. */
    void showEntriesExamined();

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
    FolderWalk folderWalk;
    juce::Array<juce::File>* results;
    int entriesShown = -1;
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchProgressWindow)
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
