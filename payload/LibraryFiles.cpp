/*
 * Reads the manifest of an installer's library data files, keeps those files held, and hashes them
 * on a background thread while their contents are being read elsewhere. parseManifest turns the
 * text into the list that the constructor takes, holdAndFindMissingOrShort then holds each file
 * and compares its size, and createStream joins the files in manifest order. startCheck creates
 * one Checker, which hashes the files with its own streams and leaves its result behind a lock and
 * an event. waitForCheck and getDamaged read that result.
 */
#include "payload/LibraryFiles.h"

#include "payload/Sha256.h"

namespace
{
    constexpr const char* manifestHeader = "Marquill library files 1";

    // Large enough that the file system reads ahead well, small beside a 32-bit address space.
    constexpr int hashPiece = 1 << 20;
}

/** Hashes each data file from its first byte to its last, in order, and keeps the first that
    fails. */
class LibraryFiles::Checker final : public juce::Thread
{
public:
    explicit Checker (const LibraryFiles& owner)
        : juce::Thread ("Library files check"),
          files (owner.files),
          folder (owner.folder)
    {
    }

    // Waits without a limit, but run looks at the exit flag before each piece, so at most one read
    // is outstanding. The thread uses the owner's file list, so it must have ended before that
    // list goes; the owner declares its checker last, which destroys it first.
    ~Checker() override { stopThread (-1); }

    void run() override
    {
        juce::HeapBlock<char> piece ((size_t) hashPiece);

        for (auto& file : files)
        {
            if (! hashes (file, piece.get()))
            {
                // hashes also returns false when the thread is asked to stop. That must not be
                // recorded as damage, so run leaves here without a result and without the signal.
                if (threadShouldExit())
                    return;

                const std::lock_guard<std::mutex> guard (resultLock);
                damaged = file.name;
                break;
            }
        }

        // Done before the signal: a waiter woken by it reads the result at once.
        done = true;
        finished.signal();
    }

    bool isDone() const noexcept { return done; }
    bool waitForDone (int milliseconds) { return finished.wait ((double) milliseconds); }

    juce::String getDamaged() const
    {
        const std::lock_guard<std::mutex> guard (resultLock);
        return damaged;
    }

private:
    bool hashes (const DataFile& file, char* piece)
    {
        juce::FileInputStream stream (folder.getChildFile (file.name));

        if (stream.failedToOpen())
            return false;

        Sha256 hash;
        juce::int64 total = 0;

        for (;;)
        {
            if (threadShouldExit())
                return false;

            auto numRead = stream.read (piece, hashPiece);

            if (numRead <= 0)
                break;

            total += numRead;

            // A file longer than the manifest says fails at the first piece past its size, without
            // reading the rest.
            if (total > file.size)
                return false;

            hash.update (piece, (size_t) numRead);
        }

        // A read error ends the loop just as the end of the file does, and shows here as a total
        // that is too small. The hash is compared case-sensitively, and parseManifest admits
        // lowercase digits alone.
        return total == file.size && Sha256::toHex (hash.finish()) == file.sha256;
    }

    const std::vector<DataFile>& files;
    const juce::File folder;
    // Stays signalled once set (manual reset), so later waits return at once as well.
    juce::WaitableEvent finished { true };
    std::atomic<bool> done { false };
    mutable std::mutex resultLock;
    juce::String damaged;
};

bool LibraryFiles::parseManifest (const juce::String& text, std::vector<DataFile>& result)
{
    result.clear();
    auto lines = juce::StringArray::fromLines (text);

    // An empty text has no first line, reads as an empty string here and is refused.
    if (lines[0] != manifestHeader)
        return false;

    std::vector<DataFile> parsed;

    for (int i = 1; i < lines.size(); ++i)
    {
        auto fields = juce::StringArray::fromTokens (lines[i], "\t", {});

        if (lines[i].isEmpty() || fields[0] == "archive")
            continue;

        // A name is the rest of the line: it may hold blanks, never a tab or a folder.
        auto name = lines[i].fromFirstOccurrenceOf ("\t", false, false).fromFirstOccurrenceOf ("\t", false, false);

        // The name is later resolved against the installer's folder, so separators, colons and the
        // two dot names are refused to keep it inside. One bad line rejects the whole manifest,
        // and the result stays empty.
        if (fields.size() < 3 || ! fields[0].containsOnly ("0123456789") || fields[1].length() != 64 ||
            ! fields[1].containsOnly ("0123456789abcdef") || name.isEmpty() || name.containsAnyOf ("/\\:") ||
            name == "." || name == "..")
            return false;

        parsed.push_back ({ name, fields[0].getLargeIntValue(), fields[1] });
    }

    // A header without files is refused too: callers may rely on at least one file after success,
    // as PayloadArchive does when it names the last one.
    if (parsed.empty())
        return false;

    result = std::move (parsed);
    return true;
}

juce::String LibraryFiles::describeProblem (const juce::String& fileName, const juce::String& installerName)
{
    return fileName + " is missing or damaged. Download it again and keep it in the same folder as " + installerName +
           ".";
}

LibraryFiles::LibraryFiles (std::vector<DataFile> filesToRead, const juce::File& folderOfFiles,
                            const juce::String& nameOfInstaller)
    : files (std::move (filesToRead)),
      folder (folderOfFiles),
      installerName (nameOfInstaller)
{
}

LibraryFiles::~LibraryFiles() = default;

juce::String LibraryFiles::holdAndFindMissingOrShort()
{
    held.clear();

    for (auto& file : files)
    {
        auto path = folder.getChildFile (file.name);
        // Held before it is measured, so that where the hold keeps writers out, the size read is
        // the size that stays.
        auto holding = HeldFile::hold (path);

        if (holding == nullptr || ! path.existsAsFile() || path.getSize() != file.size)
        {
            // Files held so far are released, so a failed call leaves none held and can be
            // repeated.
            held.clear();
            return file.name;
        }

        held.push_back (std::move (holding));
    }

    return {};
}

std::unique_ptr<juce::InputStream> LibraryFiles::createStream() const
{
    std::vector<SpanningInputStream::Part> parts;

    for (auto& file : files)
        parts.push_back ({ folder.getChildFile (file.name), file.size });

    return std::make_unique<SpanningInputStream> (std::move (parts));
}

void LibraryFiles::startCheck()
{
    // Entries are streamed on several threads and each may start the check; the lock makes sure
    // that one Checker is created.
    const std::lock_guard<std::mutex> guard (lock);

    if (checker == nullptr)
    {
        checker = std::make_unique<Checker> (*this);
        checker->startThread();
    }
}

LibraryFiles::Check LibraryFiles::waitForCheck (const std::function<bool()>& stopRequested)
{
    startCheck();

    for (;;)
    {
        // Wakes every 50 ms to ask stopRequested. A finished check is reported before a stop
        // request is looked at.
        if (checker->waitForDone (50))
            return checker->getDamaged().isEmpty() ? Check::good : Check::damaged;

        if (stopRequested != nullptr && stopRequested())
            return Check::stopped;
    }
}

juce::String LibraryFiles::getDamaged() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Empty while the check is still running as well as after a good one; waitForCheck tells the
    // two apart.
    return checker != nullptr && checker->isDone() ? checker->getDamaged() : juce::String();
}
