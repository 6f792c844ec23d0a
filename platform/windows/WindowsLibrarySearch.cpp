// The installer's entry point on Windows.
//
// Installers are started from download folders, where anyone who could leave a file there can
// leave a DLL named like one that a program loads by name; Windows would look for it in the
// program's own folder first and run it, here with administrator rights. So before anything can
// load a library by name, the search is restricted to the system folder.
//
// This runs as the executable's entry point, before the C runtime starts and before any static
// initialiser (JUCE's included): only the DLLs imported at load time, which are all on Windows'
// KnownDLLs list, and the runtime's TLS callbacks, which load nothing, come before it. It calls
// nothing of the C or C++ runtime, which is not initialised yet.
//
// Right after, it asks the system to refuse junctions that users without administrator rights
// made, for the same reason: such a junction in a folder users can change would lead this
// elevated program's writes elsewhere. Asked before any other code runs, no file is opened
// without it.

#include "platform/RedirectionTrust.h"

#include <windows.h>

extern "C" int WinMainCRTStartup (void);

namespace
{
    using SetDefaultDllDirectoriesFunction = BOOL (WINAPI*) (DWORD);

    // What the installer loads by name once it runs: its delay-loaded imports, the libraries
    // JUCE loads itself, and two that Windows' own libraries load for a themed window.
    // (JUCE's e-mail function would load MAPI32, which this program never calls.) Those that
    // others load by name while they initialise come before them: comctl32 loads uxtheme.
    const wchar_t* const librariesLoadedByName[] = {
        L"uxtheme.dll", L"dwmapi.dll",  L"version.dll",          L"winmm.dll",
        L"dxgi.dll",    L"wsock32.dll", L"iphlpapi.dll",         L"netapi32.dll",
        L"wininet.dll", L"shcore.dll",  L"UIAutomationCore.dll", L"api-ms-win-core-winrt-l1-1-0.dll",
        L"comctl32.dll"
    };

    // Without SetDefaultDllDirectories (Vista and 7 without the update that added it), the
    // executable's folder cannot be taken out of the search. Loading each library from the
    // system folder by its full path now makes every later load by name find the loaded one;
    // LOAD_WITH_ALTERED_SEARCH_PATH makes their own dependencies come from there too.
    void loadFromSystemFolder()
    {
        wchar_t path[MAX_PATH + 64];
        const auto folderLength = GetSystemDirectoryW (path, MAX_PATH);

        if (folderLength == 0 || folderLength >= MAX_PATH)
            return;

        path[folderLength] = L'\\';

        for (auto* name : librariesLoadedByName)
        {
            auto length = folderLength + 1;

            for (auto* c = name; *c != 0 && length + 1 < sizeof (path) / sizeof (path[0]); ++c)
                path[length++] = *c;

            path[length] = 0;

            if (GetFileAttributesW (path) != INVALID_FILE_ATTRIBUTES)
                LoadLibraryExW (path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }

    void restrictLibrarySearchToSystemFolder()
    {
        // Looked up at run time: kernel32 of older systems does not export it.
        const auto kernel = GetModuleHandleW (L"kernel32.dll");
        const auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction> (
            reinterpret_cast<void*> (GetProcAddress (kernel, "SetDefaultDllDirectories")));

        const auto restricted =
            setDefaultDllDirectories != nullptr && setDefaultDllDirectories (LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;

        // Takes the current folder out of the search where the default cannot be set.
        SetDllDirectoryW (L"");

        if (! restricted)
            loadFromSystemFolder();
    }
}

extern "C" int marquillWindowsEntry (void)
{
    restrictLibrarySearchToSystemFolder();
    Security::enableRedirectionTrust();
    return WinMainCRTStartup();
}
