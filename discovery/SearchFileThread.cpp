#include "discovery/SearchFileThread.h"

#include "platform/Platform.h"

SearchFileThread::SearchFileThread (juce::File folder, juce::Array<juce::File>* resultsToFill, int typesToFind,
                                    bool recursive, juce::String pattern, bool shouldFollowLinks,
                                    FolderLister listerToUse)
    : juce::ThreadWithProgressWindow ("Search for previously installed " + pattern + ", please wait", false, true,
                                      10000, {}, nullptr),
      searchFolder (std::move (folder)),
      results (resultsToFill),
      whatToLookFor (typesToFind),
      searchRecursively (recursive),
      followLinks (shouldFollowLinks),
      lister (listerToUse ? std::move (listerToUse) : FolderLister (Platform::listFolder))
{
    patterns.addTokens (pattern, ";,", "\"'");
    patterns.trim();
    patterns.removeEmptyStrings();

    // The quotes only protect separators; a quoted name is matched without them. A quote
    // at one end only is part of the name (a product may start with an apostrophe).
    for (auto& p : patterns)
        if (p.length() >= 2 && (p[0] == '"' || p[0] == '\'') && p.getLastCharacter() == p[0])
            p = p.substring (1, p.length() - 1);
}

SearchFileThread::~SearchFileThread() = default;

juce::Timer& SearchFileThread::getWindowCheck() noexcept
{
    // The base class keeps its timer a private base, and only that timer's callback closes the
    // window and ends the modal loop; a C-style cast is the one cast that may name such a base.
    return (juce::Timer&) *this;
}

void SearchFileThread::threadComplete (bool userPressedCancel)
{
    cancelled = userPressedCancel;
}

void SearchFileThread::run()
{
    setProgress (1.0);
    walk (searchFolder);
}

bool SearchFileThread::walk (const juce::File& folder)
{
    // Folders already walked are not walked again: a linked folder may lead back up the tree.
    // A folder whose identity cannot be read is walked all the same, and guards nothing.
    if (followLinks)
    {
        auto identity = Platform::getFolderIdentity (folder);

        if (identity.isNotEmpty() && ! walkedFolders.insert (identity).second)
            return true;
    }

    std::vector<Platform::FolderEntry> entries;
    lister (folder, entries);
    auto prefix = folder.getFullPathName() + juce::File::getSeparatorString();

    for (auto& entry : entries)
    {
        auto wanted = entry.isFolder ? (whatToLookFor & juce::File::findDirectories) != 0
                                     : (whatToLookFor & juce::File::findFiles) != 0;
        auto descends = searchRecursively && entry.isFolder && (followLinks || ! entry.isLink);

        if (wanted)
        {
            setStatusMessage (juce::String (entriesExamined));

            for (auto& pattern : patterns)
            {
                if (entry.name.matchesWildcard (pattern, true))
                {
                    results->add (juce::File::createFileWithoutCheckingPath (prefix + entry.name));
                    break;
                }
            }

            ++entriesExamined;

            if (threadShouldExit())
                return false;
        }

        if (descends && ! walk (juce::File::createFileWithoutCheckingPath (prefix + entry.name)))
            return false;
    }

    return true;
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
               juce::String pattern, bool followLinks, bool* wasCancelled, const FolderLister& lister)
{
    SearchFileThread thread (std::move (folder), &results, whatToLookFor, searchRecursively, std::move (pattern),
                             followLinks, lister);
    auto numBefore = results.size();

    juce::Component::SafePointer<juce::AlertWindow> window (thread.getAlertWindow());

    if (window != nullptr)
        window->setAlpha (0.0f);

    {
        SearchFileThread::InternalTimer reveal (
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
