/*
 * Puts a window on the desktop, overrides the density of the displays and turns screen positions
 * into peer events, so tests run through JUCE's own input path without a physical pointer. Each
 * Pointer holds a reference to the peer, so the window must outlive its use.
 */
#include "GestureTestWindow.h"

#include <ui/testing/UiTestSupport.h>

namespace ostrel::gesturetest
{

GestureWindowTest::GestureWindowTest() : hasDisplay (uitest::internWindowManagerAtoms()) {}

ScopedDisplayDensity::ScopedDisplayDensity (double dpi, double scale)
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    saved = displays.displays;
    for (auto& d : displays.displays)
    {
        d.dpi = dpi;
        d.scale = scale;
    }
}

// The whole list is put back, so nested overrides have to end in reverse order.
ScopedDisplayDensity::~ScopedDisplayDensity()
{
    const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays = saved;
}

TestWindow::TestWindow()
{
    setBounds (left, top, 800, 600);
    // In window coordinates: with the window's left at 100, the child begins at screen x = 500.
    child.setBounds (400, 0, 400, 600);
    addAndMakeVisible (child);
    addToDesktop (0);
    setVisible (true);
    pump (30);
}

TestWindow::~TestWindow()
{
    removeFromDesktop();
}

Pointer::Pointer (juce::ComponentPeer& p, juce::MouseInputSource::InputSourceType t, int index)
    : peer (p), type (t), touchIndex (index)
{
}

juce::int64 Pointer::base()
{
    // Fixed at the first call and shared by every Pointer, so stamps of different pointers can be
    // compared.
    static const juce::int64 start = juce::Time::currentTimeMillis();
    return start;
}

void Pointer::send (juce::Point<int> screen, juce::int64 timeMs, juce::ModifierKeys mods)
{
    const auto local = peer.globalToLocal (screen.toFloat());
    peer.handleMouseEvent (type, local, mods, juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, base() + timeMs, {}, touchIndex);
}

void Pointer::down (juce::Point<int> screen, juce::int64 timeMs)
{
    // A move without buttons brings the pointer to the position before the press.
    send (screen, timeMs, {});
    send (screen, timeMs, juce::ModifierKeys::leftButtonModifier);
}

void Pointer::move (juce::Point<int> screen, juce::int64 timeMs)
{
    send (screen, timeMs, juce::ModifierKeys::leftButtonModifier);
}

void Pointer::up (juce::Point<int> screen, juce::int64 timeMs)
{
    send (screen, timeMs, {});
}

} // namespace ostrel::gesturetest
