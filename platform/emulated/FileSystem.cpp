/*
 * Answers questions about files, folders, links and volumes, and changes them, through POSIX
 * calls, giving Windows notions a counterpart: the read-only flag is the owner's write bit, and a
 * file in use is one that carries a flock. Paths are looked up anew on each call; an open
 * descriptor lives on only inside a new file, which closes it. When a system call fails its reason
 * stays in errno, which getLastSystemError hands out and describeSystemError words, so it has to
 * be fetched before another call replaces it.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Climbs until something exists, so a path yet to be created can still be asked about its
    // volume: with only /a present, /a/b/c gives /a. The root is its own parent, which ends the
    // loop.
    juce::File nearestExisting (juce::File file)
    {
        while (! file.exists() && file.getParentDirectory() != file)
            file = file.getParentDirectory();

        return file;
    }

    // Describes a link itself, not what it points to; info is filled only when this returns true.
    bool lstatOf (const juce::File& file, struct stat& info)
    {
        return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    bool setOwnerWriteBit (const juce::File& file, bool writable)
    {
        struct stat info;

        // chmod follows links, so a link is refused here lest its target change instead.
        if (! lstatOf (file, info) || S_ISLNK (info.st_mode))
            return false;

        // Only the owner's bit moves: 0644 becomes 0444 and 0444 becomes 0644 again. The mask
        // 07777 below drops the file type bits that st_mode also carries.
        auto mode = writable ? (info.st_mode | S_IWUSR) : (info.st_mode & ~(mode_t) S_IWUSR);
        return chmod (file.getFullPathName().toRawUTF8(), mode & 07777) == 0;
    }

    /** Whether some other open file description holds a lock on the file: the emulation's
        stand-in for a file that another program keeps open without delete sharing. */
    bool isLockedElsewhere (const juce::File& file)
    {
        auto fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

        // A file that cannot be opened cannot be probed and counts as not locked.
        if (fd < 0)
            return false;

        // LOCK_NB makes the probe return at once. An exclusive request clashes with shared locks
        // too, and with a lock this same process took through a separate open. The errno test
        // keeps other flock failures from counting as a lock.
        auto locked = flock (fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close (fd); // drops the probe's own lock, if it got one
        return locked;
    }

    /** True when a regular file at or below the path is locked elsewhere; links are not entered. */
    bool holdsLockedFile (const juce::File& item)
    {
        struct stat info;

        if (! lstatOf (item, info) || S_ISLNK (info.st_mode))
            return false;

        if (! S_ISDIR (info.st_mode))
            return S_ISREG (info.st_mode) && isLockedElsewhere (item);

        std::vector<FileSystem::FolderEntry> entries;
        // A folder that cannot be listed leaves the entries empty and so counts as holding no
        // lock.
        FileSystem::listFolder (item, entries);

        for (auto& entry : entries)
            if (! entry.isLink && holdsLockedFile (item.getChildFile (entry.name)))
                return true;

        return false;
    }
}

namespace FileSystem
{
    // Two paths on one volume get the same key. If /data is a separate device, /data/x climbs to
    // /data, finds another st_dev at / and stops, so the key starts with "/data".
    juce::String getVolumeKey (const juce::File& file)
    {
        auto existing = nearestExisting (file);
        struct stat info;

        if (stat (existing.getFullPathName().toRawUTF8(), &info) != 0)
            return "/ " + existing.getVolumeLabel();

        // The mount point is the highest ancestor on the same device.
        auto mountPoint = existing;

        // At the root the parent equals mountPoint, which ends the climb when no device border was
        // met.
        for (auto parent = existing.getParentDirectory(); parent != mountPoint; parent = parent.getParentDirectory())
        {
            struct stat parentInfo;

            if (stat (parent.getFullPathName().toRawUTF8(), &parentInfo) != 0 || parentInfo.st_dev != info.st_dev)
                break;

            mountPoint = parent;
        }

        return mountPoint.getFullPathName() + " " + existing.getVolumeLabel();
    }

    juce::int64 getBytesFreeOnVolume (const juce::File& file)
    {
        return nearestExisting (file).getBytesFreeOnVolume();
    }

    bool setReadOnly (const juce::File& file, bool readOnly, bool recursive)
    {
        // One failure does not stop the walk: the call stands left of "&& ok", so it still runs
        // for the remaining entries while ok stays false.
        bool ok = true;

        // Links are never followed: a read-only flag must not leak out of the item.
        if (recursive && file.isDirectory() && ! file.isSymbolicLink())
            for (const auto& entry : juce::RangedDirectoryIterator (
                     file, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
                if (! entry.getFile().isSymbolicLink())
                    ok = setOwnerWriteBit (entry.getFile(), ! readOnly) && ok;

        return setOwnerWriteBit (file, ! readOnly) && ok;
    }

    bool isReadOnly (const juce::File& file)
    {
        struct stat info;
        // A path that cannot be examined is reported as not read-only.
        return lstatOf (file, info) && (info.st_mode & S_IWUSR) == 0;
    }

    bool createSymbolicLink (const juce::File& linkFile, const juce::File& target, bool targetIsFolder)
    {
        auto linkPath = linkFile.getFullPathName().toRawUTF8();
        struct stat info;

        // Linux links have no kind; a kind that contradicts the target would fail on Windows.
        if (stat (target.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) != targetIsFolder)
            return false;

        // symlink fails on a name already taken, so an old link is removed first. A real file or
        // folder is left alone and makes the call below fail.
        if (lstatOf (linkFile, info) && S_ISLNK (info.st_mode) && unlink (linkPath) != 0)
            return false;

        return symlink (target.getFullPathName().toRawUTF8(), linkPath) == 0;
    }

    juce::File getRealFolder (const juce::File& folder)
    {
        char resolved[PATH_MAX];

        // A folder that cannot be resolved, such as a missing one, comes back unchanged.
        if (realpath (folder.getFullPathName().toRawUTF8(), resolved) == nullptr)
            return folder;

        return juce::File (juce::String::fromUTF8 (resolved));
    }

    // Gives the final folder behind a link, through a whole chain of links if need be. An ordinary
    // item, a broken link or a link to a file gives an empty File.
    juce::File getLinkedFolder (const juce::File& file)
    {
        struct stat info;

        if (! lstatOf (file, info) || ! S_ISLNK (info.st_mode))
            return {};

        char resolved[PATH_MAX];

        if (realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr || stat (resolved, &info) != 0 ||
            ! S_ISDIR (info.st_mode))
            return {};

        return juce::File (juce::String::fromUTF8 (resolved));
    }

    // A folder is in use as soon as one regular file at any depth below it is locked.
    bool isInUse (const juce::File& file)
    {
        return holdsLockedFile (file);
    }

    bool replaceFile (const juce::File& source, const juce::File& target)
    {
        struct stat info;

        // The look does not follow links, so a link to a folder is replaced as a name while a real
        // folder is refused.
        if (lstatOf (target, info) && S_ISDIR (info.st_mode))
            return false;

        // rename swaps the name in one step but cannot cross file systems; it then fails with
        // EXDEV.
        return rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    }

    namespace
    {
        class PosixNewFile final : public NewFile
        {
        public:
            // Takes over the descriptor, which the destructor closes.
            explicit PosixNewFile (int descriptor) : fd (descriptor) {}
            ~PosixNewFile() override { close (fd); }

            bool write (const void* data, size_t size) override
            {
                auto* bytes = static_cast<const char*> (data);

                // The system may take fewer bytes than asked: if 4 of 10 go, the next round starts
                // 4 bytes on with 6 left. A size of zero succeeds without a call.
                while (size > 0)
                {
                    auto written = ::write (fd, bytes, size);

                    // A signal arrived before anything was written, so the same bytes are tried
                    // again.
                    if (written < 0 && errno == EINTR)
                        continue;

                    // A write that makes no headway has hit the end of the volume or a quota.
                    if (written <= 0)
                    {
                        // A zero result sets no errno, so a stale code would otherwise be
                        // reported.
                        if (written == 0)
                            errno = ENOSPC;

                        return false;
                    }

                    bytes += written;
                    size -= (size_t) written;
                }

                return true;
            }

            // write may leave the bytes in the system's cache; fsync waits until they are handed
            // to the disk.
            bool flushToDisk() override { return fsync (fd) == 0; }

        private:
            int fd;
        };
    }

    std::unique_ptr<NewFile> createNewFile (const juce::File& file, int& error)
    {
        // O_EXCL fails with EEXIST if the name is taken, even by a link, so nothing existing is
        // overwritten. The error argument is set only on failure.
        auto fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0)
        {
            error = errno;
            return {};
        }

        return std::make_unique<PosixNewFile> (fd);
    }

    int getLastSystemError()
    {
        return errno;
    }

    juce::String describeSystemError (int error, const juce::File& file)
    {
        switch (error)
        {
            case ENOSPC:
            case EDQUOT:
                return "There is not enough space on the disk.";
            case EACCES:
            case EPERM:
            case EROFS:
                return "Access is denied.";
            case EBUSY:
            case ETXTBSY:
            case EWOULDBLOCK:
                return "The file is in use.";
            // No code was recorded, so the free space decides the wording.
            case 0:
                return getBytesFreeOnVolume (file) <= 0 ? "There is not enough space on the disk."
                                                        : "The system gave no reason.";
            default:
                return juce::String (strerror (error)) + ".";
        }
    }

    // Entries are appended to what the vector already holds, in the order the system gives them.
    bool listFolder (const juce::File& folder, std::vector<FolderEntry>& entries)
    {
        auto path = folder.getFullPathName();
        auto* dir = opendir (path.toRawUTF8());

        if (dir == nullptr)
            return false;

        while (auto* entry = readdir (dir))
        {
            // Skips just "." and ".."; other names with a leading dot, such as ".a", are kept.
            if (entry->d_name[0] == '.' &&
                (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
                continue;

            auto type = entry->d_type;
            bool isLink = type == DT_LNK;
            bool isFolder = type == DT_DIR;

            // Only links, and file systems that do not tell the type, need a look at the entry.
            if (isLink || type == DT_UNKNOWN)
            {
                struct stat info;
                auto full = path + "/" + juce::String::fromUTF8 (entry->d_name);

                if (type == DT_UNKNOWN && lstat (full.toRawUTF8(), &info) == 0)
                    isLink = S_ISLNK (info.st_mode);

                // stat follows links, so a link to a folder is both isLink and isFolder, and a
                // broken link is only isLink.
                isFolder = stat (full.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
            }

            entries.push_back ({ juce::String::fromUTF8 (entry->d_name), isFolder, isLink });
        }

        closedir (dir);
        return true;
    }

    // Device and inode number together name a folder whatever path leads to it, links included. An
    // empty result means it could not be examined.
    juce::String getFolderIdentity (const juce::File& folder)
    {
        struct stat info;

        if (stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
            return {};

        return juce::String ((juce::uint64) info.st_dev) + ":" + juce::String ((juce::uint64) info.st_ino);
    }

    bool removeProgramFile (const juce::File& program)
    {
        // A running program's file can go at once here.
        return program.deleteFile();
    }

    // removeProgramFile deletes at once here: nothing is left for later.
    void removeLeftProgramCopies() {}
}
