/*
 * Builds ZIP archives in memory for tests, including ones damaged on purpose. The chained calls
 * only collect entries and damages; build() writes the archive from them and then applies the
 * damages to the finished bytes, and chunks() builds anew before cutting. The writer emits the
 * records by hand, which gives tests control over modes, links and single header fields. withField
 * and findCentralRecord work on an archive that is already built.
 */
#include "PayloadBuilder.h"

#include "discovery/PluginFormats.h"

#include <array>

namespace
{
    /** Continues a CRC-32 (0 to start) over more bytes; eight bytes a step (the tables of
        "slicing by 8"), as a gigabyte-sized entry would otherwise take seconds to build. */
    juce::uint32 crc32 (juce::uint32 running, const void* data, size_t size)
    {
        // Built once, on the first call. Table 0 is the usual one for single bytes; entry i of
        // table k is the effect of byte i followed by k zero bytes, which is why each table
        // derives from the one before.
        static const auto table = []
        {
            std::array<std::array<juce::uint32, 256>, 8> t {};

            for (juce::uint32 i = 0; i < 256; ++i)
            {
                auto c = i;

                for (int k = 0; k < 8; ++k)
                    c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

                t[0][i] = c;
            }

            for (size_t k = 1; k < 8; ++k)
                for (size_t i = 0; i < 256; ++i)
                    t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];

            return t;
        }();

        // The inversion here undoes the one on return, so a result can be passed back in: two
        // calls over halves of the data give the same value as one call over the whole.
        auto crc = running ^ 0xffffffffu;
        auto* bytes = static_cast<const juce::uint8*> (data);

        for (; size >= 8; bytes += 8, size -= 8)
        {
            // The running value only overlaps the first four bytes. The first byte has seven after
            // it and so uses table 7, the last has none and uses table 0.
            auto low = crc ^ juce::ByteOrder::littleEndianInt (bytes);
            auto high = juce::ByteOrder::littleEndianInt (bytes + 4);
            crc = table[7][low & 0xff] ^ table[6][(low >> 8) & 0xff] ^ table[5][(low >> 16) & 0xff] ^
                  table[4][low >> 24] ^ table[3][high & 0xff] ^ table[2][(high >> 8) & 0xff] ^
                  table[1][(high >> 16) & 0xff] ^ table[0][high >> 24];
        }

        // The up to seven bytes left over: 20 bytes take two steps of eight and then four single
        // ones.
        for (; size > 0; ++bytes, --size)
            crc = table[0][(crc ^ *bytes) & 0xff] ^ (crc >> 8);

        return crc ^ 0xffffffffu;
    }

    // The upper 16 bits hold the Unix mode, file type included: 0100644 is 0x81a4, so a file gets
    // 0x81a40000. The folder's 0x10 is the DOS directory bit, for readers that ignore the mode.
    constexpr juce::uint32 fileAttributes = (0100644u << 16);
    constexpr juce::uint32 folderAttributes = (040755u << 16) | 0x10;
    constexpr juce::uint32 linkAttributes = (0120777u << 16);
}

PayloadBuilder& PayloadBuilder::file (const juce::String& name, const juce::MemoryBlock& data, bool deflate)
{
    entries.add ({ name, data, deflate, fileAttributes });
    return *this;
}

PayloadBuilder& PayloadBuilder::text (const juce::String& name, const juce::String& content, bool deflate)
{
    // The length is counted in UTF-8 bytes, not characters, so text beyond ASCII is not cut short.
    return file (name, juce::MemoryBlock (content.toRawUTF8(), content.getNumBytesAsUTF8()), deflate);
}

PayloadBuilder& PayloadBuilder::folder (const juce::String& name)
{
    // No slash is added, so the caller's name must end in one, as ZIP marks folders that way.
    entries.add ({ name, {}, false, folderAttributes });
    return *this;
}

PayloadBuilder& PayloadBuilder::link (const juce::String& name, const juce::String& target)
{
    // A link's content is its target path, stored unpacked; the attributes are what make it a
    // link.
    entries.add ({ name, juce::MemoryBlock (target.toRawUTF8(), target.getNumBytesAsUTF8()), false, linkAttributes });
    return *this;
}

PayloadBuilder& PayloadBuilder::repeated (const juce::String& name, juce::int64 size, const juce::MemoryBlock& pattern)
{
    // Sizes are 32-bit fields in the archive, hence the upper limit. An empty pattern would never
    // use up the remaining size when the entry is written.
    jassert (size >= 0 && size < ((juce::int64) 1 << 32) && (size == 0 || pattern.getSize() > 0));
    Entry entry { name, pattern, true, fileAttributes };
    entry.repeatedSize = size;
    entries.add (entry);
    return *this;
}

PayloadBuilder& PayloadBuilder::without (const juce::String& name)
{
    // Removes every entry of exactly this name; removing a folder leaves the entries below it.
    entries.removeIf ([&] (const Entry& e) { return e.name == name; });
    return *this;
}

PayloadBuilder& PayloadBuilder::metadata (const juce::String& productName, const juce::String& edition,
                                          const juce::String& version, const juce::String& license, bool withLogo,
                                          const juce::String& fullName)
{
    folder ("metaData/");
    text ("metaData/productName.txt", productName);
    text ("metaData/productNameAdd.txt", edition);
    text ("metaData/version.txt", version);
    text ("metaData/FullName.txt", fullName);
    text ("metaData/license.txt", license);

    if (withLogo)
        text ("metaData/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"10\">"
                                   "<rect width=\"60\" height=\"10\" fill=\"#ff0000\"/></svg>");
    return *this;
}

PayloadBuilder PayloadBuilder::product (const juce::String& name, bool with32Bit, bool withLibrary)
{
    // Each binary has its own size and fill letter, so a test can tell from an installed file
    // which entry it came from: 3000 times '6' is the 64-bit DLL, 2000 times '2' the 32-bit one.
    PayloadBuilder b;
    b.metadata (name);
    b.file ("VST 64bit/" + name + ".dll", bytes (3000, '6'));
    b.file ("VST3 64bit/" + name + ".vst3", bytes (4000, '3'));
    b.folder ("AAX/");
    b.folder ("AAX/" + name + ".aaxplugin/");
    b.folder ("AAX/" + name + ".aaxplugin/Contents/");
    b.folder ("AAX/" + name + ".aaxplugin/Contents/x64/");
    b.file ("AAX/" + name + ".aaxplugin/Contents/x64/" + name + ".aaxplugin", bytes (5000, 'a'));
    b.text ("AAX/" + name + ".aaxplugin/desktop.ini", "[.ShellClassInfo]\n");

    if (with32Bit)
    {
        b.file ("VST 32bit/" + name + ".dll", bytes (2000, '2'));
        b.file ("VST3 32bit/" + name + ".vst3", bytes (2500, 't'));
    }

    if (withLibrary)
    {
        b.folder ("ContentLibrary/");
        b.folder ("ContentLibrary/Presets/");
        b.text ("ContentLibrary/Presets/Warm.orv3", "warm preset");
        b.text ("ContentLibrary/Readme.txt", "library readme");
    }

    return b;
}

PayloadBuilder PayloadBuilder::everyFormat (const juce::String& name)
{
    PayloadBuilder b;
    b.metadata (name);

    // Driven by the format list, so the paths follow that list. A format that allows a file or a
    // bundle gets the file here.
    for (auto& format : getPluginFormats())
    {
        auto path = format.getItemPath (name);
        auto binary = bytes (1000, 'b');

        switch (format.shape)
        {
            case ItemShape::file:
            case ItemShape::fileOrBundle:
                b.file (path, binary);
                break;
            case ItemShape::bundle:
                b.file (path + "/Contents/x64/" + format.getItemName (name), binary);
                break;
            case ItemShape::library:
                b.text (path + "/Readme.txt", "library readme");
                break;
            case ItemShape::program:
                b.file (juce::String (format.payloadFolder) + "/" + name + ".exe", binary);
                break;
        }
    }

    return b;
}

juce::MemoryBlock PayloadBuilder::bytes (size_t size, char fill)
{
    juce::MemoryBlock block (size);
    block.fillWith ((juce::uint8) fill);
    return block;
}

// Overwrites one field of the named entry in a copy of the archive, in both its local header and
// its central record. A name that is not found gives an unchanged copy.
juce::MemoryBlock PayloadBuilder::withField (const juce::MemoryBlock& archive, const juce::String& name, Field field,
                                             juce::uint32 value)
{
    juce::MemoryBlock result (archive);
    auto* bytes = static_cast<juce::uint8*> (result.getData());
    auto size = result.getSize();
    juce::MemoryBlock nameBytes (name.toRawUTF8(), name.getNumBytesAsUTF8());
    // Flags and method are 16-bit fields, the others are written as 32 bits, low byte first.
    auto width = (field == Field::flags || field == Field::method) ? 2 : 4;

    auto put = [&] (size_t at)
    {
        for (int i = 0; i < width; ++i)
            bytes[at + (size_t) i] = (juce::uint8) (value >> (8 * i));
    };

    // A header of the entry: its signature, and its name length where the format keeps it.
    auto isHeader = [&] (size_t at, size_t nameAt, juce::uint32 signature, size_t lengthAt)
    {
        // The first test keeps the unsigned subtraction from wrapping: a name at offset 30 has no
        // room for a 46-byte central header before it. Signature and length rule out the same text
        // inside content or a longer name.
        return nameAt >= at && juce::ByteOrder::littleEndianInt (bytes + nameAt - at) == signature &&
               juce::ByteOrder::littleEndianShort (bytes + nameAt - at + lengthAt) == nameBytes.getSize();
    };

    // A local header has 30 fixed bytes, so no name can start earlier.
    for (size_t nameAt = 30; nameAt + nameBytes.getSize() <= size; ++nameAt)
    {
        if (memcmp (bytes + nameAt, nameBytes.getData(), nameBytes.getSize()) != 0)
            continue;

        if (isHeader (30, nameAt, 0x04034b50, 26))
            put (nameAt - 30 + (size_t) field);

        // The field counts from the start of a local header. The central record has two more bytes
        // ahead of the shared fields, so flags at 6 there are at 8 here.
        if (isHeader (46, nameAt, 0x02014b50, 28))
            put (nameAt - 46 + (size_t) field + 2);
    }

    return result;
}

const juce::MemoryBlock& PayloadBuilder::build()
{
    // Starts over on each call, so damages never pile up on an earlier result. The returned
    // reference is to the member that the next build overwrites.
    archive.reset();
    write (archive);

    // Only once the stream is gone: it sets the block's size as it ends.
    for (auto& change : damages)
        change (archive);

    return archive;
}

void PayloadBuilder::write (juce::MemoryBlock& block) const
{
    juce::MemoryOutputStream out (block, false);
    // Central records are gathered while the entries are written, as each needs its entry's
    // offset, and go out after the last entry.
    juce::MemoryOutputStream central;

    for (auto& entry : entries)
    {
        juce::MemoryBlock stored;
        juce::uint32 crc = 0;

        // The entry's bytes one piece after another; a repeated one from a buffer of whole
        // repetitions, so that each piece takes up where the last one ended.
        auto forEachPiece = [&entry] (const std::function<void (const void*, size_t)>& use)
        {
            if (entry.repeatedSize < 0)
            {
                use (entry.data.getData(), entry.data.getSize());
                return;
            }

            juce::MemoryBlock buffer;
            // About 1 MiB of whole patterns, at least one. A 1000-byte pattern repeats 1048 times,
            // so 2500000 bytes go out as two pieces of 1048000 and one of 404000.
            auto repetitions =
                juce::jmax ((size_t) 1, ((size_t) 1 << 20) / juce::jmax ((size_t) 1, entry.data.getSize()));

            for (size_t i = 0; i < repetitions; ++i)
                buffer.append (entry.data.getData(), entry.data.getSize());

            for (juce::int64 left = entry.repeatedSize; left > 0;)
            {
                auto n = (size_t) juce::jmin (left, (juce::int64) buffer.getSize());
                use (buffer.getData(), n);
                left -= (juce::int64) n;
            }
        };

        if (entry.deflate)
        {
            // A repeated file packs well at any level, and the fastest saves seconds on a gigabyte.
            juce::MemoryOutputStream compressed (stored, false);
            // Raw deflate, without the zlib header and checksum, is what a ZIP entry holds.
            juce::GZIPCompressorOutputStream deflater (compressed, entry.repeatedSize >= 0 ? 1 : 9,
                                                       juce::GZIPCompressorOutputStream::windowBitsRaw);
            forEachPiece (
                [&] (const void* piece, size_t size)
                {
                    deflater.write (piece, size);
                    // The checksum covers the unpacked bytes, whatever the method.
                    crc = crc32 (crc, piece, size);
                });
            // Ends the deflate data. The streams then go out of scope with this block, which trims
            // the stored bytes to their real size before that size is written.
            deflater.flush();
        }
        else
        {
            forEachPiece (
                [&] (const void* piece, size_t size)
                {
                    stored.append (piece, size);
                    crc = crc32 (crc, piece, size);
                });
        }

        auto method = (juce::uint16) (entry.deflate ? 8 : 0);
        auto nameBytes = entry.name.toRawUTF8();
        auto nameLength = (juce::uint16) entry.name.getNumBytesAsUTF8();
        // Taken before the local header is written, as the central record must point at its
        // signature.
        auto offset = (juce::uint32) out.getPosition();

        out.writeInt (0x04034b50);
        out.writeShort (20);
        out.writeShort (0x0800); // UTF-8 names
        out.writeShort ((short) method);
        out.writeShort (0);
        // The DOS date for 1 January 1980, with a time of zero above: a fixed stamp keeps the
        // clock out of the archive.
        out.writeShort (0x21);
        out.writeInt ((int) crc);
        out.writeInt ((int) stored.getSize());
        out.writeInt ((int) entry.getSize());
        out.writeShort ((short) nameLength);
        out.writeShort (0);
        out.write (nameBytes, nameLength);
        out.write (stored.getData(), stored.getSize());

        // Repeats the local header's values, which must agree, and adds what only this record
        // holds: the maker, the attributes and the offset.
        central.writeInt (0x02014b50);
        central.writeShort (0x031e); // made by Unix
        central.writeShort (20);
        central.writeShort (0x0800);
        central.writeShort ((short) method);
        central.writeShort (0);
        central.writeShort (0x21);
        central.writeInt ((int) crc);
        central.writeInt ((int) stored.getSize());
        central.writeInt ((int) entry.getSize());
        central.writeShort ((short) nameLength);
        central.writeShort (0);
        central.writeShort (0);
        central.writeShort (0);
        central.writeShort (0);
        // The mode stands only here, so a reader must use the central record to recognise a link.
        central.writeInt ((int) entry.externalAttributes);
        central.writeInt ((int) offset);
        central.write (nameBytes, nameLength);
    }

    auto centralOffset = (juce::uint32) out.getPosition();
    out.write (central.getData(), central.getDataSize());

    // The end record, by which readers find the central directory. The entry count appears twice,
    // for this disk and for all, and has 16 bits, so it holds at most 65535.
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) central.getDataSize());
    out.writeInt ((int) centralOffset);
    out.writeShort (0);
    out.flush();
}

PayloadBuilder& PayloadBuilder::damage (std::function<void (juce::MemoryBlock&)> change)
{
    // Kept for build(), which runs the damages in the order they were added; a later one sees the
    // bytes an earlier one changed.
    damages.push_back (std::move (change));
    return *this;
}

int PayloadBuilder::findCentralRecord (const juce::MemoryBlock& archive, const juce::String& name)
{
    auto* bytes = static_cast<const char*> (archive.getData());
    auto size = (int) archive.getSize();
    auto nameLength = (int) name.getNumBytesAsUTF8();

    // 46 is the fixed part of a central record, with the name right behind it. Comparing the
    // length at 28 as well keeps "AAX/" from matching a longer name that starts with it. The
    // result is the record's offset, or -1.
    for (int i = 0; i + 46 + nameLength <= size; ++i)
        if (juce::ByteOrder::littleEndianInt (bytes + i) == 0x02014b50u &&
            juce::ByteOrder::littleEndianShort (bytes + i + 28) == nameLength &&
            memcmp (bytes + i + 46, name.toRawUTF8(), (size_t) nameLength) == 0)
            return i;

    return -1;
}

PayloadChunks PayloadBuilder::chunks (size_t chunkSize)
{
    // Builds first, so that entries and damages added since the last build are included.
    build();
    return makePayloadChunks (archive.getData(), archive.getSize(), chunkSize);
}
