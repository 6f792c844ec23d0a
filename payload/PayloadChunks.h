#pragma once

#include <cstddef>
#include <vector>

/** One piece of the payload archive in read-only data. */
struct PayloadChunk
{
    const void* data;
    size_t size;
};

/** The ordered table of chunks whose concatenation is the payload archive. */
using PayloadChunks = std::vector<PayloadChunk>;

/** The payload linked into this executable. */
PayloadChunks getEmbeddedPayloadChunks();

/** The uninstaller program that an installation leaves on the machine; it carries no payload. */
PayloadChunk getEmbeddedUninstaller();

/** Splits a block into a chunk table (it must outlive the table); used to build payloads in memory. */
PayloadChunks makePayloadChunks (const void* data, size_t size, size_t chunkSize = 1000000);
