#include "payload/PayloadArchive.h"

void PayloadArchive::open (const PayloadChunks& chunks)
{
    payloadZip.reset();
    payloadData.reset();
    firstIndexOfName.clear();

    size_t total = 0;

    for (const auto& chunk : chunks)
        total += chunk.size;

    payloadData.preallocate (total);

    for (const auto& chunk : chunks)
        payloadData.write (chunk.data, chunk.size);

    // The stream points into payloadData's block, which must not change from here on.
    payloadZip = std::make_unique<juce::ZipFile> (
        new juce::MemoryInputStream (payloadData.getData(), payloadData.getDataSize(), false), true);

    for (int i = 0; i < payloadZip->getNumEntries(); ++i)
        firstIndexOfName.emplace (payloadZip->getEntry (i)->filename.toLowerCase(), i);
}

int PayloadArchive::getNumEntries() const
{
    return payloadZip != nullptr ? payloadZip->getNumEntries() : 0;
}

const juce::ZipFile::ZipEntry* PayloadArchive::getEntry (int index) const
{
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
    auto found = firstIndexOfName.find (name.toLowerCase());
    return found != firstIndexOfName.end() ? payloadZip->getEntry (found->second) : nullptr;
}

std::unique_ptr<juce::InputStream> PayloadArchive::openEntry (const juce::String& name) const
{
    auto found = firstIndexOfName.find (name.toLowerCase());

    if (found == firstIndexOfName.end())
        return {};

    return std::unique_ptr<juce::InputStream> (payloadZip->createStreamForEntry (found->second));
}

juce::String PayloadArchive::readText (const juce::String& name) const
{
    if (auto stream = openEntry (name))
        return stream->readEntireStreamAsString();

    return {};
}

bool PayloadArchive::hasPrefix (const juce::String& prefix) const
{
    for (int i = 0; i < getNumEntries(); ++i)
        if (getEntry (i)->filename.startsWith (prefix))
            return true;

    return false;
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

        // Each entry is opened by its own name, so the first of two names that differ
        // only in case is the one measured, for both.
        if (auto stream = openEntry (entry->filename))
            total += measureStream (*stream);
    }

    return total;
}
