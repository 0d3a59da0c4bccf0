// Window tests deliver pointer input through a window's peer and move the X pointer along, as the
// framework reads the mouse's screen position from it. The server's own events from those moves must
// not reach the window as a second, late copy of the input.

#include "UiTestSupport.h"

namespace
{

using namespace ostrel::uitest;

struct Recorder : juce::Component
{
    void mouseEnter (const juce::MouseEvent&) override { ++enters; }
    void mouseExit (const juce::MouseEvent&) override { ++exits; }
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    void mouseDrag (const juce::MouseEvent& e) override { lastDrag = e.getPosition(); }

    int enters = 0, exits = 0, downs = 0, ups = 0;
    juce::Point<int> lastDrag;
};

struct PointerInput : GuiTest
{
    /** Everything the server has sent so far, and whatever the message loop had left, served. */
    static void serveEverything()
    {
        handleWindowSystemEvents();
        pump (50);
        handleWindowSystemEvents();
    }
};

TEST_F (PointerInput, TheServersOwnEventsNeitherRepeatAHoverNorLetGoOfADrag)
{
    ASSERT_TRUE (hasDisplay);
    TestWindow window;
    Recorder target;
    target.setBounds (50, 50, 200, 150);
    window.addAndMakeVisible (target);
    pump();
    auto& peer = window.peer();

    for (int round = 0; round < 2; ++round)
    {
        moveTo (peer, {100.0f, 100.0f});
        moveTo (peer, {300.0f, 250.0f});
    }
    serveEverything();
    EXPECT_EQ (target.enters, 2);
    EXPECT_EQ (target.exits, 2);

    const auto left = juce::ModifierKeys::leftButtonModifier;
    mouseEvent (peer, {100.0f, 100.0f}, {});
    mouseEvent (peer, {100.0f, 100.0f}, left);
    mouseEvent (peer, {150.0f, 120.0f}, left);
    mouseEvent (peer, {200.0f, 140.0f}, left);
    serveEverything();
    EXPECT_EQ (target.downs, 1);
    EXPECT_EQ (target.ups, 0) << "the drag is still held";
    EXPECT_EQ (target.lastDrag, juce::Point<int> (150, 90));
    // The pointer is where the input went, for whoever asks the window system.
    EXPECT_EQ (juce::Desktop::getMousePosition(), peer.localToGlobal (juce::Point<int> (200, 140)));

    mouseEvent (peer, {200.0f, 140.0f}, {});
    serveEverything();
    EXPECT_EQ (target.ups, 1);
    EXPECT_EQ (target.enters, 3);
}

} // namespace
