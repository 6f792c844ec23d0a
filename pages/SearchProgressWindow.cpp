#include "pages/SearchProgressWindow.h"

SearchProgressWindow::SearchProgressWindow (juce::File folder, juce::Array<juce::File>* resultsToFill, int typesToFind,
                                            bool recursive, juce::String pattern, bool shouldFollowLinks,
                                            FolderLister listerToUse)
    : juce::ThreadWithProgressWindow ("Search for previously installed " + pattern + ", please wait", false, true,
                                      10000, {}, nullptr),
      folderWalk (std::move (folder), typesToFind, recursive, pattern, shouldFollowLinks, std::move (listerToUse)),
      results (resultsToFill)
{
}

SearchProgressWindow::~SearchProgressWindow() = default;

juce::Timer& SearchProgressWindow::getWindowCheck() noexcept
{
    // The base class keeps its timer a private base, and only that timer's callback closes the
    // window and ends the modal loop; a C-style cast is the one cast that may name such a base.
    return (juce::Timer&) *this;
}

void SearchProgressWindow::showEntriesExamined()
{
    auto count = folderWalk.getEntriesExamined();

    if (count != entriesShown)
    {
        entriesShown = count;
        setStatusMessage (juce::String (count));
    }
}

void SearchProgressWindow::threadComplete (bool userPressedCancel)
{
    cancelled = userPressedCancel;
}

void SearchProgressWindow::run()
{
    setProgress (1.0);
    folderWalk.run (*results, [this] { return threadShouldExit(); });
}

SearchProgressWindow::InternalTimer::InternalTimer (std::function<void()> callbackToUse)
    : callback (std::move (callbackToUse))
{
}

SearchProgressWindow::InternalTimer::~InternalTimer()
{
    stopTimer();
}

void SearchProgressWindow::InternalTimer::timerCallback()
{
    stopTimer();
    callback();
}

int runSearch (juce::Array<juce::File>& results, int whatToLookFor, juce::File folder, bool searchRecursively,
               juce::String pattern, bool followLinks, bool* wasCancelled, const FolderLister& lister)
{
    SearchProgressWindow thread (std::move (folder), &results, whatToLookFor, searchRecursively, std::move (pattern),
                                 followLinks, lister);
    auto numBefore = results.size();

    juce::Component::SafePointer<juce::AlertWindow> window (thread.getAlertWindow());

    if (window != nullptr)
        window->setAlpha (0.0f);

    {
        SearchProgressWindow::InternalTimer reveal (
            [window]
            {
                if (window != nullptr)
                    window->setAlpha (1.0f);
            });
        reveal.startTimer (1000);

        // As ThreadWithProgressWindow::runThread, but the window closes as soon as the walk
        // is over rather than at the window's next 100 ms check: a preparation runs dozens
        // of searches, most of them over in a few milliseconds.
        thread.launchThread (juce::Thread::Priority::normal);
        auto& windowCheck = thread.getWindowCheck();

        while (windowCheck.isTimerRunning())
        {
            thread.showEntriesExamined();

            if (! thread.isThreadRunning())
                windowCheck.timerCallback();
            else
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
    }

    if (wasCancelled != nullptr)
        *wasCancelled = thread.wasCancelled();

    return results.size() - numBefore;
}
