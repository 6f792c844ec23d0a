#pragma once

#include <juce_core/juce_core.h>

/** One seekable stream of a whole archive, handed out as many streams that each keep a position
    of their own: entries read on several threads take turns on the stream, a read at a time. */
class SharedStreamSource final : public juce::InputSource
{
public:
    explicit SharedStreamSource (std::unique_ptr<juce::InputStream> stream);
    ~SharedStreamSource() override;

    juce::InputStream* createInputStream() override;
    juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
    juce::int64 hashCode() const override;

private:
    class View;

    std::unique_ptr<juce::InputStream> stream;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedStreamSource)
};
