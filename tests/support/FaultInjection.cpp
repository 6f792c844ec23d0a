/*
 * Creates real operating system faults for tests and undoes them when the object that made them
 * goes out of scope. One class drops root's permission overrides, one mounts and fills a tiny
 * tmpfs, and one holds an exclusive file lock. Each remembers whether its set-up took effect, and
 * its destructor reverts only then.
 */
#include "FaultInjection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    constexpr unsigned overrideCapabilities[] = { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER };

    bool setEffective (bool enable)
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};

        if (syscall (SYS_capget, &header, data) != 0)
            return false;

        for (auto cap : overrideCapabilities)
        {
            // Only the effective set changes; the permitted set keeps the capabilities, which is
            // what lets the destructor raise them again. The index picks the 32-bit word and the
            // remainder the bit: CAP_FOWNER is 3, so word 0, bit 3.
            if (enable)
                data[cap / 32].effective |= (1u << (cap % 32));
            else
                data[cap / 32].effective &= ~(1u << (cap % 32));
        }

        return syscall (SYS_capset, &header, data) == 0;
    }
}

ScopedNoPermissionOverride::ScopedNoPermissionOverride()
{
    dropped = geteuid() == 0 && setEffective (false);
}

ScopedNoPermissionOverride::~ScopedNoPermissionOverride()
{
    if (dropped)
        setEffective (true);
}

ScopedSmallVolume::ScopedSmallVolume (const juce::File& mountPoint, int kilobytes) : folder (mountPoint)
{
    folder.createDirectory();
    auto options = "size=" + juce::String (kilobytes) + "k";
    mounted = mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0;
}

ScopedSmallVolume::~ScopedSmallVolume()
{
    // A lazy unmount succeeds even while a file on the volume is still open.
    if (mounted)
        umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
}

juce::File ScopedSmallVolume::fill (juce::int64 bytesLeft)
{
    auto filler = folder.getChildFile (".filler");
    juce::FileOutputStream out (filler);
    juce::HeapBlock<char> block (4096, true);

    // With bytesLeft 10000 it writes while at least 14096 bytes are free. The flush pushes each
    // block out of the stream's buffer, so the next free-space check and the status see it.
    while (folder.getBytesFreeOnVolume() >= bytesLeft + 4096)
    {
        out.write (block.get(), 4096);
        out.flush();

        if (out.getStatus().failed())
            break;
    }

    return filler;
}

//==============================================================================
FileInUse::FileInUse (const juce::File& file)
    : fd (open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC))
{
    EXPECT_GE (fd, 0) << file.getFullPathName();
    EXPECT_EQ (flock (fd, LOCK_EX | LOCK_NB), 0);
}

FileInUse::~FileInUse()
{
    release();
}

void FileInUse::release()
{
    if (fd >= 0)
        close (fd);

    // Makes a second release harmless: the destructor would otherwise close a number that may
    // since belong to another file.
    fd = -1;
}
