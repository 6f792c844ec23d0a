#include "payload/ZipDirectory.h"

#include "payload/ZipEntryDecoder.h"

#include <limits>

namespace
{
    constexpr juce::uint32 endSignature = 0x06054b50;
    constexpr juce::uint32 zip64EndSignature = 0x06064b50;
    constexpr juce::uint32 zip64LocatorSignature = 0x07064b50;
    constexpr juce::uint32 centralSignature = 0x02014b50;
    constexpr juce::uint32 localSignature = 0x04034b50;
    constexpr juce::uint16 zip64ExtraId = 0x0001;
    constexpr juce::uint32 saturated32 = 0xffffffffu;
    constexpr juce::uint32 saturated16 = 0xffffu;
    constexpr int endSize = 22, locatorSize = 20, zip64EndSize = 56, centralSize = 46, localSize = 30;

    // As far back from the end as an end record is looked for (trailing bytes included).
    constexpr juce::int64 endSearchSpan = 1048576 + endSize;

    // A data descriptor follows the entry's data, so its local header need not know its sizes.
    constexpr juce::uint16 hasDataDescriptor = 0x0008;
    constexpr juce::uint16 isEncrypted = 0x0001;

    juce::uint32 read16 (const juce::uint8* p)
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8);
    }

    juce::uint32 read32 (const juce::uint8* p)
    {
        return read16 (p) | (read16 (p + 2) << 16);
    }

    juce::uint64 read64 (const juce::uint8* p)
    {
        return (juce::uint64) read32 (p) | ((juce::uint64) read32 (p + 4) << 32);
    }

    bool readAt (juce::InputStream& in, juce::int64 position, void* dest, int size)
    {
        return position >= 0 && in.setPosition (position) && in.getPosition() == position &&
               in.read (dest, size) == size;
    }

    constexpr auto most64 = (juce::uint64) std::numeric_limits<juce::int64>::max();

    /** A run [start, start + length) that lies within [0, end), with no sum that can overflow. */
    bool within (juce::int64 start, juce::int64 length, juce::int64 end)
    {
        return start >= 0 && length >= 0 && start <= end && length <= end - start;
    }

    /** The values a zip64 extra field gives, each only where the record's own field is saturated. */
    struct Zip64Values
    {
        juce::uint64 size, compressedSize, headerOffset;
        juce::uint32 disk;
        bool consistent = true;
    };

    /** Reads the zip64 field of an extra block into the values whose 32-bit forms are saturated; a
        block that breaks off, a second zip64 field, or one too short for what it must give leaves
        the values inconsistent, and so does a saturated value with no zip64 field at all. */
    Zip64Values readZip64 (const juce::uint8* extra, juce::uint32 extraLength, juce::uint32 size,
                           juce::uint32 compressedSize, juce::uint32 headerOffset, juce::uint32 disk, bool local)
    {
        Zip64Values values { size, compressedSize, headerOffset, disk };
        auto needsSize = size == saturated32, needsCompressed = compressedSize == saturated32;
        auto needsOffset = ! local && headerOffset == saturated32, needsDisk = ! local && disk == saturated16;
        bool found = false;

        for (juce::uint32 at = 0; at + 4 <= extraLength;)
        {
            auto id = read16 (extra + at), length = read16 (extra + at + 2);
            auto* field = extra + at + 4;

            if (at + 4 + length > extraLength)
            {
                values.consistent = false;
                return values;
            }

            if (id == zip64ExtraId)
            {
                if (found)
                {
                    values.consistent = false;
                    return values;
                }

                found = true;
                juce::uint32 used = 0;

                auto take64 = [&] (juce::uint64& value)
                {
                    if (used + 8 > length)
                        values.consistent = false;
                    else
                        value = read64 (field + used);

                    used += 8;
                };

                // In a local header both sizes come, in this order, whichever is saturated.
                if (needsSize || (local && needsCompressed))
                    take64 (values.size);

                if (needsCompressed || (local && needsSize))
                    take64 (values.compressedSize);

                if (needsOffset)
                    take64 (values.headerOffset);

                if (needsDisk)
                {
                    if (used + 4 > length)
                        values.consistent = false;
                    else
                        values.disk = read32 (field + used);
                }
            }

            at += 4 + length;
        }

        if ((needsSize || needsCompressed || needsOffset || needsDisk) && ! found)
            values.consistent = false;

        if (values.size > most64 || values.compressedSize > most64 || values.headerOffset > most64)
            values.consistent = false;

        return values;
    }

    juce::Time fileTimeOf (juce::uint32 time, juce::uint32 date)
    {
        return { (int) (1980 + (date >> 9)), (int) (((date >> 5) & 15) - 1), (int) (date & 31),
                 (int) (time >> 11),         (int) ((time >> 5) & 63),       (int) ((time & 31) << 1) };
    }

    /** Where the directory lies and how many records it holds, from the end records. */
    struct Extent
    {
        juce::int64 start = 0, end = 0;
        juce::uint64 count = 0;
        bool zip64 = false;
    };

    bool findExtent (juce::InputStream& in, Extent& extent)
    {
        auto total = in.getTotalLength();

        if (total < endSize)
            return false;

        auto span = juce::jmin (total, endSearchSpan);
        juce::HeapBlock<juce::uint8> tail ((size_t) span);

        if (! readAt (in, total - span, tail.get(), (int) span))
            return false;

        auto at = span - endSize;

        while (read32 (tail + at) != endSignature)
            if (--at < 0)
                return false;

        auto* end = tail + at;
        auto endPosition = total - span + at;
        auto disk = read16 (end + 4), directoryDisk = read16 (end + 6);
        juce::uint64 count = read16 (end + 10);
        juce::uint64 directorySize = read32 (end + 12), directoryOffset = read32 (end + 16);

        juce::uint8 locator[locatorSize];

        if (endPosition >= locatorSize && readAt (in, endPosition - locatorSize, locator, locatorSize) &&
            read32 (locator) == zip64LocatorSignature)
        {
            // The zip64 end record: every classic field that is not saturated must say the same.
            auto locatorPosition = endPosition - locatorSize;
            auto recordOffset = read64 (locator + 8);
            juce::uint8 record[zip64EndSize];

            if (read32 (locator + 4) != 0 || read32 (locator + 16) > 1 || recordOffset > most64 ||
                ! within ((juce::int64) recordOffset, zip64EndSize, locatorPosition) ||
                ! readAt (in, (juce::int64) recordOffset, record, zip64EndSize) || read32 (record) != zip64EndSignature)
                return false;

            auto recordSize = read64 (record + 4);
            auto count64 = read64 (record + 32), size64 = read64 (record + 40), offset64 = read64 (record + 48);

            if (recordSize < zip64EndSize - 12 || recordSize > most64 ||
                ! within ((juce::int64) recordOffset, (juce::int64) recordSize, locatorPosition - 12) ||
                read32 (record + 16) != 0 || read32 (record + 20) != 0 || read64 (record + 24) != count64 ||
                size64 > most64 || offset64 > most64)
                return false;

            if ((count != saturated16 && count != count64) ||
                (directorySize != saturated32 && directorySize != size64) ||
                (directoryOffset != saturated32 && directoryOffset != offset64) || (disk != saturated16 && disk != 0) ||
                (directoryDisk != saturated16 && directoryDisk != 0))
                return false;

            extent.start = (juce::int64) offset64;
            extent.count = count64;
            extent.zip64 = true;

            // The directory ends where the zip64 end record starts, and holds exactly its size.
            if (! within (extent.start, (juce::int64) size64, (juce::int64) recordOffset))
                return false;

            extent.end = extent.start + (juce::int64) size64;
            return count64 <= size64 / centralSize;
        }

        if (disk != 0 || directoryDisk != 0 || (juce::int64) directoryOffset > endPosition)
            return false;

        extent.start = (juce::int64) directoryOffset;
        extent.end = endPosition;
        extent.count = count;

        // Some writers record the offset just past the first record's signature.
        juce::uint8 signature[4];

        if (extent.start >= 4 && readAt (in, extent.start, signature, 4) && read32 (signature) != centralSignature &&
            readAt (in, extent.start - 4, signature, 4) && read32 (signature) == centralSignature)
            extent.start -= 4;

        return true;
    }
}

bool ZipDirectory::read (juce::InputStream& archive, std::vector<Record>& records, juce::int64& directoryStart)
{
    Extent extent;

    if (! findExtent (archive, extent) || extent.count > (juce::uint64) std::numeric_limits<int>::max())
        return false;

    auto firstRecord = records.size();

    // Room for what the directory's bytes can describe, and no more up front than a large library
    // needs: a count that is wrong costs only the records that are really there.
    records.reserve (firstRecord + (size_t) juce::jmin (juce::jmin (extent.count, (juce::uint64) 1 << 18),
                                                        (juce::uint64) (extent.end - extent.start) / centralSize));

    juce::BufferedInputStream in (archive, 1 << 16);
    juce::HeapBlock<juce::uint8> variable ((size_t) 65536 * 3);
    auto position = extent.start;

    // The local time of a date takes the system a while to work out, and archives give most of
    // their entries one time (the packer gives all of them the same).
    juce::uint32 lastStamp = 0;
    juce::Time lastTime = fileTimeOf (0, 0);

    if (! in.setPosition (position))
        return false;

    for (juce::uint64 i = 0; i < extent.count; ++i)
    {
        juce::uint8 fixed[centralSize];

        if (! within (position, centralSize, extent.end) || in.read (fixed, centralSize) != centralSize ||
            read32 (fixed) != centralSignature)
            break;

        auto nameLength = read16 (fixed + 28), extraLength = read16 (fixed + 30), commentLength = read16 (fixed + 32);

        if (! within (position + centralSize, (juce::int64) nameLength + extraLength + commentLength, extent.end) ||
            in.read (variable, (int) (nameLength + extraLength + commentLength)) !=
                (int) (nameLength + extraLength + commentLength))
            break;

        auto flags = read16 (fixed + 8), method = read16 (fixed + 10);
        auto compressed32 = read32 (fixed + 20), size32 = read32 (fixed + 24), offset32 = read32 (fixed + 42);
        auto zip64 =
            readZip64 (variable + nameLength, extraLength, size32, compressed32, offset32, read16 (fixed + 34), false);

        Record record;
        record.entry.filename =
            juce::String::fromUTF8 (reinterpret_cast<const char*> (variable.get()), (int) nameLength);
        record.entry.uncompressedSize = (juce::int64) juce::jmin (zip64.size, most64);
        auto stamp = read32 (fixed + 12);

        if (stamp != lastStamp)
        {
            lastStamp = stamp;
            lastTime = fileTimeOf (stamp & 0xffff, stamp >> 16);
        }

        record.entry.fileTime = lastTime;
        record.entry.externalFileAttributes = read32 (fixed + 38);
        record.entry.isSymbolicLink = ((record.entry.externalFileAttributes >> 28) & 0xf) == 0xA;
        record.crc = read32 (fixed + 16);
        record.method = (juce::uint16) method;
        record.flags = (juce::uint16) flags;
        record.compressedSize = (juce::int64) juce::jmin (zip64.compressedSize, most64);
        record.headerOffset = (juce::int64) juce::jmin (zip64.headerOffset, most64);

        record.readable = zip64.consistent && zip64.disk == 0 && (flags & isEncrypted) == 0 &&
                          ZipEntryDecoder::canDecode ((int) method) &&
                          (method != 0 || record.compressedSize == record.entry.uncompressedSize) &&
                          within (record.headerOffset, localSize, extent.start) &&
                          within (record.headerOffset + localSize, record.compressedSize, extent.start);

        records.push_back (std::move (record));
        position += centralSize + nameLength + extraLength + commentLength;
    }

    // A zip64 directory that holds fewer records than it counts contradicts itself.
    if (extent.zip64 && records.size() - firstRecord != (size_t) extent.count)
    {
        records.resize (firstRecord);
        return false;
    }

    directoryStart = extent.start;
    return true;
}

juce::int64 ZipDirectory::findData (juce::InputStream& archive, const Record& record, juce::int64 directoryStart)
{
    juce::uint8 fixed[localSize];

    if (! record.readable || ! readAt (archive, record.headerOffset, fixed, localSize) ||
        read32 (fixed) != localSignature || read16 (fixed + 8) != record.method)
        return -1;

    auto nameLength = read16 (fixed + 26), extraLength = read16 (fixed + 28);
    juce::HeapBlock<juce::uint8> variable ((size_t) nameLength + extraLength + 1);

    if (archive.read (variable, (int) (nameLength + extraLength)) != (int) (nameLength + extraLength) ||
        juce::String::fromUTF8 (reinterpret_cast<const char*> (variable.get()), (int) nameLength) !=
            record.entry.filename)
        return -1;

    if ((read16 (fixed + 6) & hasDataDescriptor) == 0)
    {
        auto zip64 =
            readZip64 (variable + nameLength, extraLength, read32 (fixed + 22), read32 (fixed + 18), 0, 0, true);

        if (! zip64.consistent || read32 (fixed + 14) != record.crc ||
            zip64.size != (juce::uint64) record.entry.uncompressedSize ||
            zip64.compressedSize != (juce::uint64) record.compressedSize)
            return -1;
    }

    auto dataStart = record.headerOffset + localSize + nameLength + extraLength;
    return within (dataStart, record.compressedSize, directoryStart) ? dataStart : -1;
}
