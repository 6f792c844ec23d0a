/*
 * Hands stored bytes through unchanged and inflates deflated ones; canDecode and open must accept
 * the same methods.
 */
#include "payload/ZipEntryDecoder.h"

namespace
{
    enum Method
    {
        stored = 0,
        deflated = 8
    };
}

bool ZipEntryDecoder::canDecode (int method)
{
    return method == stored || method == deflated;
}

std::unique_ptr<juce::InputStream> ZipEntryDecoder::open (int method, std::unique_ptr<juce::InputStream> raw,
                                                          juce::int64 size)
{
    switch (method)
    {
        case stored:
            return raw;

        case deflated:
            // Zip data is bare deflate without a zlib header; true makes the decompressor delete
            // the released stream.
            return std::make_unique<juce::GZIPDecompressorInputStream> (
                raw.release(), true, juce::GZIPDecompressorInputStream::deflateFormat, size);

        default:
            // raw, still owned here, is deleted with the call.
            return {};
    }
}
