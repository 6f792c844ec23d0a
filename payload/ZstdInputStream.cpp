#include "payload/ZstdInputStream.h"

#include <zstd.h>

namespace
{
    ZSTD_DCtx* dctx (void* context)
    {
        return static_cast<ZSTD_DCtx*> (context);
    }
}

ZstdInputStream::ZstdInputStream (std::unique_ptr<juce::InputStream> sourceToRead, juce::int64 size)
    : source (std::move (sourceToRead)),
      totalSize (size),
      context (ZSTD_createDCtx()),
      input (ZSTD_DStreamInSize())
{
    hasFailed =
        context == nullptr || ZSTD_isError (ZSTD_DCtx_setParameter (dctx (context), ZSTD_d_windowLogMax, maxWindowLog));
}

ZstdInputStream::~ZstdInputStream()
{
    ZSTD_freeDCtx (dctx (context));
}

juce::int64 ZstdInputStream::contentSizeOf (const void* frame, size_t frameSize)
{
    auto size = ZSTD_getFrameContentSize (frame, frameSize);
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR
        || size > (unsigned long long) std::numeric_limits<juce::int64>::max())
        return -1;
    return (juce::int64) size;
}

juce::int64 ZstdInputStream::getTotalLength()
{
    return totalSize;
}

bool ZstdInputStream::isExhausted()
{
    return hasFailed || position >= totalSize || (frameEnded && sourceEnded && inputUsed == inputSize);
}

juce::int64 ZstdInputStream::getPosition()
{
    return position;
}

bool ZstdInputStream::refill()
{
    if (inputUsed < inputSize)
        return true;

    if (sourceEnded)
        return false;

    auto numRead = source->read (input.get(), (int) ZSTD_DStreamInSize());

    if (numRead <= 0)
    {
        sourceEnded = true;
        return false;
    }

    inputSize = (size_t) numRead;
    inputUsed = 0;
    return true;
}

int ZstdInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (hasFailed || maxBytesToRead <= 0 || position >= totalSize)
        return 0;

    // Never more than the recorded size: content beyond it is found by endsHere().
    ZSTD_outBuffer out { destBuffer, (size_t) juce::jmin ((juce::int64) maxBytesToRead, totalSize - position), 0 };

    while (out.pos < out.size)
    {
        auto haveInput = refill();

        // Once the input is used up the decoder may still hold content to hand out; past that, the
        // frames have ended, or were cut short (which the size check finds).
        ZSTD_inBuffer in { input.get(), haveInput ? inputSize : inputUsed, inputUsed };
        auto before = out.pos;
        auto result = ZSTD_decompressStream (dctx (context), &out, &in);
        inputUsed = in.pos;

        if (ZSTD_isError (result))
        {
            hasFailed = true;
            return 0;
        }

        frameEnded = result == 0;

        if (! haveInput && out.pos == before)
            break;
    }

    // The last piece is handed out only when the frame ends with it and nothing follows: a stream
    // whose recorded size was reached too early, or with bytes after its frame, is damaged.
    if (position + (juce::int64) out.pos == totalSize && ! endsHere())
    {
        hasFailed = true;
        return 0;
    }

    position += (juce::int64) out.pos;
    return (int) out.pos;
}

bool ZstdInputStream::endsHere()
{
    for (;;)
    {
        if (frameEnded)
            return ! refill();

        auto haveInput = refill();
        char spare = 0;
        ZSTD_outBuffer out { &spare, 1, 0 };
        ZSTD_inBuffer in { input.get(), haveInput ? inputSize : inputUsed, inputUsed };
        auto result = ZSTD_decompressStream (dctx (context), &out, &in);
        inputUsed = in.pos;

        if (ZSTD_isError (result) || out.pos != 0)
            return false;

        frameEnded = result == 0;

        if (! frameEnded && ! haveInput)
            return false;
    }
}

bool ZstdInputStream::restart()
{
    if (context == nullptr || ! source->setPosition (0))
        return false;

    ZSTD_DCtx_reset (dctx (context), ZSTD_reset_session_only);
    position = 0;
    inputSize = inputUsed = 0;
    sourceEnded = frameEnded = hasFailed = false;
    return true;
}

bool ZstdInputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < position && ! restart())
        return false;

    skipNextBytes (newPosition - position);
    return position == newPosition;
}
