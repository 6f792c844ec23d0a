#pragma once

#include <juce_core/juce_core.h>

/** The one place that knows how an entry's stored bytes become its content: every compression
    method the installer reads is a case here, and an entry of any other method is never read. */
class ZipEntryDecoder final
{
public:
    /** True for the methods that open() decodes. */
    static bool canDecode (int method);

    /** A stream of the entry's content over its stored bytes (raw, which the result owns), or null
        for a method that canDecode refuses. size is the content's size as the archive records it. */
    static std::unique_ptr<juce::InputStream> open (int method, std::unique_ptr<juce::InputStream> raw,
                                                    juce::int64 size);

private:
    ZipEntryDecoder() = delete;
};
