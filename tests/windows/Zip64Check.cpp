// The zip64 reader in the installer's own process kind (32-bit Windows, or Wine): an entry past
// 4 GB and another beyond it, in an archive whose bytes a stream makes up as they are read, so
// that nothing of 4 GB is written or held. Prints one line per check; exits with the number of
// failed checks.
#include "SyntheticStream.h"
#include "Zip64Writer.h"
#include "payload/PayloadArchive.h"

#include <iostream>

namespace
{
    int failures = 0;

    void check (bool ok, const juce::String& what)
    {
        std::cout << (ok ? "ok    " : "FAIL  ") << what << std::endl;
        failures += ok ? 0 : 1;
    }
}

int main()
{
    const juce::int64 hugeSize = ((juce::int64) 1 << 32) + 123457;
    const juce::String after ("lies past 4 GB");

    Zip64Writer writer;
    writer.add ("metaData/productName.txt", juce::MemoryBlock ("Corvane", 7));
    writer.addZeros ("ContentLibrary/huge.orv3", hugeSize);
    writer.add ("ContentLibrary/after.txt", juce::MemoryBlock (after.toRawUTF8(), after.getNumBytesAsUTF8()));
    auto pieces = writer.finish();

    std::cout << "size_t: " << sizeof (size_t) * 8 << " bits" << std::endl;

    PayloadArchive archive;
    archive.open (std::make_unique<SyntheticStream> (std::move (pieces)));
    check (archive.getNumEntries() == 3, "the directory past 4 GB lists its three entries");

    juce::int64 size = 0;
    juce::uint32 crc = 0;
    check (archive.getRecordedSizeAndCrc ("ContentLibrary/huge.orv3", size, crc) && size == hugeSize,
           "the entry's recorded size is past 4 GB");
    check (archive.readText ("ContentLibrary/after.txt") == after, "the entry whose header lies past 4 GB reads");
    check (archive.getTotalSizeOfEntries ("ContentLibrary/") == hugeSize + after.getNumBytesAsUTF8(),
           "the sizes add up past 4 GB");

    juce::int64 streamed = 0;
    auto whole = archive.streamEntry ("ContentLibrary/huge.orv3",
                                      [&streamed] (const void*, size_t pieceSize)
                                      {
                                          streamed += (juce::int64) pieceSize;
                                          return true;
                                      });
    check (whole && streamed == hugeSize, "the entry past 4 GB streams whole, its CRC-32 checked");

    return failures;
}
