#include "platform/RunLock.h"

#include "platform/SystemFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The emulation's lock is a file below the system root, so that every program working on the
// same emulated machine meets it. flock belongs to the open file, which the system closes when
// the process ends in any way.
struct RunLock::Handle
{
    juce::File file;
    int descriptor = -1;
};

namespace
{
    juce::File lockFolder()
    {
        return SystemFolders::getSystemRoot().getChildFile ("Marquill Locks");
    }

    juce::String asFileNamePart (const juce::String& name)
    {
        return name.replaceCharacters ("/\\", "__");
    }

    juce::String describeErrno()
    {
        return juce::String::fromUTF8 (std::strerror (errno));
    }
}

RunLock::RunLock() = default;

RunLock::~RunLock()
{
    release();
}

RunLock::Result RunLock::acquire (const juce::String& makerName, const juce::String& productName)
{
    release();
    error.clear();

    auto folder = lockFolder();
    auto file = folder.getChildFile (asFileNamePart (makerName) + "." + asFileNamePart (productName) + ".lock");
    auto path = file.getFullPathName();

    // A run that ends removes its file (and the folder once it is empty), so one that starts
    // meanwhile can open the file just before it goes, or find the folder gone: the lock counts
    // only on the file that is still there, and the attempt is made again otherwise.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto made = folder.createDirectory();

        if (made.failed())
        {
            error = "The folder of the lock cannot be made: " + folder.getFullPathName() + " (" +
                    made.getErrorMessage() + ")";
            return Result::failed;
        }

        // Read-only is enough for flock, so a file that an administrator's run made also serves a user's.
        auto descriptor = open (path.toRawUTF8(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (descriptor < 0)
        {
            if (errno == ENOENT)
                continue;

            error = "The lock file cannot be opened: " + path + " (" + describeErrno() + ")";
            return Result::failed;
        }

        if (flock (descriptor, LOCK_EX | LOCK_NB) != 0)
        {
            auto heldElsewhere = errno == EWOULDBLOCK;
            error = heldElsewhere ? juce::String()
                                  : "The lock file cannot be locked: " + path + " (" + describeErrno() + ")";
            close (descriptor);
            return heldElsewhere ? Result::heldByAnotherRun : Result::failed;
        }

        struct stat opened, there;

        if (fstat (descriptor, &opened) == 0 && lstat (path.toRawUTF8(), &there) == 0 &&
            opened.st_dev == there.st_dev && opened.st_ino == there.st_ino)
        {
            handle = std::make_unique<Handle>();
            handle->file = file;
            handle->descriptor = descriptor;
            return Result::taken;
        }

        close (descriptor);
    }

    error = "The lock file keeps changing: " + path;
    return Result::failed;
}

void RunLock::release()
{
    if (handle == nullptr)
        return;

    // Removed while still locked: a run that opened the file before cannot have its lock yet,
    // and finds the file gone once it has.
    unlink (handle->file.getFullPathName().toRawUTF8());
    rmdir (handle->file.getParentDirectory().getFullPathName().toRawUTF8());
    close (handle->descriptor);
    handle = nullptr;
}
