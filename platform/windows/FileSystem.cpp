#include "platform/FileSystem.h"

#include "platform/SystemFolders.h"

#include <windows.h>

namespace
{
    /** True when some file at or below the path is open without delete sharing: opening it for
        deletion then meets a sharing violation. Links are not entered. */
    bool holdsFileInUse (const juce::File& item)
    {
        auto path = item.getFullPathName();
        auto attributes = GetFileAttributesW (path.toWideCharPointer());

        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return false;

        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            std::vector<FileSystem::FolderEntry> entries;
            FileSystem::listFolder (item, entries);

            for (auto& entry : entries)
                if (! entry.isLink && holdsFileInUse (item.getChildFile (entry.name)))
                    return true;

            return false;
        }

        auto handle =
            CreateFileW (path.toWideCharPointer(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return GetLastError() == ERROR_SHARING_VIOLATION;

        CloseHandle (handle);
        return false;
    }

    /** What the path finally leads to, opened to be asked about only: no access, nothing shut
        out, a folder as well as a file. */
    HANDLE openToAsk (const juce::File& file)
    {
        // Without FILE_FLAG_OPEN_REPARSE_POINT: links and junctions on the way are followed.
        return CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }

    /** The path the file finally leads to, every link and junction on the way followed; empty
        when it cannot be opened or its path cannot be had. */
    juce::String getFinalPath (const juce::File& file)
    {
        auto handle = openToAsk (file);

        if (handle == INVALID_HANDLE_VALUE)
            return {};

        WCHAR buffer[32768];
        auto length = GetFinalPathNameByHandleW (handle, buffer, (DWORD) juce::numElementsInArray (buffer),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle (handle);

        if (length == 0 || length >= (DWORD) juce::numElementsInArray (buffer))
            return {};

        juce::String path (buffer, (size_t) length);

        if (path.startsWith ("\\\\?\\UNC\\"))
            return "\\" + path.substring (7);

        if (path.startsWith ("\\\\?\\"))
            return path.substring (4);

        return path;
    }
}

namespace FileSystem
{
    juce::String getVolumeKey (const juce::File& file)
    {
        return file.getFullPathName().substring (0, 3) + " " + file.getVolumeLabel();
    }

    juce::int64 getBytesFreeOnVolume (const juce::File& file)
    {
        return file.getBytesFreeOnVolume();
    }

    bool setReadOnly (const juce::File& file, bool readOnly, bool recursive)
    {
        auto path = file.getFullPathName();
        auto attributes = GetFileAttributesW (path.toWideCharPointer());

        // Links and junctions are never followed, nor changed: a read-only flag must not
        // leak out of the item (a user's link to a sample drive, a link up the tree).
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return false;

        bool ok = true;

        if (recursive && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            std::vector<FolderEntry> entries;
            listFolder (file, entries);

            for (auto& entry : entries)
                if (! entry.isLink)
                    ok = setReadOnly (file.getChildFile (entry.name), readOnly, true) && ok;
        }

        auto changed = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~(DWORD) FILE_ATTRIBUTE_READONLY);
        return (changed == attributes || SetFileAttributesW (path.toWideCharPointer(), changed) != FALSE) && ok;
    }

    bool isReadOnly (const juce::File& file)
    {
        auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    }

    bool createSymbolicLink (const juce::File& linkFile, const juce::File& target, bool targetIsFolder)
    {
        // A link of the wrong kind cannot be opened: refused before anything is touched.
        if (target.exists() && target.isDirectory() != targetIsFolder)
            return false;

        auto linkPath = linkFile.getFullPathName();
        auto attributes = GetFileAttributesW (linkPath.toWideCharPointer());

        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        {
            // A directory link is removed like an empty folder, a file link like a file.
            auto removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                               ? RemoveDirectoryW (linkPath.toWideCharPointer())
                               : DeleteFileW (linkPath.toWideCharPointer());
            if (! removed)
                return false;
        }

        DWORD flags = targetIsFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
        return CreateSymbolicLinkW (linkPath.toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                                    flags) != FALSE;
    }

    juce::File getRealFolder (const juce::File& folder)
    {
        auto path = getFinalPath (folder);
        return path.isEmpty() ? folder : juce::File (path);
    }

    juce::File getLinkedFolder (const juce::File& file)
    {
        auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());

        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return {};

        auto path = getFinalPath (file);

        if (path.isEmpty())
            return {};

        juce::File target (path);
        return target.isDirectory() ? target : juce::File();
    }

    bool isInUse (const juce::File& file)
    {
        // A file open without delete sharing stops a rename of it or of a folder above it; asked
        // before the rename, so that nothing has moved when it is in use.
        return holdsFileInUse (file);
    }

    bool replaceFile (const juce::File& source, const juce::File& target)
    {
        auto attributes = GetFileAttributesW (target.getFullPathName().toWideCharPointer());

        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return false;

        // A rename keeps the new file's own rights, taken from its folder when it was made, where
        // ReplaceFile would give it those of the file it replaces.
        return MoveFileExW (source.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    }

    namespace
    {
        class WindowsNewFile final : public NewFile
        {
        public:
            explicit WindowsNewFile (HANDLE h) : handle (h) {}
            ~WindowsNewFile() override { CloseHandle (handle); }

            bool write (const void* data, size_t size) override
            {
                auto* bytes = static_cast<const char*> (data);

                while (size > 0)
                {
                    DWORD written = 0;
                    auto piece = (DWORD) juce::jmin (size, (size_t) (1 << 30));

                    if (! WriteFile (handle, bytes, piece, &written, nullptr))
                        return false;

                    if (written == 0)
                    {
                        SetLastError (ERROR_DISK_FULL);
                        return false;
                    }

                    bytes += written;
                    size -= written;
                }

                return true;
            }

            bool flushToDisk() override { return FlushFileBuffers (handle) != FALSE; }

        private:
            HANDLE handle;
        };
    }

    std::unique_ptr<NewFile> createNewFile (const juce::File& file, int& error)
    {
        // CREATE_NEW fails on anything already there, a link included, and follows none.
        auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
        {
            error = (int) GetLastError();
            return {};
        }

        return std::make_unique<WindowsNewFile> (handle);
    }

    int getLastSystemError()
    {
        return (int) GetLastError();
    }

    juce::String describeSystemError (int error, const juce::File& file)
    {
        switch (error)
        {
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return "There is not enough space on the disk.";
            case ERROR_ACCESS_DENIED:
            case ERROR_WRITE_PROTECT:
                return "Access is denied.";
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
            case ERROR_USER_MAPPED_FILE:
                return "The file is in use.";
            case 0:
                return getBytesFreeOnVolume (file) <= 0 ? "There is not enough space on the disk."
                                                        : "The system gave no reason.";
            default:
                break;
        }

        wchar_t* text = nullptr;
        FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                        nullptr, (DWORD) error, 0, (LPWSTR) &text, 0, nullptr);
        juce::String message = text != nullptr ? juce::String (text).trim() : "Error " + juce::String (error) + ".";
        LocalFree (text);
        return message;
    }

    bool listFolder (const juce::File& folder, std::vector<FolderEntry>& entries)
    {
        WIN32_FIND_DATAW data;
        auto handle = FindFirstFileW ((folder.getFullPathName() + "\\*").toWideCharPointer(), &data);

        if (handle == INVALID_HANDLE_VALUE)
            return false;

        do
        {
            juce::String name (data.cFileName);

            if (name == "." || name == "..")
                continue;

            entries.push_back ({ name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                                 (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 });
        } while (FindNextFileW (handle, &data));

        FindClose (handle);
        return true;
    }

    juce::String getFolderIdentity (const juce::File& folder)
    {
        auto handle = openToAsk (folder);

        if (handle == INVALID_HANDLE_VALUE)
            return {};

        BY_HANDLE_FILE_INFORMATION info;
        auto ok = GetFileInformationByHandle (handle, &info);
        CloseHandle (handle);

        if (! ok)
            return {};

        return juce::String ((juce::uint64) info.dwVolumeSerialNumber) + ":" +
               juce::String ((juce::uint64) info.nFileIndexHigh) + ":" +
               juce::String ((juce::uint64) info.nFileIndexLow);
    }

    bool removeProgramFile (const juce::File& program)
    {
        auto path = program.getFullPathName();

        if (DeleteFileW (path.toWideCharPointer()) || GetFileAttributesW (path.toWideCharPointer()) == INVALID_FILE_ATTRIBUTES)
            return true;

        // Windows keeps the file of a running program, but lets it be renamed on its volume: it
        // leaves its folder for the temporary one and goes at the next restart.
        auto aside = SystemFolders::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("Marquill-removed", ".tmp", false);

        if (MoveFileExW (path.toWideCharPointer(), aside.getFullPathName().toWideCharPointer(), 0))
        {
            MoveFileExW (aside.getFullPathName().toWideCharPointer(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            return true;
        }

        MoveFileExW (path.toWideCharPointer(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        return false;
    }

    void removeLeftProgramCopies()
    {
        auto temp = SystemFolders::getSpecialLocation (juce::File::tempDirectory);

        for (auto& copy : temp.findChildFiles (juce::File::findFiles, false, "Marquill-removed*.tmp",
                                                juce::File::FollowSymlinks::no))
            DeleteFileW (copy.getFullPathName().toWideCharPointer());
    }
}
