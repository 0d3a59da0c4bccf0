// display-heartbeat [milliseconds]: sends every top-level window of the display an empty client message
// at a steady pace until its standard input closes, as the ongoing traffic of a desktop would.
//
// The framework serves a display's events when its connection becomes readable. Events that one of its
// synchronous requests has read in meanwhile (a window resized, the pointer asked for) wait in the client
// library's queue for the next event to arrive; input a test sends comes all at once, with nothing after
// it, and could wait for ever on a bare virtual server. A message the program ignores ends that wait.

#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdlib>

namespace
{
// Windows come and go between the query and the send.
int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
}

/** Whether standard input has closed within the time (the test ended or went away). */
bool inputClosedWithin (int milliseconds)
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll (&input, 1, milliseconds) <= 0)
        return false;
    char buffer[64];
    return read (STDIN_FILENO, buffer, sizeof (buffer)) <= 0;
}
} // namespace

int main (int argc, char** argv)
{
    const int interval = argc > 1 ? std::atoi (argv[1]) : 50;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 1;
    XSetErrorHandler (&ignoreErrors);
    const Atom heartbeat = XInternAtom (display, "VENDRALL_TEST_HEARTBEAT", False);

    while (!inputClosedWithin (interval > 0 ? interval : 50))
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            continue;
        for (unsigned int i = 0; i < count; ++i)
        {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = heartbeat;
            event.xclient.format = 32;
            // No event mask: the message goes to the client that made the window.
            XSendEvent (display, children[i], False, NoEventMask, &event);
        }
        if (children != nullptr)
            XFree (children);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return 0;
}
