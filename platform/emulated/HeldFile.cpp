/*
 * Keeps a regular file open for as long as the object lives, so its data stays on the volume even
 * if its name is removed.
 */
#include "platform/HeldFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct HeldFile::Handle
{
    int fd = -1;
};

HeldFile::HeldFile (std::unique_ptr<Handle> h) : handle (std::move (h)) {}

HeldFile::~HeldFile()
{
    close (handle->fd);
}

std::unique_ptr<HeldFile> HeldFile::hold (const juce::File& file)
{
    auto fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return {};

    struct stat info {};

    // Folders open with O_RDONLY too, so the type is checked here.
    if (fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        close (fd);
        return {};
    }

    auto handle = std::make_unique<Handle>();
    handle->fd = fd;
    return std::unique_ptr<HeldFile> (new HeldFile (std::move (handle)));
}
