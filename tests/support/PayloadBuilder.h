#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "payload/PayloadChunks.h"

#include <functional>
#include <vector>

/** Builds a zip archive in memory, entry by entry, the way a payload can come: stored or
    deflated files, folder entries, symbolic-link entries, odd names. */
class PayloadBuilder final
{
public:
    PayloadBuilder& file (const juce::String& name, const juce::MemoryBlock& data, bool deflate = true);
    PayloadBuilder& text (const juce::String& name, const juce::String& content, bool deflate = false);
    PayloadBuilder& folder (const juce::String& name);
    PayloadBuilder& link (const juce::String& name, const juce::String& target);

    /** A deflated file of the given size, the pattern over and over, which is never held whole:
        it is made and deflated piece by piece as the archive is built, so that a file of a
        gigabyte costs the archive a few megabytes. Below 4 GiB, as the archive has no zip64. */
    PayloadBuilder& repeated (const juce::String& name, juce::int64 size, const juce::MemoryBlock& pattern);

    /** Leaves out the entries of that name added so far. */
    PayloadBuilder& without (const juce::String& name);

    /** The metaData entries of a complete product; values can be left out by passing {}. */
    PayloadBuilder& metadata (const juce::String& productName, const juce::String& edition = "Studio",
                              const juce::String& version = "1.6.047", const juce::String& license = "Licence text",
                              bool withLogo = true, const juce::String& fullName = {});

    /** A complete product with the three always-expected items, and optionally the others. */
    static PayloadBuilder product (const juce::String& productName, bool with32Bit = false, bool withLibrary = false);

    /** A complete product with an item for every format the installer knows, each in the form
        its page looks for: every page at once. */
    static PayloadBuilder everyFormat (const juce::String& productName);

    /** Damages the archive once it is built, the way a broken tool or a bad copy would. */
    PayloadBuilder& damage (std::function<void (juce::MemoryBlock& archive)> change);

    /** The offset of the central-directory record of the named entry, or -1. */
    static int findCentralRecord (const juce::MemoryBlock& archive, const juce::String& name);

    /** The archive; chunks() hands out a table over it (valid while this builder lives). */
    const juce::MemoryBlock& build();
    PayloadChunks chunks (size_t chunkSize = 1000000);

    static juce::MemoryBlock bytes (size_t size, char fill = 'x');

    /** Fields of an entry's local header, by offset; the central directory record has each two bytes later. */
    enum class Field
    {
        flags = 6,
        method = 8,
        crc = 14,
        compressedSize = 18,
        uncompressedSize = 22
    };

    /** The archive with one field of the named entry changed in its local header and its central
        directory record alike: damaged, or written by a method or with flags the installer cannot read. */
    static juce::MemoryBlock withField (const juce::MemoryBlock& archive, const juce::String& name, Field field,
                                        juce::uint32 value);

private:
    void write (juce::MemoryBlock& block) const;

    struct Entry
    {
        juce::String name;
        juce::MemoryBlock data;
        bool deflate;
        juce::uint32 externalAttributes;

        /** Set for a file made of the data repeated up to this size; the data itself otherwise. */
        juce::int64 repeatedSize = -1;

        juce::int64 getSize() const { return repeatedSize >= 0 ? repeatedSize : (juce::int64) data.getSize(); }
    };

    juce::Array<Entry> entries;
    std::vector<std::function<void (juce::MemoryBlock&)>> damages;
    juce::MemoryBlock archive;
};
