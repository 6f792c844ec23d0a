/*
 * Tests a zip reader by building archives, opening them with PayloadArchive and comparing what it
 * lists, records and reads with the bytes that went in. Content starts as memory blocks made from
 * fixed texts and seeds, passes through Zip64Writer or a child process, and mostly comes back
 * through expectEntry, which checks bytes, size and CRC-32 together. Zip64Writer also tells where
 * it put its records; the tests ask for these offsets after finishing the archive and use them to
 * overwrite single fields. The fixture writes its source files into a temporary folder before each
 * of its tests and deletes that folder afterwards.
 */
#include "SyntheticStream.h"
#include "TestPaths.h"
#include "Zip64Writer.h"
#include "payload/PayloadArchive.h"

#include <gtest/gtest.h>

#include <thread>

// The reader's zip64: archives laid out field by field here (and damaged one field at a time),
// archives of other writers (Python's zipfile, Info-ZIP's zip) and of our packer, more than 65,535
// entries, and an entry past 4 GB read through a stream that makes its bytes up as they are read.

namespace
{
    // The length leaves out the terminating null, so the block holds just the characters:
    // "Corvane" gives 7 bytes.
    juce::MemoryBlock textBlock (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    // The seed fixes the bytes, so a failure repeats on the next run, and different seeds tell
    // blocks apart when one could be read in place of another.
    juce::MemoryBlock randomBlock (size_t size, juce::int64 seed)
    {
        juce::MemoryBlock block (size);
        juce::Random random (seed);

        for (size_t i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);

        return block;
    }

    // Asserts nothing about the opening itself, so it serves archives that must be refused as well
    // as good ones. Callers judge the outcome by the number of entries.
    PayloadArchive& openInMemory (PayloadArchive& archive, const juce::MemoryBlock& bytes)
    {
        archive.open (makePayloadChunks (bytes.getData(), bytes.getSize()));
        return archive;
    }

    // Uses EXPECT throughout, so a wrong entry reports each of its mismatches and the caller goes
    // on to the next one.
    void expectEntry (const PayloadArchive& archive, const juce::String& name, const juce::MemoryBlock& content)
    {
        juce::MemoryBlock read;
        EXPECT_TRUE (archive.readEntry (name, read)) << name;
        EXPECT_EQ (read, content) << name;

        // Starts at a size no entry can have, so that a call which left it alone would not pass
        // for an empty entry of size 0.
        juce::int64 size = -1;
        juce::uint32 crc = 0;
        EXPECT_TRUE (archive.getRecordedSizeAndCrc (name, size, crc)) << name;
        EXPECT_EQ (size, (juce::int64) content.getSize()) << name;
        EXPECT_EQ (crc, Zip64Writer::crcOf (content)) << name;
    }

    /** The bytes of an archive with a field of the given width changed at an offset. */
    juce::MemoryBlock patched (juce::MemoryBlock bytes, juce::int64 offset, int width, juce::uint64 value)
    {
        // Zip fields are little-endian, so the lowest byte goes first: 0x06064b51 with a width of
        // 4 is written as 51 4b 06 06. The block came in by value, so the caller's good archive
        // stays as it was.
        for (int i = 0; i < width; ++i)
            bytes[(size_t) offset + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);

        return bytes;
    }

    // What a child process left behind. An exit code of -1 with a message as the output also
    // stands for a process that never started.
    struct Tool
    {
        int exitCode;
        juce::String output;
    };

    // Runs a program to its end and collects its output. The working directory belongs to the
    // whole process and the child inherits it on starting, so it is switched just around the
    // start; a default File leaves it alone.
    Tool run (const juce::StringArray& args, const juce::File& folder = {})
    {
        auto previous = juce::File::getCurrentWorkingDirectory();

        if (folder != juce::File())
            folder.setAsCurrentWorkingDirectory();

        juce::ChildProcess process;
        auto started = process.start (args);
        // Restored before the result is looked at, so that a failed start does not leave later
        // tests in the wrong folder.
        previous.setAsCurrentWorkingDirectory();

        if (! started)
            return { -1, "could not start " + args.joinIntoString (" ") };

        // Reading comes before waiting: a child that fills the output pipe stops until someone
        // empties it, and waiting first could then use up the whole two minutes.
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        return { (int) process.getExitCode(), output };
    }

    // Searches the raw bytes for either of two signs: the signature of a zip64 end record, or a
    // local header whose compressed size, at offset 18, is saturated. Both are needed, as a small
    // archive with forced zip64 sizes may have no zip64 end record. A file that cannot be loaded
    // gives false.
    bool holdsZip64Records (const juce::File& zip)
    {
        juce::MemoryBlock bytes;
        zip.loadFileAsData (bytes);
        auto* data = static_cast<const juce::uint8*> (bytes.getData());

        // 30 bytes is the fixed part of a local header, so the read at i + 18 stays inside the
        // block. Adding to i rather than subtracting from the size keeps files under 30 bytes from
        // wrapping the unsigned number.
        for (size_t i = 0; i + 30 <= bytes.getSize(); ++i)
        {
            auto signature = juce::ByteOrder::littleEndianInt (data + i);

            if (signature == 0x06064b50 ||
                (signature == 0x04034b50 && juce::ByteOrder::littleEndianInt (data + i + 18) == 0xffffffffu))
                return true;
        }

        return false;
    }
}

TEST (Zip64, ReadsEveryZip64RecordFromChunksAndFromAStream)
{
    auto random = randomBlock (300000, 64);
    Zip64Writer writer;
    writer.add ("metaData/productName.txt", textBlock ("Corvane"));
    writer.add ("ContentLibrary/noise.orv3", random);
    writer.add ("ContentLibrary/empty.txt", {});
    auto bytes = writer.finishInMemory();

    PayloadArchive fromChunks;
    openInMemory (fromChunks, bytes);

    PayloadArchive fromStream;
    // The stream borrows the block instead of copying it, so bytes must outlive the archive; it is
    // declared first and thus destroyed last.
    fromStream.open (std::make_unique<juce::MemoryInputStream> (bytes, false));

    for (auto* archive : { &fromChunks, &fromStream })
    {
        // An ASSERT, because getEntry (1) is dereferenced further down and needs the entries to be
        // there.
        ASSERT_EQ (archive->getNumEntries(), 3);
        // The folder is asked for in another case than it was written in, so this also holds the
        // lookup to ignoring case.
        EXPECT_EQ (archive->readText ("METADATA/productName.txt"), "Corvane");
        expectEntry (*archive, "ContentLibrary/noise.orv3", random);
        expectEntry (*archive, "ContentLibrary/empty.txt", {});
        // The sum of 300000 for the noise and 0 for the empty file; the product name lies outside
        // the prefix.
        EXPECT_EQ (archive->getTotalSizeOfEntries ("ContentLibrary/"), 300000);
        EXPECT_EQ (archive->getEntry (1)->uncompressedSize, 300000);

        auto stream = archive->openEntry ("ContentLibrary/noise.orv3");
        ASSERT_NE (stream, nullptr);
        juce::MemoryBlock read;
        stream->readIntoMemoryBlock (read);
        EXPECT_EQ (read, random);
    }
}

TEST (Zip64, RefusesZip64RecordsThatContradictThemselvesOrTheArchive)
{
    // 17 bytes long. The cases write 16 or 18 as a size to be off by one: 18 in both central sizes
    // keeps that record in agreement with itself and contradicts only the local header, while 18
    // in the compressed size alone already contradicts a stored entry.
    auto content = textBlock ("the damaged entry");
    auto other = textBlock ("an entry beside it");
    Zip64Writer writer;
    writer.add ("damaged.txt", content);
    writer.add ("other.txt", other);
    auto good = writer.finishInMemory();

    // Where the fields lie: each record's zip64 field follows its fixed part and its name.
    auto localExtra = writer.local[0] + 30 + 11;
    // 46 bytes of fixed part and 11 of "damaged.txt" come before the extra field. In it the id is
    // at 0, the length at 2, the size at 4, the compressed size at 12 and the header offset at 20.
    // Another name needs another number than 11 here and for the local header.
    auto centralExtra = writer.central[0] + 46 + 11;
    auto zip64End = writer.zip64End, locator = writer.locator, end = writer.end;

    // How far the damage reaches, from the whole archive down to the data of one entry. The loop
    // over the cases picks its expectations by this.
    enum class Refused
    {
        archive, // no entries at all
        entry,   // the damaged entry is listed but never read as good; the other one reads
        reading  // the record holds together, but its local header does not agree: reading fails
    };

    // One damage: value is written little-endian over width bytes at offset, counted from the
    // start of the archive.
    struct Case
    {
        const char* what;
        juce::int64 offset;
        int width;
        juce::uint64 value;
        Refused refused;
        // Used where changing one of two matching fields would already be a contradiction. A count
        // of 3 goes to both zip64End + 24 and zip64End + 32, so the two counts still agree and
        // only the directory, with its 2 records, speaks against them.
        juce::int64 alsoAt = -1; // a second field that takes the same value
    };

    // 1 TiB: far past the end of this small archive, yet still positive as a signed 64-bit number,
    // unlike the cases at 2^63 and above.
    const juce::uint64 huge = (juce::uint64) 1 << 40;

    // clang-format off
    const Case cases[] = {
        { "classic count not saturated and not the zip64 count", end + 10,          2, 1,            Refused::archive },
        { "classic directory offset not the zip64 one",          end + 16,          4, 1,            Refused::archive },
        { "classic directory size not the zip64 one",            end + 12,          4, 7,            Refused::archive },
        { "zip64 end record's signature damaged",                zip64End,          4, 0x06064b51,   Refused::archive },
        { "locator pointing one byte off",                       locator + 8,       8, (juce::uint64) zip64End + 1,
                                                                                                                  Refused::archive },
        { "locator pointing past itself",                        locator + 8,       8, huge,         Refused::archive },
        { "locator naming two disks",                            locator + 16,      4, 2,            Refused::archive },
        { "zip64 end record smaller than its fields",            zip64End + 4,      8, 20,           Refused::archive },
        { "zip64 end record reaching over the locator",          zip64End + 4,      8, 64,           Refused::archive },
        { "entries on this disk not the total",                  zip64End + 24,     8, 3,            Refused::archive },
        { "a count of more records than the directory holds",    zip64End + 32,     8, 3,            Refused::archive,
                                                                                                                  zip64End + 24 },
        { "a count no directory of its size can hold",           zip64End + 32,     8, huge,         Refused::archive,
                                                                                                                  zip64End + 24 },
        { "a directory larger than what lies before its end",    zip64End + 40,     8, huge,         Refused::archive },
        { "a directory offset past 2^63",                        zip64End + 48,     8, ~(juce::uint64) 0,
                                                                                                                  Refused::archive },
        { "a directory on another disk",                         zip64End + 20,     4, 1,            Refused::archive },
        { "central sizes saturated with no zip64 field",         centralExtra,      2, 0x9999,       Refused::entry },
        { "central zip64 field too short for what it must give", centralExtra + 2,  2, 16,           Refused::entry },
        { "a second zip64 field in the record",                  centralExtra + 28, 2, 0x0001,       Refused::entry },
        { "central zip64 sizes not the local ones",              centralExtra + 4,  8, 18,           Refused::reading,
                                                                                                                  centralExtra + 12 },
        { "stored, zip64 compressed size not the size",          centralExtra + 12, 8, 18,           Refused::entry },
        { "zip64 size past 2^63",                                centralExtra + 4,  8, (juce::uint64) 1 << 63,
                                                                                                                  Refused::entry },
        { "zip64 header offset into the directory",              centralExtra + 20, 8, (juce::uint64) writer.directory,
                                                                                                                  Refused::entry },
        { "zip64 header offset past 4 GB",                       centralExtra + 20, 8, huge,         Refused::entry },
        { "disk number saturated with no zip64 disk",            writer.central[0] + 34, 2, 0xffff,  Refused::entry },
        { "local sizes saturated with no zip64 field",           localExtra,        2, 0x9999,       Refused::reading },
        { "local zip64 size not the central one",                localExtra + 4,    8, 16,           Refused::reading },
        { "local zip64 compressed size not the central one",     localExtra + 12,   8, 18,           Refused::reading },
        { "local zip64 field too short",                         localExtra + 2,    2, 8,            Refused::reading },
        { "a CRC-32 not the data's, in both headers",            writer.central[0] + 16, 4, 0x12345678,
                                                                                                Refused::reading, writer.local[0] + 14 },
        { "local header of another name",                        writer.local[0] + 30, 1, 'D',       Refused::reading },
    };
    // clang-format on

    {
        // The undamaged archive has to read in full first, or the refusals below could come from
        // the writer's layout rather than from the changed field.
        PayloadArchive intact;
        openInMemory (intact, good);
        ASSERT_EQ (intact.getNumEntries(), 2);
        expectEntry (intact, "damaged.txt", content);
        expectEntry (intact, "other.txt", other);
    }

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = patched (good, c.offset, c.width, c.value);

        if (c.alsoAt >= 0)
            bytes = patched (bytes, c.alsoAt, c.width, c.value);

        // A patch that wrote the value already there would test nothing, so a case must change at
        // least one byte.
        ASSERT_NE (bytes, good);

        PayloadArchive archive;
        openInMemory (archive, bytes);

        if (c.refused == Refused::archive)
        {
            // With the directory in doubt nothing is listed, not even the entry whose own records
            // are intact.
            EXPECT_EQ (archive.getNumEntries(), 0);
            EXPECT_EQ (archive.findEntry ("other.txt"), nullptr);
            continue;
        }

        ASSERT_EQ (archive.getNumEntries(), 2);
        // Filled beforehand, so the check for size 0 shows that a failed read clears the caller's
        // block rather than leaving old or partial bytes in it.
        juce::MemoryBlock read ("left over", 9);
        juce::int64 size = 0;
        juce::uint32 crc = 0;
        EXPECT_FALSE (archive.readEntry ("damaged.txt", read));
        EXPECT_EQ (read.getSize(), 0u);
        EXPECT_FALSE (archive.verifyEntry ("damaged.txt"));
        // This parts the two kinds of refusal: a central record that contradicts itself yields no
        // size and CRC-32, while one that is at odds only with the local header or the data still
        // does.
        EXPECT_EQ (archive.getRecordedSizeAndCrc ("damaged.txt", size, crc), c.refused == Refused::reading);
        expectEntry (archive, "other.txt", other);
    }
}

namespace
{
    /** A work folder with a product's files of every kind, and the zips other tools make of it. */
    class OtherWriters : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (source.createDirectory());
            files = {
                { "metaData/productName.txt", textBlock ("Corvane") },
                { "ContentLibrary/Samples/noise.orv3", randomBlock (200000, 7) },
                { "ContentLibrary/Samples/pattern.orv3",
                  textBlock (juce::String::repeatedString ("sampled piano ", 20000)) },
                { "ContentLibrary/empty.txt", {} },
            };

            for (auto& [name, data] : files)
            {
                auto file = source.getChildFile (name);
                // The names hold folders, such as ContentLibrary/Samples, which must exist before
                // the file can be written.
                ASSERT_TRUE (file.getParentDirectory().createDirectory());
                // An empty block would delete the file rather than write it.
                ASSERT_TRUE (data.isEmpty() ? file.create().wasOk()
                                            : file.replaceWithData (data.getData(), data.getSize()));
            }
        }

        void expectTheFiles (const PayloadArchive& archive)
        {
            for (auto& [name, data] : files)
                expectEntry (archive, name, data);
        }

        /** Opens the zip both ways the installer does: as a stream of a file and as chunks. */
        void expectTheFilesIn (const juce::File& zip)
        {
            // The two archives are opened independently, so a fault in one way of reading cannot
            // hide behind the other.
            PayloadArchive fromFile;
            fromFile.open (std::make_unique<juce::FileInputStream> (zip));
            expectTheFiles (fromFile);

            juce::MemoryBlock bytes;
            ASSERT_TRUE (zip.loadFileAsData (bytes));
            PayloadArchive fromChunks;
            openInMemory (fromChunks, bytes);
            expectTheFiles (fromChunks);
        }

        // Only the unique path is wanted from this; SetUp makes a folder of it by creating source
        // inside. It must stay declared before source, whose initializer uses it.
        juce::TemporaryFile work { "marquill-zip64" };
        juce::File source = work.getFile().getChildFile ("Corvane");
        std::vector<std::pair<juce::String, juce::MemoryBlock>> files;

        // TemporaryFile deletes a single file and would not clear a folder with content, so the
        // folder is emptied here, before the members are destroyed.
        ~OtherWriters() override { work.getFile().deleteRecursively(); }
    };
}

TEST_F (OtherWriters, PythonZipfileWithForcedZip64Records)
{
    // The zip lies beside the source folder, not in it, so the script's walk does not come across
    // its own output. force_zip64 gives these small files zip64 sizes; the .orv3 files are
    // deflated and the others stored.
    auto zip = work.getFile().getChildFile ("python.zip");
    auto result = run ({ MARQUILL_TEST_PYTHON, "-c",
                         "import os, sys, zipfile\n"
                         "src, out = sys.argv[1], sys.argv[2]\n"
                         "with zipfile.ZipFile(out, 'w', allowZip64=True) as zf:\n"
                         "    for i, (current, dirs, files) in enumerate(sorted(os.walk(src))):\n"
                         "        for name in sorted(files):\n"
                         "            path = os.path.join(current, name)\n"
                         "            info = zipfile.ZipInfo(os.path.relpath(path, src))\n"
                         "            info.compress_type = zipfile.ZIP_DEFLATED if name.endswith('.orv3') "
                         "else zipfile.ZIP_STORED\n"
                         "            with open(path, 'rb') as f, zf.open(info, 'w', force_zip64=True) as w:\n"
                         "                w.write(f.read())\n",
                         source.getFullPathName(), zip.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // Without this the test would still pass if the tool had written a plain zip, and zip64 would
    // go untested.
    ASSERT_TRUE (holdsZip64Records (zip));
    expectTheFilesIn (zip);
}

TEST_F (OtherWriters, InfoZipWithForcedZip64Records)
{
    auto zip = work.getFile().getChildFile ("infozip.zip");
    // Run inside the source folder with "." so that the names are relative to it, as the files
    // list has them. The output path is absolute and therefore does not depend on that folder.
    auto result = run ({ "zip", "-q", "-r", "-fz", zip.getFullPathName(), "." }, source);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    ASSERT_TRUE (holdsZip64Records (zip));
    expectTheFilesIn (zip);

    PayloadArchive archive;
    archive.open (std::make_unique<juce::FileInputStream> (zip));
    EXPECT_TRUE (archive.holdsFolder ("ContentLibrary/Samples")) << archive.getListing();
}

TEST_F (OtherWriters, OurPackersArchive)
{
    // Random bytes (stored, as they do not shrink) beside a text that deflates.
    auto zip = work.getFile().getChildFile ("packed.zip");
    auto result = run ({ MARQUILL_TEST_PYTHON, juce::String (MARQUILL_TEST_SOURCE_DIR) + "/tools/pack_payload.py",
                         source.getFullPathName(), "--zip", zip.getFullPathName(), "--no-check" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // No zip64 record is demanded here, unlike for the tools above: what counts is that the
    // contents come back both ways.
    expectTheFilesIn (zip);
}

TEST_F (OtherWriters, MoreThan65535Entries)
{
    // More than a 16-bit count can hold, which makes the classic end record insufficient and a
    // zip64 one necessary.
    constexpr int count = 70000;
    auto zip = work.getFile().getChildFile ("many.zip");
    auto result = run ({ MARQUILL_TEST_PYTHON, "-c",
                         "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as zf:\n"
                         "    for i in range(int(sys.argv[2])):\n"
                         "        zf.writestr('ContentLibrary/Many/%05d.txt' % i, 'entry %d' % i,\n"
                         "                    zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED)\n",
                         zip.getFullPathName(), juce::String (count) });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    ASSERT_TRUE (holdsZip64Records (zip));

    PayloadArchive archive;
    archive.open (std::make_unique<juce::FileInputStream> (zip));
    // A count cut to 16 bits would come out as 70000 - 65536 = 4464.
    ASSERT_EQ (archive.getNumEntries(), count);

    // 0 and 1 cover a stored and a deflated entry, the middle three straddle the 16-bit limit, and
    // the last is 69999. The index is padded to five digits like the script's %05d, so 1 becomes
    // 00001.
    for (int i : { 0, 1, 65534, 65535, 65536, count - 1 })
    {
        auto name = "ContentLibrary/Many/" + juce::String (i).paddedLeft ('0', 5) + ".txt";
        EXPECT_EQ (archive.getEntry (i)->filename, name);
        EXPECT_EQ (archive.readText (name.toUpperCase()), "entry " + juce::String (i)) << name;
    }

    EXPECT_TRUE (archive.hasPrefix ("ContentLibrary/Many/69999"));
    // The names end at 69999, so the first one past them must not be found.
    EXPECT_EQ (archive.findEntry ("ContentLibrary/Many/70000.txt"), nullptr);
}

// Eight threads read different entries of one archive at the same time. They share a single stream
// and its one position, so a seek by one thread between another's seek and read would show up as
// wrong content.
TEST (Zip64, ReadsEntriesOnSeveralThreadsThroughOneSharedStream)
{
    Zip64Writer writer;
    std::vector<juce::MemoryBlock> contents;

    for (int i = 0; i < 8; ++i)
    {
        // Seeded by the index, so each entry differs and a thread that received another's bytes
        // fails the comparison.
        contents.push_back (randomBlock (400000, i));
        writer.add ("file" + juce::String (i), contents.back());
    }

    auto bytes = writer.finishInMemory();
    PayloadArchive archive;
    archive.open (std::make_unique<juce::MemoryInputStream> (bytes, false));
    std::vector<std::thread> threads;
    // Each thread writes only its own element. These are separate bool objects, which a
    // std::vector<bool> would not offer, as it may pack neighbours into one byte.
    std::array<bool, 8> good {};

    // i is captured by value because the loop moves on while the threads run. The rest is captured
    // by reference and stays alive until the joins below.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back (
            [&, i]
            {
                for (int round = 0; round < 4; ++round)
                {
                    juce::MemoryBlock read;
                    good[(size_t) i] =
                        archive.readEntry ("file" + juce::String (i), read) && read == contents[(size_t) i];

                    // Stops at the first failure, so that a later good round cannot overwrite it.
                    if (! good[(size_t) i])
                        return;
                }
            });

    // All threads must have finished before their results are read, and before the archive and the
    // contents they refer to go away.
    for (auto& t : threads)
        t.join();

    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (good[(size_t) i]) << i;
}

// The huge entry has 4295090753 bytes, whose low 32 bits are 123457, so a size cut to 32 bits
// anywhere would differ visibly from the expected one.
TEST (Zip64, AnEntryPast4GBAndAnotherBeyondItReadFromASyntheticStream)
{
    // 4 GiB and a bit of zeros, never held: only the reader's pieces pass through memory.
    const juce::int64 hugeSize = ((juce::int64) 1 << 32) + 123457;
    auto after = textBlock ("lies past 4 GB");

    Zip64Writer writer;
    writer.add ("metaData/productName.txt", textBlock ("Corvane"));
    writer.addZeros ("ContentLibrary/huge.orv3", hugeSize);
    writer.add ("ContentLibrary/after.txt", after);
    auto pieces = writer.finish();
    // The third entry's local header must itself begin past 4 GiB; otherwise reading it would not
    // need a 64-bit header offset.
    ASSERT_GT (writer.local[2], (juce::int64) 1 << 32);

    PayloadArchive archive;
    archive.open (std::make_unique<SyntheticStream> (std::move (pieces)));
    ASSERT_EQ (archive.getNumEntries(), 3);

    juce::int64 size = 0;
    juce::uint32 crc = 0;
    ASSERT_TRUE (archive.getRecordedSizeAndCrc ("ContentLibrary/huge.orv3", size, crc));
    EXPECT_EQ (size, hugeSize);
    EXPECT_EQ (archive.getEntry (1)->uncompressedSize, hugeSize);
    // 4295090753 + 14 = 4295090767, so the sum has to be kept in 64 bits too.
    EXPECT_EQ (archive.getTotalSizeOfEntries ("ContentLibrary/"), hugeSize + (juce::int64) after.getSize());
    expectEntry (archive, "ContentLibrary/after.txt", after);

    juce::int64 streamed = 0;
    size_t largest = 0;
    bool allZero = true;

    EXPECT_TRUE (archive.streamEntry ("ContentLibrary/huge.orv3",
                                      [&] (const void* piece, size_t pieceSize)
                                      {
                                          auto* bytes = static_cast<const char*> (piece);
                                          // Looks at the first and last byte of each piece rather
                                          // than at all 4 GiB. This needs pieces of at least one
                                          // byte, as pieceSize - 1 would wrap at 0.
                                          allZero = allZero && bytes[0] == 0 && bytes[pieceSize - 1] == 0;
                                          streamed += (juce::int64) pieceSize;
                                          largest = std::max (largest, pieceSize);
                                          return true;
                                      }));
    // Counted from the pieces themselves, so it does not rest on the recorded size checked above.
    EXPECT_EQ (streamed, hugeSize);
    EXPECT_TRUE (allZero);
    // With at most 1 MiB at a time, the entry has to arrive in 4097 pieces or more, which shows
    // that it is not gathered into one block first.
    EXPECT_LE (largest, (size_t) 1 << 20);
}
