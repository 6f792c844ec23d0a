#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** How far a run has come, written by the thread that does its work and read by the screen that
    shows it; and the stop that the user asks for, which the work meets within a moment, also in
    the middle of a large file. */
class RunMeter final
{
public:
    RunMeter() = default;

    /** A new stage of work of the given size (a plan, a run): nothing of it done yet. */
    void begin (juce::int64 totalBytes, int totalItems, int totalFiles = 0);

    /** The stage is over: nothing is under way until the next begins. */
    void end() noexcept { active = false; }

    /** Bytes written (or, for a removal, dealt with); from any thread. */
    void addBytes (juce::int64 bytes) noexcept { doneBytes += bytes; }

    /** A file the run writes now: the status line names it. */
    void setCurrentFile (const juce::String& path);

    /** An item of the run is dealt with. */
    void finishItem() noexcept { ++doneItems; }

    /** A file of the run is written. */
    void finishFile() noexcept { ++doneFiles; }

    struct Reading
    {
        juce::int64 doneBytes = 0, totalBytes = 0;
        int doneItems = 0, totalItems = 0;
        int doneFiles = 0, totalFiles = 0;
        juce::String currentFile;
        double secondsRunning = 0.0;
        bool active = false;

        /** 0 to 1: by bytes and files where the run has any, else by items. Each file counts as
            some bytes of its own, so that a library of many small files moves as steadily as one
            of a few large ones. */
        double getFraction() const;

        static constexpr juce::int64 bytesPerFile = 256 * 1024;

        /** Seconds left at the pace so far; negative while too little is known to say. */
        double estimateSecondsLeft() const;
    };

    Reading read() const;

    /** Asks the work to stop at its next step (every piece of a file is one). */
    void requestStop() noexcept { stopRequested = true; }
    bool isStopRequested() const noexcept { return stopRequested; }

    /** After the run has ended as a stopped one: the next run starts afresh. */
    void clearStop() noexcept { stopRequested = false; }

private:
    std::atomic<juce::int64> doneBytes { 0 }, totalBytes { 0 };
    std::atomic<int> doneItems { 0 }, totalItems { 0 }, doneFiles { 0 }, totalFiles { 0 };
    std::atomic<bool> stopRequested { false }, active { false };
    std::atomic<double> startedAt { 0.0 };
    juce::CriticalSection fileLock;
    juce::String currentFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RunMeter)
};
