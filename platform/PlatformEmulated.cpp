/*
 * Answers the installer's system calls on a POSIX host by mapping Windows ideas to ordinary files:
 * known folders lie below a root that is prepared again on each request, the registry is an XML
 * file read and rewritten whole, the read-only attribute is the owner's write bit, and a flock
 * marks a file in use. Recursive walks tell links from folders, so that they stay inside the item
 * they were given. Almost all state is on disk; the stop flag and the redirection trust answer
 * live in memory. Failures are reported through errno, so the error has to be fetched before
 * another system call changes it.
 */
#include "platform/Platform.h"

#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// An emulated Windows system: every folder that the installer asks the system for lies
// inside one folder, the system root, which stands for drive C:. A whole machine's
// state (plug-in folders, settings, content libraries) is thus one folder a test can own.
namespace
{
    juce::File systemRoot()
    {
        auto configured = juce::SystemStats::getEnvironmentVariable ("MARQUILL_SYSTEM_ROOT", {});

        // A relative value counts from the working folder and an absolute one stands alone: "box"
        // in /work gives /work/box, "/tmp/box" stays /tmp/box.
        if (configured.isNotEmpty())
            return juce::File::getCurrentWorkingDirectory().getChildFile (configured);

        // With neither variable set, the root is ~/.local/share/marquill/C.
        auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        auto base = dataHome.isNotEmpty() ? juce::File (dataHome)
                                          : juce::File ("~").getChildFile (".local").getChildFile ("share");
        return base.getChildFile ("marquill").getChildFile ("C");
    }

    // Only the value "32", spaces around it ignored, selects a 32-bit system; unset, empty or
    // anything else means 64-bit.
    bool is64Bit()
    {
        return juce::SystemStats::getEnvironmentVariable ("MARQUILL_WINDOWS_BITS", "64").trim() != "32";
    }

    juce::File userProfile (const juce::File& root)
    {
        // A logon name may hold characters that a file name must not; they are removed so that the
        // profile stays a single folder below Users.
        auto logon = juce::File::createLegalFileName (juce::SystemStats::getLogonName());
        return root.getChildFile ("Users").getChildFile (logon.isNotEmpty() ? logon : "User");
    }

    juce::File roamingFolder (const juce::File& root)
    {
        return userProfile (root).getChildFile ("AppData").getChildFile ("Roaming");
    }

    // The base folders of a fresh Windows installation; nothing below them is created.
    juce::File preparedRoot()
    {
        auto root = systemRoot();
        // createDirectory() also succeeds on a folder already there, so this can run on every
        // request and existing contents stay as they are.
        root.getChildFile ("Program Files").createDirectory();

        // A 32-bit Windows has a single Program Files folder. getGlobalApplicationsFolder() makes
        // the same choice, so the two must change together.
        if (is64Bit())
            root.getChildFile ("Program Files (x86)").createDirectory();

        root.getChildFile ("ProgramData").createDirectory();
        // Missing parents are created too, so this one call also makes Users, the user's profile
        // and AppData.
        roamingFolder (root).createDirectory();
        return root;
    }

    // Climbs towards the root until something exists, so that a volume can be asked about before
    // the target is created: /mnt/a/b/c with only /mnt/a there gives /mnt/a. The file system's
    // root is its own parent, which ends the loop.
    juce::File nearestExisting (juce::File file)
    {
        while (! file.exists() && file.getParentDirectory() != file)
            file = file.getParentDirectory();

        return file;
    }

    // Describes a link itself and not what it leads to, which is what lets the callers recognise
    // links. False also covers a path that does not exist.
    bool lstatOf (const juce::File& file, struct stat& info)
    {
        return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    bool setOwnerWriteBit (const juce::File& file, bool writable)
    {
        struct stat info;

        // chmod follows links, so a link has to be refused here or the change would land on its
        // target.
        if (! lstatOf (file, info) || S_ISLNK (info.st_mode))
            return false;

        // Only the owner's bit changes, and group and others keep theirs: 0664 made read-only
        // becomes 0464, and making it writable again restores 0664.
        auto mode = writable ? (info.st_mode | S_IWUSR) : (info.st_mode & ~(mode_t) S_IWUSR);
        // st_mode also carries the file type, which is masked off: 0100644 is passed as 0644.
        return chmod (file.getFullPathName().toRawUTF8(), mode & 07777) == 0;
    }

    /** Whether some other open file description holds a lock on the file: the emulation's
        stand-in for a file that another program keeps open without delete sharing. */
    bool isLockedElsewhere (const juce::File& file)
    {
        // The caller passes regular files only; opening a FIFO this way could block. A file that
        // cannot be opened for reading counts as not locked.
        auto fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

        if (fd < 0)
            return false;

        // An exclusive request conflicts with shared locks as well, and LOCK_NB makes it fail at
        // once instead of waiting. The lock belongs to the open file description, so one held
        // through another open in this same process is found too.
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

        std::vector<Platform::FolderEntry> entries;
        // A folder that cannot be read adds no entries and so counts as holding no locked file.
        Platform::listFolder (item, entries);

        for (auto& entry : entries)
            if (! entry.isLink && holdsLockedFile (item.getChildFile (entry.name)))
                return true;

        return false;
    }

    /** The path below the root as Windows reads it: "." and ".." (never above the root), and a
        name that differs only in letter case from an entry already there means that entry. */
    juce::File followIgnoringCase (const juce::File& root, const juce::String& path)
    {
        auto file = root;

        // A leading or doubled slash yields empty names, which are skipped: "/program files//X" is
        // walked as "program files", then "X".
        for (auto& name : juce::StringArray::fromTokens (path, "/", {}))
        {
            if (name.isEmpty() || name == ".")
                continue;

            if (name == "..")
            {
                if (file != root)
                    file = file.getParentDirectory();

                continue;
            }

            // An exact match wins, and the folder is listed only when there is none. With "Program
            // Files" on disk, "program files" leads there.
            auto child = file.getChildFile (name);
            std::vector<Platform::FolderEntry> entries;

            if (! child.exists() && Platform::listFolder (file, entries))
            {
                juce::String found;

                // The first in order of names, should the folder hold several (Linux allows that).
                for (auto& entry : entries)
                    if (entry.name.equalsIgnoreCase (name) && (found.isEmpty() || entry.name < found))
                        found = entry.name;

                // Without a match the name stays as written, so a path that is still to be created
                // keeps the caller's spelling, and the names after it are simply appended.
                if (found.isNotEmpty())
                    child = file.getChildFile (found);
            }

            file = child;
        }

        return file;
    }

    // The machine's registry is one file in the emulated Windows folder: HKEY_LOCAL_MACHINE's
    // keys with their values, key paths and value names compared ignoring case as Windows does.
    juce::File registryFile()
    {
        return preparedRoot().getChildFile ("Windows").getChildFile ("Registry.xml");
    }

    // Never returns null: a file that is missing, cannot be parsed or has another root tag gives
    // an empty registry.
    std::unique_ptr<juce::XmlElement> loadRegistry()
    {
        auto xml = juce::parseXMLIfTagMatches (registryFile(), "REGISTRY");
        return xml != nullptr ? std::move (xml) : std::make_unique<juce::XmlElement> ("REGISTRY");
    }

    bool saveRegistry (const juce::XmlElement& registry)
    {
        // preparedRoot() does not make the Windows folder, so the first save has to.
        registryFile().getParentDirectory().createDirectory();
        return registry.writeTo (registryFile());
    }

    // A key is one flat element with its full path as an attribute, so finding a key says nothing
    // about its parent keys. The result belongs to the registry passed in and must not outlive it;
    // null means there is no such key.
    juce::XmlElement* findKey (juce::XmlElement& registry, const juce::String& keyPath)
    {
        for (auto* key : registry.getChildWithTagNameIterator ("KEY"))
            if (key->getStringAttribute ("path").equalsIgnoreCase (keyPath))
                return key;

        return nullptr;
    }
}

namespace Platform
{
    bool isWindows64Bit()
    {
        return is64Bit();
    }

    juce::File getSystemRoot()
    {
        return preparedRoot();
    }

    // Sorts a typed path into three kinds: one with a drive letter, a network path and a host
    // path. Failure is an empty File together with a non-empty error, which is why the error is
    // cleared first.
    juce::File getFileFromCommandLine (const juce::String& written, juce::String& error)
    {
        error.clear();
        auto path = written.replaceCharacter ('\\', '/');
        auto first = path[0];

        // Only an ASCII letter before the colon makes a drive. The second character is read only
        // once the first is known to be a letter, so an empty path is never indexed past its end.
        if (((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) && path[1] == ':')
        {
            auto drive = juce::String::charToString (first).toUpperCase();

            // For C: the two characters of the drive are dropped: "c:\Program Files\X" is looked
            // up as "/Program Files/X" below the root. The lookup uses systemRoot(), so reading a
            // path creates no folders.
            if (drive != "C")
            {
                error = "There is no drive " + drive + ": on this system";
                return {};
            }

            // The working folder lies outside the emulated system, so C:'s own current folder is
            // its root ("C:Plug-Ins" too), as for a Windows program started from another drive.
            return followIgnoringCase (systemRoot(), path.substring (2));
        }

        // Backslashes are already converted, so this catches "\\server\share" as well as
        // "//server/share".
        if (path.startsWith ("//"))
        {
            error = "There are no network folders on this system";
            return {};
        }

        // A path without a drive is the host's, as any Linux program reads it.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // On a 64-bit system this is the folder that Windows gives a 32-bit program; on a 32-bit one
    // it is the same folder as getDefaultProgramFiles64().
    juce::File getGlobalApplicationsFolder()
    {
        return preparedRoot().getChildFile (is64Bit() ? "Program Files (x86)" : "Program Files");
    }

    juce::File getDefaultProgramFiles64()
    {
        return preparedRoot().getChildFile ("Program Files");
    }

    juce::File getSpecialLocation (juce::File::SpecialLocationType type)
    {
        using L = juce::File::SpecialLocationType;

        // Of the folders below a user's profile, preparedRoot() creates only AppData/Roaming. The
        // others are merely named here, and a caller must be ready for one that does not exist
        // yet.
        switch (type)
        {
            case L::globalApplicationsDirectory:
                return getGlobalApplicationsFolder();
            case L::commonApplicationDataDirectory:
                return preparedRoot().getChildFile ("ProgramData");
            case L::userApplicationDataDirectory:
                return roamingFolder (preparedRoot());
            case L::userHomeDirectory:
                return userProfile (preparedRoot());
            case L::userDesktopDirectory:
                return userProfile (preparedRoot()).getChildFile ("Desktop");
            case L::userDocumentsDirectory:
                return userProfile (preparedRoot()).getChildFile ("Documents");
            case L::userMusicDirectory:
                return userProfile (preparedRoot()).getChildFile ("Music");
            case L::userMoviesDirectory:
                return userProfile (preparedRoot()).getChildFile ("Videos");
            case L::userPicturesDirectory:
                return userProfile (preparedRoot()).getChildFile ("Pictures");
            case L::commonDocumentsDirectory:
                return preparedRoot().getChildFile ("Users").getChildFile ("Public").getChildFile ("Documents");
            case L::tempDirectory:
                return userProfile (preparedRoot())
                    .getChildFile ("AppData")
                    .getChildFile ("Local")
                    .getChildFile ("Temp");
            // The program's own file really lies on the host, so its path is not moved below the
            // root. Types not named above go to JUCE as well and give host folders.
            case L::invokedExecutableFile:
            case L::currentExecutableFile:
            case L::currentApplicationFile:
            case L::hostApplicationPath:
            default:
                return juce::File::getSpecialLocation (type);
        }
    }

    juce::String getPropertiesFolderName (const juce::String& folderName, bool commonToAllUsers)
    {
        auto base = getSpecialLocation (commonToAllUsers ? juce::File::commonApplicationDataDirectory
                                                         : juce::File::userApplicationDataDirectory);
        // An absolute folder name makes juce::PropertiesFile ignore its own base folder.
        return base.getChildFile (folderName).getFullPathName();
    }

    // Builds a text by which two paths can be compared for lying on the same volume: the mount
    // point, a space and the volume label. The path need not exist, since its nearest existing
    // ancestor is asked.
    juce::String getVolumeKey (const juce::File& file)
    {
        auto existing = nearestExisting (file);
        struct stat info;

        if (stat (existing.getFullPathName().toRawUTF8(), &info) != 0)
            return "/ " + existing.getVolumeLabel();

        // The mount point is the highest ancestor on the same device.
        auto mountPoint = existing;

        // With a volume mounted at /mnt/usb, the path /mnt/usb/a/b climbs over a to /mnt/usb and
        // stops there, because /mnt has another device number. At the top, the parent equals the
        // mount point found so far and the loop ends.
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
        bool ok = true;

        // Links are never followed: a read-only flag must not leak out of the item.
        if (recursive && file.isDirectory() && ! file.isSymbolicLink())
            for (const auto& entry : juce::RangedDirectoryIterator (
                     file, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
                if (! entry.getFile().isSymbolicLink())
                    ok = setOwnerWriteBit (entry.getFile(), ! readOnly) && ok;

        // The call stands before "&& ok" so that it runs even after an earlier failure: every item
        // is tried, and one failure makes the result false. A link passed as the item itself gives
        // false, unchanged.
        return setOwnerWriteBit (file, ! readOnly) && ok;
    }

    // Tells the state of the owner's write bit, not whether this process may write: root can write
    // to such a file anyway. A missing file gives false.
    bool isReadOnly (const juce::File& file)
    {
        struct stat info;
        return lstatOf (file, info) && (info.st_mode & S_IWUSR) == 0;
    }

    // A target that does not exist yet is accepted, as there is no kind to contradict.
    bool createSymbolicLink (const juce::File& linkFile, const juce::File& target, bool targetIsFolder)
    {
        auto linkPath = linkFile.getFullPathName().toRawUTF8();
        struct stat info;

        // Linux links have no kind; a kind that contradicts the target would fail on Windows.
        if (stat (target.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) != targetIsFolder)
            return false;

        // Only an existing link is cleared away. A real file or folder at that path stays, and
        // symlink() then fails on it.
        if (lstatOf (linkFile, info) && S_ISLNK (info.st_mode) && unlink (linkPath) != 0)
            return false;

        return symlink (target.getFullPathName().toRawUTF8(), linkPath) == 0;
    }

    juce::File getRealFolder (const juce::File& folder)
    {
        char resolved[PATH_MAX];

        // realpath needs every part of the path to exist; when it fails, the folder comes back as
        // given, so the caller still has a usable path.
        if (realpath (folder.getFullPathName().toRawUTF8(), resolved) == nullptr)
            return folder;

        return juce::File (juce::String::fromUTF8 (resolved));
    }

    juce::File getLinkedFolder (const juce::File& file)
    {
        // Holds the link's own data first and the target's after the stat() below, so the order of
        // these tests matters. An empty File means no link, a dangling one, or one that leads to
        // something other than a folder.
        struct stat info;

        if (! lstatOf (file, info) || ! S_ISLNK (info.st_mode))
            return {};

        char resolved[PATH_MAX];

        if (realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr || stat (resolved, &info) != 0 ||
            ! S_ISDIR (info.st_mode))
            return {};

        return juce::File (juce::String::fromUTF8 (resolved));
    }

    bool moveAside (const juce::File& item, const juce::File& newItem)
    {
        // Staying in the same parent folder makes this a mere change of name, with no copying
        // between volumes. The search for locks comes first so that nothing has moved when the
        // answer is no.
        if (newItem.getParentDirectory() != item.getParentDirectory() || holdsLockedFile (item))
            return false;

        struct stat info;

        // Never over something already there: rename would replace an empty folder or a file.
        if (lstatOf (newItem, info))
            return false;

        return rename (item.getFullPathName().toRawUTF8(), newItem.getFullPathName().toRawUTF8()) == 0;
    }

    bool isInUse (const juce::File& file)
    {
        return holdsLockedFile (file);
    }

    // Unlike moveAside(), this relies on rename() replacing what is there: other programs see the
    // old file or the new one, never a half-written one. Both paths must be on one file system. A
    // target that is a link is itself replaced, not the file it leads to.
    bool replaceFile (const juce::File& source, const juce::File& target)
    {
        struct stat info;

        if (lstatOf (target, info) && S_ISDIR (info.st_mode))
            return false;

        return rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    }

    namespace
    {
        // Owns the descriptor and closes it when destroyed. The result of that close is not
        // reported, so a caller that needs to know its data arrived calls flushToDisk() first.
        class PosixNewFile final : public NewFile
        {
        public:
            explicit PosixNewFile (int descriptor) : fd (descriptor) {}
            ~PosixNewFile() override { close (fd); }

            bool write (const void* data, size_t size) override
            {
                auto* bytes = static_cast<const char*> (data);

                // One call may take only part of the data: if 6 of 10 bytes go out, the next round
                // starts 6 bytes further with 4 left. A size of 0 succeeds without a call; after a
                // failure, part of the data may already be in the file.
                while (size > 0)
                {
                    auto written = ::write (fd, bytes, size);

                    // Interrupted by a signal before anything was written, so the same bytes are
                    // tried again.
                    if (written < 0 && errno == EINTR)
                        continue;

                    // A write that makes no headway has hit the end of the volume or a quota.
                    if (written <= 0)
                    {
                        // A result of 0 sets no errno; without this, the caller would report
                        // whatever error happened earlier.
                        if (written == 0)
                            errno = ENOSPC;

                        return false;
                    }

                    bytes += written;
                    size -= (size_t) written;
                }

                return true;
            }

            bool flushToDisk() override { return fsync (fd) == 0; }

        private:
            int fd;
        };
    }

    std::unique_ptr<NewFile> createNewFile (const juce::File& file, int& error)
    {
        // O_EXCL makes the call fail when anything has this name, a dangling link included, so an
        // existing file is never opened or cut short. The umask may take rights away from 0644.
        auto fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0)
        {
            // Saved at once, before another call can change errno. On success the caller's
            // variable is left untouched.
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
            // No error number is known, so the free space on the file's volume decides between the
            // two messages.
            case 0:
                return getBytesFreeOnVolume (file) <= 0 ? "There is not enough space on the disk."
                                                        : "The system gave no reason.";
            default:
                return juce::String (strerror (error)) + ".";
        }
    }

    // Appends to the vector without clearing it, in whatever order the file system gives. A link
    // to a folder has both isFolder and isLink set, so a caller that walks down must test isLink
    // first or it leaves the tree.
    bool listFolder (const juce::File& folder, std::vector<FolderEntry>& entries)
    {
        auto path = folder.getFullPathName();
        auto* dir = opendir (path.toRawUTF8());

        if (dir == nullptr)
            return false;

        while (auto* entry = readdir (dir))
        {
            // Skips just "." and "..": ".config" fails the test at its second character and "..a"
            // at its third, so hidden entries are listed.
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

                // stat() follows the link, so a dangling link is listed as a link that is no
                // folder.
                isFolder = stat (full.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
            }

            entries.push_back ({ juce::String::fromUTF8 (entry->d_name), isFolder, isLink });
        }

        closedir (dir);
        return true;
    }

    // Adds or replaces the given values and keeps the key's others. Everything is changed in
    // memory and saved once, at the end.
    bool writeMachineKey (const juce::String& keyPath, const std::vector<RegistryValue>& values)
    {
        auto registry = loadRegistry();
        auto* key = findKey (*registry, keyPath);

        if (key == nullptr)
        {
            key = registry->createNewChildElement ("KEY");
            key->setAttribute ("path", keyPath);
        }

        for (auto& value : values)
        {
            juce::XmlElement* element = nullptr;

            for (auto* existing : key->getChildWithTagNameIterator ("VALUE"))
                if (existing->getStringAttribute ("name").equalsIgnoreCase (value.name))
                    element = existing;

            if (element == nullptr)
                element = key->createNewChildElement ("VALUE");

            // The name is set even on an existing element, which thereby takes the new spelling.
            // Numbers are stored in decimal: 0x10 becomes "16".
            element->setAttribute ("name", value.name);
            element->setAttribute ("type", value.isNumber ? "REG_DWORD" : "REG_SZ");
            element->setAttribute ("data", value.isNumber ? juce::String (value.number) : value.text);
        }

        return saveRegistry (*registry);
    }

    // Appends the values to the vector. A missing key gives false, while a key without values
    // gives true and adds nothing.
    bool readMachineKey (const juce::String& keyPath, std::vector<RegistryValue>& values)
    {
        auto registry = loadRegistry();
        auto* key = findKey (*registry, keyPath);

        if (key == nullptr)
            return false;

        for (auto* element : key->getChildWithTagNameIterator ("VALUE"))
        {
            RegistryValue value;
            value.name = element->getStringAttribute ("name");
            value.isNumber = element->getStringAttribute ("type") == "REG_DWORD";
            value.text = value.isNumber ? juce::String() : element->getStringAttribute ("data");
            // Read as 64 bits first, so that numbers above 2147483647, such as 4294967295, survive
            // the conversion.
            value.number = value.isNumber ? (juce::uint32) element->getStringAttribute ("data").getLargeIntValue() : 0;
            values.push_back (value);
        }

        return true;
    }

    bool deleteMachineKey (const juce::String& keyPath)
    {
        auto registry = loadRegistry();
        auto* key = findKey (*registry, keyPath);

        // An absent key is already the wanted result, so this is a success and the file is not
        // rewritten.
        if (key == nullptr)
            return true;

        // The element is destroyed here, so key must not be used afterwards. Keys stored with
        // longer paths below this one are separate elements and stay.
        registry->removeChildElement (key, true);
        return saveRegistry (*registry);
    }

    // For user 1000, a folder of their own is accepted, one of user 1001 is refused, and one of
    // root passes the owner test but fails at chmod, which only the owner or root may do.
    bool secureProgramFolder (const juce::File& folder)
    {
        auto path = folder.getFullPathName().toRawUTF8();
        struct stat info;

        if (lstat (path, &info) != 0)
        {
            if (! folder.createDirectory())
                return false;
        }
        else if (! S_ISDIR (info.st_mode))
        {
            return false; // a link or a file in the way
        }

        // Asked again because a folder just created has not been described yet, and the owner test
        // below reads info.
        if (lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode))
            return false;

        // Root takes another user's folder over, as an administrator takes ownership on Windows;
        // anyone else leaves it to its owner.
        if (info.st_uid != geteuid() && info.st_uid != 0 && (geteuid() != 0 || chown (path, 0, 0) != 0))
            return false;

        // Everyone may enter and read, but only the owner may add files. The owner is then read
        // afresh from disk, which also covers a change made by chown.
        return chmod (path, 0755) == 0 && isOwnedByAdministrators (folder);
    }

    bool isOwnedByAdministrators (const juce::File& folder)
    {
        struct stat info;

        if (lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return false;

        return info.st_uid == geteuid() || info.st_uid == 0;
    }

    // Both outputs are set only when the result is true; a path that is missing or is no link
    // leaves them alone.
    bool getLinkOwner (const juce::File& link, juce::String& ownerName, bool& trusted)
    {
        struct stat info;

        if (lstat (link.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return false;

        // The entry lies in storage that a later lookup may overwrite, so the name is copied at
        // once. A user id without an account is given as its number, such as "1001".
        auto* account = getpwuid (info.st_uid);
        ownerName = account != nullptr ? juce::String::fromUTF8 (account->pw_name) : juce::String ((int) info.st_uid);
        trusted = info.st_uid == geteuid() || info.st_uid == 0;
        return true;
    }

    bool removeProgramFile (const juce::File& program)
    {
        // A running program's file can go at once here.
        return program.deleteFile();
    }

    // removeProgramFile deletes at once here: nothing is left for later.
    void removeLeftProgramCopies() {}

    // Follows links, so two different paths to one folder give the same text, device and inode as
    // in "2049:131". An empty text means failure, so two empty answers do not show that the
    // folders are the same.
    juce::String getFolderIdentity (const juce::File& folder)
    {
        struct stat info;

        if (stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
            return {};

        return juce::String ((juce::uint64) info.st_dev) + ":" + juce::String ((juce::uint64) info.st_ino);
    }

    namespace
    {
        // A signal handler may set little else than a volatile sig_atomic_t, so the handler leaves
        // just this mark and the program acts on it when it calls takeStopSignal().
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

        RedirectionTrust redirectionTrust;
    }

    // The emulated system has no such policy, nor does this layer refuse links by their maker:
    // the answer says so rather than pretend.
    RedirectionTrust enableRedirectionTrust()
    {
        redirectionTrust = { RedirectionTrust::State::notAvailable, 0 };
        return redirectionTrust;
    }

    RedirectionTrust getRedirectionTrust()
    {
        return redirectionTrust;
    }

    // From here on the two signals no longer end the process. SA_RESTART lets most interrupted
    // system calls go on instead of failing with EINTR.
    void catchStopSignals()
    {
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction (SIGINT, &action, nullptr);
        sigaction (SIGTERM, &action, nullptr);
    }

    // Asking clears the mark, so a signal is reported once, and several that arrive before the
    // question count as one.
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
        // next is the address up to which the range is known to be covered. With data at 0x5000
        // and a size of 0x3000, a mapping 4000-7000 moves it to 0x7000 and one of 7000-9000 takes
        // it past the end at 0x8000.
        auto end = next + size;
        std::ifstream maps ("/proc/self/maps");
        std::string line;

        while (next < end && std::getline (maps, line))
        {
            std::istringstream fields (line);
            std::string range, permissions, offset, device;
            unsigned long long inode = 0;
            // A line reads like "7f10-7f20 r--p 00000000 08:01 1234 /path"; an inode of 0 marks
            // memory that no file stands behind.
            fields >> range >> permissions >> offset >> device >> inode;

            auto dash = range.find ('-');

            if (dash == std::string::npos)
                return false;

            auto from = (std::uintptr_t) std::stoull (range.substr (0, dash), nullptr, 16);
            auto to = (std::uintptr_t) std::stoull (range.substr (dash + 1), nullptr, 16);

            // Lies wholly before the part still to be covered. The lines are in ascending order of
            // address, so one pass is enough, and a mapping that starts beyond next proves a gap.
            if (to <= next)
                continue;

            if (from > next || inode == 0 || permissions.size() < 4 || permissions[0] != 'r' ||
                permissions[1] != '-' || permissions[3] != 'p')
                return false;

            next = to;
        }

        // An empty range gives false, and so does a list that cannot be read or ends too early, as
        // next then stays short of the end.
        return size > 0 && next >= end;
    }

    void releaseReadPages (const void* data, size_t size)
    {
        // Rounds inwards, up at the start and down at the end, so that pages shared with
        // neighbouring data are kept: with pages of 0x1000, 0x1100 to 0x4100 releases 0x2000 to
        // 0x4000. The masks need a page size that is a power of two.
        auto first = ((std::uintptr_t) data + pageSize() - 1) & ~(pageSize() - 1);
        auto last = ((std::uintptr_t) data + size) & ~(pageSize() - 1);

        // A range without a whole page releases nothing. Call this only where
        // isReadOnlyFileMapping() said true: dropped pages of private memory that had been written
        // to would lose their contents.
        if (first < last)
            madvise (reinterpret_cast<void*> (first), last - first, MADV_DONTNEED);
    }
}
