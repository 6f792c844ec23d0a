#pragma once

#include <juce_core/juce_core.h>

/** A run of bytes of the archive (an entry's stored data) as a stream of its own, over a stream of
    the whole archive that it owns. Positions are 64-bit: the run and where it starts may lie past
    4 GB even in a 32-bit process. */
class ArchiveRangeStream final : public juce::InputStream
{
public:
    ArchiveRangeStream (std::unique_ptr<juce::InputStream> archive, juce::int64 start, juce::int64 length);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    std::unique_ptr<juce::InputStream> archive;
    const juce::int64 start, length;
    juce::int64 position = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArchiveRangeStream)
};
