#include "install/FileOperations.h"

#include "platform/FileSystem.h"

namespace FileOperations
{
    bool writeChecked (const juce::File& target, juce::int64 expectedSize,
                       const std::function<bool (juce::OutputStream&)>& produce)
    {
        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (out.failedToOpen())
                return false;

            // A short write (a full volume, a quota) must not pass for a written file.
            if (! produce (out))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        if (temporary.getFile().getSize() != expectedSize)
            return false;

        return temporary.overwriteTargetFileWithTemporary() && target.getSize() == expectedSize;
    }

    bool writeChecked (const juce::File& target, const void* data, size_t size)
    {
        return writeChecked (target, (juce::int64) size,
                             [&] (juce::OutputStream& out) { return size == 0 || out.write (data, size); });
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

                if (out == nullptr)
                {
                    result.status = WriteResult::Status::failed;
                    result.reason = describe (error);
                    return result;
                }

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

            if (! checkedOut)
            {
                discard();
                result.status = WriteResult::Status::damaged;
                return result;
            }

            // A short write that the system did not report (a quota, a full volume) is no file.
            if (sizeOnDisk() != size)
                return fail (0);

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
                int ignored = 0;
                folder.removeFile (relative, ignored);
            },
            [&] { return folder.getSize (relative); },
            [&] (int error) { return folder.describeError (error, relative); }, progress);
    }

    bool matchesRecordedFile (const GuardedFolder& folder, const juce::String& relative, const RecordedFile& recorded)
    {
        if (folder.getKind (relative) != GuardedFolder::Kind::file || folder.getSize (relative) != recorded.size)
            return false;

        int error = 0;
        auto in = folder.openForReading (relative, error);
        return in != nullptr && matchesRecordedBytes (*in, recorded);
    }

    bool leavesFolderThroughALink (const juce::File& file, const juce::File& folder)
    {
        // Where a link finally leads (a few links deep at most; a longer chain leads nowhere).
        auto finalTarget = [] (juce::File f)
        {
            for (int depth = 0; depth < 16 && f.isSymbolicLink(); ++depth)
                f = f.getLinkedTarget();

            return f.isSymbolicLink() ? juce::File() : f;
        };

        for (auto f = file; f != folder && f.isAChildOf (folder); f = f.getParentDirectory())
        {
            if (! f.isSymbolicLink())
                continue;

            auto target = finalTarget (f);

            if (target != folder && ! target.isAChildOf (folder))
                return true;
        }

        return false;
    }

    bool matchesRecordedFile (const juce::File& file, const RecordedFile& recorded)
    {
        if (file.isSymbolicLink() || ! file.existsAsFile() || file.getSize() != recorded.size)
            return false;

        juce::FileInputStream in (file);
        return ! in.failedToOpen() && matchesRecordedBytes (in, recorded);
    }

    bool matchesRecordedBytes (juce::InputStream& in, const RecordedFile& recorded)
    {
        juce::HeapBlock<char> piece (1 << 18);
        juce::uint32 crc = 0;
        juce::int64 total = 0;

        for (;;)
        {
            auto numRead = in.read (piece.get(), 1 << 18);

            if (numRead <= 0)
                break;

            total += numRead;

            if (total > recorded.size)
                return false;

            crc = PayloadArchive::continueCrc32 (crc, piece.get(), (size_t) numRead);
        }

        return total == recorded.size && crc == recorded.crc;
    }

    RecordedFile describeEntry (const PayloadArchive& payload, const juce::String& entryName, const juce::String& path)
    {
        RecordedFile recorded;
        recorded.path = path;
        payload.getRecordedSizeAndCrc (entryName, recorded.size, recorded.crc);
        return recorded;
    }

    Outcome retryOnFailure (InstallReporter& reporter, const std::function<bool()>& attempt,
                            const std::function<juce::String()>& message)
    {
        auto stopAsked = [&]
        {
            auto* meter = reporter.getMeter();
            return meter != nullptr && meter->isStopRequested();
        };

        // A stop asked for is the Cancel of every step that has not begun yet.
        if (stopAsked())
            return Outcome::cancelled;

        while (! attempt())
        {
            if (stopAsked())
                return Outcome::cancelled;

            switch (reporter.askRetryIgnoreCancel (message()))
            {
                case 1:
                    break;
                case 2:
                    return Outcome::ignored;
                default:
                    return Outcome::cancelled;
            }
        }

        return Outcome::done;
    }

    void showInternalError (InstallReporter& reporter, const juce::String& message)
    {
        reporter.showNotice ("Internal Error", message);
    }

    juce::String nameBelowPrefix (const juce::String& filename, const juce::String& prefix, bool& isFolder)
    {
        auto relative = filename.substring (prefix.length());
        isFolder = relative.endsWithChar ('/') || relative.endsWithChar ('\\');

        if (isFolder)
            relative = relative.dropLastCharacters (1);

        if (relative.startsWithChar ('/') || relative.startsWithChar ('\\'))
            relative = relative.substring (1);

        return relative.replaceCharacter ('\\', '/');
    }

    bool isSafeRelativePath (const juce::String& relativePath)
    {
        auto path = relativePath.replaceCharacter ('\\', '/');

        if (path.startsWithChar ('/') || (path.length() >= 2 && path[1] == ':'))
            return false;

        return ! juce::StringArray::fromTokens (path, "/", {}).contains ("..");
    }

    bool isSafeFileName (const juce::String& name)
    {
        if (name.trim().isEmpty() || name.containsOnly (". "))
            return false;

        for (auto c : name)
            if (c < 0x20 || c == 0x7f || juce::String ("<>:\"/\\|?*").containsChar (c))
                return false;

        return true;
    }

    bool linkTargetIsFolder (const juce::StringArray& entryNames, const juce::String& itemPrefix,
                             const juce::String& linkName, const juce::String& storedTarget)
    {
        auto target = storedTarget.replaceCharacter ('\\', '/');

        if (target.startsWithChar ('/') || (target.length() >= 2 && target[1] == ':'))
            return false;

        // The folder that holds the link; a link at the item's top level has none above it.
        auto parts = juce::StringArray::fromTokens (
            linkName.containsChar ('/') ? linkName.upToLastOccurrenceOf ("/", false, false) : juce::String(), "/", {});

        for (auto& part : juce::StringArray::fromTokens (target, "/", {}))
        {
            if (part == "..")
            {
                if (parts.isEmpty())
                    return false;

                parts.remove (parts.size() - 1);
            }
            else if (part.isNotEmpty() && part != ".")
            {
                parts.add (part);
            }
        }

        if (parts.isEmpty())
            return true; // the item folder itself

        auto below = itemPrefix.trimCharactersAtEnd ("/") + "/" + parts.joinIntoString ("/") + "/";

        for (auto& name : entryNames)
            if (name.startsWith (below))
                return true;

        return false;
    }
}
