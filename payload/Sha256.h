#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** SHA-256 over bytes that come in pieces (juce::SHA256 takes its input whole): the data files
    beside an installer are hashed as they are read, never held. */
class Sha256 final
{
public:
    /** How the blocks are hashed: with the processor's SHA instructions where it has them (x86's
        SHA extensions hash several times as fast, which a library of many gigabytes needs), or
        portably. */
    enum class Instructions
    {
        fastest,
        portable
    };

    explicit Sha256 (Instructions instructions = Instructions::fastest);

    /** Whether this processor has the SHA instructions. */
    static bool hasShaInstructions();

    void update (const void* data, size_t size);

    /** The digest of everything given so far; the hash takes nothing more after it. */
    std::array<juce::uint8, 32> finish();

    /** The digest as 64 lower-case hexadecimal digits. */
    static juce::String toHex (const std::array<juce::uint8, 32>& digest);

private:
    void processBlocks (const juce::uint8* blocks, size_t count);
    void processBlock (const juce::uint8* block);

    bool useShaInstructions = false;
    std::array<juce::uint32, 8> state;
    std::array<juce::uint8, 64> pending {};
    size_t pendingSize = 0;
    juce::uint64 totalBytes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sha256)
};
