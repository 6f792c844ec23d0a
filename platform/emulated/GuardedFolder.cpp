#include "platform/GuardedFolder.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The folder is an O_PATH descriptor; every name below it is reached with the *at calls from
// there, one component at a time with O_NOFOLLOW, so that no path is ever looked up again from
// the file system's root once the folder is open.
namespace
{
    /** A descriptor that closes itself. */
    class Descriptor final
    {
    public:
        Descriptor() = default;
        explicit Descriptor (int descriptor) : fd (descriptor) {}
        Descriptor (Descriptor&& other) noexcept : fd (other.release()) {}

        Descriptor& operator= (Descriptor&& other) noexcept
        {
            reset (other.release());
            return *this;
        }

        ~Descriptor() { reset (-1); }

        int get() const noexcept { return fd; }
        bool isValid() const noexcept { return fd >= 0; }

        int release() noexcept
        {
            auto held = fd;
            fd = -1;
            return held;
        }

        void reset (int descriptor)
        {
            if (fd >= 0)
                ::close (fd);

            fd = descriptor;
        }

    private:
        int fd = -1;

        JUCE_DECLARE_NON_COPYABLE (Descriptor)
    };

    /** Opens a folder below another without following a link; a link there, or anything that is
        no folder, fails (ELOOP for a link, ENOTDIR for a file). */
    Descriptor openFolderAt (int parent, const char* name, int flags, int& error)
    {
        Descriptor folder (openat (parent, name, flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));

        if (! folder.isValid())
        {
            error = errno;
            struct stat info;

            if ((error == ENOTDIR || error == ELOOP) && fstatat (parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                error = S_ISLNK (info.st_mode) ? ELOOP : ENOTDIR;

            return {};
        }

        struct stat info;

        // O_PATH with O_NOFOLLOW may hand out the link itself: only a folder will do.
        if (fstat (folder.get(), &info) != 0)
        {
            error = errno;
            return {};
        }

        if (! S_ISDIR (info.st_mode))
        {
            error = S_ISLNK (info.st_mode) ? ELOOP : ENOTDIR;
            return {};
        }

        return folder;
    }

    /** The parts of a relative name, or nothing when it could lead out of the folder. */
    bool splitName (const juce::String& relative, juce::StringArray& parts)
    {
        parts = juce::StringArray::fromTokens (relative, "/", {});

        if (relative.isEmpty() || relative.startsWithChar ('/'))
            return false;

        for (auto& part : parts)
            if (part.isEmpty() || part == "." || part == "..")
                return false;

        return ! parts.isEmpty();
    }

    /** The folder that holds the last part of the name, reached from the guarded folder, and the
        last part itself. */
    struct Parent
    {
        Descriptor folder;
        std::string name;
    };

    bool findParent (int root, const juce::String& relative, Parent& parent, int& error)
    {
        juce::StringArray parts;

        if (! splitName (relative, parts))
        {
            error = EINVAL;
            return false;
        }

        Descriptor current (fcntl (root, F_DUPFD_CLOEXEC, 0));

        if (! current.isValid())
        {
            error = errno;
            return false;
        }

        for (int i = 0; i < parts.size() - 1; ++i)
        {
            auto next = openFolderAt (current.get(), parts[i].toRawUTF8(), O_PATH, error);

            if (! next.isValid())
                return false;

            current = std::move (next);
        }

        parent.folder = std::move (current);
        parent.name = parts[parts.size() - 1].toStdString();
        return true;
    }

    bool statBelow (int root, const juce::String& relative, struct stat& info)
    {
        Parent parent;
        int error = 0;
        return findParent (root, relative, parent, error) &&
               fstatat (parent.folder.get(), parent.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }

    class DescriptorNewFile final : public FileSystem::NewFile
    {
    public:
        explicit DescriptorNewFile (Descriptor descriptor) : fd (std::move (descriptor)) {}

        bool write (const void* data, size_t size) override
        {
            auto* bytes = static_cast<const char*> (data);

            while (size > 0)
            {
                auto written = ::write (fd.get(), bytes, size);

                if (written < 0 && errno == EINTR)
                    continue;

                // A write that makes no headway has hit the end of the volume or a quota.
                if (written <= 0)
                {
                    if (written == 0)
                        errno = ENOSPC;

                    return false;
                }

                bytes += written;
                size -= (size_t) written;
            }

            return true;
        }

        bool flushToDisk() override { return fsync (fd.get()) == 0; }

    private:
        Descriptor fd;
    };

    /** JUCE reads files by path only: this reads one already open. */
    class DescriptorInputStream final : public juce::InputStream
    {
    public:
        DescriptorInputStream (Descriptor descriptor, juce::int64 size) : fd (std::move (descriptor)), length (size) {}

        juce::int64 getTotalLength() override { return length; }
        bool isExhausted() override { return position >= length; }
        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            if (newPosition < 0)
                return false;

            position = newPosition;
            return true;
        }

        int read (void* destination, int maxBytes) override
        {
            for (;;)
            {
                auto got = pread (fd.get(), destination, (size_t) juce::jmax (0, maxBytes), (off_t) position);

                if (got < 0 && errno == EINTR)
                    continue;

                if (got <= 0)
                    return 0;

                position += got;
                return (int) got;
            }
        }

    private:
        Descriptor fd;
        juce::int64 length;
        juce::int64 position = 0;
    };

    /** Empties the open folder: files and links go as names, folders are opened without following
        and emptied in turn. Only what is below the descriptor is ever touched. */
    bool removeEntries (int folder, int& error);

    bool removeEntry (int folder, const char* name, int& error)
    {
        // Twice at most: an entry swapped between a file and a folder under our feet.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (unlinkat (folder, name, 0) == 0 || errno == ENOENT)
                return true;

            if (errno != EISDIR)
            {
                error = errno;
                return false;
            }

            auto sub = openFolderAt (folder, name, O_RDONLY, error);

            if (! sub.isValid())
            {
                if (error == ELOOP || error == ENOTDIR)
                    continue; // no folder any more: it goes as a name

                return false;
            }

            if (! removeEntries (sub.get(), error))
                return false;

            if (unlinkat (folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
                return true;

            error = errno;
            return false;
        }

        error = ELOOP;
        return false;
    }

    bool removeEntries (int folder, int& error)
    {
        std::vector<std::string> names;

        {
            Descriptor listing (fcntl (folder, F_DUPFD_CLOEXEC, 0));
            auto* dir = listing.isValid() ? fdopendir (listing.get()) : nullptr;

            if (dir == nullptr)
            {
                error = errno;
                return false;
            }

            listing.release(); // closedir closes it

            while (auto* entry = readdir (dir))
            {
                std::string name (entry->d_name);

                if (name != "." && name != "..")
                    names.push_back (name);
            }

            closedir (dir);
        }

        for (auto& name : names)
            if (! removeEntry (folder, name.c_str(), error))
                return false;

        return true;
    }
}

struct GuardedFolder::Handles
{
    Descriptor folder;
};

GuardedFolder::GuardedFolder (const juce::File& f, std::unique_ptr<Handles> h) : folder (f), handles (std::move (h))
{
}

GuardedFolder::~GuardedFolder() = default;

std::unique_ptr<GuardedFolder> GuardedFolder::open (const juce::File& folder, juce::String& error)
{
    error.clear();
    auto path = folder.getFullPathName();

    if (! path.startsWithChar ('/'))
    {
        error = "The folder " + path + " is not a full path.";
        return {};
    }

    Descriptor current (::open ("/", O_PATH | O_DIRECTORY | O_CLOEXEC));

    if (! current.isValid())
    {
        error = "The folder " + path + " cannot be opened: " + FileSystem::describeSystemError (errno, folder);
        return {};
    }

    juce::String reached;

    for (auto& part : juce::StringArray::fromTokens (path, "/", {}))
    {
        if (part.isEmpty())
            continue;

        reached << "/" << part;
        int code = 0;
        auto next = openFolderAt (current.get(), part.toRawUTF8(), O_PATH, code);

        if (! next.isValid())
        {
            error = "The folder " + path + " cannot be opened: " +
                    (code == ELOOP ? reached + " is a link."
                                   : (code == ENOTDIR ? reached + " is not a folder."
                                                      : FileSystem::describeSystemError (code, folder)));
            return {};
        }

        current = std::move (next);
    }

    auto handles = std::make_unique<Handles>();
    handles->folder = std::move (current);
    return std::unique_ptr<GuardedFolder> (new GuardedFolder (folder, std::move (handles)));
}

GuardedFolder::Kind GuardedFolder::getKind (const juce::String& relative) const
{
    struct stat info;

    if (! statBelow (handles->folder.get(), relative, info))
        return Kind::none;

    if (S_ISLNK (info.st_mode))
        return Kind::link;

    return S_ISDIR (info.st_mode) ? Kind::folder : Kind::file;
}

juce::int64 GuardedFolder::getSize (const juce::String& relative) const
{
    struct stat info;

    if (! statBelow (handles->folder.get(), relative, info) || ! S_ISREG (info.st_mode))
        return -1;

    return (juce::int64) info.st_size;
}

std::unique_ptr<juce::InputStream> GuardedFolder::openForReading (const juce::String& relative, int& error) const
{
    Parent parent;

    if (! findParent (handles->folder.get(), relative, parent, error))
        return {};

    // Non-blocking: a pipe planted under the name must not hold the run up.
    Descriptor file (openat (parent.folder.get(), parent.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));

    if (! file.isValid())
    {
        error = errno;
        return {};
    }

    struct stat info;

    if (fstat (file.get(), &info) != 0)
    {
        error = errno;
        return {};
    }

    // A pipe or a device is no file of ours.
    if (! S_ISREG (info.st_mode))
    {
        error = S_ISDIR (info.st_mode) ? EISDIR : EACCES;
        return {};
    }

    return std::make_unique<DescriptorInputStream> (std::move (file), (juce::int64) info.st_size);
}

std::unique_ptr<FileSystem::NewFile> GuardedFolder::createNewFile (const juce::String& relative, int& error)
{
    Parent parent;

    if (! findParent (handles->folder.get(), relative, parent, error))
        return {};

    // O_EXCL fails on anything there, a link included, and follows none.
    Descriptor file (
        openat (parent.folder.get(), parent.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));

    if (! file.isValid())
    {
        error = errno;
        return {};
    }

    return std::make_unique<DescriptorNewFile> (std::move (file));
}

bool GuardedFolder::createFolder (const juce::String& relative, int& error)
{
    Parent parent;

    if (! findParent (handles->folder.get(), relative, parent, error))
        return false;

    // The mode JUCE gives its folders, so that these are made as every other folder of a run.
    if (mkdirat (parent.folder.get(), parent.name.c_str(), 0777) != 0)
    {
        error = errno;
        return false;
    }

    return true;
}

bool GuardedFolder::removeFile (const juce::String& relative, int& error)
{
    Parent parent;

    if (! findParent (handles->folder.get(), relative, parent, error))
        return false;

    // unlinkat without AT_REMOVEDIR removes a link as a name and refuses a folder (EISDIR).
    if (unlinkat (parent.folder.get(), parent.name.c_str(), 0) != 0)
    {
        error = errno;
        return false;
    }

    return true;
}

bool GuardedFolder::removeEmptyFolder (const juce::String& relative, int& error)
{
    Parent parent;

    if (! findParent (handles->folder.get(), relative, parent, error))
        return false;

    if (unlinkat (parent.folder.get(), parent.name.c_str(), AT_REMOVEDIR) != 0)
    {
        struct stat info;
        error = errno;

        if (error == ENOTDIR && fstatat (parent.folder.get(), parent.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK (info.st_mode))
            error = ELOOP;

        return false;
    }

    return true;
}

bool GuardedFolder::rename (const juce::String& from, const juce::String& to, bool replace, int& error)
{
    Parent source, target;

    if (! findParent (handles->folder.get(), from, source, error) ||
        ! findParent (handles->folder.get(), to, target, error))
        return false;

    auto sourceFolder = source.folder.get(), targetFolder = target.folder.get();
    auto sourceName = source.name.c_str(), targetName = target.name.c_str();

    if (! replace)
    {
        if (renameat2 (sourceFolder, sourceName, targetFolder, targetName, RENAME_NOREPLACE) == 0)
            return true;

        // File systems without RENAME_NOREPLACE: a look first, the rename staying below the folder.
        if (errno != EINVAL && errno != ENOSYS)
        {
            error = errno;
            return false;
        }

        struct stat info;

        if (fstatat (targetFolder, targetName, &info, AT_SYMLINK_NOFOLLOW) == 0)
        {
            error = EEXIST;
            return false;
        }
    }
    else
    {
        struct stat info;

        // As on Windows: a folder is never replaced, even an empty one.
        if (fstatat (targetFolder, targetName, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (info.st_mode))
        {
            error = EISDIR;
            return false;
        }
    }

    if (renameat (sourceFolder, sourceName, targetFolder, targetName) != 0)
    {
        error = errno;
        return false;
    }

    return true;
}

bool GuardedFolder::removeTree (const juce::String& relative, int& error)
{
    Parent parent;

    if (! findParent (handles->folder.get(), relative, parent, error))
        return false;

    auto tree = openFolderAt (parent.folder.get(), parent.name.c_str(), O_RDONLY, error);

    if (! tree.isValid() || ! removeEntries (tree.get(), error))
        return false;

    if (unlinkat (parent.folder.get(), parent.name.c_str(), AT_REMOVEDIR) != 0)
    {
        error = errno;
        return false;
    }

    return true;
}

bool GuardedFolder::setReadOnly (const juce::String& relative, bool readOnly, int& error)
{
    Parent parent;

    if (! findParent (handles->folder.get(), relative, parent, error))
        return false;

    Descriptor item (openat (parent.folder.get(), parent.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;

    if (! item.isValid() || fstat (item.get(), &info) != 0)
    {
        error = errno;
        return false;
    }

    if (S_ISLNK (info.st_mode))
    {
        error = ELOOP;
        return false;
    }

    if (! S_ISDIR (info.st_mode) && info.st_nlink > 1)
    {
        error = EMLINK;
        return false;
    }

    auto mode = readOnly ? (info.st_mode & ~(mode_t) S_IWUSR) : (info.st_mode | S_IWUSR);

    // fchmod does not take an O_PATH descriptor; its entry in /proc is the very item opened.
    auto self = "/proc/self/fd/" + std::to_string (item.get());

    if (chmod (self.c_str(), mode & 07777) != 0)
    {
        error = errno;
        return false;
    }

    return true;
}

juce::String GuardedFolder::describeError (int error, const juce::String& relative) const
{
    // A step that failed without a code (a file written through a folder that was moved away and
    // replaced while it was open) most likely met a link that was put on its way meanwhile.
    if (error == 0)
    {
        auto parts = juce::StringArray::fromTokens (relative.replaceCharacter ('\\', '/'), "/", {});
        juce::String below;

        for (auto& part : parts)
        {
            below = below.isEmpty() ? part : below + "/" + part;

            if (getKind (below) == Kind::link)
                return describeError ((int) ELOOP, relative);
        }
    }

    switch (error)
    {
        case ELOOP:
            return "A folder on the path, or the item itself, was replaced by a link.";
        case ENOTDIR:
            return "A folder on the path is not a folder.";
        case EISDIR:
            return "The item is a folder.";
        case EINVAL:
            return "The name does not lie below the folder.";
        case EMLINK:
            return "The file has other names (hard links) elsewhere.";
        default:
            return FileSystem::describeSystemError (error, folder.getChildFile (relative));
    }
}
