#pragma once

#include <juce_core/juce_core.h>

/** The payload archive read where it lies in memory, without a copy. Over an executable's
    read-only data it hands each page back to the system once it has been read past, so that an
    installation that reads a payload of a gigabyte does not keep a gigabyte of it resident. */
class PayloadInputStream final : public juce::InputStream
{
public:
    /** The bytes must outlive the stream; releasePages only where the system can read them
        again (ThisProcess::isReadOnlyFileMapping). */
    PayloadInputStream (const void* data, size_t size, bool releasePages);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    const char* const data;
    const size_t size;
    const bool releasePages;
    size_t position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PayloadInputStream)
};
