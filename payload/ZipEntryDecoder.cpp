#include "payload/ZipEntryDecoder.h"

#include "payload/ZstdInputStream.h"

namespace
{
    enum Method
    {
        stored = 0,
        deflated = 8,
        zstandard = 93
    };
}

bool ZipEntryDecoder::canDecode (int method)
{
    return method == stored || method == deflated || method == zstandard;
}

std::unique_ptr<juce::InputStream> ZipEntryDecoder::open (int method, std::unique_ptr<juce::InputStream> raw,
                                                          juce::int64 size)
{
    switch (method)
    {
        case stored:
            return raw;

        case deflated:
            return std::make_unique<juce::GZIPDecompressorInputStream> (
                raw.release(), true, juce::GZIPDecompressorInputStream::deflateFormat, size);

        case zstandard:
            return std::make_unique<ZstdInputStream> (std::move (raw), size);

        default:
            return {};
    }
}
