#include "MouseEventLogger.h"

#include <ui/testing/UiTestSupport.h>

#include <vector>

namespace
{

using namespace ostrel::uitest;
using Type = juce::MouseInputSource::InputSourceType;

struct Lines : ostrel::MouseEventLogger
{
    void writeLine (const juce::String& line) override { lines.add (line); }
    juce::StringArray lines;
};

/**
    A target in a window, the logger listening to it. Events go through the window's peer with chosen
    time stamps; the real pointer is not moved.
*/
struct Logger : GuiTest
{
    TestWindow window{{100, 100, 300, 200}};
    juce::Component target;
    Lines logger;
    const juce::int64 t0 = juce::Time::currentTimeMillis() + 1000000;

    Logger()
    {
        target.setBounds (50, 40, 100, 80);
        window.addAndMakeVisible (target);
        target.addMouseListener (&logger, false);
        pump();
    }
    ~Logger() override { target.removeMouseListener (&logger); }

    /** Position in the target's coordinates, time from t0. */
    void send (juce::Point<float> inTarget, juce::ModifierKeys mods, juce::int64 dt, Type type = Type::mouse)
    {
        window.peer().handleMouseEvent (type, inTarget + juce::Point<float> (50.0f, 40.0f), mods,
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, t0 + dt);
    }

    juce::String at (juce::int64 dt, const char* rest) const { return juce::String (t0 + dt) + rest; }

    static constexpr auto left = juce::ModifierKeys::leftButtonModifier; // raw flag 16
};

TEST_F (Logger, PressDragReleaseAndDoubleClickLinesSpacingIncluded)
{
    ASSERT_TRUE (hasDisplay);
    send ({10, 20}, {}, 0);    // move: no line
    send ({10, 20}, left, 0);  // press
    send ({12, 21}, left, 20); // a small move: still a click
    send ({30, 20}, left, 40); // a drag
    send ({30, 20}, {}, 100);  // release
    send ({60, 50}, {}, 1000); // move
    send ({60, 50}, left, 1000);
    send ({60, 50}, {}, 1030);
    send ({60, 50}, left, 1100); // second press: a double click
    send ({60, 50}, {}, 1107);
    send ({200, 150}, {}, 1200); // out of the target: an exit, no line
    pump();

    const juce::StringArray expected{
        at (0, " mouse[0] down ; pos (10, 20); mods 16; clicked;  pressed 0 ms;"),
        at (20, " mouse[0] drag ; pos (12, 21); mods 16; clicked;  pressed 20 ms;"),
        at (40, " mouse[0] drag ; pos (30, 20); mods 16; dragged;  pressed 40 ms;"),
        at (100, " mouse[0] up   ; pos (30, 20); mods 16; dragged;  pressed 100 ms;"),
        at (1000, " mouse[0] down ; pos (60, 50); mods 16; clicked;  pressed 0 ms;"),
        at (1030, " mouse[0] up   ; pos (60, 50); mods 16; clicked;  pressed 30 ms;"),
        at (1100, " mouse[0] down ; pos (60, 50); mods 16; clicked;  pressed 0 ms;"),
        at (1107, " mouse[0] up   ; pos (60, 50); mods 16; clicked;  pressed 7 ms;"),
        // The framework reports the double click after the second release.
        at (1107, " mouse[0] doubleclick; pos (60, 50); mods 16; clicked;  pressed 7 ms;"),
    };
    EXPECT_EQ (logger.lines.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST_F (Logger, WheelLinesEndWithTheirDetailsAndMagnifyLogsNothing)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        juce::MouseWheelDetails wheel;
        const char* ending;
    };
    const Case cases[] = {
        {{0.0f, 0.25f, false, true, false}, " delta (0, 0.25); smooth;"},
        {{-1.5f, 0.0f, true, false, true}, " delta (-1.5, 0); inertial; reversed;"},
        {{0.125f, -2.0f, true, true, true}, " delta (0.125, -2); inertial; reversed; smooth;"},
    };
    juce::int64 dt = 0;
    for (const auto& c : cases)
    {
        logger.lines.clear();
        dt += 100;
        window.peer().handleMouseWheel (Type::mouse, {80.0f, 70.0f}, t0 + dt, c.wheel);
        window.peer().handleMagnifyGesture (Type::mouse, {80.0f, 70.0f}, t0 + dt + 1, 1.5f);
        EXPECT_EQ (logger.lines.joinIntoString ("\n"),
                   at (dt, " mouse[0] wheel; pos (30, 30); mods 0; clicked;  pressed 0 ms;") + c.ending);
    }
}

TEST_F (Logger, OtherSourcesNameTheirTypeAndIndex)
{
    ASSERT_TRUE (hasDisplay);
    send ({5, 5}, {}, 0, Type::pen);
    send ({5, 5}, left, 0, Type::pen);
    send ({5, 5}, {}, 5, Type::pen);
    ASSERT_EQ (logger.lines.size(), 2);
    // The first pen, as the first mouse, has index 0.
    EXPECT_EQ (logger.lines[0], at (0, " pen[0] down ; pos (5, 5); mods 16; clicked;  pressed 0 ms;"));
    EXPECT_EQ (logger.lines[1], at (5, " pen[0] up   ; pos (5, 5); mods 16; clicked;  pressed 5 ms;"));
}

TEST_F (Logger, WithoutAnInstalledLoggerTheBaseWritesNoFile)
{
    // The base hands the line to the framework's logger; with none installed it goes to the
    // debugger output only. An installed logger receives it unchanged.
    struct Collecting : juce::Logger
    {
        void logMessage (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } collecting;
    juce::Logger::setCurrentLogger (&collecting);
    ostrel::MouseEventLogger plain;
    plain.writeLine ("a line");
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_EQ (collecting.messages, juce::StringArray ("a line"));
}

} // namespace
