#pragma once

#include <juce_core/juce_core.h>

/** The folders the system gives a program: Program Files of either bitness, the application-data
    folders, the temporary folder, the program's own file and its working folder. Nothing outside
    the platform layer asks the system for a folder: on the emulation these lie inside one folder,
    the system root, which stands for C:.
*/
namespace SystemFolders
{
    /** True when the installer runs on 64-bit Windows (a 32-bit process under WOW64). */
    bool isWindows64Bit();

    enum class Bitness
    {
        bits32,
        bits64
    };

    /** The Program Files folder that programs of the bitness go to: for 32-bit programs the one
        a 32-bit program sees (Program Files (x86) on 64-bit Windows), for 64-bit programs
        C:\Program Files, and nothing where the system has no such folder (on 32-bit Windows). */
    juce::File getProgramFiles (Bitness bitness);

    /** A special location; the application-data folders and Program Files are those of
        the (possibly emulated) Windows system. */
    juce::File getSpecialLocation (juce::File::SpecialLocationType type);

    /** The user's own local application-data folder (%LOCALAPPDATA%), below which a user
        installs plug-ins for no one else: "Programs\Common\CLAP". */
    juce::File getLocalApplicationData();

    /** The folder the program was started in. */
    juce::File getWorkingFolder();

    /** The folder name to give juce::PropertiesFile::Options so that its default file
        lies below the user's (or the common) application-data folder. */
    juce::String getPropertiesFolderName (const juce::String& folderName, bool commonToAllUsers);

    /** The root folder of the emulated system (empty on Windows). */
    juce::File getSystemRoot();

    /** The file that a path given on the command line names, read as the system reads such a
        path: backslashes and slashes both separate, and a relative path starts in the working
        folder. On the emulation a path with a drive letter names the emulated system, C: being
        its root, where letter case does not tell folders apart (as on Windows); a drive or a
        network folder that the system does not have gives no file, and the reason in error. */
    juce::File getFileFromCommandLine (const juce::String& path, juce::String& error);
}
