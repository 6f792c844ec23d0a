/* Holds a file open the way a host holds a loaded plug-in: read access, no sharing at all, so
   that no other program can open it for deletion or rename anything above it. Creates the
   "ready" file once the file is held, and lets it go when the "stop" file appears.
   Usage: HoldOpen.exe FILE READY STOP (Windows paths). */
#include <windows.h>

int wmain (int argc, wchar_t** argv)
{
    HANDLE held, ready;

    if (argc != 4)
        return 2;

    held = CreateFileW (argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);

    if (held == INVALID_HANDLE_VALUE)
        return 1;

    ready = CreateFileW (argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);

    if (ready == INVALID_HANDLE_VALUE)
        return 1;

    CloseHandle (ready);

    while (GetFileAttributesW (argv[3]) == INVALID_FILE_ATTRIBUTES)
        Sleep (100);

    CloseHandle (held);
    return 0;
}
