#pragma once

#include <juce_core/juce_core.h>
#include "payload/SpanningInputStream.h"
#include "platform/HeldFile.h"

#include <functional>
#include <mutex>
#include <vector>

/** The content library when it travels beside the installer: its archive split into data files
    (<installer name>-1.bin, -2.bin, ...), which the manifest embedded in the installer names with
    their sizes and SHA-256 values. The installer's signature covers the manifest, and the
    manifest covers the data files. */
class LibraryFiles final
{
public:
    /** The entry of the embedded payload that holds the manifest. */
    static constexpr const char* manifestEntry = "metaData/libraryFiles.txt";

    struct DataFile
    {
        juce::String name;
        juce::int64 size = 0;
        juce::String sha256;
    };

    /** The files the manifest names; false (and nothing) for a text that is no manifest. */
    static bool parseManifest (const juce::String& text, std::vector<DataFile>& files);

    /** What the user is told of a data file that is missing, short or damaged: the box's title and
        its message. */
    static constexpr const char* problemTitle = "A data file is missing or damaged";
    static juce::String describeProblem (const juce::String& fileName, const juce::String& installerName);

    /** The files in the folder where the installer (of that file name) lies. */
    LibraryFiles (std::vector<DataFile> files, const juce::File& folder, const juce::String& installerName);
    ~LibraryFiles();

    /** Holds every data file against changes for as long as this object lives (platform/HeldFile:
        on Windows nobody may write, rename or delete one meanwhile, so that the bytes hashed are
        the bytes installed), and returns the first that is not there, cannot be held (a download
        still writing it) or has not its size; empty when every one is there and held. */
    juce::String holdAndFindMissingOrShort();

    /** A new stream over the data files as one archive. */
    std::unique_ptr<juce::InputStream> createStream() const;

    const std::vector<DataFile>& getFiles() const noexcept { return files; }
    const juce::File& getFolder() const noexcept { return folder; }
    const juce::String& getInstallerName() const noexcept { return installerName; }

    /** Starts hashing the data files on a thread of its own, once: the run reads them at the
        same time, several entries at once, so their bytes do not pass by in order. */
    void startCheck();

    enum class Check
    {
        good,    // every data file has the hash the manifest gives
        damaged, // one has not (or could not be read): getDamaged names it
        stopped  // the caller stopped waiting
    };

    /** Waits for the hashes, starting them if need be, until they are known or stopRequested
        says true. */
    Check waitForCheck (const std::function<bool()>& stopRequested);

    /** The data file that failed its check, once one did. */
    juce::String getDamaged() const;

private:
    class Checker;

    const std::vector<DataFile> files;
    const juce::File folder;
    const juce::String installerName;

    mutable std::mutex lock;
    std::vector<std::unique_ptr<HeldFile>> held;
    std::unique_ptr<Checker> checker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryFiles)
};
