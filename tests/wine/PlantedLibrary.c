/* A DLL left beside the installer by someone else. When Windows loads it, its code runs with the
   installer's rights; this one only records that it ran, in a file named after itself with
   ".ran" appended, and exports nothing. */
#include <windows.h>

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void) reserved;

    if (reason == DLL_PROCESS_ATTACH)
    {
        char path[MAX_PATH + 8];
        DWORD length = GetModuleFileNameA (instance, path, MAX_PATH);

        if (length > 0 && length < MAX_PATH)
        {
            lstrcpyA (path + length, ".ran");
            HANDLE file = CreateFileA (path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);

            if (file != INVALID_HANDLE_VALUE)
                CloseHandle (file);
        }
    }

    return TRUE;
}
