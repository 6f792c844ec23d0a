// Asks a window to close as a window manager's close button does: a WM_DELETE_WINDOW message.
//   close_window          holds the two atoms in being until killed
//   close_window WINDOW   sends the message to the window
// Without a window manager nobody makes the atoms, and a JUCE window, which only looks them up
// when it starts, then ignores the message; the server forgets them once its last client leaves.
#include <X11/Xlib.h>

#include <cstdlib>
#include <unistd.h>

int main (int argc, char** argv)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return 2;

    auto protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    auto deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);

    if (argc < 2)
    {
        for (;;)
            pause();
    }

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) std::strtoul (argv[1], nullptr, 0);
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;

    auto sent = XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
    return sent != 0 ? 0 : 1;
}
