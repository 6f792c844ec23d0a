#include "platform/GuardedFolder.h"

#include <windows.h>

#include <winternl.h>

#include <vector>

// What this relies on. The Win32 calls open names by full path only, and a path is looked up
// again, link by link, at every call; NtCreateFile opens a name relative to a handle that is
// already open (OBJECT_ATTRIBUTES.RootDirectory), as openat does. So:
// - open() takes the volume root with CreateFileW, then each component of the folder's path
//   relative to the handle of the one before, with FILE_OPEN_REPARSE_POINT, and refuses any that
//   is a reparse point (a junction, a symbolic link, a mount point) by the attributes of the very
//   handle it opened. The handles of the whole chain stay open without FILE_SHARE_DELETE: Windows
//   then refuses anyone the DELETE access that a rename or a deletion of those folders needs.
// - Every name below is opened one component at a time relative to its parent's handle, again
//   with FILE_OPEN_REPARSE_POINT and checked by handle; the step acts on that handle (deletion by
//   FileDispositionInfo, a rename by FileRenameInformation with the target's parent handle as
//   its root). No full path is ever looked up again, so nothing in between can be swapped.
// - A reparse point can only be set on an empty folder, and a folder whose handle is held is the
//   same folder even when it is given one later: a relative open from it looks in it, not through it.
namespace
{
    using NtCreateFileFunction = LONG (NTAPI*) (PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                                PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
    using NtSetInformationFileFunction = LONG (NTAPI*) (HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    using RtlNtStatusToDosErrorFunction = ULONG (NTAPI*) (LONG);

    // Our own names for ntdll's values: the SDK's and MinGW's headers do not all declare them.
    constexpr ULONG openExisting = 1, createNew = 2;
    constexpr ULONG directoryFile = 0x00000001, synchronousIo = 0x00000020, nonDirectoryFile = 0x00000040,
                    openReparsePoint = 0x00200000;
    constexpr ULONG caseInsensitive = 0x00000040;
    constexpr ULONG fileRenameInformation = 10;
    constexpr ULONG shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

    // The codes these operations give where the system has none of its own.
    constexpr DWORD linkInTheWay = 681;   // ERROR_STOPPED_ON_SYMLINK
    constexpr DWORD isAFolder = 336;      // ERROR_DIRECTORY_NOT_SUPPORTED
    constexpr DWORD hasOtherNames = 1142; // ERROR_TOO_MANY_LINKS

    // FILE_DISPOSITION_INFO_EX, FileDispositionInfoEx: Windows 10 1607 and later.
    constexpr int dispositionInfoEx = 21;
    constexpr DWORD dispositionDelete = 0x1, dispositionPosixSemantics = 0x2;

    struct DispositionInfoEx
    {
        DWORD flags;
    };

    // FILE_RENAME_INFORMATION as NtSetInformationFile reads it.
    struct RenameInformation
    {
        BOOLEAN replaceIfExists;
        HANDLE rootDirectory;
        ULONG fileNameLength;
        WCHAR fileName[1];
    };

    struct NtCalls
    {
        NtCreateFileFunction createFile = nullptr;
        NtSetInformationFileFunction setInformationFile = nullptr;
        RtlNtStatusToDosErrorFunction toDosError = nullptr;
    };

    // ntdll is in every process; its calls are looked up rather than linked, as the SDKs differ.
    const NtCalls& ntCalls()
    {
        static const NtCalls calls = []
        {
            NtCalls found;

            if (auto ntdll = GetModuleHandleW (L"ntdll.dll"))
            {
                found.createFile = reinterpret_cast<NtCreateFileFunction> (
                    reinterpret_cast<void*> (GetProcAddress (ntdll, "NtCreateFile")));
                found.setInformationFile = reinterpret_cast<NtSetInformationFileFunction> (
                    reinterpret_cast<void*> (GetProcAddress (ntdll, "NtSetInformationFile")));
                found.toDosError = reinterpret_cast<RtlNtStatusToDosErrorFunction> (
                    reinterpret_cast<void*> (GetProcAddress (ntdll, "RtlNtStatusToDosError")));
            }

            return found;
        }();

        return calls;
    }

    DWORD errorOf (LONG status)
    {
        auto& nt = ntCalls();
        return nt.toDosError != nullptr ? (DWORD) nt.toDosError (status) : ERROR_GEN_FAILURE;
    }

    /** A handle that closes itself. */
    class Handle final
    {
    public:
        Handle() = default;
        explicit Handle (HANDLE h) : handle (h) {}
        Handle (Handle&& other) noexcept : handle (other.release()) {}

        Handle& operator= (Handle&& other) noexcept
        {
            reset (other.release());
            return *this;
        }

        ~Handle() { reset (nullptr); }

        HANDLE get() const noexcept { return handle; }
        bool isValid() const noexcept { return handle != nullptr; }

        HANDLE release() noexcept
        {
            auto held = handle;
            handle = nullptr;
            return held;
        }

        void reset (HANDLE h)
        {
            if (handle != nullptr)
                CloseHandle (handle);

            handle = h;
        }

    private:
        HANDLE handle = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Handle)
    };

    /** Opens one name below an open folder, never following it if it is a reparse point. */
    Handle openRelative (HANDLE parent, const juce::String& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                         ULONG options, DWORD& error)
    {
        auto& nt = ntCalls();

        if (nt.createFile == nullptr)
        {
            error = ERROR_PROC_NOT_FOUND;
            return {};
        }

        auto* wide = name.toWideCharPointer();
        UNICODE_STRING text;
        text.Buffer = const_cast<PWSTR> (wide);
        text.Length = (USHORT) (wcslen (wide) * sizeof (WCHAR));
        text.MaximumLength = text.Length;

        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes (&attributes, &text, caseInsensitive, parent, nullptr);

        IO_STATUS_BLOCK io {};
        HANDLE opened = nullptr;
        auto status = nt.createFile (&opened, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                     share, disposition, options | synchronousIo | openReparsePoint, nullptr, 0);

        if (status < 0)
        {
            error = errorOf (status);
            return {};
        }

        return Handle (opened);
    }

    bool attributesOf (HANDLE handle, BY_HANDLE_FILE_INFORMATION& info, DWORD& error)
    {
        if (GetFileInformationByHandle (handle, &info))
            return true;

        error = GetLastError();
        return false;
    }

    bool isReparsePoint (const BY_HANDLE_FILE_INFORMATION& info)
    {
        return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    bool isRealFolder (const BY_HANDLE_FILE_INFORMATION& info)
    {
        return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && ! isReparsePoint (info);
    }

    /** The parts of a relative name, or nothing when it could lead out of the folder or name what
        Win32 cannot (a stream after a colon, a name that Win32 would trim). */
    bool splitName (const juce::String& relative, juce::StringArray& parts)
    {
        if (relative.isEmpty() || relative.startsWithChar ('/') || relative.startsWithChar ('\\'))
            return false;

        parts = juce::StringArray::fromTokens (relative.replaceCharacter ('\\', '/'), "/", {});

        for (auto& part : parts)
            if (part.isEmpty() || part == "." || part == ".." || part.containsAnyOf ("<>:\"|?*") ||
                part.endsWithChar ('.') || part.endsWithChar (' '))
                return false;

        return ! parts.isEmpty();
    }

    /** The open folder that holds the last part of a name, and that part. */
    struct Parent
    {
        HANDLE folder = nullptr; // owned, or the guarded folder's own
        Handle owned;
        juce::String name;
    };

    bool findParent (HANDLE root, const juce::String& relative, Parent& parent, DWORD& error)
    {
        juce::StringArray parts;

        if (! splitName (relative, parts))
        {
            error = ERROR_INVALID_NAME;
            return false;
        }

        parent.folder = root;

        for (int i = 0; i < parts.size() - 1; ++i)
        {
            // Delete sharing allowed: this handle is what later opens go from, whatever its name.
            auto next = openRelative (parent.folder, parts[i], FILE_READ_ATTRIBUTES, shareAll, openExisting, 0, error);
            BY_HANDLE_FILE_INFORMATION info;

            if (! next.isValid() || ! attributesOf (next.get(), info, error))
                return false;

            if (! isRealFolder (info))
            {
                error = isReparsePoint (info) ? linkInTheWay : ERROR_DIRECTORY;
                return false;
            }

            parent.owned = std::move (next);
            parent.folder = parent.owned.get();
        }

        parent.name = parts[parts.size() - 1];
        return true;
    }

    /** Opens the item a name gives, checked by its own handle. */
    Handle openItem (HANDLE root, const juce::String& relative, ACCESS_MASK access, ULONG share, ULONG options,
                     BY_HANDLE_FILE_INFORMATION& info, DWORD& error)
    {
        Parent parent;

        if (! findParent (root, relative, parent, error))
            return {};

        auto item = openRelative (parent.folder, parent.name, access | FILE_READ_ATTRIBUTES, share, openExisting,
                                  options, error);

        if (! item.isValid() || ! attributesOf (item.get(), info, error))
            return {};

        return item;
    }

    /** Deletes the open item: its name goes at once where the volume knows POSIX semantics, and
        when the last handle to it closes elsewhere. */
    bool dispose (HANDLE item, DWORD& error)
    {
        DispositionInfoEx ex { dispositionDelete | dispositionPosixSemantics };

        if (SetFileInformationByHandle (item, (FILE_INFO_BY_HANDLE_CLASS) dispositionInfoEx, &ex, sizeof (ex)))
            return true;

        auto exError = GetLastError();

        // Older systems and volumes without POSIX semantics (FAT) know only the plain kind.
        if (exError != ERROR_INVALID_PARAMETER && exError != ERROR_NOT_SUPPORTED && exError != ERROR_INVALID_FUNCTION)
        {
            error = exError;
            return false;
        }

        FILE_DISPOSITION_INFO plain {};
        plain.DeleteFile = TRUE;

        if (SetFileInformationByHandle (item, FileDispositionInfo, &plain, sizeof (plain)))
            return true;

        error = GetLastError();
        return false;
    }

    bool setAttributes (HANDLE item, DWORD attributes, DWORD& error)
    {
        FILE_BASIC_INFO basic {}; // times of zero stay as they are
        basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;

        if (SetFileInformationByHandle (item, FileBasicInfo, &basic, sizeof (basic)))
            return true;

        error = GetLastError();
        return false;
    }

    class HandleNewFile final : public FileSystem::NewFile
    {
    public:
        explicit HandleNewFile (Handle h) : handle (std::move (h)) {}

        bool write (const void* data, size_t size) override
        {
            auto* bytes = static_cast<const char*> (data);

            while (size > 0)
            {
                DWORD written = 0;
                auto piece = (DWORD) juce::jmin (size, (size_t) (1 << 30));

                if (! WriteFile (handle.get(), bytes, piece, &written, nullptr))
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

        bool flushToDisk() override { return FlushFileBuffers (handle.get()) != FALSE; }

    private:
        Handle handle;
    };

    /** JUCE reads files by path only: this reads one already open. */
    class HandleInputStream final : public juce::InputStream
    {
    public:
        HandleInputStream (Handle h, juce::int64 size) : handle (std::move (h)), length (size) {}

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
            LARGE_INTEGER at;
            at.QuadPart = position;
            DWORD got = 0;

            if (maxBytes <= 0 || ! SetFilePointerEx (handle.get(), at, nullptr, FILE_BEGIN) ||
                ! ReadFile (handle.get(), destination, (DWORD) maxBytes, &got, nullptr))
                return 0;

            position += got;
            return (int) got;
        }

    private:
        Handle handle;
        juce::int64 length;
        juce::int64 position = 0;
    };

    bool removeEntries (HANDLE folder, DWORD& error);

    /** Removes one entry of an open folder: a link or a file as a name, a folder emptied first.
        The listing says which; the entry's own handle must agree, or a swap is under way. */
    bool removeEntry (HANDLE folder, const juce::String& name, bool listedAsFolder, DWORD& error)
    {
        ACCESS_MASK access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

        if (listedAsFolder)
            access |= FILE_LIST_DIRECTORY;

        auto item =
            openRelative (folder, name, access, shareAll, openExisting, listedAsFolder ? directoryFile : 0, error);
        BY_HANDLE_FILE_INFORMATION info;

        if (! item.isValid())
            return error == ERROR_FILE_NOT_FOUND;

        if (! attributesOf (item.get(), info, error))
            return false;

        if (isRealFolder (info))
        {
            if (! listedAsFolder)
            {
                error = linkInTheWay;
                return false;
            }

            if (! removeEntries (item.get(), error))
                return false;
        }
        else if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        {
            // A copy of ours: its read-only attribute must not keep it; one with other names is left.
            if (info.nNumberOfLinks > 1)
            {
                error = hasOtherNames;
                return false;
            }

            if (! setAttributes (item.get(), info.dwFileAttributes & ~(DWORD) FILE_ATTRIBUTE_READONLY, error))
                return false;
        }

        return dispose (item.get(), error);
    }

    bool removeEntries (HANDLE folder, DWORD& error)
    {
        struct Entry
        {
            juce::String name;
            bool isFolder;
        };

        std::vector<Entry> entries;
        constexpr size_t bufferSize = 64 * 1024;
        juce::HeapBlock<char> buffer (bufferSize); // from the heap: one for each level of the tree
        auto infoClass = FileIdBothDirectoryRestartInfo;

        for (;;)
        {
            if (! GetFileInformationByHandleEx (folder, infoClass, buffer.get(), (DWORD) bufferSize))
            {
                auto listError = GetLastError();

                if (listError == ERROR_NO_MORE_FILES)
                    break;

                error = listError;
                return false;
            }

            infoClass = FileIdBothDirectoryInfo;

            for (auto* at = buffer.get();;)
            {
                auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*> (at);
                juce::String name (entry->FileName, (size_t) (entry->FileNameLength / sizeof (WCHAR)));

                if (name != "." && name != "..")
                    entries.push_back ({ name, (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                                   (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 });

                if (entry->NextEntryOffset == 0)
                    break;

                at += entry->NextEntryOffset;
            }
        }

        for (auto& entry : entries)
            if (! removeEntry (folder, entry.name, entry.isFolder, error))
                return false;

        return true;
    }

    int asCode (DWORD error)
    {
        return (int) error;
    }
}

struct GuardedFolder::Handles
{
    std::vector<Handle> chain; // the volume root first, the folder last
    HANDLE folder() const { return chain.back().get(); }
};

GuardedFolder::GuardedFolder (const juce::File& f, std::unique_ptr<Handles> h) : folder (f), handles (std::move (h))
{
}

GuardedFolder::~GuardedFolder() = default;

std::unique_ptr<GuardedFolder> GuardedFolder::open (const juce::File& folder, juce::String& error)
{
    error.clear();
    auto path = folder.getFullPathName();
    juce::String root;

    if (path.length() >= 3 && path[1] == ':' && path[2] == '\\')
        root = path.substring (0, 3);
    else if (path.startsWith ("\\\\") && ! path.startsWith ("\\\\?\\") && ! path.startsWith ("\\\\.\\"))
    {
        // A network folder's root is its server and share.
        auto parts = juce::StringArray::fromTokens (path.substring (2), "\\", {});

        if (parts.size() >= 2 && parts[0].isNotEmpty() && parts[1].isNotEmpty())
            root = "\\\\" + parts[0] + "\\" + parts[1] + "\\";
    }

    if (root.isEmpty() || ntCalls().createFile == nullptr)
    {
        error = "The folder " + path + " is not a full path.";
        return {};
    }

    auto describe = [&] (DWORD code) { return FileSystem::describeSystemError (asCode (code), folder); };
    auto handles = std::make_unique<Handles>();

    // Without delete sharing nobody can rename or delete any folder of the chain while it is held.
    Handle volume (CreateFileW (root.toWideCharPointer(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));

    if (volume.get() == INVALID_HANDLE_VALUE)
    {
        volume.release();
        error = "The folder " + path + " cannot be opened: " + describe (GetLastError());
        return {};
    }

    handles->chain.push_back (std::move (volume));
    auto reached = root.dropLastCharacters (1);

    for (auto& part : juce::StringArray::fromTokens (path.substring (root.length()), "\\", {}))
    {
        if (part.isEmpty())
            continue;

        reached << "\\" << part;
        DWORD code = 0;
        auto next = openRelative (handles->folder(), part, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  openExisting, 0, code);
        BY_HANDLE_FILE_INFORMATION info;

        if (! next.isValid() || ! attributesOf (next.get(), info, code))
        {
            error = "The folder " + path + " cannot be opened: " + describe (code);
            return {};
        }

        if (! isRealFolder (info))
        {
            error = "The folder " + path + " cannot be opened: " + reached +
                    (isReparsePoint (info) ? " is a link." : " is not a folder.");
            return {};
        }

        handles->chain.push_back (std::move (next));
    }

    return std::unique_ptr<GuardedFolder> (new GuardedFolder (folder, std::move (handles)));
}

GuardedFolder::Kind GuardedFolder::getKind (const juce::String& relative) const
{
    DWORD error = 0;
    BY_HANDLE_FILE_INFORMATION info;

    if (! openItem (handles->folder(), relative, 0, shareAll, 0, info, error).isValid())
        return Kind::none;

    if (isReparsePoint (info))
        return Kind::link;

    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::folder : Kind::file;
}

juce::int64 GuardedFolder::getSize (const juce::String& relative) const
{
    DWORD error = 0;
    BY_HANDLE_FILE_INFORMATION info;

    if (! openItem (handles->folder(), relative, 0, shareAll, 0, info, error).isValid() || isReparsePoint (info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return -1;

    return (juce::int64) (((juce::uint64) info.nFileSizeHigh << 32) | info.nFileSizeLow);
}

std::unique_ptr<juce::InputStream> GuardedFolder::openForReading (const juce::String& relative, int& error) const
{
    DWORD code = 0;
    BY_HANDLE_FILE_INFORMATION info;
    auto file = openItem (handles->folder(), relative, GENERIC_READ, FILE_SHARE_READ, 0, info, code);

    if (file.isValid())
    {
        if (isReparsePoint (info))
            code = linkInTheWay;
        else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            code = isAFolder;
        else
            return std::make_unique<HandleInputStream> (
                std::move (file), (juce::int64) (((juce::uint64) info.nFileSizeHigh << 32) | info.nFileSizeLow));
    }

    error = asCode (code);
    return {};
}

std::unique_ptr<FileSystem::NewFile> GuardedFolder::createNewFile (const juce::String& relative, int& error)
{
    Parent parent;
    DWORD code = 0;

    if (! findParent (handles->folder(), relative, parent, code))
    {
        error = asCode (code);
        return {};
    }

    // FILE_CREATE fails on anything already there, a link included.
    auto file = openRelative (parent.folder, parent.name, GENERIC_WRITE, 0, createNew, nonDirectoryFile, code);

    if (! file.isValid())
    {
        error = asCode (code);
        return {};
    }

    return std::make_unique<HandleNewFile> (std::move (file));
}

bool GuardedFolder::createFolder (const juce::String& relative, int& error)
{
    Parent parent;
    DWORD code = 0;

    if (findParent (handles->folder(), relative, parent, code) &&
        openRelative (parent.folder, parent.name, FILE_LIST_DIRECTORY, shareAll, createNew, directoryFile, code)
            .isValid())
        return true;

    error = asCode (code);
    return false;
}

bool GuardedFolder::removeFile (const juce::String& relative, int& error)
{
    DWORD code = 0;
    BY_HANDLE_FILE_INFORMATION info;
    auto item = openItem (handles->folder(), relative, DELETE, shareAll, 0, info, code);

    if (item.isValid() && isRealFolder (info))
        code = isAFolder;
    else if (item.isValid() && dispose (item.get(), code))
        return true;

    error = asCode (code);
    return false;
}

bool GuardedFolder::removeEmptyFolder (const juce::String& relative, int& error)
{
    DWORD code = 0;
    BY_HANDLE_FILE_INFORMATION info;
    auto item = openItem (handles->folder(), relative, DELETE, shareAll, 0, info, code);

    if (item.isValid() && ! isRealFolder (info))
        code = isReparsePoint (info) ? linkInTheWay : ERROR_DIRECTORY;
    else if (item.isValid() && dispose (item.get(), code))
        return true;

    error = asCode (code);
    return false;
}

bool GuardedFolder::rename (const juce::String& from, const juce::String& to, bool replace, int& error)
{
    DWORD code = 0;
    BY_HANDLE_FILE_INFORMATION info;
    Parent target;
    auto source = openItem (handles->folder(), from, DELETE, shareAll, 0, info, code);

    if (! source.isValid() || ! findParent (handles->folder(), to, target, code))
    {
        error = asCode (code);
        return false;
    }

    if (replace && getKind (to) == Kind::folder)
    {
        error = asCode (isAFolder);
        return false;
    }

    // The new name is given relative to the target's open parent, so nothing is looked up by path.
    auto nameBytes = (size_t) target.name.length() * sizeof (WCHAR);
    juce::HeapBlock<char> buffer (sizeof (RenameInformation) + nameBytes, true);
    auto* information = reinterpret_cast<RenameInformation*> (buffer.get());
    information->replaceIfExists = replace ? TRUE : FALSE;
    information->rootDirectory = target.folder;
    information->fileNameLength = (ULONG) nameBytes;
    memcpy (information->fileName, target.name.toWideCharPointer(), nameBytes);

    IO_STATUS_BLOCK io {};
    auto& nt = ntCalls();
    auto status = nt.setInformationFile != nullptr
                      ? nt.setInformationFile (source.get(), &io, information,
                                               (ULONG) (sizeof (RenameInformation) + nameBytes), fileRenameInformation)
                      : -1;

    if (status < 0)
    {
        error = asCode (nt.setInformationFile != nullptr ? errorOf (status) : ERROR_PROC_NOT_FOUND);
        return false;
    }

    return true;
}

bool GuardedFolder::removeTree (const juce::String& relative, int& error)
{
    DWORD code = 0;
    BY_HANDLE_FILE_INFORMATION info;
    auto tree = openItem (handles->folder(), relative, DELETE | FILE_LIST_DIRECTORY, shareAll, 0, info, code);

    if (tree.isValid() && ! isRealFolder (info))
        code = isReparsePoint (info) ? linkInTheWay : ERROR_DIRECTORY;
    else if (tree.isValid() && removeEntries (tree.get(), code) && dispose (tree.get(), code))
        return true;

    error = asCode (code);
    return false;
}

bool GuardedFolder::setReadOnly (const juce::String& relative, bool readOnly, int& error)
{
    DWORD code = 0;
    BY_HANDLE_FILE_INFORMATION info;
    auto item = openItem (handles->folder(), relative, FILE_WRITE_ATTRIBUTES, shareAll, 0, info, code);

    if (item.isValid())
    {
        auto attributes = readOnly ? (info.dwFileAttributes | FILE_ATTRIBUTE_READONLY)
                                   : (info.dwFileAttributes & ~(DWORD) FILE_ATTRIBUTE_READONLY);

        if (isReparsePoint (info))
            code = linkInTheWay;
        else if (! isRealFolder (info) && info.nNumberOfLinks > 1)
            code = hasOtherNames;
        else if (attributes == info.dwFileAttributes || setAttributes (item.get(), attributes, code))
            return true;
    }

    error = asCode (code);
    return false;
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
                return describeError ((int) linkInTheWay, relative);
        }
    }

    switch ((DWORD) error)
    {
        case linkInTheWay:
            return "A folder on the path, or the item itself, was replaced by a link.";
        case ERROR_DIRECTORY:
            return "A folder on the path is not a folder.";
        case isAFolder:
            return "The item is a folder.";
        case ERROR_INVALID_NAME:
            return "The name does not lie below the folder.";
        case hasOtherNames:
            return "The file has other names (hard links) elsewhere.";
        default:
            return FileSystem::describeSystemError (error, folder.getChildFile (relative.replaceCharacter ('/', '\\')));
    }
}
