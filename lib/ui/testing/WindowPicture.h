#pragma once

// What the X server shows of a window, as opposed to what its components would draw now: a test that
// compares the two finds the areas a view changed without asking for them to be drawn again. Read from
// the test's own virtual display.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::uitest
{

/** The pixels the X server shows now for the window of that X id (of this or another process) and the
    windows of the same depth inside it, those of other programs' connections too (a hosted plug-in's
    editor), read through a connection of this process's own; an invalid image when it cannot be read
    (a window that is gone or not viewable). */
juce::Image grabWindow (unsigned long window);

/** The pixels the X server shows for the peer's window now; an invalid image when it cannot be read. */
inline juce::Image grabWindow (juce::ComponentPeer& peer)
{
    return grabWindow (
        static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_int> (peer.getNativeHandle())));
}

} // namespace ostrel::uitest
