#include "Zip64Writer.h"

#include "payload/PayloadArchive.h"

#include <array>

void Zip64Writer::put16 (juce::MemoryOutputStream& out, juce::uint32 value)
{
    out.writeShort ((short) (value & 0xffff));
}

void Zip64Writer::put32 (juce::MemoryOutputStream& out, juce::uint32 value)
{
    out.writeInt ((int) value);
}

void Zip64Writer::put64 (juce::MemoryOutputStream& out, juce::uint64 value)
{
    out.writeInt64 ((juce::int64) value);
}

juce::uint32 Zip64Writer::crcOf (const juce::MemoryBlock& data)
{
    return PayloadArchive::continueCrc32 (0, data.getData(), data.getSize());
}

juce::uint32 Zip64Writer::crcOfZeros (juce::uint64 count)
{
    using Matrix = std::array<juce::uint32, 32>;

    auto times = [] (const Matrix& m, juce::uint32 v)
    {
        juce::uint32 result = 0;

        for (int i = 0; v != 0; ++i, v >>= 1)
            if ((v & 1) != 0)
                result ^= m[(size_t) i];

        return result;
    };

    auto square = [&] (const Matrix& m)
    {
        Matrix result {};

        for (size_t i = 0; i < 32; ++i)
            result[i] = times (m, m[i]);

        return result;
    };

    // One zero bit: the register shifts right, the polynomial comes in where the low bit was set.
    Matrix step {};
    step[0] = 0xedb88320u;

    for (size_t i = 1; i < 32; ++i)
        step[i] = 1u << (i - 1);

    // Eight bits make a byte.
    auto byteStep = square (square (square (step)));
    juce::uint32 crc = 0xffffffffu;

    for (; count != 0; count >>= 1, byteStep = square (byteStep))
        if ((count & 1) != 0)
            crc = times (byteStep, crc);

    return crc ^ 0xffffffffu;
}

/** Bytes of an archive, or a run of zeros that is never held (the content of a huge entry). */
