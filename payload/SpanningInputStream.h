#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Files read one after another as one seekable stream with 64-bit positions: the content
    library's archive, split into data files beside the installer. At most one of the files is
    open at a time and nothing is buffered beyond what the caller asks for, so a library of any
    size is read in the memory of one read. A file that is missing, shorter than it should be or
    unreadable ends the stream where its bytes stop. */
class SpanningInputStream final : public juce::InputStream
{
public:
    struct Part
    {
        juce::File file;
        juce::int64 size = 0;
    };

    explicit SpanningInputStream (std::vector<Part> parts);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    /** The part that holds the position; parts.size() past the end. */
    size_t findPart (juce::int64 position) const;

    std::vector<Part> parts;
    std::vector<juce::int64> starts;
    juce::int64 totalLength = 0;
    juce::int64 position = 0;

    std::unique_ptr<juce::FileInputStream> open;
    size_t openPart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpanningInputStream)
};
