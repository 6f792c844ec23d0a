/*
 * Lets several readers share one stream: each View keeps its own position and, under the source's
 * lock, moves the stream there before it reads. The lock guards the stream but not a View's
 * position, so a single View belongs to one thread at a time.
 */
#include "payload/SharedStreamSource.h"

class SharedStreamSource::View final : public juce::InputStream
{
public:
    explicit View (SharedStreamSource& sourceToRead) : source (sourceToRead) {}

    juce::int64 getTotalLength() override
    {
        const juce::ScopedLock sl (source.lock);
        return source.stream->getTotalLength();
    }

    bool isExhausted() override { return position >= getTotalLength(); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        // Held across both the seek and the read, or another View could move the stream in
        // between.
        const juce::ScopedLock sl (source.lock);

        if (! source.stream->setPosition (position))
            return 0;

        auto numRead = source.stream->read (destBuffer, maxBytesToRead);

        if (numRead > 0)
            position += numRead;

        return juce::jmax (0, numRead);
    }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
        return true;
    }

private:
    // Not owned: the source must outlive its views.
    SharedStreamSource& source;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (View)
};

SharedStreamSource::SharedStreamSource (std::unique_ptr<juce::InputStream> streamToShare)
    : stream (std::move (streamToShare))
{
}

SharedStreamSource::~SharedStreamSource() = default;

juce::InputStream* SharedStreamSource::createInputStream()
{
    return new View (*this);
}

juce::int64 SharedStreamSource::hashCode() const
{
    return (juce::int64) (juce::pointer_sized_int) stream.get();
}
