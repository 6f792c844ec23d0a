#pragma once

#include "app/JuceIncludes.h"
#include "payload/PayloadChunks.h"

#include <unordered_map>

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

    /** The first entry whose name equals the name ignoring case, or null. */
    const juce::ZipFile::ZipEntry* findEntry (const juce::String& name) const;

    /** A stream of the first entry whose name equals the name ignoring case, or null. */
    std::unique_ptr<juce::InputStream> openEntry (const juce::String& name) const;

    /** The entry decoded as text (UTF-8, or UTF-16 with a byte-order mark); empty when missing. */
    juce::String readText (const juce::String& name) const;

    /** True when an entry name starts with the prefix, compared case-sensitively. */
    bool hasPrefix (const juce::String& prefix) const;

    /** Bytes of every non-link entry under the prefix, measured by decompressing each in full. */
    juce::int64 getTotalSizeOfEntries (const juce::String& prefix) const;

    /** Bytes an input stream delivers, read through a fixed buffer. */
    static juce::int64 measureStream (juce::InputStream& stream);

private:
    juce::MemoryOutputStream payloadData { 0 };
    std::unique_ptr<juce::ZipFile> payloadZip;

    // The first entry of each name, compared ignoring case: opening entries one by one (sizes,
    // extraction) would otherwise scan the whole directory for each of them.
    std::unordered_map<juce::String, int> firstIndexOfName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PayloadArchive)
};
