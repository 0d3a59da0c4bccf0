// A key press read into the client library's queue of the framework's X connection by a synchronous
// request, as one of the framework's own requests (while it draws, or destroys a window) reads in what has
// come: the connection does not become readable for it. The X headers' macros clash with the test
// framework's, so this file includes neither it nor the test support.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/keysym.h>

namespace ostrel::uitest
{

namespace
{
// X's KeyPress event type, whose macro the framework's header takes away (it clashes with its class).
constexpr int keyPressEventType = 2;
} // namespace

bool queueUnseenKeyPress (juce::Component& window);

bool queueUnseenKeyPress (juce::Component& window)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = window.getPeer();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || peer == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XEvent event{};
    event.xkey.type = keyPressEventType;
    event.xkey.display = display;
    event.xkey.window = reinterpret_cast<::Window> (peer->getNativeHandle());
    event.xkey.root = DefaultRootWindow (display);
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode (display, XK_q);
    if (event.xkey.keycode == 0)
        return false;
    // Sent to the client that made the window, that is back to this connection; the round trip after it
    // reads it in before its reply, without serving it.
    if (XSendEvent (display, event.xkey.window, False, NoEventMask, &event) == 0)
        return false;
    XSync (display, False);
    return XEventsQueued (display, QueuedAlready) > 0;
}

} // namespace ostrel::uitest
