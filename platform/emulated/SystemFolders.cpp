#include "platform/SystemFolders.h"

#include "platform/FileSystem.h"

// An emulated Windows system: every folder that the installer asks the system for lies
// inside one folder, the system root, which stands for drive C:. A whole machine's
// state (plug-in folders, settings, content libraries) is thus one folder a test can own.
namespace
{
    juce::File systemRoot()
    {
        auto configured = juce::SystemStats::getEnvironmentVariable ("MARQUILL_SYSTEM_ROOT", {});

        if (configured.isNotEmpty())
            return juce::File::getCurrentWorkingDirectory().getChildFile (configured);

        auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        auto base = dataHome.isNotEmpty() ? juce::File (dataHome)
                                          : juce::File ("~").getChildFile (".local").getChildFile ("share");
        return base.getChildFile ("marquill").getChildFile ("C");
    }

    bool is64Bit()
    {
        return juce::SystemStats::getEnvironmentVariable ("MARQUILL_WINDOWS_BITS", "64").trim() != "32";
    }

    juce::File userProfile (const juce::File& root)
    {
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
        root.getChildFile ("Program Files").createDirectory();

        if (is64Bit())
            root.getChildFile ("Program Files (x86)").createDirectory();

        root.getChildFile ("ProgramData").createDirectory();
        roamingFolder (root).createDirectory();
        return root;
    }

    /** The path below the root as Windows reads it: "." and ".." (never above the root), and a
        name that differs only in letter case from an entry already there means that entry. */
    juce::File followIgnoringCase (const juce::File& root, const juce::String& path)
    {
        auto file = root;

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

            auto child = file.getChildFile (name);
            std::vector<FileSystem::FolderEntry> entries;

            if (! child.exists() && FileSystem::listFolder (file, entries))
            {
                juce::String found;

                // The first in order of names, should the folder hold several (Linux allows that).
                for (auto& entry : entries)
                    if (entry.name.equalsIgnoreCase (name) && (found.isEmpty() || entry.name < found))
                        found = entry.name;

                if (found.isNotEmpty())
                    child = file.getChildFile (found);
            }

            file = child;
        }

        return file;
    }
}

namespace SystemFolders
{
    bool isWindows64Bit()
    {
        return is64Bit();
    }

    juce::File getSystemRoot()
    {
        return preparedRoot();
    }

    juce::File getFileFromCommandLine (const juce::String& written, juce::String& error)
    {
        error.clear();
        auto path = written.replaceCharacter ('\\', '/');
        auto first = path[0];

        if (((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) && path[1] == ':')
        {
            auto drive = juce::String::charToString (first).toUpperCase();

            if (drive != "C")
            {
                error = "There is no drive " + drive + ": on this system";
                return {};
            }

            // The working folder lies outside the emulated system, so C:'s own current folder is
            // its root ("C:Plug-Ins" too), as for a Windows program started from another drive.
            return followIgnoringCase (systemRoot(), path.substring (2));
        }

        if (path.startsWith ("//"))
        {
            error = "There are no network folders on this system";
            return {};
        }

        // A path without a drive is the host's, as any Linux program reads it.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    juce::File getProgramFiles (Bitness bitness)
    {
        // The emulation lays out the folders of a fresh installation itself: the answer needs
        // no look at the path.
        if (bitness == Bitness::bits32)
            return preparedRoot().getChildFile (is64Bit() ? "Program Files (x86)" : "Program Files");

        return is64Bit() ? preparedRoot().getChildFile ("Program Files") : juce::File();
    }

    juce::File getSpecialLocation (juce::File::SpecialLocationType type)
    {
        using L = juce::File::SpecialLocationType;

        switch (type)
        {
            case L::globalApplicationsDirectory:
                return getProgramFiles (Bitness::bits32);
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
            case L::invokedExecutableFile:
            case L::currentExecutableFile:
            case L::currentApplicationFile:
            case L::hostApplicationPath:
            default:
                return juce::File::getSpecialLocation (type);
        }
    }

    juce::File getLocalApplicationData()
    {
        return userProfile (preparedRoot()).getChildFile ("AppData").getChildFile ("Local");
    }

    juce::String getPropertiesFolderName (const juce::String& folderName, bool commonToAllUsers)
    {
        auto base = getSpecialLocation (commonToAllUsers ? juce::File::commonApplicationDataDirectory
                                                         : juce::File::userApplicationDataDirectory);
        // An absolute folder name makes juce::PropertiesFile ignore its own base folder.
        return base.getChildFile (folderName).getFullPathName();
    }

    juce::File getWorkingFolder()
    {
        return juce::File::getCurrentWorkingDirectory();
    }
}
