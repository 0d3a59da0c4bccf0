/*
 * Checks the tracker's arithmetic on tracks built by hand, then the multi-finger tap aggregator
 * with two live pointers on a window. In the second part, events go through the peer to the
 * aggregator and come back as started and finished entries in the recorder. A mouse and a pen act
 * as the two fingers, because JUCE treats them as separate input sources that can be down
 * together. Whether a started entry appears depends on whether messages are pumped for long enough
 * before both are released.
 */
#include "MultiFingerTapAggregator.h"

#include "GestureTestWindow.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel;
using namespace ostrel::gesturetest;
using Track = MouseTracker::Track;
using Type = juce::MouseInputSource::InputSourceType;

TEST (MouseTrackerDirection, VerticalOnlyWhenStrictlySteeper)
{
    struct Case
    {
        juce::Point<int> step;
        int direction;
    };
    const Case cases[] = {
        {{3, -3}, MouseTracker::right}, {{-3, 3}, MouseTracker::left}, {{1, -2}, MouseTracker::up},
        {{-1, 2}, MouseTracker::down},  {{5, 0}, MouseTracker::right}, {{0, -5}, MouseTracker::up},
    };
    for (const auto& c : cases)
        EXPECT_EQ (MouseTracker::directionOf (c.step), c.direction) << c.step.toString();
}

// Two equal samples, as a press leaves them when not all samples are kept, so that addSample
// replaces the second and the start survives.
Track startedAt (juce::Point<int> p, juce::int64 timeMs = 0)
{
    Track t;
    t.samples = {{timeMs, p}, {timeMs, p}};
    return t;
}

TEST (MouseTrackerTrack, StepsAddDistanceDirectionAndSpeedAndAStillPauseStopsIt)
{
    auto t = startedAt ({0, 0});
    t.addSample ({100, {30, 40}}); // 50 px in 0.1 s, steeper than wide, downwards
    EXPECT_DOUBLE_EQ (t.totalDistance, 50.0);
    EXPECT_DOUBLE_EQ (t.speed, 500.0);
    EXPECT_EQ (t.lastDirection, MouseTracker::down);
    EXPECT_DOUBLE_EQ (t.directionDistances[MouseTracker::down], 50.0);
    ASSERT_EQ (t.samples.size(), 2u);
    EXPECT_EQ (t.samples.back().position, juce::Point<int> (30, 40));

    t.addSample ({250, {30, 40}}); // still, 0.15 s after the last stored sample: keeps its speed
    EXPECT_DOUBLE_EQ (t.speed, 500.0);
    t.addSample ({301, {30, 40}}); // still, 0.201 s after it: standing
    EXPECT_DOUBLE_EQ (t.speed, 0.0);
    EXPECT_EQ (t.samples.back().timeMs, 100);
    EXPECT_EQ (t.getDurationMs(), 100);

    // Time runs from the stored sample at 100, not from the still ones, so dt is 0.3 s. Down leads
    // up by 50 px to 10 px and stays dominant although the last step went up.
    t.addSample ({400, {30, 30}}); // 10 px up in 0.3 s
    EXPECT_DOUBLE_EQ (t.totalDistance, 60.0);
    EXPECT_NEAR (t.speed, 10.0 / 0.3, 1e-9);
    EXPECT_EQ (t.getDominantDirection(), MouseTracker::down);
}

TEST (MouseTrackerTrack, MergingAveragesAndDisagreeingDirectionsCancel)
{
    auto a = startedAt ({0, 0}, 10), b = startedAt ({30, 60}, 0), c = startedAt ({60, 0}, 20);
    a.addSample ({110, {10, 0}});
    b.addSample ({100, {50, 60}});
    c.addSample ({120, {120, 0}});
    ASSERT_DOUBLE_EQ (a.totalDistance, 10.0);
    ASSERT_DOUBLE_EQ (b.totalDistance, 20.0);
    ASSERT_DOUBLE_EQ (c.totalDistance, 60.0);

    // The starts average to (15, 30) after two tracks, then (15 + 30, 30 + 0) * 2 / 3 gives (30,
    // 20). Times are not averaged: the earliest start and the latest end are kept.
    Track m;
    m.merge (a, 0);
    m.merge (b, 1);
    m.merge (c, 2);
    EXPECT_NEAR (m.totalDistance, 30.0, 1e-9);                         // (10 + 20 + 60) / 3
    EXPECT_EQ (m.samples.front().position, juce::Point<int> (30, 20)); // mean of the starts
    EXPECT_EQ (m.samples.back().position, juce::Point<int> (60, 20));  // mean of the ends
    EXPECT_EQ (m.samples.front().timeMs, 0);
    EXPECT_EQ (m.samples.back().timeMs, 120);
    EXPECT_EQ (m.getDominantDirection(), MouseTracker::right);

    // 20 px up against 10 px right: the longer path does not win, the merged track has no
    // direction.
    auto upwards = startedAt ({0, 100});
    upwards.addSample ({100, {0, 80}});
    Track disagreeing;
    disagreeing.merge (a, 0);
    disagreeing.merge (upwards, 1);
    EXPECT_EQ (disagreeing.directionDistances, (std::array<double, 5>{1.0, 0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ (disagreeing.getDominantDirection(), MouseTracker::none);
}

struct TapRecorder : MultiFingerTapAggregator::Listener
{
    void tapStarted (MultiFingerTapAggregator&, int n, const Track&) override
    {
        log.push_back ("started " + std::to_string (n));
    }
    void tapFinished (MultiFingerTapAggregator&, int n, const Track& merged) override
    {
        log.push_back ("finished " + std::to_string (n));
        lastMerged = merged;
    }
    std::vector<std::string> log;
    Track lastMerged;
};

struct MultiFingerTaps : GestureWindowTest
{
    void SetUp() override
    {
        ASSERT_TRUE (hasDisplay);
        window = std::make_unique<TestWindow>();
        taps.setClickIntervalMs (80);
        taps.addListener (&recorder);
        window->addMouseListener (&taps, true);
    }
    // Detached here because the members are destroyed later, taps before the window.
    void TearDown() override { window->removeMouseListener (&taps); }

    ScopedDisplayDensity density{96.0, 1.0};
    std::unique_ptr<TestWindow> window;
    MultiFingerTapAggregator taps{2};
    TapRecorder recorder;
};

TEST_F (MultiFingerTaps, QuickTwoFingerTapReportsOnlyItsEnd)
{
    Pointer a (window->peer(), Type::mouse), b (window->peer(), Type::pen);
    // Small drags start the tracks at once; the fingers are 100 px apart and both end within the window.
    a.down ({300, 300}, 0);
    a.move ({306, 300}, 2);
    b.down ({400, 300}, 10);
    b.move ({406, 300}, 12);
    a.up ({306, 300}, 50);
    b.up ({406, 300}, 60);
    EXPECT_EQ (recorder.log, std::vector<std::string>{"finished 2"});
    // Mean of the two end positions: (306 + 406) / 2 = 356.
    EXPECT_EQ (recorder.lastMerged.samples.back().position, juce::Point<int> (356, 300));
    // Gives a timer left running the chance to add a late started entry, which the next check
    // would catch.
    pump (200);
    EXPECT_EQ (recorder.log, std::vector<std::string>{"finished 2"});
}

TEST_F (MultiFingerTaps, HeldFingersAreCountedWhenTheWindowEnds)
{
    Pointer a (window->peer(), Type::mouse), b (window->peer(), Type::pen);
    a.down ({300, 300}, 0);
    a.move ({306, 300}, 2);
    b.down ({400, 300}, 10);
    b.move ({406, 300}, 12);
    pumpUntil ([&] { return !recorder.log.empty(); });
    EXPECT_EQ (recorder.log, std::vector<std::string>{"started 2"});
    // The window has already ended in real time during the pump above. The finger count is kept
    // until the last release, so the end reports 2 as well.
    a.up ({306, 300}, 300);
    b.up ({406, 300}, 310);
    EXPECT_EQ (recorder.log, (std::vector<std::string>{"started 2", "finished 2"}));
}

// Without a drag both presses wait for the click timer, which then delivers the down and up of
// each in turn. The first track has ended before the second starts, so each is a tap of its own.
TEST_F (MultiFingerTaps, FarApartFingersTappedQuicklyAreTwoOneFingerTaps)
{
    Pointer a (window->peer(), Type::mouse), b (window->peer(), Type::pen);
    a.down ({300, 300}, 0);
    // Screen x = 600 lies over the child, whose events arrive because the listener was added for
    // nested children too.
    b.down ({600, 300}, 10);
    a.up ({300, 300}, 30);
    b.up ({600, 300}, 40);
    EXPECT_TRUE (recorder.log.empty());
    pumpUntil ([&] { return recorder.log.size() >= 2; });
    pump (40);
    EXPECT_EQ (recorder.log, (std::vector<std::string>{"finished 1", "finished 1"}));
}

} // namespace
