/*
 * Puts payload bytes on disk so that a target is replaced only by a complete file, and judges
 * names and link targets before they are used. The writing functions funnel into the first
 * writeChecked, which reports failure as a plain false; retryOnFailure turns such a result into a
 * question for the user. Nothing here keeps state between calls.
 */
#include "install/FileOperations.h"

namespace FileOperations
{
    bool writeChecked (const juce::File& target, juce::int64 expectedSize,
                       const std::function<bool (juce::OutputStream&)>& produce)
    {
        // Its destructor deletes whatever is left of the temporary file, so each early return
        // below cleans up after itself.
        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

        {
            // The inner scope closes the stream before the size is read and the file is moved:
            // Windows does not rename a file that is still open for writing.
            juce::FileOutputStream out (temporary.getFile());

            if (out.failedToOpen())
                return false;

            // A short write (a full volume, a quota) must not pass for a written file.
            if (! produce (out))
                return false;

            // Writes are buffered, so a failure may show in the status only after the flush.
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
        // An empty block skips the write, so data may be null when size is 0.
        return writeChecked (target, (juce::int64) size,
                             [&] (juce::OutputStream& out) { return size == 0 || out.write (data, size); });
    }

    bool writeEntry (const PayloadArchive& payload, const juce::String& name, const juce::File& target)
    {
        auto* entry = payload.findEntry (name);

        if (entry == nullptr)
            return false;

        return writeChecked (target, entry->uncompressedSize,
                             [&] (juce::OutputStream& out)
                             {
                                 return payload.streamEntry (name, [&out] (const void* piece, size_t size)
                                                             { return out.write (piece, size); });
                             });
    }

    Outcome retryOnFailure (InstallReporter& reporter, const std::function<bool()>& attempt,
                            const std::function<juce::String()>& message)
    {
        while (! attempt())
        {
            switch (reporter.askRetryIgnoreCancel (message()))
            {
                case 1:
                    // Leaves only the switch; the loop then runs the attempt again.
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

    bool isSafeRelativePath (const juce::String& relativePath)
    {
        auto path = relativePath.replaceCharacter ('\\', '/');

        if (path.startsWithChar ('/') || (path.length() >= 2 && path[1] == ':'))
            return false;

        // Compares whole segments: "a/../b" is refused, "a..b/c" passes.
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
                // Climbing above the item's own folder can't name a folder in it.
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

        // With prefix "Lib/", link "A/B/link" and target "../C", parts goes from A, B to A, C and
        // this gives "Lib/A/C/". The closing slash keeps a file "Lib/A/C" or a sibling
        // "Lib/A/Cx/f" from matching.
        auto below = itemPrefix.trimCharactersAtEnd ("/") + "/" + parts.joinIntoString ("/") + "/";

        for (auto& name : entryNames)
            if (name.startsWith (below))
                return true;

        return false;
    }
}
