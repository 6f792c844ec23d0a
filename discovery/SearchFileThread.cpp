#include "discovery/SearchFileThread.h"

std::atomic<int> SearchFileThread::millisecondsPerEntryForTesting { 0 };

SearchFileThread::SearchFileThread (juce::File folder, juce::Array<juce::File>* resultsToFill, int typesToFind,
                                    bool recursive, juce::String pattern, bool shouldFollowLinks)
    : juce::ThreadWithProgressWindow ("Search for previously installed " + pattern + ", please wait",
                                      false, true, 10000, {}, nullptr),
      searchFolder (std::move (folder)),
      results (resultsToFill),
      whatToLookFor (typesToFind),
      searchRecursively (recursive),
      followLinks (shouldFollowLinks)
{
    patterns.addTokens (pattern, ";,", "\"'");
    patterns.trim();
    patterns.removeEmptyStrings();

    // The quotes only protect separators; a quoted name is matched without them.
    for (auto& p : patterns)
        p = p.unquoted();
}

SearchFileThread::~SearchFileThread() = default;

void SearchFileThread::run()
{
    setProgress (1.0);

    auto follow = followLinks ? juce::File::FollowSymlinks::noCycles : juce::File::FollowSymlinks::no;

    for (const auto& entry : juce::RangedDirectoryIterator (searchFolder, searchRecursively, "*", whatToLookFor, follow))
    {
        setStatusMessage (juce::String (entriesExamined));

        auto file = entry.getFile();
        auto name = file.getFileName();

        for (auto& pattern : patterns)
        {
            if (name.matchesWildcard (pattern, true))
            {
                results->add (file);
                break;
            }
        }

        ++entriesExamined;

        if (auto delay = millisecondsPerEntryForTesting.load())
            wait (delay);

        if (threadShouldExit())
            break;
    }
}

SearchFileThread::InternalTimer::InternalTimer (std::function<void()> callbackToUse)
    : callback (std::move (callbackToUse))
{
}

SearchFileThread::InternalTimer::~InternalTimer()
{
    stopTimer();
}

void SearchFileThread::InternalTimer::timerCallback()
{
    stopTimer();
    callback();
}

int runSearch (juce::Array<juce::File>& results, int whatToLookFor, juce::File folder, bool searchRecursively,
               juce::String pattern, bool followLinks)
{
    SearchFileThread thread (std::move (folder), &results, whatToLookFor, searchRecursively, std::move (pattern),
                             followLinks);
    auto numBefore = results.size();

    juce::Component::SafePointer<juce::AlertWindow> window (thread.getAlertWindow());

    if (window != nullptr)
        window->setAlpha (0.0f);

    {
        SearchFileThread::InternalTimer reveal ([window]
                                                {
                                                    if (window != nullptr)
                                                        window->setAlpha (1.0f);
                                                });
        reveal.startTimer (1000);
        thread.runThread (juce::Thread::Priority::normal);
    }

    return results.size() - numBefore;
}
