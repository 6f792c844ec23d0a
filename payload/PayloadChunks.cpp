/*
 * Cuts a block into consecutive chunks that point into it, copying nothing.
 */
#include "payload/PayloadChunks.h"

#include <algorithm>

PayloadChunks makePayloadChunks (const void* data, size_t size, size_t chunkSize)
{
    PayloadChunks chunks;
    auto bytes = static_cast<const char*> (data);

    // The last chunk takes the remainder: 2500000 bytes by 1000000 end with 500000; zero bytes
    // give no chunks.
    for (size_t offset = 0; offset < size; offset += chunkSize)
        chunks.push_back ({ bytes + offset, std::min (chunkSize, size - offset) });

    return chunks;
}
