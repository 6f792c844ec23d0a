#pragma once

#include "SyntheticStream.h"

#include <vector>

/** Writes stored entries with every zip64 record: local and central zip64 fields with the
    32-bit fields saturated, an extended-time field after the zip64 one in the directory, the
    zip64 end record and its locator, and a classic end record that defers to them. Remembers
    where each record lies, so that a test can change one field. */
class Zip64Writer final
{
public:
    /** The CRC-32 of the bytes, as zip computes it. */
    static juce::uint32 crcOf (const juce::MemoryBlock& data);

    /** The CRC-32 of a run of zero bytes, by squaring the operator that appends one zero bit (so
        that a test need not pass gigabytes through the CRC the reader uses to learn it). */
    static juce::uint32 crcOfZeros (juce::uint64 count);

    void add (const juce::String& name, const juce::MemoryBlock& data)
    {
        addEntry (name, (juce::int64) data.getSize(), crcOf (data), &data);
    }

    void addZeros (const juce::String& name, juce::int64 size)
    {
        addEntry (name, size, crcOfZeros ((juce::uint64) size), nullptr);
    }

    std::vector<SyntheticStream::Piece> finish()
    {
        directory = position();

        for (auto& e : entries)
        {
            central.push_back (position());
            put32 (out, 0x02014b50);
            put16 (out, 0x031e);
            put16 (out, 45);
            put16 (out, 0);
            put16 (out, 0);
            put16 (out, 0);
            put16 (out, 0x21);
            put32 (out, e.crc);
            put32 (out, 0xffffffffu);
            put32 (out, 0xffffffffu);
            put16 (out, (juce::uint32) e.name.getNumBytesAsUTF8());
            put16 (out, 4 + 24 + 4 + 5);
            put16 (out, 0);
            put16 (out, 0);
            put16 (out, 0);
            put32 (out, 0100644u << 16);
            put32 (out, 0xffffffffu);
            out.write (e.name.toRawUTF8(), e.name.getNumBytesAsUTF8());
            put16 (out, 0x0001);
            put16 (out, 24);
            put64 (out, (juce::uint64) e.size);
            put64 (out, (juce::uint64) e.size);
            put64 (out, (juce::uint64) e.offset);
            put16 (out, 0x5455);
            put16 (out, 5);
            out.writeByte (1);
            put32 (out, 0);
        }

        auto directorySize = position() - directory;
        zip64End = position();
        put32 (out, 0x06064b50);
        put64 (out, 44);
        put16 (out, 45);
        put16 (out, 45);
        put32 (out, 0);
        put32 (out, 0);
        put64 (out, entries.size());
        put64 (out, entries.size());
        put64 (out, (juce::uint64) directorySize);
        put64 (out, (juce::uint64) directory);

        locator = position();
        put32 (out, 0x07064b50);
        put32 (out, 0);
        put64 (out, (juce::uint64) zip64End);
        put32 (out, 1);

        end = position();
        put32 (out, 0x06054b50);
        put16 (out, 0);
        put16 (out, 0);
        put16 (out, 0xffff);
        put16 (out, 0xffff);
        put32 (out, 0xffffffffu);
        put32 (out, 0xffffffffu);
        put16 (out, 0);

        flush();
        return std::move (pieces);
    }

    /** The whole archive in memory, for archives without a run of zeros. */
    juce::MemoryBlock finishInMemory()
    {
        juce::MemoryOutputStream all;

        for (auto& piece : finish())
        {
            jassert (piece.zeros == 0);
            all << piece.bytes;
        }

        return all.getMemoryBlock();
    }

    std::vector<juce::int64> local, central;
    juce::int64 directory = 0, zip64End = 0, locator = 0, end = 0;

private:
    static void put16 (juce::MemoryOutputStream& out, juce::uint32 value);
    static void put32 (juce::MemoryOutputStream& out, juce::uint32 value);
    static void put64 (juce::MemoryOutputStream& out, juce::uint64 value);

    struct Entry
    {
        juce::String name;
        juce::int64 size, offset;
        juce::uint32 crc;
    };

    juce::int64 position() const { return written + (juce::int64) out.getDataSize(); }

    void flush()
    {
        written += (juce::int64) out.getDataSize();
        pieces.push_back ({ out.getMemoryBlock(), 0 });
        out.reset();
    }

    void addEntry (const juce::String& name, juce::int64 size, juce::uint32 crc, const juce::MemoryBlock* data)
    {
        entries.push_back ({ name, size, position(), crc });
        local.push_back (position());
        put32 (out, 0x04034b50);
        put16 (out, 45);
        put16 (out, 0);
        put16 (out, 0);
        put16 (out, 0);
        put16 (out, 0x21);
        put32 (out, crc);
        put32 (out, 0xffffffffu);
        put32 (out, 0xffffffffu);
        put16 (out, (juce::uint32) name.getNumBytesAsUTF8());
        put16 (out, 20);
        out.write (name.toRawUTF8(), name.getNumBytesAsUTF8());
        put16 (out, 0x0001);
        put16 (out, 16);
        put64 (out, (juce::uint64) size);
        put64 (out, (juce::uint64) size);

        if (data != nullptr)
        {
            out << *data;
            return;
        }

        flush();
        pieces.push_back ({ {}, size });
        written += size;
    }

    juce::MemoryOutputStream out;
    juce::int64 written = 0;
    std::vector<SyntheticStream::Piece> pieces;
    std::vector<Entry> entries;
};
