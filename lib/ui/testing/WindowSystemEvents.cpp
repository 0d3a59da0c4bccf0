// The framework's view of the X connection, which its public header only shows with the X headers. The X
// headers' macros clash with the test framework's, so this file includes neither the test support header
// nor the test framework.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ostrel::uitest
{

void handleWindowSystemEvents();
void ignoreServerPointerEvents();
bool typeKeyAsKeyboard (const char* keyName, bool withCtrl);

void ignoreServerPointerEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    auto* display = windowSystem->getDisplay();
    constexpr long pointerEvents = ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                                   PointerMotionMask | PointerMotionHintMask | ButtonMotionMask |
                                   Button1MotionMask | Button2MotionMask | Button3MotionMask |
                                   Button4MotionMask | Button5MotionMask;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        const auto window = reinterpret_cast<::Window> (juce::ComponentPeer::getPeer (i)->getNativeHandle());
        XWindowAttributes attributes{};
        // The mask read back is this connection's own, the one the framework selected.
        if (window == 0 || XGetWindowAttributes (display, window, &attributes) == 0)
            continue;
        if ((attributes.your_event_mask & pointerEvents) != 0)
            XSelectInput (display, window, attributes.your_event_mask & ~pointerEvents);
    }
}

void handleWindowSystemEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    auto* display = windowSystem->getDisplay();
    int connection = -1;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // Every event the server sent before this round trip is now in the client library's queue.
        XSync (display, False);
        connection = XConnectionNumber (display);
    }
    // The framework serves that queue only when the connection becomes readable, which the events
    // read in by a round trip never make it: served here, as the message loop would.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
}

bool typeKeyAsKeyboard (const char* keyName, bool withCtrl)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto code = XKeysymToKeycode (display, XStringToKeysym (keyName));
    const auto ctrl = XKeysymToKeycode (display, XK_Control_L);
    const bool known = code != 0 && (!withCtrl || ctrl != 0);
    if (known)
    {
        if (withCtrl)
            XTestFakeKeyEvent (display, ctrl, True, CurrentTime);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        if (withCtrl)
            XTestFakeKeyEvent (display, ctrl, False, CurrentTime);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return known;
}

} // namespace ostrel::uitest
