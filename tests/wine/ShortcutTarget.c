/* Reads a shell link as the shell does (IShellLinkW through IPersistFile) and prints what it
   leads to, one line: "<target>|<working folder>|<icon>,<index>". Exit code 1 when the file is
   no link the shell reads. Used by the check of the standalone page under Wine. */
#define COBJMACROS
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdio.h>

int wmain (int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;

    if (FAILED (CoInitializeEx (NULL, COINIT_APARTMENTTHREADED)))
        return 3;

    IShellLinkW* link = NULL;
    IPersistFile* file = NULL;
    wchar_t target[MAX_PATH] = { 0 }, folder[MAX_PATH] = { 0 }, icon[MAX_PATH] = { 0 };
    int index = 0;

    if (FAILED (CoCreateInstance (&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void**) &link))
        || FAILED (IShellLinkW_QueryInterface (link, &IID_IPersistFile, (void**) &file))
        || FAILED (IPersistFile_Load (file, argv[1], STGM_READ))
        || IShellLinkW_GetPath (link, target, MAX_PATH, NULL, SLGP_RAWPATH) != S_OK)
        return 1;

    IShellLinkW_GetWorkingDirectory (link, folder, MAX_PATH);
    IShellLinkW_GetIconLocation (link, icon, MAX_PATH, &index);
    printf ("%ls|%ls|%ls,%d\n", target, folder, icon, index);
    return 0;
}
