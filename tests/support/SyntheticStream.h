#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

/** An archive whose bytes are made as they are read: its runs of zeros cost nothing to hold. */
class SyntheticStream final : public juce::InputStream
{
public:
    /** Bytes of an archive, or a run of zeros that is never held (the content of a huge entry). */
    struct Piece
    {
        juce::MemoryBlock bytes;
        juce::int64 zeros = 0;
    };

    explicit SyntheticStream (std::vector<Piece> piecesToServe) : pieces (std::move (piecesToServe))
    {
        for (auto& piece : pieces)
            total += piece.zeros + (juce::int64) piece.bytes.getSize();
    }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, total, newPosition);
        return true;
    }

    int read (void* dest, int wanted) override
    {
        int done = 0;
        juce::int64 start = 0;

        for (auto& piece : pieces)
        {
            auto length = piece.zeros + (juce::int64) piece.bytes.getSize();

            if (done < wanted && position < start + length)
            {
                auto count = (int) juce::jmin ((juce::int64) (wanted - done), start + length - position);
                auto* to = static_cast<char*> (dest) + done;

                if (piece.zeros > 0)
                    std::memset (to, 0, (size_t) count);
                else
                    std::memcpy (to, static_cast<const char*> (piece.bytes.getData()) + (position - start),
                                 (size_t) count);

                done += count;
                position += count;
            }

            start += length;
        }

        return done;
    }

private:
    std::vector<Piece> pieces;
    juce::int64 total = 0, position = 0;
};
