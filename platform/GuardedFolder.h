#pragma once

#include "platform/FileSystem.h"

#include <memory>

/** A folder held open so that work below it can never be led out of it by a link.

    An elevated run writes and deletes inside folders that a standard user can change (the
    content library, whose sub-folders users add to and own). Acting on full paths there leaves a
    gap between a check and the step in which the user can swap a folder for a link (a junction
    or a symbolic link) and make the administrator's process act elsewhere. So the folder is
    opened once, each component of its path from the volume root on, none of them followed as a
    link; every name below it is then reached from that open folder one component at a time, and
    a link on the way is never followed: the step fails and says why.

    On Windows the handles of the whole chain stay open without delete sharing while the object
    lives, so no component of the folder's own path can be renamed or replaced, and every name
    below it is opened relative to the handle of its parent (NtCreateFile with a root directory).
    On the emulation the folder is a descriptor (O_PATH) and names are reached with openat and
    its kin; a component moved elsewhere after the open is still the folder that was opened.

    Names are relative, "a/b/c" (on Windows backslashes separate too); "..", ".", empty parts and
    absolute names are refused. Error codes are the system's (errno, GetLastError): describeError
    turns them into the texts shown to users.
*/
class GuardedFolder final
{
public:
    ~GuardedFolder();

    /** Opens the folder as its path is at this moment, none of its components followed as a link:
        a link on the path fails with the reason in error. The caller resolves a link that it means
        to follow (once, before this) and passes the folder it leads to. */
    static std::unique_ptr<GuardedFolder> open (const juce::File& folder, juce::String& error);

    /** The folder's path as it was opened. */
    const juce::File& getFolder() const noexcept { return folder; }

    enum class Kind
    {
        none, // nothing there, or a folder on the way is missing, a file or a link
        file,
        folder,
        link // a symbolic link, a junction or another reparse point, never looked through
    };

    Kind getKind (const juce::String& relative) const;

    /** The size of a file (no link); -1 for anything else. */
    juce::int64 getSize (const juce::String& relative) const;

    /** A file (no link) open for reading, for a check of its bytes before it is deleted or
        replaced; null with the system's error code when it cannot be opened. */
    std::unique_ptr<juce::InputStream> openForReading (const juce::String& relative, int& error) const;

    /** Creates a file that must not exist (a link there counts as existing), for writing.
        Its folders must exist. */
    std::unique_ptr<FileSystem::NewFile> createNewFile (const juce::String& relative, int& error);

    /** Creates one folder, whose parent must exist. */
    bool createFolder (const juce::String& relative, int& error);

    /** Removes a file, or a link as a link; a folder is refused. */
    bool removeFile (const juce::String& relative, int& error);

    /** Removes an empty folder; a link is refused. */
    bool removeEmptyFolder (const juce::String& relative, int& error);

    /** Renames a file, a folder or a link (as a link) to another name below the folder. With
        replace a file or a link at the new name is replaced in the same step (never a folder);
        without, anything there makes it fail. */
    bool rename (const juce::String& from, const juce::String& to, bool replace, int& error);

    /** Removes a folder and everything below it; links below it are removed as links and never
        entered. A link at the name itself is refused. */
    bool removeTree (const juce::String& relative, int& error);

    /** Sets or clears the read-only attribute of a file or a folder (on the emulation the owner's
        write bit). A link is refused, and so is a file that has other names (a hard link), whose
        attribute would change wherever those names are. */
    bool setReadOnly (const juce::String& relative, bool readOnly, int& error);

    /** The text for an error code that these operations gave: a folder on the way replaced by a
        link, a name that cannot be below the folder, or what FileSystem::describeSystemError says. */
    juce::String describeError (int error, const juce::String& relative) const;

private:
    struct Handles;

    GuardedFolder (const juce::File& folder, std::unique_ptr<Handles> handles);

    juce::File folder;
    std::unique_ptr<Handles> handles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedFolder)
};
