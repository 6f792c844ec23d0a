/* A small CLAP host for the installer's checks, as a host scans plug-ins: it loads a .clap,
   reads its clap_entry, calls init with the file's full path, asks for the plug-in factory and
   prints each plug-in's descriptor, then calls deinit and unloads it.

   ClapHost FILE.clap     one plug-in file
   ClapHost /scan FOLDER  every .clap file in or below FOLDER, as hosts scan Common Files\CLAP

   Each plug-in is a line: "<file>: <id> | <name> | <vendor> | <version>". Exit code 0 when at
   least one plug-in was described, 1 when none was found, 2 when a file could not be loaded. */
#include "ClapAbi.h"

#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static int found;
static int failed;

static void printUtf8 (const wchar_t* text, FILE* stream)
{
    char utf8[4 * MAX_PATH];
    WideCharToMultiByte (CP_UTF8, 0, text, -1, utf8, (int) sizeof (utf8), NULL, NULL);
    fputs (utf8, stream);
}

static const char* orNothing (const char* text)
{
    return text != NULL ? text : "(none)";
}

static void describe (const wchar_t* path)
{
    wchar_t full[MAX_PATH];
    char fullUtf8[4 * MAX_PATH];

    if (GetFullPathNameW (path, MAX_PATH, full, NULL) == 0)
        wcsncpy (full, path, MAX_PATH - 1);

    WideCharToMultiByte (CP_UTF8, 0, full, -1, fullUtf8, (int) sizeof (fullUtf8), NULL, NULL);
    HMODULE module = LoadLibraryW (full);

    if (module == NULL)
    {
        fprintf (stderr, "%s: cannot be loaded (error %lu)\n", fullUtf8, GetLastError());
        ++failed;
        return;
    }

    const ClapPluginEntry* entry = (const ClapPluginEntry*) (void*) GetProcAddress (module, "clap_entry");

    if (entry == NULL || entry->clapVersion.major != 1)
    {
        fprintf (stderr, "%s: %s\n", fullUtf8, entry == NULL ? "exports no clap_entry" : "is not of CLAP 1.x");
        ++failed;
    }
    else if (! entry->init (fullUtf8))
    {
        fprintf (stderr, "%s: init failed\n", fullUtf8);
        ++failed;
    }
    else
    {
        const ClapPluginFactory* factory = (const ClapPluginFactory*) entry->getFactory (CLAP_PLUGIN_FACTORY_ID);
        uint32_t count = factory != NULL ? factory->getPluginCount (factory) : 0;

        if (factory == NULL)
            fprintf (stderr, "%s: no plug-in factory\n", fullUtf8);

        for (uint32_t i = 0; i < count; ++i)
        {
            const ClapPluginDescriptor* d = factory->getPluginDescriptor (factory, i);

            if (d == NULL)
                continue;

            printf ("%s: %s | %s | %s | %s\n", fullUtf8, orNothing (d->id), orNothing (d->name), orNothing (d->vendor),
                    orNothing (d->version));
            ++found;
        }

        entry->deinit();
    }

    fflush (stdout);
    FreeLibrary (module);
}

static int endsWithClap (const wchar_t* name)
{
    size_t length = wcslen (name);
    return length > 5 && _wcsicmp (name + length - 5, L".clap") == 0;
}

static void scan (const wchar_t* folder)
{
    wchar_t pattern[MAX_PATH];
    WIN32_FIND_DATAW data;
    _snwprintf (pattern, MAX_PATH, L"%ls\\*", folder);
    pattern[MAX_PATH - 1] = 0;
    HANDLE search = FindFirstFileW (pattern, &data);

    if (search == INVALID_HANDLE_VALUE)
        return;

    do
    {
        wchar_t path[MAX_PATH];

        if (wcscmp (data.cFileName, L".") == 0 || wcscmp (data.cFileName, L"..") == 0)
            continue;

        _snwprintf (path, MAX_PATH, L"%ls\\%ls", folder, data.cFileName);
        path[MAX_PATH - 1] = 0;

        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            scan (path);
        else if (endsWithClap (data.cFileName))
            describe (path);
    } while (FindNextFileW (search, &data));

    FindClose (search);
}

int wmain (int argc, wchar_t** argv)
{
    if (argc == 3 && wcscmp (argv[1], L"/scan") == 0)
    {
        scan (argv[2]);
    }
    else if (argc == 2)
    {
        describe (argv[1]);
    }
    else
    {
        fputs ("usage: ClapHost FILE.clap | ClapHost /scan FOLDER\n", stderr);
        return 2;
    }

    if (found == 0 && failed == 0)
    {
        fputs ("no CLAP plug-in found in ", stderr);
        printUtf8 (argv[argc - 1], stderr);
        fputs ("\n", stderr);
    }

    return failed > 0 ? 2 : (found > 0 ? 0 : 1);
}
