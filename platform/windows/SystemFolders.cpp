#include "platform/SystemFolders.h"

#include <windows.h>

namespace
{
    using IsWow64ProcessFunction = BOOL (WINAPI*) (HANDLE, PBOOL);
}

namespace SystemFolders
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

    juce::File getFileFromCommandLine (const juce::String& path, juce::String& error)
    {
        error.clear();

        // Windows reads both separators; JUCE's paths take backslashes.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path.replaceCharacter ('/', '\\'));
    }

    juce::File getProgramFiles (Bitness bitness)
    {
        // What a 32-bit program is shown as the applications folder: Program Files (x86) on 64-bit
        // Windows, where the 64-bit folder is the same path without the suffix.
        auto programFiles32 = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);

        if (bitness == Bitness::bits32)
            return programFiles32;

        if (! isWindows64Bit())
            return {};

        auto path = programFiles32.getFullPathName();

        if (! path.contains ("(x86)"))
            return {};

        juce::File withoutX86 (path.replace (" (x86)", "", true));
        return withoutX86.isDirectory() ? withoutX86 : juce::File ("C:\\Program Files");
    }

    juce::File getSpecialLocation (juce::File::SpecialLocationType type)
    {
        return juce::File::getSpecialLocation (type);
    }

    juce::File getLocalApplicationData()
    {
        return juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
    }

    juce::String getPropertiesFolderName (const juce::String& folderName, bool)
    {
        return folderName;
    }

    juce::File getWorkingFolder()
    {
        return juce::File::getCurrentWorkingDirectory();
    }
}
