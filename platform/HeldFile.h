#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A file held open for reading so that nobody changes, renames or deletes it while it is held:
    what is checked of it (its size, its hash) stays true of what is read from it later, whoever
    owns the folder it lies in. Others may still read it.

    On Windows the file is opened without write or delete sharing, so that every other open for
    writing, deleting or renaming it fails while this one is held. The emulation holds it open
    only: Linux has no such sharing modes.
*/
class HeldFile final
{
public:
    /** Holds the file; null when it cannot be held (missing, a folder, or open for writing). */
    static std::unique_ptr<HeldFile> hold (const juce::File& file);

    ~HeldFile();

private:
    struct Handle;
    explicit HeldFile (std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldFile)
};
