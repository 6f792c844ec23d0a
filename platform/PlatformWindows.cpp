#include "platform/Platform.h"

#include <windows.h>

#include <aclapi.h>

namespace
{
    using IsWow64ProcessFunction = BOOL (WINAPI*) (HANDLE, PBOOL);

    /** True when some file at or below the path is open without delete sharing: opening it for
        deletion then meets a sharing violation. Links are not entered. */
    bool holdsFileInUse (const juce::File& item)
    {
        auto path = item.getFullPathName();
        auto attributes = GetFileAttributesW (path.toWideCharPointer());

        // INVALID_FILE_ATTRIBUTES has every bit set, so it is tested before single bits are. A
        // missing item counts as not in use.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return false;

        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            std::vector<Platform::FolderEntry> entries;
            Platform::listFolder (item, entries);

            for (auto& entry : entries)
                if (! entry.isLink && holdsFileInUse (item.getChildFile (entry.name)))
                    return true;

            return false;
        }

        // The probe itself shares everything, so a sharing violation comes from a handle that does
        // not allow deletion. Other errors, such as denied access, count as not in use. Nothing is
        // deleted: DELETE is only the access asked for, and the handle is closed again.
        auto handle =
            CreateFileW (path.toWideCharPointer(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return GetLastError() == ERROR_SHARING_VIOLATION;

        CloseHandle (handle);
        return false;
    }

    // A 32-bit program would otherwise reach the WOW6432Node copy of SOFTWARE.
    constexpr REGSAM view64 = KEY_WOW64_64KEY;

    // The redirection trust policy as the system declares it (PROCESS_MITIGATION_POLICY's
    // ProcessRedirectionTrustPolicy and PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY, whose flags
    // are one DWORD): older MinGW headers lack both. The policy is passed as a DWORD, which is
    // how the 32-bit and 64-bit calling conventions pass the enumeration.
    constexpr DWORD processRedirectionTrustPolicy = 16;
    constexpr DWORD enforceRedirectionTrust = 1u << 0;

    struct RedirectionTrustPolicy
    {
        DWORD flags;
    };

    using SetProcessMitigationPolicyFunction = BOOL (WINAPI*) (DWORD, PVOID, SIZE_T);
    using GetProcessMitigationPolicyFunction = BOOL (WINAPI*) (HANDLE, DWORD, PVOID, SIZE_T);

    // Constant-initialised: the entry point asks before the C++ runtime has run any initialiser.
    Platform::RedirectionTrust redirectionTrust {};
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
        // The flag is set for a 32-bit process on 64-bit Windows, so the answer holds for a 32-bit
        // build; a native 64-bit process gets FALSE. A system without the function counts as
        // 32-bit.
        return isWow64Process != nullptr && isWow64Process (GetCurrentProcess(), &isWow64) && isWow64 != FALSE;
    }

    juce::File getSystemRoot()
    {
        // Folders here are the real ones of the machine, so there is no root to name and the File
        // is empty.
        return {};
    }

    juce::File getFileFromCommandLine (const juce::String& path, juce::String& error)
    {
        error.clear();

        // Windows reads both separators; JUCE's paths take backslashes.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path.replaceCharacter ('/', '\\'));
    }

    juce::File getGlobalApplicationsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);
    }

    juce::File getDefaultProgramFiles64()
    {
        // Asking the system would give a 32-bit process the x86 folder, so the usual place of the
        // 64-bit one is written out.
        return juce::File ("C:\\Program Files");
    }

    juce::File getSpecialLocation (juce::File::SpecialLocationType type)
    {
        return juce::File::getSpecialLocation (type);
    }

    juce::String getPropertiesFolderName (const juce::String& folderName, bool)
    {
        // A plain name is enough, since juce::PropertiesFile puts it below its own base folder.
        // The second parameter has no name because the result does not depend on it.
        return folderName;
    }

    juce::String getVolumeKey (const juce::File& file)
    {
        // The first three characters are the drive's root: "D:\Samples\Kit" gives "D:\", a space
        // and the label. The label tells apart two disks that use the same letter in turn.
        return file.getFullPathName().substring (0, 3) + " " + file.getVolumeLabel();
    }

    juce::int64 getBytesFreeOnVolume (const juce::File& file)
    {
        return file.getBytesFreeOnVolume();
    }

    // Returns false for a missing item or a link, and also when any item below could not be
    // changed; the remaining items are still worked through.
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

            // Links below the item are skipped without counting as a failure. The recursive call
            // stands to the left of "&& ok", so it runs even after an earlier item has failed.
            for (auto& entry : entries)
                if (! entry.isLink)
                    ok = setReadOnly (file.getChildFile (entry.name), readOnly, true) && ok;
        }

        // SetFileAttributesW replaces the settable attributes as a whole, so the other bits have
        // to be carried over: an archived read-only file with 0x21 becomes 0x20 when the flag is
        // cleared. If nothing changes, the write is skipped and counts as success.
        auto changed = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~(DWORD) FILE_ATTRIBUTE_READONLY);
        return (changed == attributes || SetFileAttributesW (path.toWideCharPointer(), changed) != FALSE) && ok;
    }

    bool isReadOnly (const juce::File& file)
    {
        auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
        // Without the first test a missing file would look read-only, because
        // INVALID_FILE_ATTRIBUTES has that bit set as well.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    }

    bool createSymbolicLink (const juce::File& linkFile, const juce::File& target, bool targetIsFolder)
    {
        // A link of the wrong kind cannot be opened: refused before anything is touched.
        if (target.exists() && target.isDirectory() != targetIsFolder)
            return false;

        // GetFileAttributesW reports on the link itself, so a link whose target has gone is found
        // and replaced too. A real file or folder is not removed; CreateSymbolicLinkW then fails
        // on it.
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

        // Windows fixes the kind of a link when it is made. The caller has to state it, as the
        // target may not exist yet and then cannot be asked.
        DWORD flags = targetIsFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
        return CreateSymbolicLinkW (linkPath.toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                                    flags) != FALSE;
    }

    juce::File getRealFolder (const juce::File& folder)
    {
        // Opened without FILE_FLAG_OPEN_REPARSE_POINT: what the path finally leads to.
        auto handle = CreateFileW (folder.getFullPathName().toWideCharPointer(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return folder;

        WCHAR buffer[32768];
        auto length = GetFinalPathNameByHandleW (handle, buffer, (DWORD) juce::numElementsInArray (buffer),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle (handle);

        if (length == 0 || length >= (DWORD) juce::numElementsInArray (buffer))
            return folder;

        juce::String path (buffer, (size_t) length);

        if (path.startsWith ("\\\\?\\UNC\\"))
            path = "\\" + path.substring (7);
        else if (path.startsWith ("\\\\?\\"))
            path = path.substring (4);

        return juce::File (path);
    }

    // Gives the folder that a link or junction finally leads to, and an empty File for anything
    // that is no link, cannot be opened or ends at a file.
    juce::File getLinkedFolder (const juce::File& file)
    {
        auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());

        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return {};

        // Opening the link without FILE_FLAG_OPEN_REPARSE_POINT opens what it finally leads to.
        auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return {};

        WCHAR buffer[32768];
        auto length = GetFinalPathNameByHandleW (handle, buffer, (DWORD) juce::numElementsInArray (buffer),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        // Closed before the length is judged, so that no return below can leave the handle open.
        CloseHandle (handle);

        // When the buffer is too small, the function returns the size it needs instead of a path
        // length, so a length at or above the buffer's size means that no path was written.
        if (length == 0 || length >= (DWORD) juce::numElementsInArray (buffer))
            return {};

        juce::String path (buffer, (size_t) length);

        // The name comes with a "\\?\" prefix, which is taken off to get an ordinary path. For
        // "\\?\UNC\server\share", position 7 is the backslash after UNC, and one more before it
        // gives "\\server\share". "\\?\D:\Kit" simply loses four characters and becomes "D:\Kit".
        if (path.startsWith ("\\\\?\\UNC\\"))
            path = "\\" + path.substring (7);
        else if (path.startsWith ("\\\\?\\"))
            path = path.substring (4);

        juce::File target (path);
        return target.isDirectory() ? target : juce::File();
    }

    bool moveAside (const juce::File& item, const juce::File& newItem)
    {
        // The same parent folder keeps this a change of name on one volume. The flags of 0 in the
        // call below mean that an existing newItem makes it fail instead of being replaced, and
        // that it never turns into a copy.
        if (newItem.getParentDirectory() != item.getParentDirectory() || holdsFileInUse (item))
            return false;

        // Windows refuses the rename of a folder while a file below it is open without delete
        // sharing; the check above says the same before anything is tried.
        return MoveFileExW (item.getFullPathName().toWideCharPointer(), newItem.getFullPathName().toWideCharPointer(),
                            0) != FALSE;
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

    // Entries are appended to whatever the vector holds. False means that the search could not be
    // started and nothing was added.
    bool listFolder (const juce::File& folder, std::vector<FolderEntry>& entries)
    {
        WIN32_FIND_DATAW data;
        // The wildcard asks for the folder's contents; without it the search would find the folder
        // itself. The first entry arrives with this call, which is why the loop tests only at its
        // end.
        auto handle = FindFirstFileW ((folder.getFullPathName() + "\\*").toWideCharPointer(), &data);

        if (handle == INVALID_HANDLE_VALUE)
            return false;

        do
        {
            juce::String name (data.cFileName);

            // In a do loop, continue goes on to the condition, so the next entry is still fetched.
            if (name == "." || name == "..")
                continue;

            // Any reparse point counts as a link, junctions included. A link to a folder has both
            // flags set, so recursive callers must look at isLink, not only at the folder flag.
            entries.push_back ({ name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                                 (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 });
        } while (FindNextFileW (handle, &data));

        FindClose (handle);
        return true;
    }

    juce::String getFolderIdentity (const juce::File& folder)
    {
        // An access of 0 is enough to ask for information and needs no right to read the contents.
        // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened at all. Links are
        // followed, so a link and its target have the same identity.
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

        // The file index is unique only within its volume, so the serial number goes in front. The
        // colons keep the numbers apart: without them, halves 1 and 23 would read like 12 and 3.
        // An empty text means failure and must not be compared as an identity.
        return juce::String ((juce::uint64) info.dwVolumeSerialNumber) + ":" +
               juce::String ((juce::uint64) info.nFileIndexHigh) + ":" +
               juce::String ((juce::uint64) info.nFileIndexLow);
    }

    bool writeMachineKey (const juce::String& keyPath, const std::vector<RegistryValue>& values)
    {
        HKEY key = nullptr;

        // Opens the key if it exists and otherwise creates it with any missing parents. Values not
        // named in the call stay as they are.
        if (RegCreateKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_SET_VALUE | view64, nullptr, &key, nullptr)
            != ERROR_SUCCESS)
            return false;

        bool ok = true;

        for (auto& value : values)
        {
            LONG result;

            if (value.isNumber)
            {
                // The registry takes raw bytes, so the number goes through a local of exactly the
                // four bytes that REG_DWORD requires.
                DWORD number = value.number;
                result = RegSetValueExW (key, value.name.toWideCharPointer(), 0, REG_DWORD,
                                         reinterpret_cast<const BYTE*> (&number), sizeof (number));
            }
            else
            {
                auto text = value.text.toWideCharPointer();
                // The size counts bytes and includes the closing zero: "1.2" has three characters,
                // plus one, times two bytes, which makes 8.
                auto bytes = (DWORD) ((wcslen (text) + 1) * sizeof (wchar_t));
                result = RegSetValueExW (key, value.name.toWideCharPointer(), 0, REG_SZ,
                                         reinterpret_cast<const BYTE*> (text), bytes);
            }

            // A value that fails does not keep the later ones from being written, but the whole
            // call then reports false.
            ok = result == ERROR_SUCCESS && ok;
        }

        RegCloseKey (key);
        return ok;
    }

    bool readMachineKey (const juce::String& keyPath, std::vector<RegistryValue>& values)
    {
        HKEY key = nullptr;

        if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), 0, KEY_QUERY_VALUE | view64, &key)
            != ERROR_SUCCESS)
            return false;

        // Values are fetched by index until a call does not succeed, as happens after the last
        // one. A key without values therefore gives true and adds nothing.
        for (DWORD index = 0;; ++index)
        {
            wchar_t name[16384];
            // Both lengths go in as capacity and come back as the size used, so they must be set
            // anew for every value. A value name has at most 16383 characters, which leaves room
            // here for the closing zero.
            DWORD nameLength = 16384;
            DWORD type = 0;
            BYTE data[8192] = {};
            // Registry strings may be stored without a closing zero. Holding back one character of
            // a zeroed buffer makes sure that one follows the data.
            DWORD dataSize = sizeof (data) - sizeof (wchar_t);

            if (RegEnumValueW (key, index, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
                break;

            RegistryValue value;
            value.name = juce::String (name, nameLength);

            // The size is checked as well, since the registry does not force data to match its
            // type.
            if (type == REG_DWORD && dataSize == sizeof (DWORD))
            {
                DWORD number;
                // Copied bytewise because a BYTE array need not be aligned for a DWORD.
                memcpy (&number, data, sizeof (number));
                value.number = number;
                value.isNumber = true;
            }
            else if (type == REG_SZ || type == REG_EXPAND_SZ)
            {
                value.text = juce::String (reinterpret_cast<const wchar_t*> (data), dataSize / sizeof (wchar_t));
                value.text = value.text.upToFirstOccurrenceOf (juce::String::charToString (0), false, false);
            }

            values.push_back (value);
        }

        RegCloseKey (key);
        return true;
    }

    bool deleteMachineKey (const juce::String& keyPath)
    {
        // This call takes the registry view as a parameter of its own. It refuses a key that still
        // has subkeys, so those have to be deleted first. A key that is already gone counts as
        // success.
        auto result = RegDeleteKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), view64, 0);
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }

    namespace
    {
        // Holds a system-defined SID in its own buffer, so nothing has to be freed. The pointer
        // from get is valid only as long as the object, and is null if the SID could not be made;
        // callers must check before use.
        struct WellKnownSid
        {
            explicit WellKnownSid (WELL_KNOWN_SID_TYPE type)
            {
                DWORD size = sizeof (bytes);
                valid = CreateWellKnownSid (type, nullptr, bytes, &size) != FALSE;
            }

            PSID get() { return valid ? static_cast<PSID> (bytes) : nullptr; }

            BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
            bool valid = false;
        };

        bool isFolderAndNoLink (const juce::File& folder)
        {
            auto attributes = GetFileAttributesW (folder.getFullPathName().toWideCharPointer());
            // A junction carries the directory attribute too, so that bit alone would let it
            // through.
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                   (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        }

        bool isRunningUser (PSID sid)
        {
            HANDLE token = nullptr;

            if (! OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token))
                return false;

            // The system writes a TOKEN_USER and, behind it, the SID that it points to, so the
            // buffer needs room for both and the alignment of the structure. Since the SID lies in
            // this buffer, the token can be closed before the comparison.
            alignas (TOKEN_USER) BYTE buffer[sizeof (TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
            DWORD size = 0;
            auto ok = GetTokenInformation (token, TokenUser, buffer, sizeof (buffer), &size);
            CloseHandle (token);
            return ok && EqualSid (reinterpret_cast<TOKEN_USER*> (buffer)->User.Sid, sid);
        }
    }

    bool secureProgramFolder (const juce::File& folder)
    {
        auto path = folder.getFullPathName();

        // An existing folder is kept and gets the new owner and rights just like a fresh one. The
        // check for a link comes after this step and so covers both cases.
        if (GetFileAttributesW (path.toWideCharPointer()) == INVALID_FILE_ATTRIBUTES && ! folder.createDirectory())
            return false;

        // A junction made by a user would take the new rights, and our files, somewhere else.
        if (! isFolderAndNoLink (folder))
            return false;

        // Identifiers are used because the names of these groups differ between language editions
        // of Windows. The objects must outlive grants and access, which only hold pointers into
        // them.
        WellKnownSid administrators (WinBuiltinAdministratorsSid), system (WinLocalSystemSid),
            users (WinBuiltinUsersSid), creatorOwner (WinCreatorOwnerSid);

        if (administrators.get() == nullptr || system.get() == nullptr || users.get() == nullptr ||
            creatorOwner.get() == nullptr)
            return false;

        // Nobody but administrators and the system may add to the folder itself, which holds a
        // program that administrators run (a planted DLL beside it would run with it). Below it,
        // the content library keeps what ProgramData gives users everywhere: they may add files
        // and folders there (their own presets and samples) and own what they add.
        struct Grant
        {
            PSID sid;
            DWORD rights;
            DWORD inheritance;
        };

        // Users have two rows because the rights differ by place: reading and running apply
        // everywhere, adding only to folders below. INHERIT_ONLY leaves the folder itself out, so
        // a user can add a file to a subfolder but not beside the program. The creator owner's row
        // likewise takes effect only below, where it becomes full rights for whoever makes an
        // item.
        const Grant grants[] = {
            { administrators.get(), GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT },
            { system.get(), GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT },
            { users.get(), GENERIC_READ | GENERIC_EXECUTE, SUB_CONTAINERS_AND_OBJECTS_INHERIT },
            { users.get(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES,
              SUB_CONTAINERS_ONLY_INHERIT | INHERIT_ONLY },
            { creatorOwner.get(), GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT | INHERIT_ONLY },
        };

        // Zeroed first, as the structure has further trustee fields that are not set below.
        EXPLICIT_ACCESS_W access[juce::numElementsInArray (grants)] = {};

        for (size_t i = 0; i < juce::numElementsInArray (grants); ++i)
        {
            access[i].grfAccessPermissions = grants[i].rights;
            access[i].grfAccessMode = GRANT_ACCESS;
            access[i].grfInheritance = grants[i].inheritance;
            access[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
            access[i].Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
            // With TRUSTEE_IS_SID the field is read as a pointer to a SID in spite of its string
            // type, hence the cast.
            access[i].Trustee.ptstrName = static_cast<LPWSTR> (grants[i].sid);
        }

        PACL acl = nullptr;

        // The null in place of an old list means that the new one holds these grants and nothing
        // else. The protected flag in the next call then keeps entries of the parent folder from
        // being inherited into it.
        if (SetEntriesInAclW ((ULONG) juce::numElementsInArray (access), access, nullptr, &acl) != ERROR_SUCCESS)
            return false;

        // The owner first of all: the owner of a folder can always change its rights again.
        auto result = SetNamedSecurityInfoW (const_cast<LPWSTR> (path.toWideCharPointer()), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                 PROTECTED_DACL_SECURITY_INFORMATION,
                                             administrators.get(), nullptr, acl, nullptr);
        // SetEntriesInAclW allocated the list, so it is freed here whether or not the rights were
        // set.
        LocalFree (acl);
        return result == ERROR_SUCCESS;
    }

    bool isOwnedByAdministrators (const juce::File& folder)
    {
        if (! isFolderAndNoLink (folder))
            return false;

        // owner will point into descriptor, which is the block that has to be freed, so the
        // comparisons must be finished before LocalFree.
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;

        if (GetNamedSecurityInfoW (folder.getFullPathName().toWideCharPointer(), SE_FILE_OBJECT,
                                   OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                                   &descriptor) != ERROR_SUCCESS)
            return false;

        WellKnownSid administrators (WinBuiltinAdministratorsSid), system (WinLocalSystemSid);
        // Administrators, the system and the running user are all accepted as owner. EqualSid
        // needs valid SIDs, so each pointer is tested before it is compared.
        auto trusted =
            owner != nullptr && ((administrators.get() != nullptr && EqualSid (owner, administrators.get())) ||
                                 (system.get() != nullptr && EqualSid (owner, system.get())) || isRunningUser (owner));
        LocalFree (descriptor);
        return trusted;
    }

    bool getLinkOwner (const juce::File& link, juce::String& ownerName, bool& trusted)
    {
        // The link's own security descriptor: opened as the reparse point, not what it leads to.
        auto handle = CreateFileW (link.getFullPathName().toWideCharPointer(), READ_CONTROL,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return false;

        BY_HANDLE_FILE_INFORMATION information {};
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        auto ok = GetFileInformationByHandle (handle, &information) &&
                  (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                  GetSecurityInfo (handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                   nullptr, &descriptor) == ERROR_SUCCESS &&
                  owner != nullptr;
        CloseHandle (handle);

        if (ok)
        {
            WellKnownSid administrators (WinBuiltinAdministratorsSid), system (WinLocalSystemSid);
            trusted = (administrators.get() != nullptr && EqualSid (owner, administrators.get())) ||
                      (system.get() != nullptr && EqualSid (owner, system.get())) || isRunningUser (owner);

            wchar_t name[256] = {}, domain[256] = {};
            DWORD nameSize = 256, domainSize = 256;
            SID_NAME_USE use;
            ownerName = LookupAccountSidW (nullptr, owner, name, &nameSize, domain, &domainSize, &use)
                            ? (juce::String (domain).isEmpty() ? juce::String (name)
                                                               : juce::String (domain) + "\\" + juce::String (name))
                            : juce::String ("an unknown account");
        }

        LocalFree (descriptor);
        return ok;
    }

    bool removeProgramFile (const juce::File& program)
    {
        auto path = program.getFullPathName();

        // A file that no longer exists counts as removed, even though DeleteFileW reports an error
        // for it.
        if (DeleteFileW (path.toWideCharPointer()) || GetFileAttributesW (path.toWideCharPointer()) == INVALID_FILE_ATTRIBUTES)
            return true;

        // Windows keeps the file of a running program, but lets it be renamed on its volume: it
        // leaves its folder for the temporary one and goes at the next restart.
        auto aside = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("Marquill-removed", ".tmp", false);

        // Without permission to copy, the move works only if the temporary folder is on the same
        // volume; otherwise the last step below applies.
        if (MoveFileExW (path.toWideCharPointer(), aside.getFullPathName().toWideCharPointer(), 0))
        {
            // The result is not needed: the program has already left its folder, and that is what
            // true reports.
            MoveFileExW (aside.getFullPathName().toWideCharPointer(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            return true;
        }

        // With no new name, the file is entered for deletion at the next restart where it stands.
        // False tells the caller that it is still there for now.
        MoveFileExW (path.toWideCharPointer(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        return false;
    }

    void removeLeftProgramCopies()
    {
        auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

        for (auto& copy : temp.findChildFiles (juce::File::findFiles, false, "Marquill-removed*.tmp",
                                                juce::File::FollowSymlinks::no))
            DeleteFileW (copy.getFullPathName().toWideCharPointer());
    }

    // Runs at the entry point, before the C and C++ runtimes start: Win32 calls only.
    RedirectionTrust enableRedirectionTrust()
    {
        using State = RedirectionTrust::State;

        if (redirectionTrust.state != State::notAsked)
            return redirectionTrust;

        // Looked up at run time: kernel32 exports them from Windows 8 on only, and a 32-bit
        // installer must start on every Windows it supports.
        auto kernel = GetModuleHandleW (L"kernel32.dll");
        auto find = [kernel] (const char* name)
        { return kernel == nullptr ? nullptr : reinterpret_cast<void*> (GetProcAddress (kernel, name)); };
        auto setPolicy = reinterpret_cast<SetProcessMitigationPolicyFunction> (find ("SetProcessMitigationPolicy"));
        auto getPolicy = reinterpret_cast<GetProcessMitigationPolicyFunction> (find ("GetProcessMitigationPolicy"));

        // Without the read-back nothing could confirm the policy: it counts as missing.
        if (setPolicy == nullptr || getPolicy == nullptr)
        {
            redirectionTrust = { State::notAvailable, 0 };
            return redirectionTrust;
        }

        RedirectionTrustPolicy wanted { enforceRedirectionTrust };

        if (! setPolicy (processRedirectionTrustPolicy, &wanted, sizeof (wanted)))
        {
            redirectionTrust = { State::refused, (int) GetLastError() };
            return redirectionTrust;
        }

        // Only the system's own answer counts: a system may take the request and ignore it.
        RedirectionTrustPolicy inForce { 0 };

        if (! getPolicy (GetCurrentProcess(), processRedirectionTrustPolicy, &inForce, sizeof (inForce)))
            redirectionTrust = { State::unconfirmed, (int) GetLastError() };
        else if ((inForce.flags & enforceRedirectionTrust) != 0)
            redirectionTrust = { State::on, 0 };
        else
            redirectionTrust = { State::unconfirmed, 0 };

        return redirectionTrust;
    }

    RedirectionTrust getRedirectionTrust()
    {
        return redirectionTrust;
    }

    // A windowed program gets no console signals; ending the session reaches it as a close.
    void catchStopSignals() {}

    bool takeStopSignal()
    {
        // Goes with the empty catchStopSignals: no handler is installed, so no stop can be
        // pending.
        return false;
    }

    // Image pages that are read are only counted in the working set, never in the address
    // space, and Windows trims them itself when memory runs short.
    bool isReadOnlyFileMapping (const void*, size_t)
    {
        // Refusing every range tells callers that there are no pages to give back, which fits the
        // empty releaseReadPages.
        return false;
    }

    void releaseReadPages (const void*, size_t) {}
}
