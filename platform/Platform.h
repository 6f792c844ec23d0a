#pragma once

#include "app/JuceIncludes.h"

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
