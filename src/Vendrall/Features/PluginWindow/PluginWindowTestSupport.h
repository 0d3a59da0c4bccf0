#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall::testing
{

/**
    What the X server itself says of the program's windows, through a connection of the test's own
    (Xlib stays out of this header: its macros, KeyPress among them, clash with the framework's names).
*/
class XServerView
{
public:
    XServerView();
    ~XServerView();

    bool isConnected() const;
    /** The X id of the window's peer. */
    unsigned long idOf (juce::Component& window) const;
    /** Whether the server stacks the first window above the second; both must be children of the root,
        as they are without a window manager. */
    bool isAbove (juce::Component& upper, juce::Component& lower);
    /** The window that the window's WM_TRANSIENT_FOR names, or 0. */
    unsigned long transientFor (juce::Component& window);
    /** What a window manager does with a window clicked into. */
    void raise (juce::Component& window);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

} // namespace ostrel::Vendrall::testing
