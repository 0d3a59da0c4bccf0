#include "AnimatedRange.h"

#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace ostrel
{
namespace
{
using Range = juce::Range<double>;

/** An animation on a clock the test moves by hand, recording what it reports. */
struct SteppedAnimation
{
    SteppedAnimation (double duration, int fps) : animation (duration, fps, [this] { return now; })
    {
        animation.callback = [this] (Range r) { reported.push_back (r); };
    }

    void tickAt (std::int64_t ms)
    {
        now = ms;
        animation.tick();
    }

    std::int64_t now = 1000;
    AnimatedRange animation;
    std::vector<Range> reported;
};

struct AnimatedRangeTest : uitest::GuiTest
{
};

TEST_F (AnimatedRangeTest, LinearValuesOnTheClockAndTheTargetExactlyAtTheEnd)
{
    // 0.5 s at 20 frames per second from (0, 4) to (10, 20), started at 1000 ms.
    SteppedAnimation a (0.5, 20);
    a.animation.animateTo ({10.0, 20.0}, {0.0, 4.0});
    EXPECT_TRUE (a.animation.isAnimating());
    EXPECT_EQ (a.animation.getTickIntervalMs(), 50);
    EXPECT_TRUE (a.reported.empty());

    struct Step
    {
        std::int64_t at;
        double start, end; // by hand: from + (target - from) * (at - 1000) / 500
        int nextInterval;  // the time since the previous tick
    };
    const Step steps[] = {
        {1100, 2.0, 7.2, 100},
        {1125, 2.5, 8.0, 25},
        {1250, 5.0, 12.0, 125},
        {1499, 9.98, 19.968, 249},
    };
    for (const auto& s : steps)
    {
        a.tickAt (s.at);
        ASSERT_FALSE (a.reported.empty());
        EXPECT_NEAR (a.reported.back().getStart(), s.start, 1e-9) << s.at;
        EXPECT_NEAR (a.reported.back().getEnd(), s.end, 1e-9) << s.at;
        EXPECT_EQ (a.animation.getTickIntervalMs(), s.nextInterval) << s.at;
    }

    a.tickAt (1500);
    EXPECT_EQ (a.reported.back(), Range (10.0, 20.0)); // exactly, not within a rounding error
    EXPECT_FALSE (a.animation.isAnimating());
    EXPECT_EQ (a.reported.size(), 5u);
    for (const auto& r : a.reported)
        EXPECT_LE (r.getStart(), r.getEnd());
}

TEST_F (AnimatedRangeTest, ALateTickFinishesWithTheTarget)
{
    SteppedAnimation a (0.3, 25);
    a.animation.animateTo ({1.0, 2.0}, {3.0, 3.5});
    EXPECT_EQ (a.animation.getTickIntervalMs(), 40);
    a.tickAt (1900);
    ASSERT_EQ (a.reported.size(), 1u);
    EXPECT_EQ (a.reported[0], Range (1.0, 2.0));
    EXPECT_FALSE (a.animation.isAnimating());
}

TEST_F (AnimatedRangeTest, NoDurationFinishesOnTheFirstTick)
{
    for (const double duration : {0.0, -0.2})
    {
        SteppedAnimation a (duration, 20);
        a.animation.animateTo ({4.0, 8.0}, {0.0, 1.0});
        EXPECT_TRUE (a.animation.isAnimating()) << duration;
        a.tickAt (1000); // the clock has not moved at all
        ASSERT_EQ (a.reported.size(), 1u) << duration;
        EXPECT_EQ (a.reported[0], Range (4.0, 8.0)) << duration;
        EXPECT_FALSE (a.animation.isAnimating()) << duration;
    }
}

TEST_F (AnimatedRangeTest, NothingToAnimateOrNoFrameRateReportsNothing)
{
    {
        SteppedAnimation a (0.5, 20);
        a.animation.animateTo ({2.0, 3.0}, {2.0, 3.0});
        EXPECT_FALSE (a.animation.isAnimating());
        EXPECT_EQ (a.animation.getCurrentValue(), Range (2.0, 3.0));
        uitest::pump (80);
        EXPECT_TRUE (a.reported.empty());
    }
    {
        // A running animation keeps running when asked for a target equal to its start.
        SteppedAnimation a (0.5, 20);
        a.animation.animateTo ({10.0, 20.0}, {0.0, 4.0});
        a.tickAt (1100);
        a.animation.animateTo ({6.0, 7.0}, {6.0, 7.0});
        EXPECT_TRUE (a.animation.isAnimating());
        EXPECT_EQ (a.reported.size(), 1u);
    }
    for (const int fps : {0, -5})
    {
        SteppedAnimation a (0.5, fps);
        a.animation.animateTo ({10.0, 20.0}, {0.0, 4.0});
        EXPECT_FALSE (a.animation.isAnimating()) << fps;
        uitest::pump (80);
        EXPECT_TRUE (a.reported.empty()) << fps;
    }
}

TEST_F (AnimatedRangeTest, ANewAnimationRestartsFromItsStart)
{
    SteppedAnimation a (0.5, 20);
    a.animation.animateTo ({10.0, 20.0}, {0.0, 4.0});
    a.tickAt (1250); // halfway: (5, 12)

    // From the value reached to a new target, on a fresh clock start.
    a.animation.animateTo ({0.0, 2.0});
    a.tickAt (1350); // 100 of 500 ms: (5 - 5 * 0.2, 12 - 10 * 0.2)
    EXPECT_NEAR (a.reported.back().getStart(), 4.0, 1e-9);
    EXPECT_NEAR (a.reported.back().getEnd(), 10.0, 1e-9);

    // From an explicit start.
    a.animation.animateTo ({8.0, 9.0}, {4.0, 5.0});
    a.tickAt (1600); // 250 of 500 ms
    EXPECT_NEAR (a.reported.back().getStart(), 6.0, 1e-9);
    EXPECT_NEAR (a.reported.back().getEnd(), 7.0, 1e-9);
    a.tickAt (1850);
    EXPECT_EQ (a.reported.back(), Range (8.0, 9.0));
    EXPECT_FALSE (a.animation.isAnimating());
}

TEST_F (AnimatedRangeTest, TheTimerDrivesItToTheTargetOneStepPerTick)
{
    // The framework's timer ticks; the clock moves a frame on each reading, so that a loaded machine,
    // whose ticks come late, still sees every step.
    std::int64_t nowMs = 0;
    AnimatedRange animation (0.1, 50, [&nowMs] { return nowMs += 20; });
    std::vector<Range> reported;
    animation.callback = [&] (Range r) { reported.push_back (r); };
    animation.animateTo ({1.0, 3.0}, {0.0, 1.0});

    ASSERT_TRUE (uitest::pumpUntil ([&] { return !animation.isAnimating(); }));
    ASSERT_EQ (reported.size(), 5u); // 100 ms in steps of 20
    EXPECT_EQ (reported.back(), Range (1.0, 3.0));
    for (size_t i = 1; i < reported.size(); ++i)
    {
        // Moving one way only, start and end each.
        EXPECT_GE (reported[i].getStart(), reported[i - 1].getStart());
        EXPECT_GE (reported[i].getEnd(), reported[i - 1].getEnd());
    }
}

} // namespace
} // namespace ostrel
