#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Keeps a second run of the installer or the uninstaller away from a product while one is at
    work on it: both would otherwise write and remove the same items and the same record.

    The lock belongs to the process that took it and goes with that process, however it ends, so
    a run that was killed never keeps others out. On Windows it is a named mutex in the global
    namespace (runs in other sessions see it too); on the emulation a lock file in the system
    root, held with flock.
*/
class RunLock final
{
public:
    RunLock();
    ~RunLock();

    enum class Result
    {
        taken,            // this object holds the lock until it is destroyed
        heldByAnotherRun, // another process (or another RunLock) holds it
        failed            // the lock could not be made at all: getError says why
    };

    /** Takes the lock of the maker's product; a lock this object holds already is let go first. */
    Result acquire (const juce::String& makerName, const juce::String& productName);

    /** Why the last acquire failed. */
    const juce::String& getError() const noexcept { return error; }

    /** Lets the lock go before this object is destroyed. */
    void release();

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RunLock)
};
