/*
 * Asks the X server about window order and ownership over a separate connection, so the answers
 * are the server's and not the framework's idea of them. Components are translated to X ids by
 * idOf, which needs no connection; the queries and raise do, so isConnected has to be true before
 * they are called.
 */
#include "PluginWindowTestSupport.h"

#include <algorithm>
#include <vector>

// Last: Xlib's macros would trip over the framework's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ostrel::Vendrall::testing
{

struct XServerView::Connection
{
    ::Display* const display = XOpenDisplay (nullptr);

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

XServerView::XServerView() : connection (std::make_unique<Connection>()) {}

XServerView::~XServerView() = default;

bool XServerView::isConnected() const
{
    return connection->display != nullptr;
}

unsigned long XServerView::idOf (juce::Component& window) const
{
    // A component without a peer gives 0, which isAbove then finds nowhere in the stack.
    auto* peer = window.getPeer();
    return peer != nullptr ? static_cast<unsigned long> (
                                 reinterpret_cast<juce::pointer_sized_int> (peer->getNativeHandle()))
                           : 0;
}

bool XServerView::isAbove (juce::Component& upper, juce::Component& lower)
{
    auto* display = connection->display;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // The root lists its children from the bottom of the stack up.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return false;
    const std::vector<::Window> stack (children, children + count);
    if (children != nullptr)
        XFree (children);
    // A later position is higher: in the stack {5, 9, 7}, 7 is above 5. If either id is missing
    // the answer is false both ways round, so false does not prove the opposite order.
    const auto upperAt = std::find (stack.begin(), stack.end(), idOf (upper));
    const auto lowerAt = std::find (stack.begin(), stack.end(), idOf (lower));
    return upperAt != stack.end() && lowerAt != stack.end() && upperAt > lowerAt;
}

unsigned long XServerView::transientFor (juce::Component& window)
{
    ::Window owner = 0;
    return XGetTransientForHint (connection->display, idOf (window), &owner) != 0 ? owner : 0;
}

void XServerView::raise (juce::Component& window)
{
    XRaiseWindow (connection->display, idOf (window));
    // The raise is only buffered until now; this sends it and waits until the server has handled
    // it. False keeps the queued events.
    XSync (connection->display, False);
}

} // namespace ostrel::Vendrall::testing
