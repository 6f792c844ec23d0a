#include "payload/InstallerContents.h"

// Defined by the assembler file that the build generates from the payload archive.
extern "C" const PayloadChunk marquill_payload_table[];
extern "C" const size_t marquill_payload_chunk_count;

// Embedded by the build beside the payload (marquill_embed_uninstaller), deflated in zlib's format.
extern "C" const char marquill_uninstaller_deflated[];
extern "C" const size_t marquill_uninstaller_deflated_size;

PayloadChunk getEmbeddedUninstaller()
{
    // Inflated once, when first asked for, and kept for the run: an installation writes it, and
    // its size counts in the installed-apps entry.
    static const juce::MemoryBlock program = []
    {
        juce::MemoryInputStream deflated (marquill_uninstaller_deflated, marquill_uninstaller_deflated_size, false);
        juce::GZIPDecompressorInputStream inflating (&deflated, false, juce::GZIPDecompressorInputStream::zlibFormat);
        juce::MemoryBlock block;
        inflating.readIntoMemoryBlock (block);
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
