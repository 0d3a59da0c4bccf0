#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall::Views
{

/**
    The window system's stacking order of two of the program's top-level windows, changed directly:
    on X11 the framework's own restacking puts the other window behind instead of this one, and its
    bringing to the front asks the window manager to activate the window, which takes the keyboard
    focus. Both windows must be on the desktop; a window without a peer is left alone. Message thread
    only.
*/
class WindowStacking
{
public:
    WindowStacking();
    ~WindowStacking();

    /** Puts the lower window directly behind the upper one. */
    void putBehind (juce::Component& lower, juce::Component& upper);
    /** Raises the window above its siblings without activating it. */
    void raise (juce::Component& window);
    /** Marks the window as transient for the owner, which window managers keep it above; a null owner
        clears the mark. False when the window system could not be reached. */
    bool setTransientFor (juce::Component& window, juce::Component* owner);

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowStacking)
};

} // namespace ostrel::Vendrall::Views
