// Lists a payload archive as the installer sees it, in the packer's listing format: one line per
// entry in index order, "kind<TAB>size<TAB>name", where the kind is dir, link or file and the size
// is what the installer reads from the entry ("unreadable" when that read does not check out).

#include "payload/PayloadArchive.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: list_payload ARCHIVE.zip\n";
        return 2;
    }

    juce::MemoryBlock archiveData;

    if (! juce::File (juce::String::fromUTF8 (argv[1])).loadFileAsData (archiveData))
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }

    PayloadArchive archive;
    archive.open (makePayloadChunks (archiveData.getData(), archiveData.getSize()));

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        auto* entry = archive.getEntry (i);
        auto kind = entry->filename.endsWithChar ('/') ? "dir" : entry->isSymbolicLink ? "link" : "file";

        juce::MemoryBlock data;
        auto size = archive.readEntry (entry->filename, data) ? juce::String ((juce::int64) data.getSize())
                                                              : juce::String ("unreadable");

        std::cout << kind << "\t" << size << "\t" << entry->filename.toStdString() << "\n";
    }

    return 0;
}
