#include "platform/Platform.h"

#include <windows.h>

namespace
{
    using IsWow64ProcessFunction = BOOL (WINAPI*) (HANDLE, PBOOL);
}

namespace Platform
{
    bool isWindows64Bit()
    {
        // Looked up at run time: kernel32 of older systems does not export it.
        auto kernel = GetModuleHandleA ("kernel32");

        if (kernel == nullptr)
            return false;

        auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction> (
            reinterpret_cast<void*> (GetProcAddress (kernel, "IsWow64Process")));

        BOOL isWow64 = FALSE;
        return isWow64Process != nullptr && isWow64Process (GetCurrentProcess(), &isWow64) && isWow64 != FALSE;
    }

    juce::File getSystemRoot()
    {
        return {};
    }

    juce::File getGlobalApplicationsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);
    }

    juce::File getDefaultProgramFiles64()
    {
        return juce::File ("C:\\Program Files");
    }

    juce::File getSpecialLocation (juce::File::SpecialLocationType type)
    {
        return juce::File::getSpecialLocation (type);
    }

    juce::String getPropertiesFolderName (const juce::String& folderName, bool)
    {
        return folderName;
    }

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
        auto handle = CreateFileW (folder.getFullPathName().toWideCharPointer(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);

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

    // A windowed program gets no console signals; ending the session reaches it as a close.
    void catchStopSignals() {}

    bool takeStopSignal()
    {
        return false;
    }

    // Image pages that are read are only counted in the working set, never in the address
    // space, and Windows trims them itself when memory runs short.
    bool isReadOnlyFileMapping (const void*, size_t)
    {
        return false;
    }

    void releaseReadPages (const void*, size_t) {}
}
