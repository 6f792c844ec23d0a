#pragma once

#include <juce_core/juce_core.h>
#include "payload/LibraryFiles.h"
#include "payload/PayloadChunks.h"

#include <functional>
#include <unordered_map>
#include <vector>

/** The payload opened as a zip archive where it lies, for the installer's whole run. Entries are
    read in bounded pieces, so neither the payload nor an entry is ever held whole in memory: a
    32-bit installer has no room for a second copy of a payload of a gigabyte or two. */
class PayloadArchive final
{
public:
    PayloadArchive() = default;

    /** Opens the archive in the chunks, read where they lie when they lie one after another (as
        the assembler lays out the embedded ones) and joined into one block only when they do not;
        a block that is no zip archive gives no entries. */
    void open (const PayloadChunks& chunks);

    /** Whether the content library travels in data files beside the installer (the payload
        embeds their manifest). */
    bool hasLibraryFiles() const;

    /** Opens the library's data files in the folder (where the installer lies): before anything
        is read, each must be there with its size. Its entries then belong to the payload as if
        they were embedded. The name of the first data file that is missing, short or holds no
        archive, or empty when the library is open (or embedded). */
    juce::String openLibraryFiles (const juce::File& folder, const juce::String& installerName);

    /** The library's data files, once opened; null otherwise. */
    LibraryFiles* getLibraryFiles() const noexcept { return libraryFiles.get(); }

    /** Whether the entry is read from the data files. */
    bool isInLibraryFiles (const juce::String& name) const;

    int getNumEntries() const;
    const juce::ZipFile::ZipEntry* getEntry (int index) const;
    juce::StringArray getEntryNames() const;

    /** Every entry name in archive order, each followed by a line break. */
    juce::String getListing() const;

    /** The first entry whose name equals the name ignoring case, or null. */
    const juce::ZipFile::ZipEntry* findEntry (const juce::String& name) const;

    /** A stream of the first entry whose name equals the name ignoring case, or null. */
    std::unique_ptr<juce::InputStream> openEntry (const juce::String& name) const;

    /** Takes the pieces of an entry one after another; false stops the reading. */
    using PieceConsumer = std::function<bool (const void* piece, size_t size)>;

    /** Inflates the first entry of the name (ignoring case) in pieces of a bounded size, handing
        each to the consumer as it comes, and true only when the pieces together match the size
        and CRC-32 that the archive records for it and the consumer took every one. So whatever
        the consumer made of the pieces counts only once this returns true. An entry that cannot
        be read that way (damaged, compressed by a method other than stored or deflate, zip64
        sizes) gives false, and so does a missing entry, before any piece. */
    bool streamEntry (const juce::String& name, const PieceConsumer& consume) const;

    /** True only when the first entry of the name (ignoring case) inflates to exactly its recorded
        size and CRC-32; read in bounded pieces, never whole. */
    bool verifyEntry (const juce::String& name) const;

    /** The first entry of the name (ignoring case) read whole, for small entries (texts, link
        targets), and true only when it checks out as streamEntry says; otherwise false and no
        bytes, never short or empty data. */
    bool readEntry (const juce::String& name, juce::MemoryBlock& data) const;

    /** The entry decoded as text (UTF-8, or UTF-16 with a byte-order mark); empty when missing
        or unreadable. */
    juce::String readText (const juce::String& name) const;

    /** True when an entry name starts with the prefix, compared case-sensitively. */
    bool hasPrefix (const juce::String& prefix) const;

    /** True when the archive holds the name as a folder with entries below it and not as a file
        (names compared case-sensitively): how a plug-in bundle comes. */
    bool holdsFolder (const juce::String& name) const;

    /** Bytes of every non-link entry under the prefix, as the archive's directory records them:
        reading them would take as long as the extraction, which holds each entry to its size. */
    juce::int64 getTotalSizeOfEntries (const juce::String& prefix) const;

    /** The size and CRC-32 the archive records for the first entry of the name (ignoring case);
        false when there is no such entry or its record is not one the reader trusts. */
    bool getRecordedSizeAndCrc (const juce::String& name, juce::int64& size, juce::uint32& crc) const;

    /** Continues a CRC-32 (as zip computes it; start from 0) over more bytes. */
    static juce::uint32 continueCrc32 (juce::uint32 crc, const void* data, size_t size);

    /** Bytes an input stream delivers, read through a fixed buffer. */
    static juce::int64 measureStream (juce::InputStream& stream);

private:
    /** What the central directory records for an entry, beside what juce::ZipFile keeps of it. */
    struct RecordedEntry
    {
        juce::String name;
        juce::uint32 crc = 0;
        juce::int64 size = 0;
        bool readable = false;
    };

    /** The records of the central directory in a tail of the archive: its bytes from
        tailOffset to the archive's end. */
    static std::vector<RecordedEntry> readCentralDirectory (const juce::uint8* tail, size_t tailSize,
                                                            juce::int64 tailOffset);

    /** Opens the archive that the source's streams read, its directory read from a stream of it. */
    void openSource (std::unique_ptr<juce::InputSource> source);

    /** Keeps the records that describe juce::ZipFile's entries, and each name's first entry. */
    void indexEntries (std::vector<RecordedEntry> records);

    /** The data files' archive, when the library travels beside the installer. */
    std::unique_ptr<LibraryFiles> libraryFiles;
    std::unique_ptr<PayloadArchive> library;

    // Only for chunks that do not lie one after another.
    juce::MemoryBlock joinedChunks;
    std::unique_ptr<juce::ZipFile> payloadZip;

    // The first entry of each name, compared ignoring case: opening entries one by one (sizes,
    // extraction) would otherwise scan the whole directory for each of them.
    std::unordered_map<juce::String, int> firstIndexOfName;

    // By entry index; an entry without its record here is never read as good.
    std::vector<RecordedEntry> recorded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PayloadArchive)
};
