#pragma once

#include "app/JuceIncludes.h"
#include "payload/PayloadChunks.h"

#include <unordered_map>
#include <vector>

/** The payload joined into one block and opened as a zip archive, for the installer's whole run. */
class PayloadArchive final
{
public:
    PayloadArchive() = default;

    /** Joins the chunks and opens the archive; a block that is no zip archive gives no entries. */
    void open (const PayloadChunks& chunks);

    int getNumEntries() const;
    const juce::ZipFile::ZipEntry* getEntry (int index) const;
    juce::StringArray getEntryNames() const;

    /** Every entry name in archive order, each followed by a line break. */
    juce::String getListing() const;

    /** The first entry whose name equals the name ignoring case, or null. */
    const juce::ZipFile::ZipEntry* findEntry (const juce::String& name) const;

    /** A stream of the first entry whose name equals the name ignoring case, or null. */
    std::unique_ptr<juce::InputStream> openEntry (const juce::String& name) const;

    /** The first entry of the name (ignoring case) read whole, and true only when its bytes match
        the size and CRC-32 that the archive records for it. An entry that cannot be read that way
        (damaged, compressed by a method other than stored or deflate, zip64 sizes) gives false and
        no bytes, never short or empty data; so does a missing entry. */
    bool readEntry (const juce::String& name, juce::MemoryBlock& data) const;

    /** True only when the first entry of the name (ignoring case) inflates to exactly the size
        and CRC-32 that the archive records for it. */
    bool verifyEntry (const juce::String& name) const;

    /** The entry decoded as text (UTF-8, or UTF-16 with a byte-order mark); empty when missing
        or unreadable. */
    juce::String readText (const juce::String& name) const;

    /** True when an entry name starts with the prefix, compared case-sensitively. */
    bool hasPrefix (const juce::String& prefix) const;

    /** True when the archive holds the name as a folder with entries below it and not as a file
        (names compared case-sensitively): how a plug-in bundle comes. */
    bool holdsFolder (const juce::String& name) const;

    /** Bytes of every non-link entry under the prefix, measured by decompressing each in full. */
    juce::int64 getTotalSizeOfEntries (const juce::String& prefix) const;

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

    static std::vector<RecordedEntry> readCentralDirectory (const juce::uint8* data, size_t size);

    juce::MemoryOutputStream payloadData { 0 };
    std::unique_ptr<juce::ZipFile> payloadZip;

    // The first entry of each name, compared ignoring case: opening entries one by one (sizes,
    // extraction) would otherwise scan the whole directory for each of them.
    std::unordered_map<juce::String, int> firstIndexOfName;

    // By entry index; an entry without its record here is never read as good.
    std::vector<RecordedEntry> recorded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PayloadArchive)
};
