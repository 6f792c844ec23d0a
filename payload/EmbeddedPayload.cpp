#include "payload/InstallerContents.h"
#include "payload/ZstdInputStream.h"

// Defined by the assembler file that the build generates from the payload archive.
extern "C" const PayloadChunk marquill_payload_table[];
extern "C" const size_t marquill_payload_chunk_count;

// Embedded by the build beside the payload (marquill_uninstaller_for), one Zstandard frame that
// records its content's size.
extern "C" const char marquill_uninstaller_compressed[];
extern "C" const size_t marquill_uninstaller_compressed_size;

PayloadChunk getEmbeddedUninstaller()
{
    // Decoded once, when first asked for, and kept for the run: an installation writes it, and
    // its size counts in the installed-apps entry. The build wrote the frame; one that does not decode
    // whole gives no program rather than a part of one.
    static const juce::MemoryBlock program = []
    {
        juce::MemoryBlock block;
        auto size = ZstdInputStream::contentSizeOf (marquill_uninstaller_compressed, marquill_uninstaller_compressed_size);
        if (size < 0)
            return block;
        ZstdInputStream decoding (std::make_unique<juce::MemoryInputStream> (marquill_uninstaller_compressed,
                                                                               marquill_uninstaller_compressed_size, false),
                                  size);
        decoding.readIntoMemoryBlock (block);
        if (decoding.failed() || (juce::int64) block.getSize() != size)
            block.reset();
        return block;
    }();

    return { program.getData(), program.getSize() };
}

PayloadChunks getEmbeddedPayloadChunks()
{
    return PayloadChunks (marquill_payload_table, marquill_payload_table + marquill_payload_chunk_count);
}

InstallerContents getEmbeddedInstallerContents()
{
    return { getEmbeddedPayloadChunks(), getEmbeddedMakerIdentity(), getEmbeddedUninstaller() };
}
