#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The central directory of a zip archive, classic or zip64, read from any seekable stream with
    64-bit positions, one record at a time: neither the archive nor its directory is ever held whole.
    What each record says is checked against the archive's bounds and its own zip64 fields, and an
    entry whose record does not hold together is kept (it is listed) but never read as good. */
class ZipDirectory final
{
public:
    /** An entry as its central-directory record gives it. */
    struct Record
    {
        juce::ZipFile::ZipEntry entry;
        juce::int64 headerOffset = 0;
        juce::int64 compressedSize = 0;
        juce::uint32 crc = 0;
        juce::uint16 method = 0;
        juce::uint16 flags = 0;
        bool readable = false;
    };

    /** Appends the records of the archive in directory order and sets where the directory starts
        (no entry's data may reach it). False, with no records, for a stream that holds no archive
        or whose end records contradict each other or the stream's bounds. */
    static bool read (juce::InputStream& archive, std::vector<Record>& records, juce::int64& directoryStart);

    /** Where the entry's stored bytes start, once its local header agrees with its record (the
        name, the method, the sizes and CRC-32 unless a data descriptor follows, zip64 fields
        included) and its bytes end before the directory; -1 otherwise. */
    static juce::int64 findData (juce::InputStream& archive, const Record& record, juce::int64 directoryStart);

private:
    ZipDirectory() = delete;
};
