/* A DXGI that reports no display hardware, as remote sessions and some virtual machines do:
   CreateDXGIFactory fails with DXGI_ERROR_UNSUPPORTED and gives no factory. */
#include <windows.h>

__declspec (dllexport) HRESULT WINAPI CreateDXGIFactory (REFIID riid, void** factory)
{
    (void) riid;

    if (factory != NULL)
        *factory = NULL;

    return (HRESULT) 0x887A0004L;
}
