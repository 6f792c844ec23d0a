/*
 * Presents a list of files as one stream by mapping a position to a part and an offset within it.
 * Lengths come from the sizes given, not from the files, so a stream cut short shows as a short
 * read while isExhausted stays false.
 */
#include "payload/SpanningInputStream.h"

#include <algorithm>

SpanningInputStream::SpanningInputStream (std::vector<Part> partsToRead)
    : parts (std::move (partsToRead))
{
    for (auto& part : parts)
    {
        starts.push_back (totalLength);
        totalLength += part.size;
    }
}

juce::int64 SpanningInputStream::getTotalLength()
{
    return totalLength;
}

bool SpanningInputStream::isExhausted()
{
    return position >= totalLength;
}

juce::int64 SpanningInputStream::getPosition()
{
    return position;
}

bool SpanningInputStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, totalLength, newPosition);
    return true;
}

size_t SpanningInputStream::findPart (juce::int64 at) const
{
    if (at >= totalLength)
        return parts.size();

    // The last part that starts at or before the position and has bytes.
    auto after = std::upper_bound (starts.begin(), starts.end(), at);
    // With sizes 5, 0 and 7 the starts are 0, 5 and 5, so position 5 gives index 2, past the empty
    // part. The first start is 0 and positions are never negative, so the subtraction cannot wrap.
    auto index = (size_t) (after - starts.begin()) - 1;

    while (index < parts.size() && parts[index].size == 0)
        ++index;

    return index;
}

int SpanningInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int total = 0;

    while (total < maxBytesToRead)
    {
        auto index = findPart (position);

        if (index >= parts.size())
            break;

        if (open == nullptr || openPart != index)
        {
            // Closed before the next file opens, so that two are never open together. If opening
            // fails, open stays null and a later read tries again.
            open.reset();
            auto stream = std::make_unique<juce::FileInputStream> (parts[index].file);

            if (stream->failedToOpen())
                break;

            open = std::move (stream);
            openPart = index;
        }

        auto offset = position - starts[index];
        // Stops at the part's end: 8 bytes from position 3 over sizes 5 and 7 come as 2, then 6.
        auto wanted = (int) juce::jmin ((juce::int64) (maxBytesToRead - total), parts[index].size - offset);

        if (open->getPosition() != offset && ! open->setPosition (offset))
            break;

        auto numRead = open->read (dest + total, wanted);

        if (numRead <= 0)
            break;

        total += numRead;
        position += numRead;

        // A file shorter than it should be ends the stream: what follows it would be read at the
        // wrong place.
        if (numRead < wanted)
            break;
    }

    return total;
}
