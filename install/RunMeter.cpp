#include "install/RunMeter.h"

void RunMeter::begin (juce::int64 bytes, int items, int files)
{
    doneFiles = 0;
    totalFiles = files;
    doneBytes = 0;
    totalBytes = bytes;
    doneItems = 0;
    totalItems = items;
    startedAt = juce::Time::getMillisecondCounterHiRes();
    setCurrentFile ({});
    active = true;
}

void RunMeter::setCurrentFile (const juce::String& path)
{
    const juce::ScopedLock sl (fileLock);
    currentFile = path;
}

RunMeter::Reading RunMeter::read() const
{
    Reading r;
    r.doneBytes = doneBytes;
    r.totalBytes = totalBytes;
    r.doneItems = doneItems;
    r.totalItems = totalItems;
    r.doneFiles = doneFiles;
    r.totalFiles = totalFiles;
    r.active = active;
    r.secondsRunning = startedAt > 0.0 ? (juce::Time::getMillisecondCounterHiRes() - startedAt) / 1000.0 : 0.0;

    const juce::ScopedLock sl (fileLock);
    r.currentFile = currentFile;
    return r;
}

double RunMeter::Reading::getFraction() const
{
    auto total = totalBytes + (juce::int64) totalFiles * bytesPerFile;

    if (total > 0)
        return juce::jlimit (0.0, 1.0, (double) (doneBytes + (juce::int64) doneFiles * bytesPerFile) / (double) total);

    return totalItems > 0 ? juce::jlimit (0.0, 1.0, (double) doneItems / (double) totalItems) : 0.0;
}

double RunMeter::Reading::estimateSecondsLeft() const
{
    auto fraction = getFraction();

    // The first moments (opening, the journal) say little of the pace of the writes.
    if (secondsRunning < 2.0 || fraction < 0.02)
        return -1.0;

    return secondsRunning * (1.0 - fraction) / fraction;
}
