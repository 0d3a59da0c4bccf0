#include "QueuedWindowEvents.h"

#include <ui/testing/UiTestSupport.h>

namespace ostrel::uitest
{
bool queueUnseenKeyPress (juce::Component& window);
bool readInUnseenKeyPressWhileWriting (juce::Component& window);
} // namespace ostrel::uitest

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
// read in while the program drew, and the connection never became readable for it. Read in by a request
// that waits for its reply, it lands in the client library's queue. Read in during a long write (a picture
// put without shared memory), it stays in the queue of the library beneath, which the client library
// looks at only at its next read or reply: the look at the client library's queue every 15 ms never saw
// it, and the key waited for whatever request or event came next.
TEST_F (QueuedWindowEvents, AKeyAlreadyReadInIsServedWithoutAnotherEventArriving)
{
    ASSERT_TRUE (hasDisplay);
    KeyWindow window;
    ASSERT_TRUE (bringToFront (window));
    window.grabKeyboardFocus();
    pump (50);
    ASSERT_TRUE (window.hasKeyboardFocus (false));

    const QueuedWindowEventServer server;
    struct Case
    {
        const char* name;
        bool (*readIn) (juce::Component&);
    };
    const Case cases[]{{"by a request", &queueUnseenKeyPress},
                       {"by a long write", &readInUnseenKeyPressWhileWriting}};
    int expected = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.readIn (window));
        ++expected;
        // Served as the loop serves what was posted after it, without waiting for anything else (a later
        // request, which a drawing makes only now and then, would serve it too).
        pump (0);
        EXPECT_EQ (window.keys, expected);
        // Nothing is served twice.
        pump (50);
        EXPECT_EQ (window.keys, expected);
        EXPECT_FALSE (QueuedWindowEventServer::serveWaitingEvents());
    }
}

// A restarted application makes its server while the old one's still exists; the second wrapped the
// client library's conversions again, around its own, and the first event read in called it without end.
TEST_F (QueuedWindowEvents, ServersAtTheSameTimeServeEachKeyOnceAndTheLastOneServesAlone)
{
    ASSERT_TRUE (hasDisplay);
    KeyWindow window;
    ASSERT_TRUE (bringToFront (window));
    window.grabKeyboardFocus();
    pump (50);
    ASSERT_TRUE (window.hasKeyboardFocus (false));

    auto first = std::make_unique<QueuedWindowEventServer>();
    const QueuedWindowEventServer second;
    ASSERT_TRUE (queueUnseenKeyPress (window));
    pump (0);
    EXPECT_EQ (window.keys, 1);

    first = nullptr;
    ASSERT_TRUE (readInUnseenKeyPressWhileWriting (window));
    pump (0);
    EXPECT_EQ (window.keys, 2);
}

} // namespace
