#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** While it lives, this thread (and the threads it starts) meets file permissions like an
    ordinary user: the capabilities that let root override them are dropped. */
class ScopedNoPermissionOverride final
{
public:
    ScopedNoPermissionOverride();
    ~ScopedNoPermissionOverride();

private:
    bool dropped = false;
};

/** A small tmpfs volume mounted on a folder, for real short writes and full volumes.
    isMounted() is false where the machine does not allow mounting. */
class ScopedSmallVolume final
{
public:
    ScopedSmallVolume (const juce::File& mountPoint, int kilobytes);
    ~ScopedSmallVolume();

    bool isMounted() const noexcept { return mounted; }

    /** Fills the volume until less than a page (4 KiB) beyond the given bytes is left. */
    juce::File fill (juce::int64 bytesLeft = 0);

private:
    juce::File folder;
    bool mounted = false;
};

/** Holds a lock on a file, as the emulation's stand-in for a program (a host with the plug-in
    loaded) that keeps it open without delete sharing. */
class FileInUse final
{
public:
    explicit FileInUse (const juce::File& file);
    ~FileInUse();

    void release();

private:
    int fd;
};
