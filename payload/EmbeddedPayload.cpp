#include "payload/PayloadChunks.h"

// Defined by the assembler file that the build generates from the payload archive.
extern "C" const PayloadChunk marquill_payload_table[];
extern "C" const size_t marquill_payload_chunk_count;

PayloadChunks getEmbeddedPayloadChunks()
{
    return PayloadChunks (marquill_payload_table, marquill_payload_table + marquill_payload_chunk_count);
}
