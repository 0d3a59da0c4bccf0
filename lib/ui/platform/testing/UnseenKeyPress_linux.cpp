// A key press placed in the client library's queue of the framework's X connection, as one of its
// synchronous requests would have read it in: the connection does not become readable for it. The X
// headers' macros clash with the test framework's, so this file includes neither it nor the test support.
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
    XPutBackEvent (display, &event);
    return true;
}

} // namespace ostrel::uitest
