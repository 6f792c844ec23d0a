/*
 * Writes new files and compares files with a recorded size and CRC-32. Both forms of
 * writeEntryAsNewFile hand writeEntryWith small functions that create, remove, measure and
 * describe the file, so one routine serves a plain path and a guarded folder alike. An entry is
 * looked up, streamed piece by piece, flushed, closed and measured, in that order, and counts as
 * written only after the last step. The run's meter is shared along the way: it takes the bytes as
 * they are written and carries the user's stop. Both forms of matchesRecordedFile end in
 * matchesRecordedBytes, after cheaper checks of kind and size.
 */
#include "install/FileOperations.h"

#include "platform/FileSystem.h"

namespace FileOperations
{
    bool writeNewChecked (const juce::File& file, const void* data, size_t size)
    {
        auto error = 0;
        auto out = FileSystem::createNewFile (file, error);

        // Nothing of ours is there to remove: the name was taken, or the folder refused.
        if (out == nullptr)
            return false;

        // With no bytes to write the write call is passed over, yet the flush still has to
        // succeed.
        auto written = (size == 0 || out->write (data, size)) && out->flushToDisk();
        // Closes the file before its size is read and before it may be deleted below; some systems
        // refuse to delete a file that is still open.
        out = nullptr;

        // A short write (a full volume, a quota) must not pass for a written file.
        if (written && file.getSize() == (juce::int64) size)
            return true;

        // The name was free when this call created the file, so what is removed here is its own.
        file.deleteFile();
        return false;
    }

    namespace
    {
        /** Writes the entry into a new file that create makes; what fails is discarded. */
        WriteResult writeEntryWith (const PayloadArchive& payload, const juce::String& name,
                                    const std::function<std::unique_ptr<FileSystem::NewFile> (int& error)>& create,
                                    const std::function<void()>& discard,
                                    const std::function<juce::int64()>& sizeOnDisk,
                                    const std::function<juce::String (int error)>& describe, const Progress& progress)
        {
            WriteResult result;
            juce::int64 size = 0;
            juce::uint32 crc = 0;

            // Looked up before anything is created, so an entry without a record needs no removal.
            // The size found here is compared with the size on the disk at the end.
            if (! payload.getRecordedSizeAndCrc (name, size, crc))
            {
                result.status = WriteResult::Status::damaged;
                return result;
            }

            auto fail = [&] (int error)
            {
                result.status = WriteResult::Status::failed;
                result.reason = describe (error);
                discard();
                return result;
            };

            auto error = 0;
            auto systemRefused = false;
            auto stopped = false;
            juce::int64 counted = 0;

            // What a write that did not end in place counted is taken back: a retry counts anew.
            struct Uncount
            {
                // Works on every way out, since the destructor runs at each return. The count is
                // held by reference, so it sees the final figure: if 300 of 1000 bytes were
                // written when the stop came, the meter gets 300 added in pieces and then -300.
                // Keep is set on the one path that ends in written.
                RunMeter* meter;
                juce::int64& counted;
                bool keep = false;
                ~Uncount()
                {
                    if (meter != nullptr && ! keep)
                        meter->addBytes (-counted);
                }
            } uncount { progress.meter, counted };
            bool checkedOut = false;

            if (progress.meter != nullptr)
                progress.meter->setCurrentFile (progress.shownAs.getFullPathName());

            {
                // Never over something already there, nor through a link planted in its place.
                auto out = create (error);

                // Returns directly and not through fail, which would call discard: when the name
                // was already taken, that would delete a file this call did not make.
                if (out == nullptr)
                {
                    result.status = WriteResult::Status::failed;
                    result.reason = describe (error);
                    return result;
                }

                // The callback notes in two flags why it gave up. A false result with neither flag
                // set is laid to the payload itself, which is why both flags are tested before
                // checkedOut further down.
                checkedOut = payload.streamEntry (name,
                                                  [&] (const void* piece, size_t pieceSize)
                                                  {
                                                      // A stop is met between two pieces, so that
                                                      // no file, however large, holds it up.
                                                      if (progress.meter != nullptr && progress.meter->isStopRequested())
                                                      {
                                                          stopped = true;
                                                          return false;
                                                      }

                                                      if (out->write (piece, pieceSize))
                                                      {
                                                          counted += (juce::int64) pieceSize;

                                                          if (progress.meter != nullptr)
                                                              progress.meter->addBytes ((juce::int64) pieceSize);

                                                          return true;
                                                      }

                                                      // Read straight after the failed write, before
                                                      // another system call can replace the error.
                                                      error = FileSystem::getLastSystemError();
                                                      systemRefused = true;
                                                      return false;
                                                  });

                if (systemRefused)
                    return fail (error);

                if (stopped)
                {
                    out = nullptr;
                    discard();
                    result.status = WriteResult::Status::stopped;
                    return result;
                }

                // On the disk before it can be renamed into place: a power cut must not leave a
                // plug-in of the right name and the wrong bytes.
                if (checkedOut && ! out->flushToDisk())
                    return fail (FileSystem::getLastSystemError());
            }

            // The block above has ended, so the file is closed here, and the size is measured on a
            // finished file.
            if (! checkedOut)
            {
                discard();
                result.status = WriteResult::Status::damaged;
                return result;
            }

            // A short write that the system did not report (a quota, a full volume) is no file.
            if (sizeOnDisk() != size)
                return fail (0);

            // Reached only when the bytes checked out, the flush succeeded and the size agrees, so
            // the meter counts no file that was given up.
            if (progress.meter != nullptr)
                progress.meter->finishFile();

            uncount.keep = true;
            result.status = WriteResult::Status::written;
            return result;
        }
    }

    WriteResult writeEntryAsNewFile (const PayloadArchive& payload, const juce::String& name, const juce::File& file,
                                     const Progress& progress)
    {
        return writeEntryWith (
            payload, name, [&] (int& error) { return FileSystem::createNewFile (file, error); },
            [&] { file.deleteFile(); }, [&] { return file.getSize(); },
            [&] (int error) { return FileSystem::describeSystemError (error, file); }, progress);
    }

    WriteResult writeEntryAsNewFile (const PayloadArchive& payload, const juce::String& name, GuardedFolder& folder,
                                     const juce::String& relative, const Progress& progress)
    {
        return writeEntryWith (
            payload, name, [&] (int& error) { return folder.createNewFile (relative, error); },
            [&]
            {
                // The outcome of the removal is dropped on purpose: the result is to carry the
                // reason the write failed, not the reason a clean-up did.
                int ignored = 0;
                folder.removeFile (relative, ignored);
            },
            [&] { return folder.getSize (relative); },
            [&] (int error) { return folder.describeError (error, relative); }, progress);
    }

    bool matchesRecordedFile (const GuardedFolder& folder, const juce::String& relative, const RecordedFile& recorded)
    {
        // Kind and size are cheap to ask and rule out most changed files before any byte is read.
        if (folder.getKind (relative) != GuardedFolder::Kind::file || folder.getSize (relative) != recorded.size)
            return false;

        int error = 0;
        auto in = folder.openForReading (relative, error);
        return in != nullptr && matchesRecordedBytes (*in, recorded);
    }

    bool matchesRecordedFile (const juce::File& file, const RecordedFile& recorded)
    {
        // The link test comes first, so a link is refused even when the file it points to would
        // match.
        if (file.isSymbolicLink() || ! file.existsAsFile() || file.getSize() != recorded.size)
            return false;

        juce::FileInputStream in (file);
        return ! in.failedToOpen() && matchesRecordedBytes (in, recorded);
    }

    bool matchesRecordedBytes (juce::InputStream& in, const RecordedFile& recorded)
    {
        // Reads in pieces of 262144 bytes, so memory use does not grow with the file. The buffer
        // is on the heap because a block this large could strain a thread's stack.
        juce::HeapBlock<char> piece (1 << 18);
        juce::uint32 crc = 0;
        juce::int64 total = 0;

        for (;;)
        {
            auto numRead = in.read (piece.get(), 1 << 18);

            // Zero is the end and a negative number an error. Both end the loop; a read that broke
            // off early is then caught below by its total.
            if (numRead <= 0)
                break;

            total += numRead;

            // Gives up as soon as there is too much. With 300000 bytes recorded, pieces of 262144
            // and 37856 bytes reach the total exactly, and one byte more ends the reading here
            // without going through the rest.
            if (total > recorded.size)
                return false;

            crc = PayloadArchive::continueCrc32 (crc, piece.get(), (size_t) numRead);
        }

        // An empty stream matches a record of size 0 and CRC 0, which is the CRC-32 of no bytes.
        return total == recorded.size && crc == recorded.crc;
    }

    RecordedFile describeEntry (const PayloadArchive& payload, const juce::String& entryName, const juce::String& path)
    {
        // The path is the caller's and may differ from the entry's name in the archive; the name
        // serves only to look up the size and CRC.
        RecordedFile recorded;
        recorded.path = path;
        payload.getRecordedSizeAndCrc (entryName, recorded.size, recorded.crc);
        return recorded;
    }
}
