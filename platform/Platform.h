#pragma once

#include <juce_core/juce_core.h>
#include "platform/RedirectionTrust.h"

#include <vector>

/** The only place that knows which operating system the installer runs on.

    On Windows these are the real system calls. Everywhere else a whole Windows
    machine is emulated inside one folder, the system root, which stands for C:.
*/
namespace Platform
{
    /** True when the installer runs on 64-bit Windows (a 32-bit process under WOW64). */
    bool isWindows64Bit();

    /** The global applications folder as a 32-bit program sees it. */
    juce::File getGlobalApplicationsFolder();

    /** C:\Program Files, where a 64-bit Program Files folder is assumed when none is found. */
    juce::File getDefaultProgramFiles64();

    /** A special location; the application-data folders and Program Files are those of
        the (possibly emulated) Windows system. */
    juce::File getSpecialLocation (juce::File::SpecialLocationType type);

    /** The folder name to give juce::PropertiesFile::Options so that its default file
        lies below the user's (or the common) application-data folder. */
    juce::String getPropertiesFolderName (const juce::String& folderName, bool commonToAllUsers);

    /** The volume key of a path: its volume root, one blank, and the volume's label. */
    juce::String getVolumeKey (const juce::File& file);

    /** Bytes free for the user on the volume holding the path (or its nearest existing parent). */
    juce::int64 getBytesFreeOnVolume (const juce::File& file);

    /** Sets or clears the read-only attribute, optionally on everything below a folder. */
    bool setReadOnly (const juce::File& file, bool readOnly, bool recursive);

    /** True when the item is marked read-only. */
    bool isReadOnly (const juce::File& file);

    /** Creates a symbolic link at linkFile pointing to target, as a folder link or a file link
        (Windows keeps the two apart, and a link of the wrong kind cannot be opened; where the
        target already exists as the other kind, this fails). A link already there is replaced,
        even when it dangles; a file or folder in the way makes it fail. */
    bool createSymbolicLink (const juce::File& linkFile, const juce::File& target, bool targetIsFolder);

    /** The folder a link (a symbolic link; on Windows a junction too) finally leads to; nothing
        when the file is no link, or leads to no existing folder. */
    juce::File getLinkedFolder (const juce::File& file);

    /** The folder as it really lies, every link and junction on its path resolved (a plug-in
        folder the user moved to another drive and left a junction for, say); the folder itself
        when it is not there or cannot be resolved. Resolved once before a step's work, so that
        what is followed on purpose is known, and nothing on the way changes unseen after. */
    juce::File getRealFolder (const juce::File& folder);

    /** Renames a file or a folder within its own folder, as a whole or not at all: Windows
        refuses while any file below it is open without delete sharing (a host with the plug-in
        loaded), and then nothing has moved. The emulation refuses likewise while another open
        file description holds a lock (flock) on a file below it. */
    bool moveAside (const juce::File& item, const juce::File& newItem);

    /** Moves a file or folder onto a name in the same folder in one step, replacing a file there
        (never a folder): at every moment the name holds the earlier file or the new one. The
        moved item keeps its own access rights. */
    bool replaceFile (const juce::File& source, const juce::File& target);

    /** A file this program has just created, open for writing. */
    class NewFile
    {
    public:
        virtual ~NewFile() = default;
        virtual bool write (const void* data, size_t size) = 0;

        /** True once every byte written is on the disk itself. */
        virtual bool flushToDisk() = 0;
    };

    /** Creates the file, which must not exist (nor be a link), for writing; null with the
        system's error code when that fails. */
    std::unique_ptr<NewFile> createNewFile (const juce::File& file, int& error);

    /** The system's code for the last failure of this thread (errno, GetLastError). */
    int getLastSystemError();

    /** Why a write or a rename at the path failed, in the words Windows uses ("There is not
        enough space on the disk.", "Access is denied.", "The file is in use.", or the system's
        own text); 0 when the system gave no code, for which a full volume is the usual cause. */
    juce::String describeSystemError (int error, const juce::File& file);

    /** True when another program keeps the file, or a file below the folder, open in a way that
        stops it being moved (Windows: open without delete sharing; the emulation: a lock on it). */
    bool isInUse (const juce::File& file);

    /** One entry of a folder listing. */
    struct FolderEntry
    {
        juce::String name;
        bool isFolder; // a folder, or a link to one
        bool isLink;
    };

    /** Lists a folder's entries in the order the file system keeps them, without reading
        each entry's details (a walk of a large tree is then as quick as the system's own). */
    bool listFolder (const juce::File& folder, std::vector<FolderEntry>& entries);

    /** Identifies a folder on its volume, so that a walk can tell when it comes round again. */
    juce::String getFolderIdentity (const juce::File& folder);

    /** The root folder of the emulated system (empty on Windows). */
    juce::File getSystemRoot();

    /** The file that a path given on the command line names, read as the system reads such a
        path: backslashes and slashes both separate, and a relative path starts in the working
        folder. On the emulation a path with a drive letter names the emulated system, C: being
        its root, where letter case does not tell folders apart (as on Windows); a drive or a
        network folder that the system does not have gives no file, and the reason in error. */
    juce::File getFileFromCommandLine (const juce::String& path, juce::String& error);

    /** One value of a registry key: text (REG_SZ) or a number (REG_DWORD). */
    struct RegistryValue
    {
        juce::String name;
        juce::String text;
        juce::uint32 number = 0;
        bool isNumber = false;
    };

    /** Creates the key below HKEY_LOCAL_MACHINE, in the 64-bit view of a 64-bit Windows (where
        the installed-apps list and package managers look first), and sets the values; values
        not given keep theirs. The key path is below the hive, as "SOFTWARE\Microsoft\...". */
    bool writeMachineKey (const juce::String& keyPath, const std::vector<RegistryValue>& values);

    /** The values of a key below HKEY_LOCAL_MACHINE (64-bit view); false when there is no such key. */
    bool readMachineKey (const juce::String& keyPath, std::vector<RegistryValue>& values);

    /** Removes a key below HKEY_LOCAL_MACHINE (64-bit view) with its values; true when it is gone. */
    bool deleteMachineKey (const juce::String& keyPath);

    /** Makes the folder (created when missing) one that only administrators can change, before a
        program that an administrator will run, or what such a program trusts, is written there:
        owned by the administrators, full control for them and the system, read and execute for
        users, nothing inherited from its parent. Where users may create folders (ProgramData), a
        user could otherwise make it first and plant or swap its files. The emulation makes it
        mode 0755, owned by the running user or root (root takes another user's folder over).
        False when that cannot be done, also when the folder is a link. */
    bool secureProgramFolder (const juce::File& folder);

    /** True when the folder exists, is no link, and belongs to the administrators, the system or
        the user running this program (the emulation: the running user or root): nobody else can
        have put it there. */
    bool isOwnedByAdministrators (const juce::File& folder);

    /** Who made a link (the link itself, not what it leads to): the account's name, and whether
        it is the administrators, the system or the user running this program. False when the
        file is no link or its owner cannot be read. */
    bool getLinkOwner (const juce::File& link, juce::String& ownerName, bool& trusted);

    /** Removes a program file, also the running program's own: Windows keeps a running
        program's file, so it is moved out of its folder (which can then go) and deleted at the
        next restart. True when the file is no longer where it was. */
    bool removeProgramFile (const juce::File& program);

    /** Deletes the copies of running uninstallers that removeProgramFile left in the temporary
        folder (Windows deletes them at the next restart only); those still running stay. */
    void removeLeftProgramCopies();

    /** From now on the system's requests to stop the program (Ctrl+C, a termination request,
        where the system sends such signals) only raise a flag, so that the program can meet
        work under way as it meets "Cancel" rather than end in the middle of a write. */
    void catchStopSignals();

    /** True when a stop request came since the last call. */
    bool takeStopSignal();

    /** True when the bytes lie in a read-only mapping of a file (an executable's read-only
        data), whose pages the system can always read again from the file. */
    bool isReadOnlyFileMapping (const void* data, size_t size);

    /** Lets the system take back the whole pages within the bytes, which must lie in a read-only
        mapping of a file: they stay readable and are read again from the file when needed. */
    void releaseReadPages (const void* data, size_t size);
}
