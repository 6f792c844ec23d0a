/* A Windows DLL that stands in for a plug-in binary: signing needs a real one. */
#include <windows.h>

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void) instance; (void) reason; (void) reserved;
    return TRUE;
}

__declspec (dllexport) int fixtureVersion (void)
{
    return FIXTURE_VERSION;
}
