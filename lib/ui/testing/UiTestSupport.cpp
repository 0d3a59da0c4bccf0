#include "UiTestSupport.h"

#include <X11/Xlib.h>

namespace ostrel::uitest
{

namespace
{
/** Holds our connection until the program ends, after JUCE's own has closed. */
struct KeptDisplay
{
    Display* display = nullptr;
    ~KeptDisplay()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};
KeptDisplay keptDisplay;
} // namespace

bool internWindowManagerAtoms()
{
    static const bool done = []
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        const char* names[] = {"WM_PROTOCOLS",
                               "WM_TAKE_FOCUS",
                               "WM_DELETE_WINDOW",
                               "WM_CHANGE_STATE",
                               "WM_STATE",
                               "_NET_WM_PING",
                               "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_COMBO",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_HIDDEN",
                               "_NET_WM_STATE_ABOVE",
                               "_NET_WM_STATE_SKIP_TASKBAR"};
        for (auto* name : names)
            XInternAtom (display, name, False);

        // Kept open for the life of the program: a bare X server resets, and forgets its atoms, when
        // its last client disconnects, which happens between two tests that each open JUCE's display.
        XSync (display, False);
        keptDisplay.display = display;
        return true;
    }();
    return done;
}

} // namespace ostrel::uitest
