#include "UiTestSupport.h"
#include "WindowPicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

juce::Image grabWindowWithInnerWindows (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    juce::Image image;
    XWindowAttributes attributes;
    if (XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable)
    {
        // Inner windows of the same depth are part of the image; their colour maps do not matter to a
        // true-colour visual.
        if (auto* pixels = XGetImage (display, window, 0, 0, static_cast<unsigned int> (attributes.width),
                                      static_cast<unsigned int> (attributes.height), AllPlanes, ZPixmap))
        {
            auto shiftOf = [] (unsigned long mask)
            {
                int shift = 0;
                while (mask != 0 && (mask & 1) == 0)
                {
                    mask >>= 1;
                    ++shift;
                }
                return shift;
            };
            const int redShift = shiftOf (pixels->red_mask), greenShift = shiftOf (pixels->green_mask),
                      blueShift = shiftOf (pixels->blue_mask);
            image = juce::Image (juce::Image::ARGB, attributes.width, attributes.height, false);
            juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < attributes.height; ++y)
            {
                auto* line = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (y));
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto v = XGetPixel (pixels, x, y);
                    line[x].setARGB (0xff, static_cast<juce::uint8> ((v & pixels->red_mask) >> redShift),
                                     static_cast<juce::uint8> ((v & pixels->green_mask) >> greenShift),
                                     static_cast<juce::uint8> ((v & pixels->blue_mask) >> blueShift));
                }
            }
            XDestroyImage (pixels);
        }
    }
    XCloseDisplay (display);
    return image;
}

void ignoreServerPointerEvents();

void movePointer (juce::Point<int> screenPosition)
{
    // The tests deliver pointer input through the peers, and the server's own events from the move
    // would repeat it out of step: a motion with no button held, for one, lets go of a drag. The
    // program's windows stop listening to the server's pointer events before the move.
    ignoreServerPointerEvents();
    juce::Desktop::setMousePosition (screenPosition);
    // A round trip: the move has reached the server when this returns.
    juce::ignoreUnused (juce::Desktop::getMousePosition());
}

bool bringToFront (juce::Component& window)
{
    const juce::WeakReference<juce::Component> focusedBefore (
        juce::Component::getCurrentlyFocusedComponent());
    // Also gives the keyboard focus to the window's component once the server has given the window its.
    window.toFront (true);
    const bool focused = pumpUntil (
        [&window]
        {
            auto* peer = window.getPeer();
            if (peer == nullptr)
                return false;
            if (peer->isFocused())
                return true;
            window.toFront (true);
            return false;
        });
    // The server has moved the focus, and its focus event is on its way or waiting in the queue. Were it
    // handled later, in the middle of a test, the framework would hand the keyboard focus back to the
    // window and take it from the button or overlay the test had just clicked.
    handleWindowSystemEvents();
    // With a window manager that event comes as the window opens, before anything inside took the
    // keyboard focus; handled now, it handed the focus to the window itself. What had it keeps it.
    if (auto* inside = focusedBefore.get(); inside != nullptr && window.isParentOf (inside) &&
                                            inside->isShowing() &&
                                            juce::Component::getCurrentlyFocusedComponent() == &window)
        inside->grabKeyboardFocus();
    pump (5);
    return focused && juce::Process::isForegroundProcess();
}

} // namespace ostrel::uitest
