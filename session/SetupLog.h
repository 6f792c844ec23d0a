#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** The setup log of a run: each line goes at once to the /LOG file (flushed, so that a run that
    ends abruptly still leaves what it did) and then, on the message thread, to whoever shows the
    lines. Lines may come from any thread, in the order they are appended. */
class SetupLog final : private juce::AsyncUpdater
{
public:
    SetupLog();
    ~SetupLog() override;

    /** Writes into this file from now on, from its start; false when it cannot be made. */
    bool openFile (const juce::File& file);
    bool hasFile() const;

    /** A line of the log. */
    void append (const juce::String& line);

    /** Text for the file only (the system report at the start, what a box said). */
    void writeToFile (const juce::String& text);

    /** Called on the message thread with the lines appended since its last call; lines appended
        on the message thread reach it before append returns. */
    std::function<void (const juce::StringArray& lines)> onLines;

private:
    void handleAsyncUpdate() override;

    juce::CriticalSection lock;
    std::unique_ptr<juce::FileOutputStream> file;
    juce::StringArray pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupLog)
};
