/*
 * Lets the process notice a request to stop, and give back memory pages that can be read again
 * from their file. The signal handler only sets a flag, which takeStopSignal() polls and clears.
 * releaseReadPages() checks nothing itself: call it only for a range that isReadOnlyFileMapping()
 * has accepted, as dropped anonymous pages would come back as zeros.
 */
#include "platform/ThisProcess.h"

#include <csignal>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
    volatile std::sig_atomic_t stopSignalled = 0;

    void onStopSignal (int)
    {
        stopSignalled = 1;
    }

    std::uintptr_t pageSize()
    {
        static const auto size = (std::uintptr_t) sysconf (_SC_PAGESIZE);
        return size;
    }
}

namespace ThisProcess
{
    void catchStopSignals()
    {
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset (&action.sa_mask);
        // System calls that can be restarted then resume after the signal instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        sigaction (SIGINT, &action, nullptr);
        sigaction (SIGTERM, &action, nullptr);
    }

    // Signals that arrive between two calls count as one.
    bool takeStopSignal()
    {
        if (stopSignalled == 0)
            return false;

        stopSignalled = 0;
        return true;
    }

    bool isReadOnlyFileMapping (const void* data, size_t size)
    {
        // The bytes must be covered, without a gap, by mappings of a file that nobody can write
        // through: only then can their pages be dropped and read again unchanged.
        auto next = (std::uintptr_t) data;
        auto end = next + size;
        std::ifstream maps ("/proc/self/maps");
        std::string line;

        while (next < end && std::getline (maps, line))
        {
            std::istringstream fields (line);
            std::string range, permissions, offset, device;
            unsigned long long inode = 0;
            fields >> range >> permissions >> offset >> device >> inode;

            auto dash = range.find ('-');

            if (dash == std::string::npos)
                return false;

            auto from = (std::uintptr_t) std::stoull (range.substr (0, dash), nullptr, 16);
            auto to = (std::uintptr_t) std::stoull (range.substr (dash + 1), nullptr, 16);

            if (to <= next)
                continue;

            // Refuses a gap before the mapping, memory without a file (inode 0), and anything but
            // a readable, unwritable, private mapping, such as "r--p" or "r-xp".
            if (from > next || inode == 0 || permissions.size() < 4 || permissions[0] != 'r' ||
                permissions[1] != '-' || permissions[3] != 'p')
                return false;

            next = to;
        }

        // If the list cannot be read, next stays short of end and the answer is no.
        return size > 0 && next >= end;
    }

    void releaseReadPages (const void* data, size_t size)
    {
        // Rounded inwards, so that pages shared with neighbouring data stay. With pages of 4096,
        // address 5000 and size 10000 give 8192 to 12288, one page.
        auto first = ((std::uintptr_t) data + pageSize() - 1) & ~(pageSize() - 1);
        auto last = ((std::uintptr_t) data + size) & ~(pageSize() - 1);

        if (first < last)
            madvise (reinterpret_cast<void*> (first), last - first, MADV_DONTNEED);
    }
}
