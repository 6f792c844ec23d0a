#include "payload/ArchiveRangeStream.h"

ArchiveRangeStream::ArchiveRangeStream (std::unique_ptr<juce::InputStream> archiveToRead, juce::int64 startOfRange,
                                        juce::int64 lengthOfRange)
    : archive (std::move (archiveToRead)),
      start (startOfRange),
      length (lengthOfRange)
{
}

juce::int64 ArchiveRangeStream::getTotalLength()
{
    return length;
}

bool ArchiveRangeStream::isExhausted()
{
    return failed || position >= length;
}

int ArchiveRangeStream::read (void* destBuffer, int maxBytesToRead)
{
    auto wanted = (int) juce::jmin ((juce::int64) juce::jmax (0, maxBytesToRead), length - position);

    if (wanted <= 0 || failed)
        return 0;

    // Positioned at every read: the archive's stream may be shared with other readers.
    if (archive->getPosition() != start + position && ! archive->setPosition (start + position))
    {
        failed = true;
        return 0;
    }

    auto numRead = archive->read (destBuffer, wanted);

    if (numRead <= 0)
    {
        // A source that ends early ends the run: what follows is never made up.
        failed = true;
        return 0;
    }

    position += numRead;
    return numRead;
}

juce::int64 ArchiveRangeStream::getPosition()
{
    return position;
}

bool ArchiveRangeStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, length, newPosition);
    return true;
}
