/*
 * Builds zip archives in memory, hands them to a PayloadArchive as chunks and checks what can be
 * found, read, streamed and verified in them. Damaged archives are made by overwriting one header
 * field of a good one, so each failure has a single cause. The rule behind most checks is that an
 * entry's bytes count only when they are whole and match the recorded size and CRC-32. The last
 * test leaves the builder aside and examines the payload embedded in the running executable.
 */
#include "PayloadBuilder.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadInputStream.h"
#include "platform/ThisProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    // Opens the builder's chunks on construction. An archive may read its chunks where they lie,
    // so the tests declare the builder first and it outlives the payload.
    struct OpenedPayload
    {
        explicit OpenedPayload (PayloadBuilder& builder, size_t chunkSize = 1000000)
        {
            archive.open (builder.chunks (chunkSize));
        }

        PayloadArchive archive;
    };
}

TEST (Payload, JoinsChunksOfAnySizeIntoTheSameArchive)
{
    auto builder = PayloadBuilder::product ("Corvane");
    builder.file ("big.bin", PayloadBuilder::bytes (2500000, 'b'));

    // A zip file's local header has at least 30 bytes, so chunks of 7 cut through headers as well
    // as data.
    for (size_t chunkSize : { (size_t) 7, (size_t) 1000000, (size_t) 10000000 })
    {
        OpenedPayload payload (builder, chunkSize);
        EXPECT_EQ (payload.archive.readText ("metaData/productName.txt"), "Corvane") << chunkSize;
        EXPECT_EQ (payload.archive.getTotalSizeOfEntries ("big.bin"), 2500000) << chunkSize;
    }
}

TEST (Payload, OpensEntriesIgnoringCaseAndTheFirstMatchWins)
{
    PayloadBuilder builder;
    builder.text ("metaData/productName.txt", "Corvane")
        .text ("Dup/File.txt", "first")
        .text ("Dup/FILE.txt", "second, longer");
    OpenedPayload payload (builder);

    EXPECT_EQ (payload.archive.readText ("METADATA/PRODUCTNAME.TXT"), "Corvane");
    EXPECT_EQ (payload.archive.readText ("dup/file.TXT"), "first");
    // Even the exact spelling of the second entry gives the first one, because names are compared
    // without case and the search stops at the first match.
    EXPECT_EQ (payload.archive.readText ("Dup/FILE.txt"), "first");
    EXPECT_EQ (payload.archive.openEntry ("missing.txt"), nullptr);
    EXPECT_EQ (payload.archive.readText ("missing.txt"), "");

    // Both names lie under the prefix and each is opened by its own name: the first counts twice.
    EXPECT_EQ (payload.archive.getTotalSizeOfEntries ("Dup/"), 10);
}

TEST (Payload, PrefixesAreCaseSensitiveAndNeedNoSeparator)
{
    PayloadBuilder builder;
    builder.folder ("ContentLibrary/").folder ("VST 32bitX/").text ("VST 32bitX/a.txt", "a");
    OpenedPayload payload (builder);

    EXPECT_TRUE (payload.archive.hasPrefix ("ContentLibrary"));
    // Unlike opening an entry, matching a prefix respects case.
    EXPECT_FALSE (payload.archive.hasPrefix ("contentlibrary"));
    // True because of "VST 32bitX/": the prefix may end in the middle of a folder's name.
    EXPECT_TRUE (payload.archive.hasPrefix ("VST 32bit"));
    EXPECT_FALSE (payload.archive.hasPrefix ("VST3"));
}

TEST (Payload, AFolderNeedsEntriesBelowItAndNoFileOfItsName)
{
    struct Case
    {
        std::function<void (PayloadBuilder&)> entries;
        bool holdsFolder;
    };

    auto name = "VST3 64bit/Corvane.vst3";
    // In order: a file further down is enough, and so is a folder entry below the folder, but the
    // folder's own entry alone is not. A file with exactly this name rules the folder out, whether
    // it is added before or after the entry below it. The last two miss by case and by one more
    // letter before the separator.
    const Case cases[] = {
        { [=] (PayloadBuilder& b) { b.text (juce::String (name) + "/Contents/x86_64-win/Corvane.vst3", "x"); }, true },
        { [=] (PayloadBuilder& b) { b.folder (juce::String (name) + "/").folder (juce::String (name) + "/Contents/"); },
          true },
        { [=] (PayloadBuilder& b) { b.folder (juce::String (name) + "/"); }, false },
        { [=] (PayloadBuilder& b) { b.text (juce::String (name) + "/a", "x").text (name, "the file wins"); }, false },
        { [=] (PayloadBuilder& b) { b.text (name, "x").text (juce::String (name) + "/a", "x"); }, false },
        { [] (PayloadBuilder& b) { b.text ("VST3 64bit/corvane.vst3/a", "x"); }, false },
        { [] (PayloadBuilder& b) { b.text ("VST3 64bit/Corvane.vst3x/a", "x"); }, false },
    };

    for (auto& c : cases)
    {
        PayloadBuilder builder;
        c.entries (builder);
        OpenedPayload payload (builder);
        EXPECT_EQ (payload.archive.holdsFolder (name), c.holdsFolder) << payload.archive.getListing();
    }
}

TEST (Payload, SizesCountFoldersAndLinksAsNothingAndStoredEqualsDeflated)
{
    // 8 characters 1000 times, so each of the two files holds 8000 bytes.
    auto content = juce::String::repeatedString ("plug-in ", 1000);
    PayloadBuilder builder;
    builder.folder ("Item/")
        .text ("Item/stored.txt", content, false)
        .text ("Item/deflated.txt", content, true)
        .link ("Item/link", "stored.txt");
    OpenedPayload payload (builder);

    EXPECT_EQ (payload.archive.readText ("Item/stored.txt"), payload.archive.readText ("Item/deflated.txt"));
    EXPECT_EQ (payload.archive.getTotalSizeOfEntries ("Item/stored"), 8000);
    EXPECT_EQ (payload.archive.getTotalSizeOfEntries ("Item/deflated"), 8000);
    // 8000 for each of the two files; the folder and the link add nothing.
    EXPECT_EQ (payload.archive.getTotalSizeOfEntries ("Item/"), 16000);
    EXPECT_EQ (payload.archive.readText ("Item/"), "");
}

TEST (Payload, DecodesUtf16WithByteOrderMarkAndDropsAUtf8One)
{
    // The bytes FF FE mark little-endian UTF-16, which is also the order in which writeShort puts
    // out the two bytes of each character.
    juce::MemoryOutputStream utf16;
    utf16.writeByte ((char) 0xff);
    utf16.writeByte ((char) 0xfe);

    for (auto c : juce::String ("Corvane"))
        utf16.writeShort ((short) c);

    // The literal is split because C is a hexadecimal digit and would otherwise be taken into the
    // escape before it. The 11 bytes are 3 of the mark and 8 of the text with its line break,
    // without the closing zero.
    juce::MemoryBlock utf8 ("\xef\xbb\xbf"
                            "Corvane\n",
                            11);

    PayloadBuilder builder;
    builder.file ("a.txt", utf16.getMemoryBlock(), false).file ("b.txt", utf8, true);
    OpenedPayload payload (builder);

    EXPECT_EQ (payload.archive.readText ("a.txt"), "Corvane");
    EXPECT_EQ (payload.archive.readText ("b.txt"), "Corvane\n");
}

TEST (Payload, DataThatIsNoZipArchiveHasNoEntries)
{
    juce::String garbage ("this is not a zip archive at all");
    PayloadArchive archive;
    // Opening reports no error to the caller here; the archive simply has nothing in it.
    archive.open (makePayloadChunks (garbage.toRawUTF8(), (size_t) garbage.length()));

    EXPECT_EQ (archive.getNumEntries(), 0);
    EXPECT_FALSE (archive.hasPrefix ("VST"));
    EXPECT_EQ (archive.readText ("metaData/productName.txt"), "");
}

TEST (Payload, AnEntryReadsAsGoodOnlyWhenItsBytesMatchTheRecordedSizeAndCrc)
{
    auto content = juce::String::repeatedString ("plug-in ", 1000);
    PayloadBuilder builder;
    builder.text ("stored.txt", content, false).text ("deflated.txt", content, true).folder ("Item/");
    auto archive = builder.build();
    const juce::MemoryBlock expected (content.toRawUTF8(), content.getNumBytesAsUTF8());

    using F = PayloadBuilder::Field;

    // One field of one entry and the value written over it; the rest of the archive stays as
    // built.
    struct Case
    {
        const char* what;
        const char* entry;
        F field;
        juce::uint32 value;
    };

    // The true size is 8000, so 8001 and 7999 are each one byte off. In the flags, bit 0 means
    // encrypted and bit 11 means UTF-8 names. A size of 0xffffffff says that the real one is in a
    // zip64 field.
    const Case damaged[] = {
        { "another CRC-32", "deflated.txt", F::crc, 0x12345678 },
        { "another CRC-32", "stored.txt", F::crc, 0x12345678 },
        { "a size one byte larger", "deflated.txt", F::uncompressedSize, 8001 },
        { "a size one byte smaller", "deflated.txt", F::uncompressedSize, 7999 },
        { "stored with more bytes than the data", "stored.txt", F::compressedSize, 8001 },
        { "bzip2", "deflated.txt", F::method, 12 },
        { "LZMA", "deflated.txt", F::method, 14 },
        { "Deflate64", "deflated.txt", F::method, 9 },
        { "encrypted", "stored.txt", F::flags, 0x0801 },
        { "zip64 sizes", "stored.txt", F::uncompressedSize, 0xffffffff },
    };

    {
        // The unchanged archive comes first: it shows that the failures below come from the
        // changed field and not from the way the archive was built.
        PayloadArchive intact;
        intact.open (makePayloadChunks (archive.getData(), archive.getSize()));
        juce::MemoryBlock data;

        for (auto* name : { "stored.txt", "deflated.txt", "STORED.TXT" })
        {
            EXPECT_TRUE (intact.readEntry (name, data)) << name;
            EXPECT_EQ (data, expected) << name;
        }

        // A folder entry reads successfully as zero bytes, whereas a missing name fails, so the
        // return value tells the two apart.
        EXPECT_TRUE (intact.readEntry ("Item/", data));
        EXPECT_EQ (data.getSize(), 0u);
        EXPECT_FALSE (intact.readEntry ("missing.txt", data));

        for (auto* name : { "stored.txt", "deflated.txt", "STORED.TXT", "Item/" })
            EXPECT_TRUE (intact.verifyEntry (name)) << name;

        EXPECT_FALSE (intact.verifyEntry ("missing.txt"));
    }

    for (auto& c : damaged)
    {
        SCOPED_TRACE (std::string (c.entry) + ": " + c.what);
        auto changed = PayloadBuilder::withField (archive, c.entry, c.field, c.value);
        // If the change had not taken hold, the intact entry would be tested in place of the
        // damaged one.
        ASSERT_NE (changed, archive) << "the field was found";

        PayloadArchive payload;
        payload.open (makePayloadChunks (changed.getData(), changed.getSize()));
        // Filled beforehand, so that a size of 0 afterwards proves that a failed read empties the
        // caller's block.
        juce::MemoryBlock data ("left over", 9);

        EXPECT_FALSE (payload.readEntry (c.entry, data));
        EXPECT_EQ (data.getSize(), 0u) << "no short or partial bytes";
        EXPECT_EQ (payload.readText (c.entry), "");
        EXPECT_FALSE (payload.verifyEntry (c.entry));

        // Damage to one entry must not spread: the one that was not changed still has to read and
        // verify.
        auto other = juce::String (c.entry) == "stored.txt" ? "deflated.txt" : "stored.txt";
        EXPECT_TRUE (payload.readEntry (other, data)) << "the other entry is untouched";
        EXPECT_TRUE (payload.verifyEntry (other));
    }
}

namespace
{
    // Random bytes hardly compress, so a deflated entry stays about as large as a stored one. The
    // seed makes them repeatable.
    juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
    {
        juce::MemoryBlock block (size);
        juce::Random random (seed);

        for (size_t i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);

        return block;
    }
}

TEST (Payload, ChunksInOneRunAreReadWhereTheyLieAndOthersAreJoined)
{
    PayloadBuilder builder;
    builder.text ("metaData/productName.txt", "Corvane").text ("stored.txt", "in place", false);
    auto archive = builder.build();
    auto* bytes = static_cast<const char*> (archive.getData());
    const std::string text ("in place");
    // The entry is stored without compression, so its text can be found in the archive as it is.
    // If it were absent, the search would give the archive's size, which the next check refuses.
    auto offset = std::search (bytes, bytes + archive.getSize(), text.begin(), text.end()) - bytes;
    ASSERT_LT (offset, (std::ptrdiff_t) archive.getSize());

    // In one run: a change to the bytes after opening is what the archive reads.
    juce::MemoryBlock inOneRun (archive);
    PayloadArchive readInPlace;
    // These chunks of up to 100 bytes follow each other in one block of memory, which is what lets
    // the archive read them in place.
    readInPlace.open (makePayloadChunks (inOneRun.getData(), inOneRun.getSize(), 100));
    EXPECT_TRUE (readInPlace.verifyEntry ("stored.txt"));
    // Overwrites the first byte of the entry's data. The recorded CRC-32 no longer fits, but that
    // shows only if the archive looks at this very memory.
    inOneRun[(size_t) offset] = 'X';
    EXPECT_FALSE (readInPlace.verifyEntry ("stored.txt")) << "the archive was copied, not read where it lies";

    // Chunks apart from each other (each in its own block): read joined, as one archive.
    auto apart = makePayloadChunks (archive.getData(), archive.getSize(), 100);
    std::vector<juce::MemoryBlock> pieces;

    for (auto& chunk : apart)
        pieces.emplace_back (chunk.data, chunk.size);

    // The pointers are taken once the vector has stopped growing, so no later move of its blocks
    // can affect them.
    for (size_t i = 0; i < apart.size(); ++i)
        apart[i] = { pieces[i].getData(), pieces[i].getSize() };

    PayloadArchive joined;
    joined.open (apart);
    EXPECT_EQ (joined.readText ("stored.txt"), "in place");

    // Wiping the sources after opening shows whether the joined archive still depends on them.
    for (auto& piece : pieces)
        piece.fillWith (0);

    EXPECT_EQ (joined.readText ("stored.txt"), "in place") << "the joined copy is the archive's own";
}

TEST (Payload, AnEntryStreamsInBoundedPiecesAndCountsOnlyWhenWholeAndChecked)
{
    auto content = randomBytes (3000000, 18);
    PayloadBuilder builder;
    builder.file ("stored.bin", content, false).file ("deflated.bin", content, true);
    auto archive = builder.build();

    // Each case has its own copy of the archive, so a changed field in one does not reach the
    // others.
    struct Case
    {
        const char* what;
        const char* entry;
        juce::MemoryBlock archive;
        int stopAfter; // the consumer refuses this piece (0: takes every one)
        bool good;
    };

    const Case cases[] = {
        { "stored", "stored.bin", archive, 0, true },
        { "deflated", "deflated.bin", archive, 0, true },
        { "a consumer that stops", "deflated.bin", archive, 2, false },
        { "another CRC-32", "deflated.bin",
          PayloadBuilder::withField (archive, "deflated.bin", PayloadBuilder::Field::crc, 1), 0, false },
        { "a size one byte smaller", "deflated.bin",
          PayloadBuilder::withField (archive, "deflated.bin", PayloadBuilder::Field::uncompressedSize, 2999999), 0,
          false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PayloadArchive payload;
        payload.open (makePayloadChunks (c.archive.getData(), c.archive.getSize()));

        juce::MemoryOutputStream received;
        int pieces = 0;
        size_t largest = 0;
        auto ok = payload.streamEntry (c.entry,
                                       [&] (const void* piece, size_t size)
                                       {
                                           largest = std::max (largest, size);
                                           // The count starts at 1, so a stopAfter of 0 is never
                                           // met. With 2, the second call returns false before
                                           // writing, and the refused piece is not among the
                                           // received bytes.
                                           return ++pieces != c.stopAfter && received.write (piece, size);
                                       });

        EXPECT_EQ (ok, c.good);
        // Verifying involves no consumer, so an intact entry still passes in the case where the
        // consumer stopped.
        EXPECT_EQ (payload.verifyEntry (c.entry), c.good || c.stopAfter > 0);
        EXPECT_LE (largest, (size_t) 1 << 20) << "pieces are bounded";

        if (c.stopAfter > 0)
        {
            EXPECT_EQ (pieces, c.stopAfter) << "no piece after the refused one";
        }
        else
        {
            // A piece holds at most 1048576 bytes, so 3000000 bytes need at least three.
            EXPECT_GT (pieces, 2) << "the entry came in pieces, not whole";

            // Pieces of a bad entry can reach the consumer before the final check fails. The
            // returned false is what tells it to discard them.
            if (c.good)
                EXPECT_EQ (received.getMemoryBlock(), content);
            else
                EXPECT_LE (received.getDataSize(), content.getSize()) << "never more than the entry holds";
        }
    }

    PayloadArchive payload;
    payload.open (makePayloadChunks (archive.getData(), archive.getSize()));
    int calls = 0;
    EXPECT_FALSE (payload.streamEntry ("missing.bin", [&] (const void*, size_t) { return ++calls > 0; }));
    EXPECT_EQ (calls, 0);
}

TEST (Payload, TheEmbeddedChunksLieInOneRunOfTheExecutablesReadOnlyData)
{
    auto chunks = getEmbeddedPayloadChunks();
    ASSERT_FALSE (chunks.empty());
    auto* start = static_cast<const char*> (chunks.front().data);
    size_t total = 0;

    for (auto& chunk : chunks)
    {
        // Each chunk must begin where the one before it ended; total is the length of the run so
        // far.
        EXPECT_EQ (chunk.data, static_cast<const void*> (start + total)) << "chunk " << (&chunk - chunks.data());
        total += chunk.size;
    }

    EXPECT_TRUE (ThisProcess::isReadOnlyFileMapping (start, total));

    // The same bytes in ordinary memory: they must not pass as a file mapping, and they serve as
    // the reference for the reads below.
    juce::MemoryBlock heap (start, total);
    EXPECT_FALSE (ThisProcess::isReadOnlyFileMapping (heap.getData(), heap.getSize()));
    // Asks for one gibibyte more than the payload has, so the range as a whole must be refused
    // although its start is good.
    EXPECT_FALSE (ThisProcess::isReadOnlyFileMapping (start, total + (1u << 30))) << "running past the mapping";

    // Read through with its pages handed back, and read again: the same bytes each time.
    for (int pass = 0; pass < 2; ++pass)
    {
        PayloadInputStream stream (start, total, true);
        juce::MemoryBlock read;
        stream.readIntoMemoryBlock (read);
        EXPECT_EQ (read, heap) << "pass " << pass;
    }

    // Reads the mapping directly once more, after both passes have handed its pages back.
    EXPECT_EQ (juce::MemoryBlock (start, total), heap);
}
