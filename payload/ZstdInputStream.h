#pragma once

#include <juce_core/juce_core.h>

/** The content of Zstandard frames, decoded as it is read from the stream of their bytes, in memory
    that stays bounded whatever the stream holds: fixed buffers, and a frame whose window (the history
    the decoder must keep) is larger than maxWindowLog is refused rather than allocated for. Any
    damage ends the stream early, which the reader finds by the size and CRC it records. */
class ZstdInputStream final : public juce::InputStream
{
public:
    /** 2^27 bytes (128 MB): far above what the packer writes, and little enough for a 32-bit process. */
    static constexpr int maxWindowLog = 27;

    /** Decodes source (owned) whose content is size bytes, as the archive records it. */
    ZstdInputStream (std::unique_ptr<juce::InputStream> source, juce::int64 size);
    ~ZstdInputStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

    /** The content size that the header of the frame in memory at frame records, or -1 when it records
        none or is no frame's header. */
    static juce::int64 contentSizeOf (const void* frame, size_t frameSize);

    /** True once the frames turned out to be damaged, or to ask for more memory than allowed. */
    bool failed() const noexcept { return hasFailed; }

private:
    bool restart();
    bool refill();
    bool endsHere();

    std::unique_ptr<juce::InputStream> source;
    juce::int64 totalSize;
    juce::int64 position = 0;
    void* context = nullptr;
    juce::HeapBlock<char> input;
    size_t inputSize = 0, inputUsed = 0;
    bool sourceEnded = false, frameEnded = false, hasFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZstdInputStream)
};
