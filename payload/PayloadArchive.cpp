/*
 * Opens a zip archive from memory chunks, a stream or a source of streams, and serves its entries
 * by name. Every open ends in openSource, which reads the directory into records and sorts byName.
 * A lookup goes through indexOf to openContent, which takes a stream from the source for each
 * read, and streamEntry passes the pieces through the CRC-32 to a consumer; verifyEntry, readEntry
 * and readText build on it. openLibraryFiles, called after open because it needs the embedded
 * manifest, attaches a second PayloadArchive whose entries follow the embedded ones, while
 * embedded names win.
 */
#include "payload/PayloadArchive.h"

#include "payload/ArchiveRangeStream.h"
#include "payload/PayloadInputStream.h"
#include "payload/SharedStreamSource.h"
#include "payload/ZipEntryDecoder.h"
#include "platform/ThisProcess.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
    // Put together byte by byte as little-endian, so the result depends neither on the machine's
    // byte order nor on the alignment of the pointer.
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

        // Built on the first call; the language makes this initialisation safe when several
        // threads arrive together.
        static const auto tables = []
        {
            Table t {};

            for (juce::uint32 i = 0; i < 256; ++i)
            {
                auto c = i;

                // One step per bit of the byte, lowest bit first, with the reflected CRC-32
                // polynomial that zip uses.
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

                t[0][i] = c;
            }

            // t[slice][i] is the effect of byte i followed by slice zero bytes, derived from the
            // table before it. That is what lets eight bytes be combined in one step.
            for (size_t slice = 1; slice < 8; ++slice)
                for (size_t i = 0; i < 256; ++i)
                    t[slice][i] = (t[slice - 1][i] >> 8) ^ t[0][t[slice - 1][i] & 0xff];

            return t;
        }();

        auto* bytes = static_cast<const juce::uint8*> (data);
        size_t i = 0;

        for (; i + 8 <= size; i += 8)
        {
            // The running value covers the first four bytes only. The first byte has seven more
            // after it in this group and so uses tables[7]; the last has none and uses tables[0].
            auto low = crc ^ read32 (bytes + i);
            crc = tables[7][low & 0xff] ^ tables[6][(low >> 8) & 0xff] ^ tables[5][(low >> 16) & 0xff] ^
                  tables[4][low >> 24] ^ tables[3][bytes[i + 4]] ^ tables[2][bytes[i + 5]] ^ tables[1][bytes[i + 6]] ^
                  tables[0][bytes[i + 7]];
        }

        // The bytes that do not fill a group of eight: of 20 bytes, the loop above takes 16 and
        // this one 4.
        for (; i < size; ++i)
            crc = tables[0][(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);

        return crc;
    }

    // Large enough that the calls around each piece cost little, small enough to stay out of the
    // way of a 32-bit address space.
    constexpr int pieceSize = 1 << 18;

    /** Gives each entry's stream a reader of its own over the same bytes, so that entries are
        inflated on several threads at once, each stream handing back the pages it has read. */
    class PayloadSource final : public juce::InputSource
    {
    public:
        // Keeps the pointer without copying the bytes, so the block must outlive this source and
        // the streams made from it.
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
}

void PayloadArchive::open (const PayloadChunks& chunks)
{
    // The old source may read from joinedChunks, so it goes before the block does.
    source.reset();
    joinedChunks.reset();

    const char* start = chunks.empty() ? nullptr : static_cast<const char*> (chunks.front().data);
    size_t total = 0;
    bool inOneRun = true;

    for (const auto& chunk : chunks)
    {
        // Each chunk must begin where the one before it ended: with the first at address 1000 and
        // 300 bytes long, the second must lie at 1300. The loop goes on after a gap because total
        // is also the size of the joined block.
        inOneRun = inOneRun && chunk.data == start + total;
        total += chunk.size;
    }

    if (! inOneRun)
    {
        // This second copy costs the payload's full size in memory, and is made only when the
        // chunks have gaps between them or are out of order.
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
    openSource (std::make_unique<PayloadSource> (start, total, releasePages));
}

void PayloadArchive::open (std::unique_ptr<juce::InputStream> archive)
{
    joinedChunks.reset();
    // A null stream becomes a null source, which openSource turns into an archive without entries.
    openSource (archive != nullptr ? std::make_unique<SharedStreamSource> (std::move (archive)) : nullptr);
}

void PayloadArchive::open (std::unique_ptr<juce::InputSource> archive)
{
    joinedChunks.reset();
    openSource (std::move (archive));
}

void PayloadArchive::openSource (std::unique_ptr<juce::InputSource> archive)
{
    // The library's source holds a reference to libraryFiles, so the library must be destroyed
    // first.
    library.reset();
    libraryFiles.reset();
    records.clear();
    records.shrink_to_fit();
    byName.clear();
    byName.shrink_to_fit();
    directoryStart = 0;
    source = std::move (archive);

    std::unique_ptr<juce::InputStream> stream (source != nullptr ? source->createInputStream() : nullptr);

    // A directory that fails part way leaves no entries at all, rather than those read before the
    // failure.
    if (stream == nullptr || ! ZipDirectory::read (*stream, records, directoryStart))
        records.clear();

    // Gives back the spare capacity left from growing, since the records stay for as long as the
    // archive is open.
    records.shrink_to_fit();
    byName.resize (records.size());

    for (size_t i = 0; i < byName.size(); ++i)
        byName[i] = (int) i;

    // Stability keeps the lower index first among names equal but for case. With "Readme.txt" at
    // index 3 and "README.TXT" at 7, a search for either finds 3.
    std::stable_sort (byName.begin(), byName.end(),
                      [this] (int a, int b)
                      {
                          return records[(size_t) a].entry.filename.compareIgnoreCase (
                                     records[(size_t) b].entry.filename) < 0;
                      });
}

int PayloadArchive::indexOf (const juce::String& name) const
{
    // Must compare exactly as the sort in openSource does, or the binary search would miss
    // entries. It gives the first name that is not less than the wanted one, which may be a
    // different name, hence the equality test below.
    auto found = std::lower_bound (byName.begin(), byName.end(), name,
                                   [this] (int index, const juce::String& wanted)
                                   { return records[(size_t) index].entry.filename.compareIgnoreCase (wanted) < 0; });

    return found != byName.end() && records[(size_t) *found].entry.filename.equalsIgnoreCase (name) ? *found : -1;
}

// The index must be one of records, not one that runs on into the library. Null means that the
// source gave no stream, the data was not found or the decoder did not open it.
std::unique_ptr<juce::InputStream> PayloadArchive::openContent (int index) const
{
    auto& record = records[(size_t) index];
    // Taken from the source for each read rather than kept, so this const method changes no state
    // that readers on other threads share here.
    std::unique_ptr<juce::InputStream> archive (source->createInputStream());

    if (archive == nullptr)
        return {};

    auto dataStart = ZipDirectory::findData (*archive, record, directoryStart);

    if (dataStart < 0)
        return {};

    return ZipEntryDecoder::open (
        record.method, std::make_unique<ArchiveRangeStream> (std::move (archive), dataStart, record.compressedSize),
        record.entry.uncompressedSize);
}

int PayloadArchive::getNumEntries() const
{
    return (int) records.size() + (library != nullptr ? library->getNumEntries() : 0);
}

// With 10 embedded entries and 4 in the library, index 12 is the library's entry 2, and index 14
// gives null. A negative index never reaches the library and gives null too.
const juce::ZipFile::ZipEntry* PayloadArchive::getEntry (int index) const
{
    // The library's entries follow the embedded ones, in their archive's order.
    if (library != nullptr && index >= (int) records.size())
        return library->getEntry (index - (int) records.size());

    return juce::isPositiveAndBelow (index, (int) records.size()) ? &records[(size_t) index].entry : nullptr;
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

    // A missing name gives -1 from indexOf, which getEntry turns into null.
    return getEntry (indexOf (name));
}

std::unique_ptr<juce::InputStream> PayloadArchive::openEntry (const juce::String& name) const
{
    if (isInLibraryFiles (name))
        return library->openEntry (name);

    // Nothing on this path compares the bytes with the recorded CRC-32; a caller that needs that
    // uses streamEntry, verifyEntry or readEntry.
    auto index = indexOf (name);

    if (index < 0)
        return {};

    // An entry that cannot be read reads as empty, never as bytes of a guess.
    if (auto content = openContent (index))
        return content;

    return std::make_unique<juce::MemoryInputStream> (nullptr, 0, false);
}

bool PayloadArchive::streamEntry (const juce::String& name, const PieceConsumer& consume) const
{
    if (isInLibraryFiles (name))
    {
        // The data files' hashes are taken while their entries are read.
        libraryFiles->startCheck();
        return library->streamEntry (name, consume);
    }

    auto index = indexOf (name);

    // Refused before any piece is handed out, so the consumer is not called for a missing entry or
    // an unreadable record.
    if (index < 0 || ! records[(size_t) index].readable)
        return false;

    auto& record = records[(size_t) index];
    auto expectedSize = record.entry.uncompressedSize;
    auto stream = openContent (index);

    if (stream == nullptr)
        return false;

    juce::HeapBlock<char> piece ((size_t) pieceSize);
    juce::int64 total = 0;
    juce::uint32 crc = 0xffffffffu;

    for (;;)
    {
        auto numRead = stream->read (piece.get(), pieceSize);

        // A read error looks like the end here; the comparison of sizes after the loop tells them
        // apart.
        if (numRead <= 0)
            break;

        total += numRead;

        // More than recorded is damage as well; it is not read on to its end.
        if (total > expectedSize)
            return false;

        // Taken before the consumer sees the piece, so the value covers the bytes as they were
        // inflated.
        crc = updateCrc32 (crc, piece.get(), (size_t) numRead);

        if (consume != nullptr && ! consume (piece.get(), (size_t) numRead))
            return false;
    }

    // The final inversion matches the starting value: an empty entry passes no piece, so
    // 0xffffffff inverted gives 0, which is the CRC-32 of no bytes.
    return total == expectedSize && (crc ^ 0xffffffffu) == record.crc;
}

bool PayloadArchive::verifyEntry (const juce::String& name) const
{
    // Without a consumer, streamEntry still reads and checks the whole entry.
    return streamEntry (name, nullptr);
}

bool PayloadArchive::readEntry (const juce::String& name, juce::MemoryBlock& data) const
{
    // Cleared first and filled only after the check has passed, so a failure leaves the caller
    // neither old bytes nor part of the new ones.
    data.reset();
    juce::MemoryOutputStream read;

    if (! streamEntry (name, [&read] (const void* piece, size_t size) { return read.write (piece, size); }))
        return false;

    data = read.getMemoryBlock();
    return true;
}

// Missing, damaged and truly empty entries all give an empty string; readEntry tells them apart.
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

// Looks through the library's entries as well. An empty prefix matches as soon as there is one
// entry.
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

        // A file entry of exactly this name settles the matter wherever it stands in the archive,
        // so the loop cannot return early once it has found content.
        if (entryName == name)
            return false;

        // The folder's own entry does not count as content: for "A.vst3", the entry "A.vst3/" is
        // not enough, but "A.vst3/Contents/x" is.
        hasContent = hasContent || (entryName.startsWith (folder) && entryName.length() > folder.length());
    }

    return hasContent;
}

// Counts from the stream's current position and uses the stream up. A read error ends the count
// like the end of the data, so the result is what was delivered, not what was expected.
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

        // With "lib/a.wav" of 100 bytes before "lib/A.wav" of 250, both look up the first, and the
        // two add 200. An entry whose record is not readable adds nothing.
        if (getRecordedSizeAndCrc (entry->filename, size, crc))
            total += size;
    }

    return total;
}

// On false, size and crc keep the values the caller gave them.
bool PayloadArchive::getRecordedSizeAndCrc (const juce::String& name, juce::int64& size, juce::uint32& crc) const
{
    if (isInLibraryFiles (name))
        return library->getRecordedSizeAndCrc (name, size, crc);

    auto index = indexOf (name);

    if (index < 0 || ! records[(size_t) index].readable)
        return false;

    auto& record = records[(size_t) index];
    size = record.entry.uncompressedSize;
    crc = record.crc;
    return true;
}

juce::uint32 PayloadArchive::continueCrc32 (juce::uint32 crc, const void* data, size_t size)
{
    // The value passed in and out is a finished CRC-32, while updateCrc32 works on the inverted
    // one. The inversion at the end of one call is undone at the start of the next, so data may be
    // split between calls at any point.
    return updateCrc32 (crc ^ 0xffffffffu, data, size) ^ 0xffffffffu;
}

//==============================================================================
namespace
{
    /** Each reader a new stream over the library's data files: entries are read on several threads. */
    class LibrarySource final : public juce::InputSource
    {
    public:
        explicit LibrarySource (const LibraryFiles& filesToRead) : files (filesToRead) {}

        // release passes ownership to the caller, as juce::InputSource requires of this method.
        juce::InputStream* createInputStream() override { return files.createStream().release(); }
        juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
        juce::int64 hashCode() const override { return (juce::int64) (juce::pointer_sized_int) &files; }

    private:
        // Only referred to: the files must outlive each archive that reads through this source.
        const LibraryFiles& files;
    };
}

bool PayloadArchive::hasLibraryFiles() const
{
    // indexOf searches the embedded records alone, so a manifest inside the library itself would
    // not count.
    return indexOf (LibraryFiles::manifestEntry) >= 0;
}

bool PayloadArchive::isInLibraryFiles (const juce::String& name) const
{
    // An embedded entry hides one of the same name, ignoring case, in the library. The methods
    // that look up by name ask this first, so they agree on which of the two is meant.
    return library != nullptr && indexOf (name) < 0 && library->findEntry (name) != nullptr;
}

juce::String PayloadArchive::openLibraryFiles (const juce::File& folder, const juce::String& installerName)
{
    // Same order as in openSource: the library reads through libraryFiles. From here on, each
    // early return leaves the payload with its embedded entries alone.
    library.reset();
    libraryFiles.reset();

    if (! hasLibraryFiles())
        return {};

    std::vector<LibraryFiles::DataFile> files;

    // A manifest that does not read is a damaged installer, whose data files cannot be known.
    if (! LibraryFiles::parseManifest (readText (LibraryFiles::manifestEntry), files))
        return LibraryFiles::manifestEntry;

    auto opened = std::make_unique<LibraryFiles> (std::move (files), folder, installerName);
    // When this finds a problem, opened is destroyed on return and its holds go with it, so the
    // user can replace the file and try again.
    auto problem = opened->holdAndFindMissingOrShort();

    if (problem.isNotEmpty())
        return problem;

    auto archive = std::make_unique<PayloadArchive>();
    // The source refers to the LibraryFiles object itself, not to the pointer, so the reference
    // stays valid when opened is moved into its member below.
    archive->open (std::unique_ptr<juce::InputSource> (std::make_unique<LibrarySource> (*opened)));

    // The archive's directory lies at the end of the last data file.
    if (archive->getNumEntries() == 0)
        return opened->getFiles().back().name;

    // Both members are set only after every step has succeeded, so library is never set without
    // the files it reads.
    libraryFiles = std::move (opened);
    library = std::move (archive);
    return {};
}
