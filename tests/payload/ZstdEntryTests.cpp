#include "PayloadBuilder.h"
#include "payload/PayloadArchive.h"
#include "payload/ZstdInputStream.h"

#include <gtest/gtest.h>
#include <zstd.h>

namespace
{
    // Audio-like content: a slow wave with noise, which compresses only somewhat, as recordings do.
    juce::MemoryBlock audioLike (size_t samples)
    {
        juce::MemoryBlock block (samples * 2);
        juce::Random random (37);

        for (size_t i = 0; i < samples; ++i)
        {
            auto value = (int) (8000.0 * std::sin ((double) i * 0.01)) + random.nextInt (600) - 300;
            block[i * 2] = (char) (value & 0xff);
            block[i * 2 + 1] = (char) ((value >> 8) & 0xff);
        }

        return block;
    }

    /** One frame of the content, with the window and header the settings ask for. */
    juce::MemoryBlock frameOf (const juce::MemoryBlock& content, int windowLog, bool contentSizeInHeader)
    {
        auto* cctx = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter (cctx, ZSTD_c_compressionLevel, 3);
        ZSTD_CCtx_setParameter (cctx, ZSTD_c_windowLog, windowLog);
        ZSTD_CCtx_setParameter (cctx, ZSTD_c_contentSizeFlag, contentSizeInHeader ? 1 : 0);
        juce::MemoryBlock frame (ZSTD_compressBound (content.getSize()));
        ZSTD_outBuffer out { frame.getData(), frame.getSize(), 0 };
        ZSTD_inBuffer in { content.getData(), content.getSize(), 0 };

        // Streamed, so that the size is not known and the header keeps the window asked for.
        while (ZSTD_compressStream2 (cctx, &out, &in, ZSTD_e_end) != 0)
        {
        }

        ZSTD_freeCCtx (cctx);
        frame.setSize (out.pos);
        return frame;
    }

    /** The frame with its header claiming a window of 2^windowLog bytes (frameOf writes a frame without
        its size, whose header names the window in the byte after the descriptor). The content decodes
        alike with any window at least the one it was made with. */
    juce::MemoryBlock withWindowLog (juce::MemoryBlock frame, int windowLog)
    {
        jassert ((frame[4] & 0x20) == 0); // not a single segment: the window descriptor follows
        frame[5] = (char) ((windowLog - 10) << 3);
        return frame;
    }

    /** A frame the zstd command line writes. */
    juce::MemoryBlock frameFromTheCommandLine (const juce::MemoryBlock& content)
    {
        juce::TemporaryFile in, out;
        in.getFile().replaceWithData (content.getData(), content.getSize());
        juce::ChildProcess zstd;

        if (! zstd.start (juce::StringArray { "zstd", "-q", "-19", "-f", in.getFile().getFullPathName(), "-o",
                                              out.getFile().getFullPathName() }))
            return {};

        zstd.waitForProcessToFinish (60000);
        juce::MemoryBlock frame;
        out.getFile().loadFileAsData (frame);
        return frame;
    }

    /** An archive whose entry NAME holds FRAME as its bytes, recorded as a Zstandard entry of CONTENT. */
    juce::MemoryBlock archiveWith (const juce::String& name, const juce::MemoryBlock& frame,
                                   const juce::MemoryBlock& content)
    {
        using F = PayloadBuilder::Field;
        PayloadBuilder builder;
        builder.text ("other.txt", "untouched", true).file (name, frame, false);
        auto archive = builder.build();
        auto crc = PayloadArchive::continueCrc32 (0, content.getData(), content.getSize());
        archive = PayloadBuilder::withField (archive, name, F::method, 93);
        archive = PayloadBuilder::withField (archive, name, F::crc, crc);
        return PayloadBuilder::withField (archive, name, F::uncompressedSize, (juce::uint32) content.getSize());
    }
}

TEST (ZstdEntries, FramesOfTheCommandLineAndOfLibzstdReadBackWhole)
{
    auto content = audioLike (400000);
    auto fromTheCommandLine = frameFromTheCommandLine (content);
    ASSERT_GT (fromTheCommandLine.getSize(), 0u) << "the zstd command line ran";
    ASSERT_LT (fromTheCommandLine.getSize(), content.getSize());

    const std::pair<const char*, juce::MemoryBlock> frames[] = {
        { "zstd -19", fromTheCommandLine },
        { "a streamed frame without its size, window 2^20", frameOf (content, 20, false) },
        { "a window of 2^27, the largest allowed",
          withWindowLog (frameOf (content, 20, false), ZstdInputStream::maxWindowLog) },
    };

    for (auto& [what, frame] : frames)
    {
        SCOPED_TRACE (what);
        auto archive = archiveWith ("Library/sample.wav", frame, content);
        PayloadArchive payload;
        payload.open (makePayloadChunks (archive.getData(), archive.getSize()));
        juce::MemoryBlock data;

        EXPECT_TRUE (payload.readEntry ("Library/sample.wav", data));
        EXPECT_EQ (data, content);
        EXPECT_TRUE (payload.verifyEntry ("Library/sample.wav"));

        // Read again from the start after part of it: the stream starts over.
        auto stream = payload.openEntry ("Library/sample.wav");
        juce::MemoryBlock head (1000);
        ASSERT_EQ (stream->read (head.getData(), 1000), 1000);
        ASSERT_TRUE (stream->setPosition (0));
        juce::MemoryBlock again;
        stream->readIntoMemoryBlock (again);
        EXPECT_EQ (again, content);
    }
}

TEST (ZstdEntries, DamagedOrTooDemandingFramesAreRefusedAndTheOtherEntriesRead)
{
    auto content = audioLike (200000);
    auto good = frameOf (content, 20, true);
    auto cut = good;
    cut.setSize (good.getSize() - 7);
    auto trailing = good;
    trailing.append ("garbage!", 8);
    auto flipped = good;
    flipped[good.getSize() / 2] = (char) (flipped[good.getSize() / 2] ^ 0x55);
    auto wrongContent = content;
    wrongContent[100] = (char) (wrongContent[100] ^ 1);
    auto longer = content;
    longer.append ("x", 1);
    auto shorter = content;
    shorter.setSize (content.getSize() - 1);

    struct Case
    {
        const char* what;
        juce::MemoryBlock frame, recorded;
    };

    const Case cases[] = {
        { "a window of 2^28, past the limit",
          withWindowLog (frameOf (content, 20, false), ZstdInputStream::maxWindowLog + 1), content },
        { "a window of 2^41", withWindowLog (frameOf (content, 20, false), 41), content },
        { "a frame cut short", cut, content },
        { "bytes after the frame", trailing, content },
        { "a byte changed inside the frame", flipped, content },
        { "another CRC-32 recorded", good, wrongContent },
        { "a size one byte larger recorded", good, longer },
        { "a size one byte smaller recorded", good, shorter },
        { "no frame at all", juce::MemoryBlock ("not zstandard at all", 20), content },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto archive = archiveWith ("Library/sample.wav", c.frame, c.recorded);
        PayloadArchive payload;
        payload.open (makePayloadChunks (archive.getData(), archive.getSize()));
        juce::MemoryBlock data ("left over", 9);

        EXPECT_FALSE (payload.verifyEntry ("Library/sample.wav"));
        EXPECT_FALSE (payload.readEntry ("Library/sample.wav", data));
        EXPECT_EQ (data.getSize(), 0u) << "no short or partial bytes";
        EXPECT_TRUE (payload.verifyEntry ("other.txt"));
    }
}

TEST (ZstdEntries, AFrameAskingForTooLargeAWindowFailsBeforeItsContentIsAllocated)
{
    auto content = audioLike (1000);
    auto frame = withWindowLog (frameOf (content, 20, false), 40);
    ZstdInputStream stream (std::make_unique<juce::MemoryInputStream> (frame, false), (juce::int64) content.getSize());
    char buffer[256];

    EXPECT_EQ (stream.read (buffer, (int) sizeof (buffer)), 0);
    EXPECT_TRUE (stream.failed());
    EXPECT_TRUE (stream.isExhausted());
}

// What the installer decodes its embedded programs and font by: the size the frame's header records.
TEST (ZstdEntries, TheContentSizeComesFromTheHeaderOnlyWhenItRecordsOne)
{
    auto content = audioLike (5000);
    auto withSize = frameOf (content, 20, true);
    auto withoutSize = frameOf (content, 20, false);
    const char notAFrame[] = "PK\x03\x04 not a frame";

    EXPECT_EQ (ZstdInputStream::contentSizeOf (withSize.getData(), withSize.getSize()), (juce::int64) content.getSize());
    EXPECT_EQ (ZstdInputStream::contentSizeOf (withoutSize.getData(), withoutSize.getSize()), -1);
    EXPECT_EQ (ZstdInputStream::contentSizeOf (notAFrame, sizeof (notAFrame)), -1);
    EXPECT_EQ (ZstdInputStream::contentSizeOf (withSize.getData(), 3), -1);
}
