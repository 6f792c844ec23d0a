/*
 * Passes each appended line to the log file and to a listener: append writes and queues under the
 * lock, then handleAsyncUpdate hands the queue to onLines on the message thread, at once or
 * through an async update.
 */
#include "session/SetupLog.h"

SetupLog::SetupLog() = default;

SetupLog::~SetupLog()
{
    cancelPendingUpdate();
}

bool SetupLog::openFile (const juce::File& path)
{
    auto stream = std::make_unique<juce::FileOutputStream> (path);

    // JUCE opens an existing file for appending, hence the move to the start and the cut.
    if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
        return false;

    const juce::ScopedLock sl (lock);
    file = std::move (stream);
    return true;
}

bool SetupLog::hasFile() const
{
    const juce::ScopedLock sl (lock);
    return file != nullptr;
}

void SetupLog::writeToFile (const juce::String& text)
{
    const juce::ScopedLock sl (lock);

    if (file == nullptr)
        return;

    file->writeText (text, false, false, nullptr);
    file->flush();
}

void SetupLog::append (const juce::String& line)
{
    {
        const juce::ScopedLock sl (lock);

        if (file != nullptr)
        {
            file->writeText (line + "\n", false, false, nullptr);
            file->flush();
        }

        pending.add (line);
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void SetupLog::handleAsyncUpdate()
{
    juce::StringArray lines;

    {
        // Swapped out under the lock, called without it, so onLines may append.
        const juce::ScopedLock sl (lock);
        lines.swapWith (pending);
    }

    if (onLines != nullptr && ! lines.isEmpty())
        onLines (lines);
}
