#include "discovery/SearchFileThread.h"

#include "platform/Platform.h"

#include <cstring>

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
    juce::StringArray tokens;
    tokens.addTokens (pattern, ";,", "\"'");
    tokens.trim();
    tokens.removeEmptyStrings();

    // The quotes only protect separators; a quoted name is matched without them. A quote
    // at one end only is part of the name (a product may start with an apostrophe).
    for (auto& p : tokens)
    {
        if (p.length() >= 2 && (p[0] == '"' || p[0] == '\'') && p.getLastCharacter() == p[0])
            p = p.substring (1, p.length() - 1);

        patterns.emplace_back (p);
    }
}

//==============================================================================
SearchFileThread::Pattern::Pattern (const juce::String& pattern) : wildcard (pattern)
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

bool SearchFileThread::Pattern::matches (const juce::String& name) const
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

SearchFileThread::~SearchFileThread() = default;

juce::Timer& SearchFileThread::getWindowCheck() noexcept
{
    // The base class keeps its timer a private base, and only that timer's callback closes the
    // window and ends the modal loop; a C-style cast is the one cast that may name such a base.
    return (juce::Timer&) *this;
}

void SearchFileThread::showEntriesExamined()
{
    auto count = entriesExamined.load (std::memory_order_relaxed);

    if (count != entriesShown)
    {
        entriesShown = count;
        setStatusMessage (juce::String (count));
    }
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
                    results->add (juce::File::createFileWithoutCheckingPath (prefix + entry.name));
                    break;
                }
            }

            entriesExamined.store (++examined, std::memory_order_relaxed);

            if (threadShouldExit())
                return false;
        }

        if (descends)
        {
            if (! walk (juce::File::createFileWithoutCheckingPath (prefix + entry.name)))
                return false;

            examined = entriesExamined.load (std::memory_order_relaxed);
        }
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
