#include "WindowStacking.h"

// After the framework's headers: Xlib defines macros (None, Bool, Status) its code would trip over.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ostrel::Vendrall::Views
{

/**
    A connection of its own to the display the framework uses ($DISPLAY): the framework keeps its own
    private. Every change is flushed at once, so that it reaches the server before the framework's next
    request for the same windows.
*/
class WindowStacking::Impl
{
public:
    Impl() : display (XOpenDisplay (nullptr)) {}

    ~Impl()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    static ::Window windowOf (juce::Component& component)
    {
        auto* peer = component.getPeer();
        return peer != nullptr ? static_cast<::Window> (
                                     reinterpret_cast<juce::pointer_sized_int> (peer->getNativeHandle()))
                               : 0;
    }

    /** The ancestor that is a child of the root: a window manager reparents a program's window into a
        frame of its own, and only frames are stacked among each other. */
    ::Window topLevelOf (::Window window) const
    {
        while (window != 0)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;
            if (children != nullptr)
                XFree (children);
            if (parent == root || parent == 0)
                return window;
            window = parent;
        }
        return 0;
    }

    ::Display* display;
};

WindowStacking::WindowStacking() : impl (std::make_unique<Impl>()) {}

WindowStacking::~WindowStacking() = default;

void WindowStacking::putBehind (juce::Component& lower, juce::Component& upper)
{
    auto* display = impl->display;
    if (display == nullptr)
        return;
    const auto upperTop = impl->topLevelOf (Impl::windowOf (upper));
    const auto lowerTop = impl->topLevelOf (Impl::windowOf (lower));
    if (upperTop == 0 || lowerTop == 0 || upperTop == lowerTop)
        return;
    // The first window keeps its place; the second goes right below it.
    ::Window stack[] = {upperTop, lowerTop};
    XRestackWindows (display, stack, 2);
    XFlush (display);
}

void WindowStacking::raise (juce::Component& window)
{
    auto* display = impl->display;
    if (display == nullptr)
        return;
    if (const auto top = impl->topLevelOf (Impl::windowOf (window)); top != 0)
    {
        XRaiseWindow (display, top);
        XFlush (display);
    }
}

bool WindowStacking::setTransientFor (juce::Component& window, juce::Component* owner)
{
    auto* display = impl->display;
    const auto handle = Impl::windowOf (window);
    if (display == nullptr || handle == 0)
        return false;
    if (owner != nullptr)
    {
        const auto ownerHandle = Impl::windowOf (*owner);
        if (ownerHandle == 0)
            return false;
        XSetTransientForHint (display, handle, ownerHandle);
    }
    else
        XDeleteProperty (display, handle, XA_WM_TRANSIENT_FOR);
    XFlush (display);
    return true;
}

} // namespace ostrel::Vendrall::Views
