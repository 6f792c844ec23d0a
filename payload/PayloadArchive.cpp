#include "payload/PayloadArchive.h"

#include "payload/PayloadInputStream.h"
#include "platform/ThisProcess.h"

#include <array>
#include <cstring>

namespace
{
    juce::uint32 read16 (const juce::uint8* p)
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8);
    }

    juce::uint32 read32 (const juce::uint8* p)
    {
        return read16 (p) | (read16 (p + 2) << 16);
    }

    // CRC-32 eight bytes at a time ("slicing by 8"): the whole payload passes through it on
    // every installation, and a byte at a time would cost more than inflating it. Continues a
    // running value, started and finished by inverting it.
    juce::uint32 updateCrc32 (juce::uint32 crc, const void* data, size_t size)
    {
        using Table = std::array<std::array<juce::uint32, 256>, 8>;

        static const auto tables = []
        {
            Table t {};

            for (juce::uint32 i = 0; i < 256; ++i)
            {
                auto c = i;

                for (int k = 0; k < 8; ++k)
                    c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

                t[0][i] = c;
            }

            for (size_t slice = 1; slice < 8; ++slice)
                for (size_t i = 0; i < 256; ++i)
                    t[slice][i] = (t[slice - 1][i] >> 8) ^ t[0][t[slice - 1][i] & 0xff];

            return t;
        }();

        auto* bytes = static_cast<const juce::uint8*> (data);
        size_t i = 0;

        for (; i + 8 <= size; i += 8)
        {
            auto low = crc ^ read32 (bytes + i);
            crc = tables[7][low & 0xff] ^ tables[6][(low >> 8) & 0xff] ^ tables[5][(low >> 16) & 0xff] ^
                  tables[4][low >> 24] ^ tables[3][bytes[i + 4]] ^ tables[2][bytes[i + 5]] ^ tables[1][bytes[i + 6]] ^
                  tables[0][bytes[i + 7]];
        }

        for (; i < size; ++i)
            crc = tables[0][(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);

        return crc;
    }

    // Large enough that the calls around each piece cost little, small enough to stay out of the
    // way of a 32-bit address space.
    constexpr int pieceSize = 1 << 18;

    /** Gives each entry's stream a reader of its own over the same bytes: juce::ZipFile's
        entry streams would otherwise share one reader, and an entry's stream reads its header
        from it unlocked, so entries could not be inflated on several threads at once. */
    class PayloadSource final : public juce::InputSource
    {
    public:
        PayloadSource (const char* dataToRead, size_t sizeOfData, bool shouldReleasePages)
            : data (dataToRead),
              size (sizeOfData),
              releasePages (shouldReleasePages)
        {
        }

        juce::InputStream* createInputStream() override
        {
            return new PayloadInputStream (data, size, releasePages);
        }

        juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }

        juce::int64 hashCode() const override { return (juce::int64) (juce::pointer_sized_int) data; }

    private:
        const char* const data;
        const size_t size;
        const bool releasePages;
    };

    /** Each stream a new reader over the library's data files, as PayloadSource does over memory. */
    class LibrarySource final : public juce::InputSource
    {
    public:
        explicit LibrarySource (const LibraryFiles& filesToRead) : files (filesToRead) {}

        juce::InputStream* createInputStream() override { return files.createStream().release(); }
        juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
        juce::int64 hashCode() const override { return (juce::int64) (juce::pointer_sized_int) &files; }

    private:
        const LibraryFiles& files;
    };

    constexpr juce::uint32 endRecordSignature = 0x06054b50;
    constexpr juce::uint32 directoryRecordSignature = 0x02014b50;
    constexpr juce::uint32 zip64Marker = 0xffffffffu;
}

// Finds the central directory where juce::ZipFile finds it (the last end record within the final
// megabyte, the same correction of an offset that points past the record's signature) and keeps
// what juce::ZipFile does not: each entry's CRC-32, method and flags.
std::vector<PayloadArchive::RecordedEntry> PayloadArchive::readCentralDirectory (const juce::uint8* tail, size_t size,
                                                                                juce::int64 tailOffset)
{
    std::vector<RecordedEntry> records;

    if (size < 22)
        return records;

    // Offsets in the archive are relative to its start; the bytes at hand begin at tailOffset.
    auto* data = tail - tailOffset;

    auto lowest = (size_t) tailOffset + (size > 1048576 + 22 ? size - 1048576 - 22 : 0);
    auto end = (size_t) tailOffset + size - 22;

    while (read32 (data + end) != endRecordSignature)
    {
        if (end == lowest)
            return records;

        --end;
    }

    auto count = read16 (data + end + 10);
    size_t pos = read32 (data + end + 16);
    size += (size_t) tailOffset;

    // A directory whose start is not at hand (only a library's tail is read) is none.
    if (tailOffset > 0 && pos < (size_t) tailOffset + 4)
        return records;

    if (pos >= 4 && pos + 4 <= size && read32 (data + pos) != directoryRecordSignature &&
        read32 (data + pos - 4) == directoryRecordSignature)
        pos -= 4;

    for (juce::uint32 i = 0; i < count; ++i)
    {
        if (pos + 46 > size)
            break;

        auto* record = data + pos;
        auto nameLength = read16 (record + 28);

        if (pos + 46 + nameLength > size)
            break;

        RecordedEntry entry;
        entry.name = juce::String::fromUTF8 (reinterpret_cast<const char*> (record + 46), (int) nameLength);
        entry.crc = read32 (record + 16);
        entry.size = read32 (record + 24);

        auto flags = read16 (record + 8);
        auto method = read16 (record + 10);
        auto compressedSize = read32 (record + 20);

        // juce::ZipFile inflates every method but stored as deflate; anything else reads short.
        entry.readable = (flags & 1) == 0 && (method == 0 || method == 8) && compressedSize != zip64Marker &&
                         entry.size != zip64Marker && (method != 0 || compressedSize == entry.size);

        records.push_back (entry);
        pos += 46u + nameLength + read16 (record + 30) + read16 (record + 32);
    }

    return records;
}

void PayloadArchive::open (const PayloadChunks& chunks)
{
    payloadZip.reset();
    joinedChunks.reset();
    firstIndexOfName.clear();
    recorded.clear();
    library.reset();
    libraryFiles.reset();

    const char* start = chunks.empty() ? nullptr : static_cast<const char*> (chunks.front().data);
    size_t total = 0;
    bool inOneRun = true;

    for (const auto& chunk : chunks)
    {
        inOneRun = inOneRun && chunk.data == start + total;
        total += chunk.size;
    }

    if (! inOneRun)
    {
        joinedChunks.setSize (total);
        size_t offset = 0;

        for (const auto& chunk : chunks)
        {
            std::memcpy (static_cast<char*> (joinedChunks.getData()) + offset, chunk.data, chunk.size);
            offset += chunk.size;
        }

        start = static_cast<const char*> (joinedChunks.getData());
    }

    // Pages of the executable's own data can be read again from it; a block in the heap cannot.
    auto releasePages = inOneRun && total > 0 && ThisProcess::isReadOnlyFileMapping (start, total);
    payloadZip = std::make_unique<juce::ZipFile> (new PayloadSource (start, total, releasePages));
    indexEntries (readCentralDirectory (reinterpret_cast<const juce::uint8*> (start), total, 0));
}

void PayloadArchive::indexEntries (std::vector<RecordedEntry> records)
{
    for (int i = 0; i < payloadZip->getNumEntries(); ++i)
        firstIndexOfName.emplace (payloadZip->getEntry (i)->filename.toLowerCase(), i);

    recorded = std::move (records);

    // Records that do not describe juce::ZipFile's entry of the same index are not trusted.
    recorded.resize ((size_t) getNumEntries());

    for (int i = 0; i < getNumEntries(); ++i)
    {
        auto& record = recorded[(size_t) i];

        if (record.name != getEntry (i)->filename || record.size != getEntry (i)->uncompressedSize)
            record.readable = false;
    }
}

int PayloadArchive::getNumEntries() const
{
    return (payloadZip != nullptr ? payloadZip->getNumEntries() : 0) +
           (library != nullptr ? library->getNumEntries() : 0);
}

const juce::ZipFile::ZipEntry* PayloadArchive::getEntry (int index) const
{
    auto own = payloadZip != nullptr ? payloadZip->getNumEntries() : 0;

    // The library's entries follow the embedded ones, in their archive's order.
    if (index >= own && library != nullptr)
        return library->getEntry (index - own);

    return payloadZip != nullptr ? payloadZip->getEntry (index) : nullptr;
}

juce::StringArray PayloadArchive::getEntryNames() const
{
    juce::StringArray names;

    for (int i = 0; i < getNumEntries(); ++i)
        names.add (getEntry (i)->filename);

    return names;
}

const juce::ZipFile::ZipEntry* PayloadArchive::findEntry (const juce::String& name) const
{
    if (isInLibraryFiles (name))
        return library->findEntry (name);

    auto found = firstIndexOfName.find (name.toLowerCase());
    return found != firstIndexOfName.end() ? payloadZip->getEntry (found->second) : nullptr;
}

std::unique_ptr<juce::InputStream> PayloadArchive::openEntry (const juce::String& name) const
{
    if (isInLibraryFiles (name))
        return library->openEntry (name);

    auto found = firstIndexOfName.find (name.toLowerCase());

    if (found == firstIndexOfName.end())
        return {};

    return std::unique_ptr<juce::InputStream> (payloadZip->createStreamForEntry (found->second));
}

bool PayloadArchive::streamEntry (const juce::String& name, const PieceConsumer& consume) const
{
    if (isInLibraryFiles (name))
    {
        // The data files' hashes are taken while their entries are read.
        libraryFiles->startCheck();
        return library->streamEntry (name, consume);
    }

    auto found = firstIndexOfName.find (name.toLowerCase());

    if (found == firstIndexOfName.end() || ! recorded[(size_t) found->second].readable)
        return false;

    auto& record = recorded[(size_t) found->second];
    std::unique_ptr<juce::InputStream> stream (payloadZip->createStreamForEntry (found->second));

    if (stream == nullptr)
        return false;

    juce::HeapBlock<char> piece ((size_t) pieceSize);
    juce::int64 total = 0;
    juce::uint32 crc = 0xffffffffu;

    for (;;)
    {
        auto numRead = stream->read (piece.get(), pieceSize);

        if (numRead <= 0)
            break;

        total += numRead;

        // More than recorded is damage as well; it is not read on to its end.
        if (total > record.size)
            return false;

        crc = updateCrc32 (crc, piece.get(), (size_t) numRead);

        if (consume != nullptr && ! consume (piece.get(), (size_t) numRead))
            return false;
    }

    return total == record.size && (crc ^ 0xffffffffu) == record.crc;
}

bool PayloadArchive::verifyEntry (const juce::String& name) const
{
    return streamEntry (name, nullptr);
}

bool PayloadArchive::readEntry (const juce::String& name, juce::MemoryBlock& data) const
{
    data.reset();
    juce::MemoryOutputStream read;

    if (! streamEntry (name, [&read] (const void* piece, size_t size) { return read.write (piece, size); }))
        return false;

    data = read.getMemoryBlock();
    return true;
}

juce::String PayloadArchive::readText (const juce::String& name) const
{
    juce::MemoryBlock data;

    if (readEntry (name, data))
        return juce::String::createStringFromData (data.getData(), (int) data.getSize());

    return {};
}

juce::String PayloadArchive::getListing() const
{
    juce::String listing;

    for (auto& name : getEntryNames())
        listing << name << "\n";

    return listing;
}

bool PayloadArchive::hasPrefix (const juce::String& prefix) const
{
    for (int i = 0; i < getNumEntries(); ++i)
        if (getEntry (i)->filename.startsWith (prefix))
            return true;

    return false;
}

bool PayloadArchive::holdsFolder (const juce::String& name) const
{
    auto folder = name + "/";
    bool hasContent = false;

    for (int i = 0; i < getNumEntries(); ++i)
    {
        auto& entryName = getEntry (i)->filename;

        if (entryName == name)
            return false;

        hasContent = hasContent || (entryName.startsWith (folder) && entryName.length() > folder.length());
    }

    return hasContent;
}

juce::int64 PayloadArchive::measureStream (juce::InputStream& stream)
{
    juce::HeapBlock<char> buffer (65536);
    juce::int64 total = 0;

    for (;;)
    {
        auto numRead = stream.read (buffer.get(), 65536);

        if (numRead <= 0)
            return total;

        total += numRead;
    }
}

juce::int64 PayloadArchive::getTotalSizeOfEntries (const juce::String& prefix) const
{
    juce::int64 total = 0;

    for (int i = 0; i < getNumEntries(); ++i)
    {
        auto* entry = getEntry (i);

        if (! entry->filename.startsWith (prefix) || entry->isSymbolicLink)
            continue;

        // Each entry is looked up by its own name, so the first of two names that differ
        // only in case is the one counted, for both: that is the one written.
        juce::int64 size = 0;
        juce::uint32 crc = 0;

        if (getRecordedSizeAndCrc (entry->filename, size, crc))
            total += size;
    }

    return total;
}

bool PayloadArchive::getRecordedSizeAndCrc (const juce::String& name, juce::int64& size, juce::uint32& crc) const
{
    if (isInLibraryFiles (name))
        return library->getRecordedSizeAndCrc (name, size, crc);

    auto found = firstIndexOfName.find (name.toLowerCase());

    if (found == firstIndexOfName.end() || ! recorded[(size_t) found->second].readable)
        return false;

    auto& record = recorded[(size_t) found->second];
    size = record.size;
    crc = record.crc;
    return true;
}

juce::uint32 PayloadArchive::continueCrc32 (juce::uint32 crc, const void* data, size_t size)
{
    return updateCrc32 (crc ^ 0xffffffffu, data, size) ^ 0xffffffffu;
}

bool PayloadArchive::hasLibraryFiles() const
{
    return payloadZip != nullptr && firstIndexOfName.count (juce::String (LibraryFiles::manifestEntry).toLowerCase()) != 0;
}

bool PayloadArchive::isInLibraryFiles (const juce::String& name) const
{
    return library != nullptr && firstIndexOfName.count (name.toLowerCase()) == 0 && library->findEntry (name) != nullptr;
}

juce::String PayloadArchive::openLibraryFiles (const juce::File& folder, const juce::String& installerName)
{
    library.reset();
    libraryFiles.reset();

    if (! hasLibraryFiles())
        return {};

    std::vector<LibraryFiles::DataFile> files;

    // A manifest that does not read is a damaged installer, whose data files cannot be known.
    if (! LibraryFiles::parseManifest (readText (LibraryFiles::manifestEntry), files))
        return LibraryFiles::manifestEntry;

    auto opened = std::make_unique<LibraryFiles> (std::move (files), folder, installerName);
    auto problem = opened->findMissingOrShort();

    if (problem.isNotEmpty())
        return problem;

    auto archive = std::make_unique<PayloadArchive>();
    archive->openSource (std::make_unique<LibrarySource> (*opened));

    // The archive's directory lies at the end of the last data file.
    if (archive->getNumEntries() == 0)
        return opened->getFiles().back().name;

    libraryFiles = std::move (opened);
    library = std::move (archive);
    return {};
}

void PayloadArchive::openSource (std::unique_ptr<juce::InputSource> source)
{
    payloadZip.reset();
    firstIndexOfName.clear();
    recorded.clear();

    std::unique_ptr<juce::InputStream> stream (source->createInputStream());

    if (stream == nullptr)
        return;

    // The end record lies in the last 64 KB and a comment; the directory it points to, read whole,
    // is what juce::ZipFile reads too.
    auto total = stream->getTotalLength();
    auto tailSize = juce::jmin (total, (juce::int64) (1048576 + 22));
    juce::MemoryBlock tail;
    stream->setPosition (total - tailSize);

    if (tailSize < 22 || stream->readIntoMemoryBlock (tail, (juce::int64) tailSize) != (size_t) tailSize)
        return;

    auto* bytes = static_cast<const juce::uint8*> (tail.getData());
    auto end = (size_t) tailSize - 22;

    while (read32 (bytes + end) != endRecordSignature && end > 0)
        --end;

    auto directoryStart = (juce::int64) read32 (bytes + end + 16);
    auto directorySize = (juce::int64) read32 (bytes + end + 12);
    auto tailOffset = total - tailSize;

    if (read32 (bytes + end) == endRecordSignature && directoryStart - 4 < tailOffset && directoryStart >= 4)
    {
        // Only a directory that the end record's own size says is there is read whole: a damaged
        // offset must not make the installer read gigabytes into memory.
        if (directoryStart + directorySize > total || directorySize > ((juce::int64) 64 << 20))
            return;

        // A directory larger than the tail: read from its start (and the signature before it, which
        // the same correction of a wrong offset as juce::ZipFile's looks at).
        tailOffset = directoryStart - 4;
        stream->setPosition (tailOffset);
        tail.reset();

        if (stream->readIntoMemoryBlock (tail, total - tailOffset) != (size_t) (total - tailOffset))
            return;
    }

    stream.reset();
    payloadZip = std::make_unique<juce::ZipFile> (source.release());
    indexEntries (readCentralDirectory (static_cast<const juce::uint8*> (tail.getData()), tail.getSize(),
                                        tailOffset));
}
