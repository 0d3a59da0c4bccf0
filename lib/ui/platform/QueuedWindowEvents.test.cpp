#include "QueuedWindowEvents.h"

#include <ui/testing/UiTestSupport.h>

namespace ostrel::uitest
{
bool queueUnseenKeyPress (juce::Component& window);
}

namespace
{

using namespace ostrel::uitest;
using ostrel::QueuedWindowEventServer;

struct QueuedWindowEvents : GuiTest
{
};

/** Counts the keys it is given. */
struct KeyWindow : TestWindow
{
    KeyWindow() { setWantsKeyboardFocus (true); }

    bool keyPressed (const juce::KeyPress&) override
    {
        ++keys;
        return true;
    }

    int keys = 0;
};

// The quit key pressed as a song's analysis ended sometimes did nothing until a second key: it had been
// read in while the program drew, and the connection never became readable for it.
TEST_F (QueuedWindowEvents, AKeyAlreadyReadInIsServedWithoutAnotherEventArriving)
{
    ASSERT_TRUE (hasDisplay);
    KeyWindow window;
    ASSERT_TRUE (bringToFront (window));
    window.grabKeyboardFocus();
    pump (50);
    ASSERT_TRUE (window.hasKeyboardFocus (false));

    const QueuedWindowEventServer server;
    ASSERT_TRUE (queueUnseenKeyPress (window));
    EXPECT_TRUE (pumpUntil ([&] { return window.keys == 1; }));
    // Nothing is served twice.
    pump (50);
    EXPECT_EQ (window.keys, 1);
    EXPECT_FALSE (QueuedWindowEventServer::serveWaitingEvents());
}

} // namespace
