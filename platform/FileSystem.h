#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Files and folders as the system keeps them, where juce::File says too little: volumes,
    listings, links and junctions, the read-only attribute, files in use, and steps that replace
    or create a file whole. */
namespace FileSystem
{
    /** The volume key of a path: its volume root, one blank, and the volume's label. */
    juce::String getVolumeKey (const juce::File& file);

    /** Bytes free for the user on the volume holding the path (or its nearest existing parent). */
    juce::int64 getBytesFreeOnVolume (const juce::File& file);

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

    /** True when another program keeps the file, or a file below the folder, open in a way that
        stops it being moved (Windows: open without delete sharing; the emulation: a lock (flock)
        that another open file description holds on it). Links are not entered. */
    bool isInUse (const juce::File& file);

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

    /** Removes a program file, also the running program's own: Windows keeps a running
        program's file, so it is moved out of its folder (which can then go) and deleted at the
        next restart. True when the file is no longer where it was. */
    bool removeProgramFile (const juce::File& program);

    /** Deletes the copies of running uninstallers that removeProgramFile left in the temporary
        folder (Windows deletes them at the next restart only); those still running stay. */
    void removeLeftProgramCopies();
}
