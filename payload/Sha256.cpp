/*
 * Computes SHA-256 over input that arrives in pieces. update completes a partly filled 64-byte
 * block first, hashes whole blocks straight from the caller's memory and keeps the rest in
 * pending; finish sends the padding through the same update and writes the state out big-endian.
 * The choice between the processor's instructions and the portable rounds is fixed at
 * construction, and both leave the same eight words in state.
 */
#include "payload/Sha256.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
 #include <cpuid.h>
 #include <immintrin.h>
 #define MARQUILL_SHA_INSTRUCTIONS 1
#endif

namespace
{
    constexpr juce::uint32 roundConstants[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
    };

    inline juce::uint32 rotateRight (juce::uint32 x, int n)
    {
        // n must lie between 1 and 31: shifting a 32-bit value by 32 is undefined.
        return (x >> n) | (x << (32 - n));
    }
}

#if MARQUILL_SHA_INSTRUCTIONS
namespace
{
    // The processor's own rounds: four message words and two rounds' pairs at a time, the state
    // kept as the instructions want it (ABEF and CDGH).
    __attribute__ ((target ("sha,sse4.1,ssse3"))) void processWithShaInstructions (juce::uint32* state,
                                                                                 const juce::uint8* data,
                                                                                 size_t count)
    {
        // Reverses the bytes of each 32-bit lane, as message words are big-endian and x86 loads
        // are little-endian.
        const __m128i byteOrder = _mm_set_epi64x (0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

        auto cdab = _mm_shuffle_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (state)), 0xb1);
        auto efgh = _mm_shuffle_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (state + 4)), 0x1b);
        // The names read from the highest lane down, so joining halves of cdab and efgh gives A B
        // E F here and C D G H below.
        auto abef = _mm_alignr_epi8 (cdab, efgh, 8);
        auto cdgh = _mm_blend_epi16 (efgh, cdab, 0xf0);

        for (; count > 0; --count, data += 64)
        {
            auto abefBefore = abef;
            auto cdghBefore = cdgh;
            __m128i words[4];

            for (int group = 0; group < 16; ++group)
            {
                auto& w = words[group % 4];

                if (group < 4)
                {
                    w = _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + 16 * group)),
                                          byteOrder);
                }
                else
                {
                    // In group 4, w still holds W0 to W3 and becomes W16 to W19. The alignr picks
                    // W9 to W12, the words seven back, and msg2 derives W18 and W19 from the W16
                    // and W17 it has just made.
                    auto& next = words[(group + 1) % 4];
                    auto& twoBack = words[(group + 2) % 4];
                    auto& last = words[(group + 3) % 4];
                    w = _mm_sha256msg2_epu32 (
                        _mm_add_epi32 (_mm_sha256msg1_epu32 (w, next), _mm_alignr_epi8 (last, twoBack, 4)), last);
                }

                auto withConstants =
                    _mm_add_epi32 (w, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (roundConstants + 4 * group)));
                // Each call does two rounds and returns the new ABEF, while the old ABEF serves as
                // the new CDGH. The variables swap roles here and swap back in the next call,
                // whose shuffle moves the upper two words down.
                cdgh = _mm_sha256rnds2_epu32 (cdgh, abef, withConstants);
                abef = _mm_sha256rnds2_epu32 (abef, cdgh, _mm_shuffle_epi32 (withConstants, 0x0e));
            }

            abef = _mm_add_epi32 (abef, abefBefore);
            cdgh = _mm_add_epi32 (cdgh, cdghBefore);
        }

        // Undoes the lane order of the load, so that state reads a to h again for finish and the
        // next call.
        auto feba = _mm_shuffle_epi32 (abef, 0x1b);
        auto dchg = _mm_shuffle_epi32 (cdgh, 0xb1);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (state), _mm_blend_epi16 (feba, dchg, 0xf0));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (state + 4), _mm_alignr_epi8 (dchg, feba, 8));
    }
}
#endif

bool Sha256::hasShaInstructions()
{
#if MARQUILL_SHA_INSTRUCTIONS
    unsigned int a = 0, b = 0, c = 0, d = 0;

    // processWithShaInstructions is compiled for SSSE3 and SSE4.1 too, so the SHA bit alone is not
    // enough.
    if (__get_cpuid (1, &a, &b, &c, &d) == 0 || (c & bit_SSSE3) == 0 || (c & bit_SSE4_1) == 0)
        return false;

    if (__get_cpuid_count (7, 0, &a, &b, &c, &d) == 0)
        return false;

    return (b & (1u << 29)) != 0;
#else
    return false;
#endif
}

Sha256::Sha256 (Instructions instructions)
    : useShaInstructions (instructions == Instructions::fastest && hasShaInstructions()),
      state { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 }
{
}

void Sha256::processBlocks (const juce::uint8* blocks, size_t count)
{
#if MARQUILL_SHA_INSTRUCTIONS
    if (useShaInstructions)
    {
        processWithShaInstructions (state.data(), blocks, count);
        return;
    }
#endif

    for (; count > 0; --count, blocks += 64)
        processBlock (blocks);
}

void Sha256::processBlock (const juce::uint8* block)
{
    juce::uint32 w[64];

    for (int i = 0; i < 16; ++i)
        w[i] = ((juce::uint32) block[i * 4] << 24) | ((juce::uint32) block[i * 4 + 1] << 16) |
               ((juce::uint32) block[i * 4 + 2] << 8) | (juce::uint32) block[i * 4 + 3];

    for (int i = 16; i < 64; ++i)
    {
        auto s0 = rotateRight (w[i - 15], 7) ^ rotateRight (w[i - 15], 18) ^ (w[i - 15] >> 3);
        auto s1 = rotateRight (w[i - 2], 17) ^ rotateRight (w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    auto a = state[0], b = state[1], c = state[2], d = state[3];
    auto e = state[4], f = state[5], g = state[6], h = state[7];

    for (int i = 0; i < 64; ++i)
    {
        auto s1 = rotateRight (e, 6) ^ rotateRight (e, 11) ^ rotateRight (e, 25);
        auto choice = (e & f) ^ (~e & g);
        auto t1 = h + s1 + choice + roundConstants[i] + w[i];
        auto s0 = rotateRight (a, 2) ^ rotateRight (a, 13) ^ rotateRight (a, 22);
        auto majority = (a & b) ^ (a & c) ^ (b & c);
        auto t2 = s0 + majority;

        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }

    // Adding to the state from before the block chains each block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void Sha256::update (const void* data, size_t size)
{
    auto* bytes = static_cast<const juce::uint8*> (data);
    totalBytes += size;

    if (pendingSize > 0)
    {
        // With 60 bytes pending and 10 given, 4 complete the block and the other 6 end up as the
        // new pending bytes.
        auto taken = juce::jmin (size, pending.size() - pendingSize);
        std::memcpy (pending.data() + pendingSize, bytes, taken);
        pendingSize += taken;
        bytes += taken;
        size -= taken;

        if (pendingSize < pending.size())
            return;

        processBlocks (pending.data(), 1);
        pendingSize = 0;
    }

    processBlocks (bytes, size / 64);
    bytes += size / 64 * 64;
    size %= 64;

    // Fewer than 64 bytes are left, so pendingSize stays below 64 between calls; finish relies on
    // that.
    std::memcpy (pending.data(), bytes, size);
    pendingSize = size;
}

std::array<juce::uint8, 32> Sha256::finish()
{
    // Taken before the padding goes through update, which adds to totalBytes.
    auto bits = totalBytes * 8;
    juce::uint8 padding[72] = { 0x80 };
    // The padding runs to 8 bytes short of a block's end, where the bit length goes. With 3 bytes
    // pending padLength is 53, and 3 + 53 + 8 = 64. With 56 pending the length no longer fits, so
    // padLength is 64 and the total 128, which uses all 72 bytes of the array.
    auto padLength = (pendingSize < 56 ? 56 : 120) - pendingSize;

    for (int i = 0; i < 8; ++i)
        padding[padLength + (size_t) i] = (juce::uint8) (bits >> (56 - 8 * i));

    update (padding, padLength + 8);

    std::array<juce::uint8, 32> digest {};

    for (size_t i = 0; i < 8; ++i)
        for (size_t k = 0; k < 4; ++k)
            digest[i * 4 + k] = (juce::uint8) (state[i] >> (24 - 8 * k));

    return digest;
}

juce::String Sha256::toHex (const std::array<juce::uint8, 32>& digest)
{
    return juce::String::toHexString (digest.data(), (int) digest.size(), 0);
}
