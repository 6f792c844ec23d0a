#pragma once

#include "install/InstallItem.h"
#include "platform/GuardedFolder.h"
#include "payload/PayloadArchive.h"

#include <functional>

/** The installer's own writes: a file is in place only once its bytes check out, and what fails
    leaves nothing half-written behind. */
namespace FileOperations
{
    /** Writes the block into a new file, which must not be there yet (nor a link), under the
        name it is to keep until it is renamed into place: no other temporary file is made, so
        that a run stopped during the write leaves only that name, which the next run knows as
        its own. The bytes are flushed to the disk and their number checked; what fails is
        removed. Zero bytes give an empty file. */
    bool writeNewChecked (const juce::File& file, const void* data, size_t size);

    /** How a write of a new file ended; a failed one says why in the system's words. */
    struct WriteResult
    {
        enum class Status
        {
            written,
            damaged, // the payload's bytes do not check out: the installer itself is damaged
            failed,  // the system refused (full, access denied, in use, ...)
            stopped  // the user asked the run to stop while the file was written
        };

        Status status = Status::failed;
        juce::String reason;

        bool wasWritten() const { return status == Status::written; }
    };

    /** Where a write tells its bytes, and under which name the status line shows the file (its
        destination rather than the new copy's own name); a stop asked for there ends the write. */
    struct Progress
    {
        RunMeter* meter = nullptr;
        juce::File shownAs;
    };

    /** Writes the first payload entry of the name (ignoring case) as the file, which must not
        exist yet (a new copy's own name beside its destination), inflated piece by piece and
        flushed to the disk; written only when it matches the size and CRC-32 the archive records.
        Whatever fails or is stopped leaves no file behind. */
    WriteResult writeEntryAsNewFile (const PayloadArchive& payload, const juce::String& name, const juce::File& file,
                                     const Progress& progress = {});

    /** As above, the file below a guarded folder, no folder on its way followed as a link. */
    WriteResult writeEntryAsNewFile (const PayloadArchive& payload, const juce::String& name, GuardedFolder& folder,
                                     const juce::String& relative, const Progress& progress = {});

    /** True when the name below the guarded folder is a file (no link) with exactly the recorded
        size and CRC-32. */
    bool matchesRecordedFile (const GuardedFolder& folder, const juce::String& relative, const RecordedFile& recorded);

    /** True when the file is a file (no link) with exactly the recorded size and CRC-32. */
    bool matchesRecordedFile (const juce::File& file, const RecordedFile& recorded);

    /** True when the stream delivers exactly the recorded size and CRC-32. */
    bool matchesRecordedBytes (juce::InputStream& in, const RecordedFile& recorded);

    /** What the archive records for the entry, as a record keeps it. */
    RecordedFile describeEntry (const PayloadArchive& payload, const juce::String& entryName, const juce::String& path);
}
