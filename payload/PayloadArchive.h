#pragma once

#include <juce_core/juce_core.h>
#include "payload/LibraryFiles.h"
#include "payload/PayloadChunks.h"

#include "payload/ZipDirectory.h"

#include <functional>
#include <vector>

/** The payload opened as a zip archive where it lies, for the installer's whole run: in the
    executable's chunks, or in any seekable stream (a library in files beside the installer).
    Classic and zip64 archives alike: entries and offsets past 4 GB, more than 65,535 entries.
    Entries are read in bounded pieces, so neither the payload nor an entry is ever held whole in
    memory: a 32-bit installer has no room for a second copy of a payload of a gigabyte or two.
    The directory is kept as one record per entry (ZipDirectory::Record: the name and about 70
    bytes of fields) and an index of the names in 4 bytes per entry: with the name's own block,
    about 100 bytes and the name per entry (165 bytes for a 55-character name, measured on 64-bit). */
class PayloadArchive final
{
public:
    PayloadArchive() = default;

    /** Opens the archive in the chunks, read where they lie when they lie one after another (as
        the assembler lays out the embedded ones) and joined into one block only when they do not;
        a block that is no zip archive gives no entries. */
    void open (const PayloadChunks& chunks);

    /** Opens the archive in a seekable stream of it (64-bit positions); entries read on several
        threads take turns on the stream. A stream that holds no zip archive gives no entries. */
    void open (std::unique_ptr<juce::InputStream> archive);

    /** Opens the archive that the source gives a new stream of to every reader (each entry read,
        and the directory), so that entries are read on several threads at once. */
    void open (std::unique_ptr<juce::InputSource> archive);

    /** Whether the content library travels in data files beside the installer (the payload
        embeds their manifest). */
    bool hasLibraryFiles() const;

    /** Opens the library's data files in the folder (where the installer lies): before anything
        is read, each must be there with its size. Its entries then belong to the payload as if
        they were embedded, after the embedded ones. The name of the first data file that is
        missing, short or holds no archive, or empty when the library is open (or embedded). */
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
    void openSource (std::unique_ptr<juce::InputSource> archive);
    int indexOf (const juce::String& name) const;
    std::unique_ptr<juce::InputStream> openContent (int index) const;

    // Only for chunks that do not lie one after another.
    juce::MemoryBlock joinedChunks;
    std::unique_ptr<juce::InputSource> source;

    // By entry index, in directory order.
    std::vector<ZipDirectory::Record> records;
    juce::int64 directoryStart = 0;

    // Entry indices ordered by name ignoring case, the lower index first among equal names:
    // opening entries one by one (sizes, extraction) would otherwise scan the whole directory for
    // each of them.
    std::vector<int> byName;

    // The data files' archive, when the library travels beside the installer.
    std::unique_ptr<LibraryFiles> libraryFiles;
    std::unique_ptr<PayloadArchive> library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PayloadArchive)
};
