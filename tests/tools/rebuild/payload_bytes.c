/* Writes the payload archive that the build embedded to standard output. */
#include <stddef.h>
#include <stdio.h>

struct Chunk
{
    const void* data;
    size_t size;
};

extern const struct Chunk marquill_payload_table[];
extern const size_t marquill_payload_chunk_count;

int main (void)
{
    for (size_t i = 0; i < marquill_payload_chunk_count; ++i)
        fwrite (marquill_payload_table[i].data, 1, marquill_payload_table[i].size, stdout);

    return 0;
}
