#include "payload/PayloadInputStream.h"

#include "platform/ThisProcess.h"

#include <cstring>
#include <limits>

namespace
{
    // Pages are handed back in runs of at least this many bytes: one call per small read would
    // cost more than reading the pages again.
    constexpr size_t releaseRun = 1 << 20;
}

PayloadInputStream::PayloadInputStream (const void* dataToRead, size_t sizeOfData, bool shouldReleasePages)
    : data (static_cast<const char*> (dataToRead)),
      size (sizeOfData),
      releasePages (shouldReleasePages)
{
}

juce::int64 PayloadInputStream::getTotalLength()
{
    return (juce::int64) size;
}

bool PayloadInputStream::isExhausted()
{
    return position >= size;
}

int PayloadInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto count = (size_t) juce::jlimit (0, (int) juce::jmin ((size_t) std::numeric_limits<int>::max(), size - position),
                                        maxBytesToRead);

    if (count == 0)
        return 0;

    std::memcpy (destBuffer, data + position, count);

    if (releasePages)
    {
        // The runs this read completes, from the start of the run it began in: reads come one
        // after another, so the reads before it read that run's start. A read elsewhere later
        // finds the pages again, only more slowly.
        auto end = position + count;
        auto from = (position / releaseRun) * releaseRun;
        auto to = end == size ? end : (end / releaseRun) * releaseRun;

        if (to > from)
            ThisProcess::releaseReadPages (data + from, to - from);
    }

    position += count;
    return (int) count;
}

juce::int64 PayloadInputStream::getPosition()
{
    return (juce::int64) position;
}

bool PayloadInputStream::setPosition (juce::int64 newPosition)
{
    position = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) size, newPosition);
    return true;
}
