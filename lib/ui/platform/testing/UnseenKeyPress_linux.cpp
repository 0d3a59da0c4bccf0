// A key press read in from the framework's X connection without the connection becoming readable for it:
// by a synchronous request, as one of the framework's own requests (while it draws, or destroys a window)
// reads in what has come, or by a long write. The X headers' macros clash with the test framework's, so
// this file includes neither it nor the test support.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/keysym.h>

#include <optional>
#include <utility>
#include <vector>

#include <poll.h>

namespace ostrel::uitest
{

namespace
{
// X's KeyPress event type, whose macro the framework's header takes away (it clashes with its class).
constexpr int keyPressEventType = 2;

/** The framework's display and the window of the component's peer, or nothing without them. */
std::optional<std::pair<Display*, ::Window>> findWindow (juce::Component& window)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = window.getPeer();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || peer == nullptr)
        return std::nullopt;
    return std::pair{windowSystem->getDisplay(), reinterpret_cast<::Window> (peer->getNativeHandle())};
}

/** Sends the key Q to the client that made the window, over the given connection; false when it could not. */
bool sendKeyPress (Display* sender, ::Window target)
{
    XEvent event{};
    event.xkey.type = keyPressEventType;
    event.xkey.display = sender;
    event.xkey.window = target;
    event.xkey.root = DefaultRootWindow (sender);
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode (sender, XK_q);
    return event.xkey.keycode != 0 && XSendEvent (sender, target, False, NoEventMask, &event) != 0;
}
} // namespace

bool queueUnseenKeyPress (juce::Component& window);
bool readInUnseenKeyPressWhileWriting (juce::Component& window);

bool queueUnseenKeyPress (juce::Component& window)
{
    const auto found = findWindow (window);
    if (!found)
        return false;
    const auto [display, target] = *found;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // Sent back to this connection; the round trip after it reads it in before its reply, without serving
    // it.
    if (!sendKeyPress (display, target))
        return false;
    XSync (display, False);
    return XEventsQueued (display, QueuedAlready) > 0;
}

/**
    A key press taken off the framework's X connection by the library beneath the client library while it
    writes a long request (a picture put without shared memory): the write reads in what has come, and the
    client library neither moves it into its own queue nor looks again. The connection is no longer
    readable and the client library's queue is empty; true when that is so. The key is sent from a
    connection of its own; the picture, 64 KiB, goes into a pixmap, which no event reports.
*/
bool readInUnseenKeyPressWhileWriting (juce::Component& window)
{
    const auto found = findWindow (window);
    if (!found)
        return false;
    const auto [display, target] = *found;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const int screen = DefaultScreen (display);
    const auto depth = static_cast<unsigned int> (DefaultDepth (display, screen));
    constexpr unsigned int width = 256, height = 64;
    const auto pixmap = XCreatePixmap (display, target, width, height, depth);
    auto* gc = XCreateGC (display, pixmap, 0, nullptr);
    std::vector<char> pixels (width * height * 4, 0);
    auto* picture = XCreateImage (display, DefaultVisual (display, screen), depth, ZPixmap, 0, pixels.data(),
                                  width, height, 32, 0);
    // What these requests answer comes before the key.
    XSync (display, False);

    auto* sender = XOpenDisplay (DisplayString (display));
    bool sent = false;
    if (sender != nullptr)
    {
        sent = sendKeyPress (sender, target);
        XSync (sender, False);
        XCloseDisplay (sender);
    }

    pollfd connection{ConnectionNumber (display), POLLIN, 0};
    // Only a hang of the server reaches this.
    constexpr int arrivalLimitMilliseconds = 60000;
    bool hidden = false;
    if (sent && picture != nullptr && poll (&connection, 1, arrivalLimitMilliseconds) == 1)
    {
        XPutImage (display, pixmap, gc, picture, 0, 0, 0, 0, width, height);
        connection.revents = 0;
        hidden = XEventsQueued (display, QueuedAlready) == 0 && poll (&connection, 1, 0) == 0;
    }
    if (picture != nullptr)
    {
        picture->data = nullptr; // the vector's
        XDestroyImage (picture);
    }
    XFreeGC (display, gc);
    XFreePixmap (display, pixmap);
    return hidden;
}

} // namespace ostrel::uitest
