#pragma once

// Window tests of the gesture kit: a real top-level window on the (virtual) X display, pointer
// input delivered through its JUCE peer with chosen time stamps and touch indexes, and displays
// set to a known density.

#include <ui/testing/UiTestSupport.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::gesturetest
{

// Timers come late on a busy machine, so tests wait for what they expect (pumpUntil) rather than for a
// fixed time.
using uitest::pump;
using uitest::pumpUntil;

/** Sets every display to the given density for the life of the object. */
class ScopedDisplayDensity
{
public:
    ScopedDisplayDensity (double dpi, double scale);
    ~ScopedDisplayDensity();

private:
    juce::Array<juce::Displays::Display> saved;
};

struct GestureWindowTest : ::testing::Test
{
    const bool hasDisplay;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    GestureWindowTest();
};

/** A top-level window with one child filling its right half, so events can land on a child. */
class TestWindow : public juce::Component
{
public:
    static constexpr int left = 100, top = 100;

    TestWindow();
    ~TestWindow() override;

    juce::ComponentPeer& peer() { return *getPeer(); }

    juce::Component child;
};

/** Sends pointer events through the peer with explicit time stamps (ms from a base). */
class Pointer
{
public:
    Pointer (juce::ComponentPeer& peer, juce::MouseInputSource::InputSourceType type, int touchIndex = 0);

    /** Screen position, time in ms from the common base. */
    void down (juce::Point<int> screen, juce::int64 timeMs);
    void move (juce::Point<int> screen, juce::int64 timeMs);
    void up (juce::Point<int> screen, juce::int64 timeMs);

    /** The common base of all time stamps: now, when the test started. */
    static juce::int64 base();

private:
    void send (juce::Point<int> screen, juce::int64 timeMs, juce::ModifierKeys mods);

    juce::ComponentPeer& peer;
    juce::MouseInputSource::InputSourceType type;
    int touchIndex;
};

} // namespace ostrel::gesturetest
