/*
 * Checks three parts that work independently here: a SHA-256 hash fed in pieces, a stream that
 * joins several files into one, and a parser for the manifest that lists files with size and hash.
 * Hashes are compared with known digests and with the output of the sha256sum program, which must
 * therefore be installed. The stream is compared with one block of bytes that was cut up into the
 * files.
 */
#include "payload/LibraryFiles.h"
#include "payload/Sha256.h"
#include "payload/SpanningInputStream.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    // The same size and seed give the same bytes, so a failing case can be repeated.
    juce::MemoryBlock noise (size_t size, int seed)
    {
        juce::MemoryBlock block (size);
        juce::Random random (seed);
        random.fillBitsRandomly (block.getData(), size);
        return block;
    }
}

TEST (LibraryFiles, HashesInAnyPiecesAsTheStandardSays)
{
    // Both ways of hashing, where the processor has its instructions; the portable one anyway.
    auto instructions = Sha256::Instructions::portable;

    // Holds the choice of instructions by reference, so the loop below switches it by assigning
    // the variable. With size 0 the loop body does not run, and the digest is that of a hash that
    // was never updated.
    auto hashOf = [&instructions] (const void* data, size_t size, size_t piece)
    {
        Sha256 hash (instructions);

        for (size_t offset = 0; offset < size; offset += piece)
            hash.update (static_cast<const char*> (data) + offset, juce::jmin (piece, size - offset));

        return Sha256::toHex (hash.finish());
    };

    // The standard's own examples, whole and in pieces that cut through its 64-byte blocks.
    const juce::String twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const juce::String million = juce::String::repeatedString ("a", 1000000);

    for (auto way : { Sha256::Instructions::portable, Sha256::Instructions::fastest })
    {
    instructions = way;
    SCOPED_TRACE (way == Sha256::Instructions::portable ? "portable" : "fastest");

    for (size_t piece : { (size_t) 1, (size_t) 7, (size_t) 64, (size_t) 100000 })
    {
        EXPECT_EQ (hashOf ("", 0, piece), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        EXPECT_EQ (hashOf ("abc", 3, piece), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // Padding takes at least 9 bytes, so these 56 bytes do not fit one 64-byte block (56 + 9 =
        // 65) and a second one is needed.
        EXPECT_EQ (hashOf (twoBlocks.toRawUTF8(), 56, piece),
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        EXPECT_EQ (hashOf (million.toRawUTF8(), 1000000, piece),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    }

    // Random bytes of every length about the padding's edges, against the system's sha256sum.
    juce::TemporaryFile file;

    // With 9 bytes of padding, 55 fills one block exactly (64) and 119 fills two (128), while 63
    // and 65 spill into a second. Pieces of 13 bytes meet a block border only after each 832
    // bytes.
    for (size_t size : { (size_t) 55, (size_t) 63, (size_t) 65, (size_t) 119, (size_t) 1000003 })
    {
        auto data = noise (size, (int) size);
        file.getFile().replaceWithData (data.getData(), size);
        juce::ChildProcess sum;
        ASSERT_TRUE (sum.start (juce::StringArray { "sha256sum", file.getFile().getFullPathName() }));
        // The program prints the digest, then a space and the file name, so the text before the
        // first space is compared.
        EXPECT_EQ (hashOf (data.getData(), size, 13), sum.readAllProcessOutput().upToFirstOccurrenceOf (" ", false, false))
            << size;
    }
    }

    std::cout << "SHA instructions: " << (Sha256::hasShaInstructions() ? "yes" : "no") << std::endl;
}

TEST (LibraryFiles, FilesReadAsOneStreamWithSeeksAcrossTheirBorders)
{
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    auto whole = noise (10000, 3);
    std::vector<SpanningInputStream::Part> parts;
    // The parts start at 0, 4000, 4000, 4001 and 8000: an empty part and a part of one byte lie
    // together at one border.
    size_t sizes[] = { 4000, 0, 1, 3999, 2000 };
    size_t offset = 0;

    for (size_t i = 0; i < 5; ++i)
    {
        auto file = folder.getFile().getChildFile ("part " + juce::String ((int) i) + ".bin");
        file.replaceWithData (static_cast<const char*> (whole.getData()) + offset, sizes[i]);
        parts.push_back ({ file, (juce::int64) sizes[i] });
        offset += sizes[i];
    }

    SpanningInputStream stream (parts);
    EXPECT_EQ (stream.getTotalLength(), 10000);

    // Reading 64 bytes from 3990 takes 10 from the first part, none from the empty one, 1 from the
    // third and 53 from the fourth. From 9999 just one byte is left.
    for (juce::int64 at : { 0, 3990, 4000, 4001, 7999, 9999 })
    {
        char read[64] = {};
        ASSERT_TRUE (stream.setPosition (at));
        auto count = stream.read (read, (int) sizeof (read));
        auto expected = (int) juce::jmin ((juce::int64) sizeof (read), 10000 - at);
        ASSERT_EQ (count, expected) << at;
        EXPECT_EQ (std::memcmp (read, static_cast<const char*> (whole.getData()) + at, (size_t) count), 0) << at;
        EXPECT_EQ (stream.getPosition(), at + count);
    }

    juce::MemoryBlock all;
    // The last read above ended at 10000, so the stream must be rewound before it is read whole.
    stream.setPosition (0);
    EXPECT_EQ (stream.readIntoMemoryBlock (all), (size_t) 10000);
    EXPECT_TRUE (all == whole);
    EXPECT_TRUE (stream.isExhausted());

    // A part cut short ends the stream where its bytes stop: nothing after it is read in its place.
    parts[3].file.replaceWithData (static_cast<const char*> (whole.getData()) + 4001, 100);
    // The list still gives 3999 bytes for the shortened part, but its file holds 100. The stream
    // therefore ends after 4000 + 0 + 1 + 100 = 4101 bytes, and the 2000 of the last part are not
    // reached.
    SpanningInputStream shortened (parts);
    juce::MemoryBlock partly;
    shortened.readIntoMemoryBlock (partly);
    EXPECT_EQ (partly.getSize(), (size_t) 4101);
}

// The line that starts with "archive" adds no file, so two entries are expected from the good
// text. Apart from paths that lead elsewhere, the refused texts have a hash that is not
// hexadecimal, no file line at all, or another heading.
TEST (LibraryFiles, TheManifestNamesFilesAndNothingElse)
{
    std::vector<LibraryFiles::DataFile> files;
    auto hash = juce::String::repeatedString ("ab", 32);
    ASSERT_TRUE (LibraryFiles::parseManifest ("Marquill library files 1\narchive\t12\n5\t" + hash +
                                                  "\tMy Setup ü-1.bin\n7\t" + hash + "\tMy Setup ü-2.bin\n",
                                              files));
    ASSERT_EQ (files.size(), (size_t) 2);
    // Spelled as UTF-8 bytes, so the expected name does not depend on how this source is decoded.
    EXPECT_EQ (files[0].name, juce::String (juce::CharPointer_UTF8 ("My Setup \xc3\xbc-1.bin")));
    EXPECT_EQ (files[1].size, 7);

    // A manifest that would name a file elsewhere than beside the installer is no manifest.
    for (auto bad : juce::StringArray { "Marquill library files 1\n5\t" + hash + "\t../x.bin\n",
                                        "Marquill library files 1\n5\t" + hash + "\tC:\\x.bin\n",
                                        "Marquill library files 1\n5\tnothex\tx.bin\n", "Marquill library files 1\n",
                                        "other\n5\t" + hash + "\tx.bin\n" })
        EXPECT_FALSE (LibraryFiles::parseManifest (bad, files)) << bad;
}
