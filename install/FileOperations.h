#pragma once

#include "install/InstallItem.h"
#include "payload/PayloadArchive.h"

#include <functional>

namespace FileOperations
{
    /** Writes what the producer puts into the stream to a temporary file beside the target, and
        moves it into place only when the producer reports success and the bytes on disk are
        exactly the expected number; otherwise the target is left as it was. */
    bool writeChecked (const juce::File& target, juce::int64 expectedSize,
                       const std::function<bool (juce::OutputStream&)>& produce);

    /** Writes the block to the file as above. Zero bytes give an empty file. */
    bool writeChecked (const juce::File& target, const void* data, size_t size);

    /** Writes the first payload entry of the name (ignoring case) to the file as above, inflated
        piece by piece, and only when it matches the size and CRC-32 the archive records. */
    bool writeEntry (const PayloadArchive& payload, const juce::String& name, const juce::File& target);

    /** How the user answered a failed step. */
    enum class Outcome
    {
        done,     // the step succeeded, at once or after a retry
        ignored,  // the user chose to go on without it
        cancelled // the user chose to cancel the whole run
    };

    /** Repeats the attempt while it fails and the user answers "Retry"; the message is built
        after each failed attempt, so it can quote that attempt's error. */
    Outcome retryOnFailure (InstallReporter& reporter, const std::function<bool()>& attempt,
                            const std::function<juce::String()>& message);

    /** "Internal Error" with the message and one "OK" button. */
    void showInternalError (InstallReporter& reporter, const juce::String& message);

    /** An unchecked payload name would let the installer write outside its folder. */
    bool isSafeRelativePath (const juce::String& relativePath);

    /** A name Windows can give a file as it is: no separator, drive colon, wildcard or control
        character, and not only dots. A product name becomes part of every item's path. */
    bool isSafeFileName (const juce::String& name);

    /** Whether a link entry of a folder item points at a folder of the payload (a folder entry,
        or a name with entries below it); linkName is relative to the item, as is the target.
        Windows makes file links and folder links, and a host cannot open one as the other. */
    bool linkTargetIsFolder (const juce::StringArray& entryNames, const juce::String& itemPrefix,
                             const juce::String& linkName, const juce::String& storedTarget);
}
