/* A standalone program as a maker ships one beside the plug-ins: a window with a title of its
   own. Run by the check of the standalone page under Wine after the installer put it in place.
   Optional arguments: a file that receives the title read back from the shown window, and the
   seconds after which the program ends by itself (default: it waits to be closed). */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static const wchar_t title[] = L"Tessel Standalone";

static LRESULT CALLBACK windowProc (HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_TIMER || message == WM_CLOSE)
    {
        DestroyWindow (window);
        return 0;
    }

    if (message == WM_DESTROY)
    {
        PostQuitMessage (0);
        return 0;
    }

    return DefWindowProcW (window, message, w, l);
}

int WINAPI wWinMain (HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    (void) previous;
    (void) commandLine;

    WNDCLASSW windowClass = { 0 };
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"TesselStandalone";
    windowClass.hCursor = LoadCursor (NULL, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH) (COLOR_WINDOW + 1);

    if (! RegisterClassW (&windowClass))
        return 2;

    HWND window = CreateWindowW (L"TesselStandalone", title, WS_OVERLAPPEDWINDOW, 40, 40, 400, 300, NULL, NULL,
                                 instance, NULL);

    if (window == NULL)
        return 3;

    ShowWindow (window, show == SW_HIDE ? SW_SHOWNORMAL : show);
    UpdateWindow (window);

    int count = 0;
    wchar_t** arguments = CommandLineToArgvW (GetCommandLineW(), &count);

    if (arguments != NULL && count > 1)
    {
        wchar_t shown[256] = { 0 };
        GetWindowTextW (window, shown, 256);
        FILE* out = _wfopen (arguments[1], L"w");

        if (out != NULL)
        {
            fprintf (out, "%ls %s\n", shown, IsWindowVisible (window) ? "visible" : "hidden");
            fclose (out);
        }
    }

    if (arguments != NULL && count > 2)
        SetTimer (window, 1, (UINT) (_wtoi (arguments[2]) * 1000), NULL);

    MSG message;

    while (GetMessageW (&message, NULL, 0, 0) > 0)
    {
        TranslateMessage (&message);
        DispatchMessageW (&message);
    }

    return 0;
}
