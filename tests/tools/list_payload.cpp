// Lists a payload archive as the installer sees it, in the packer's listing format: one line per
// entry in index order, "kind<TAB>size<TAB>name", where the kind is dir, link or file and the size
// is what the installer reads from the entry ("unreadable" when that read does not check out).
// With --text NAME it writes the code points of that entry as the installer reads it as text
// (hexadecimal, as the packer's --text writes them).

#include "payload/PayloadArchive.h"

#include <iostream>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 2 && ! (argc == 4 && std::string (argv[2]) == "--text"))
    {
        std::cerr << "usage: list_payload ARCHIVE.zip [--text NAME]\n";
        return 2;
    }

    // Read from the file as a stream, so that an archive of any size is listed in little memory.
    auto stream = std::make_unique<juce::FileInputStream> (juce::File (juce::String::fromUTF8 (argv[1])));

    if (stream->failedToOpen())
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }

    PayloadArchive archive;
    archive.open (std::move (stream));

    if (argc == 4)
    {
        juce::StringArray codePoints;

        for (auto c : archive.readText (juce::String::fromUTF8 (argv[3])))
            codePoints.add (juce::String::toHexString ((int) c).paddedLeft ('0', 4));

        std::cout << codePoints.joinIntoString (" ") << "\n";
        return 0;
    }

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        auto* entry = archive.getEntry (i);
        auto kind = entry->filename.endsWithChar ('/') ? "dir" : entry->isSymbolicLink ? "link" : "file";

        juce::int64 read = 0;
        auto size = archive.streamEntry (entry->filename,
                                         [&read] (const void*, size_t pieceSize)
                                         {
                                             read += (juce::int64) pieceSize;
                                             return true;
                                         })
                        ? juce::String (read)
                        : juce::String ("unreadable");

        std::cout << kind << "\t" << size << "\t" << entry->filename.toStdString() << "\n";
    }

    return 0;
}
