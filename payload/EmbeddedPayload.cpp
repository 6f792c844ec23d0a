#include "payload/InstallerContents.h"

// Defined by the assembler file that the build generates from the payload archive.
extern "C" const PayloadChunk marquill_payload_table[];
extern "C" const size_t marquill_payload_chunk_count;

// Embedded by the build beside the payload (marquill_embed_uninstaller).
extern "C" const char marquill_uninstaller_program[];
extern "C" const size_t marquill_uninstaller_program_size;

PayloadChunk getEmbeddedUninstaller()
{
    return { marquill_uninstaller_program, marquill_uninstaller_program_size };
}

PayloadChunks getEmbeddedPayloadChunks()
{
    return PayloadChunks (marquill_payload_table, marquill_payload_table + marquill_payload_chunk_count);
}

InstallerContents getEmbeddedInstallerContents()
{
    return { getEmbeddedPayloadChunks(), getEmbeddedMakerIdentity(), getEmbeddedUninstaller() };
}
