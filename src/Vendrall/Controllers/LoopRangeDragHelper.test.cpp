/*
 * Checks, on a fixed 40 s timeline 1000 pixels wide, which mouse cursor the helper picks and that
 * it hands mouse events on untouched. The cursor test sets the loop region and the playback flags
 * on the fixture's model, then asks the helper about one pixel per case. The event test gives the
 * helper a recording implementation that writes into a list held by the fixture, so order,
 * position and mapping can be compared afterwards.
 */
#include "LoopRangeDragHelper.h"

#include <Vendrall/Application/ControllerTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace ostrel::Vendrall
{
namespace
{
/** 1000 pixels over 40 s: 25 pixels per second. */
struct Timeline : TimePositionManager
{
    juce::Range<int> getPixelRange() const override { return {0, 1000}; }
    juce::Range<double> getTimeRange() const override { return {0.0, 40.0}; }
};

// The mapping is kept as an address, so a test can tell the very object it passed from an equal
// copy.
struct Call
{
    juce::String what;
    float x;
    const TimePositionManager* mapping;
};

// Writes into a list it does not own: the helper takes over the implementation, so the test needs
// its own way to the record.
struct RecordingImpl : LoopRangeDragHelper::Impl
{
    explicit RecordingImpl (std::vector<Call>& c) : calls (c) {}
    void mouseDown (const juce::MouseEvent& e, const TimePositionManager& m) override
    {
        calls.push_back ({"down", e.position.x, &m});
    }
    void mouseDrag (const juce::MouseEvent& e, const TimePositionManager& m) override
    {
        calls.push_back ({"drag", e.position.x, &m});
    }
    void mouseUp (const juce::MouseEvent& e, const TimePositionManager& m) override
    {
        calls.push_back ({"up", e.position.x, &m});
    }
    void mouseDoubleClick (const juce::MouseEvent& e, const TimePositionManager& m) override
    {
        calls.push_back ({"double", e.position.x, &m});
    }
    std::vector<Call>& calls;
};

struct LoopRangeDragTest : testing::ControllerTest
{
    // Declared before the helper so that it is destroyed after it: the implementation inside the
    // helper refers to this list.
    std::vector<Call> calls;
    LoopRangeDragHelper helper{model(), std::make_unique<RecordingImpl> (calls)};
    Timeline timeline;

    Model::EngineState& engineState() { return model().file.getEngineState(); }
    // The loop region is the view state's zoom bounds, in seconds.
    void setLoop (double start, double end) { model().file.getViewState().zoomBounds.set ({start, end}); }
};

TEST_F (LoopRangeDragTest, TheCursorTable)
{
    model().file.length.set (juce::RelativeTime (40.0));
    using C = juce::MouseCursor;
    struct Case
    {
        const char* what;
        double start, end; // the region; 10 s is pixel 250, 20 s pixel 500
        bool playing, looping;
        int x;
        C::StandardCursorType cursor;
    };
    // A zone includes its first pixel but not the one 20 further on: the start at 10 s is pixel
    // 250, so its zone is 240 to 259 and 260 is already inside. With the end at 10.4 s, pixel 260,
    // the zones overlap: 255 lies in both, while 269 is past the start's zone and only the end's
    // zone, 250 to 269, gives the resize cursor.
    const Case cases[] = {
        {"left of the start zone", 10.0, 20.0, false, true, 239, C::NormalCursor},
        {"start zone, first pixel", 10.0, 20.0, false, true, 240, C::LeftRightResizeCursor},
        {"start zone, last pixel", 10.0, 20.0, false, true, 259, C::LeftRightResizeCursor},
        {"inside", 10.0, 20.0, false, true, 260, C::DraggingHandCursor},
        {"inside, before the end zone", 10.0, 20.0, false, true, 489, C::DraggingHandCursor},
        {"end zone, first pixel", 10.0, 20.0, false, true, 490, C::LeftRightResizeCursor},
        {"end zone, last pixel", 10.0, 20.0, false, true, 509, C::LeftRightResizeCursor},
        {"right of the end zone", 10.0, 20.0, false, true, 510, C::NormalCursor},
        {"far outside", 10.0, 20.0, false, true, 900, C::NormalCursor},
        {"both edges under the pointer", 10.0, 10.4, false, true, 255, C::LeftRightResizeCursor},
        {"both edges, past the end", 10.0, 10.4, false, true, 269, C::LeftRightResizeCursor},
        {"playing and looping: an edge", 10.0, 20.0, true, true, 245, C::LeftRightResizeCursor},
        {"playing and looping: inside", 10.0, 20.0, true, true, 300, C::DraggingHandCursor},
        {"playing to the end: an edge", 10.0, 20.0, true, false, 245, C::NormalCursor},
        {"playing to the end: inside", 10.0, 20.0, true, false, 300, C::NormalCursor},
        {"stopped, not looping: an edge", 10.0, 20.0, false, false, 505, C::LeftRightResizeCursor},
        {"stopped, not looping: inside", 10.0, 20.0, false, false, 300, C::DraggingHandCursor},
    };
    for (const auto& c : cases)
    {
        setLoop (c.start, c.end);
        engineState().isLooping.set (c.looping);
        engineState().setPlaying (c.playing);
        EXPECT_EQ (helper.getMouseCursorType (c.x, timeline), c.cursor) << c.what;
        EXPECT_TRUE (helper.getMouseCursor (c.x, timeline) == juce::MouseCursor (c.cursor)) << c.what;
    }
    engineState().setPlaying (false);
}

TEST_F (LoopRangeDragTest, MouseEventsGoToTheImplementationUnchanged)
{
    juce::Component view;
    view.setBounds (0, 0, 1000, 40);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto event = [&] (float x, int clicks)
    {
        // Press position and time equal the event's own, and the dragged flag stays false even for
        // the drag, as only the forwarding is tested.
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, {x, 10.0f}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now,
                                 {x, 10.0f}, now, clicks, false);
    };

    helper.mouseDown (event (100.0f, 1), timeline);
    helper.mouseDrag (event (150.0f, 1), timeline);
    helper.mouseUp (event (160.0f, 1), timeline);
    helper.mouseDoubleClick (event (170.0f, 2), timeline);

    const char* expected[] = {"down", "drag", "up", "double"};
    const float xs[] = {100.0f, 150.0f, 160.0f, 170.0f};
    // Must stop the test on a wrong count, because the loop indexes the four-element arrays by the
    // number of calls.
    ASSERT_EQ (calls.size(), 4u);
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ (calls[i].what, expected[i]);
        EXPECT_EQ (calls[i].x, xs[i]);
        EXPECT_EQ (calls[i].mapping, &timeline);
    }
}

} // namespace
} // namespace ostrel::Vendrall
