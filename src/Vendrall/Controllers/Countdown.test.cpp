#include "Countdown.h"

#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ostrel
{
namespace
{
struct CountdownTest : uitest::GuiTest
{
    std::int64_t now = 1000;
    int ends = 0;
    Countdown countdown{[this] { ++ends; }, [this] { return now; }};

    void tickAt (std::int64_t ms)
    {
        now = ms;
        countdown.tick();
    }
};

TEST_F (CountdownTest, EndsOnceWhenTheClockReachesItsTimeAndStartingAgainCountsFromThen)
{
    countdown.start (500);
    EXPECT_TRUE (countdown.isRunning());
    tickAt (1000); // an early wake-up of the timer, before the clock moved
    tickAt (1499);
    EXPECT_EQ (ends, 0);
    EXPECT_TRUE (countdown.isRunning());
    tickAt (1500);
    EXPECT_EQ (ends, 1);
    EXPECT_FALSE (countdown.isRunning());
    tickAt (5000);
    EXPECT_EQ (ends, 1) << "ended once";

    // Starting over while running counts from the new start.
    countdown.start (300); // ends at 5300
    tickAt (5200);
    countdown.start (300); // ends at 5500
    tickAt (5499);
    EXPECT_EQ (ends, 1);
    tickAt (5500);
    EXPECT_EQ (ends, 2);

    // A late tick ends it as well; a stopped one never ends.
    countdown.start (100);
    tickAt (9000);
    EXPECT_EQ (ends, 3);
    countdown.start (100);
    countdown.stop();
    EXPECT_FALSE (countdown.isRunning());
    tickAt (20000);
    EXPECT_EQ (ends, 3);
}

TEST_F (CountdownTest, TheEndMayStartItAgainOrDeleteIt)
{
    Countdown* self = nullptr;
    std::vector<std::int64_t> endTimes;
    Countdown repeating (
        [&]
        {
            endTimes.push_back (now);
            self->start (200);
        },
        [this] { return now; });
    self = &repeating;
    repeating.start (200);
    for (std::int64_t t = 1100; t <= 1700; t += 100)
    {
        now = t;
        repeating.tick();
    }
    EXPECT_EQ (endTimes, (std::vector<std::int64_t>{1200, 1400, 1600}));
    EXPECT_TRUE (repeating.isRunning());

    // Or delete it (the sanitized build catches a touch of the deleted countdown).
    std::unique_ptr<Countdown> once;
    once = std::make_unique<Countdown> ([&] { once.reset(); }, [this] { return now; });
    once->start (10);
    now += 10;
    once->tick();
    EXPECT_EQ (once, nullptr);
}

TEST_F (CountdownTest, OnTheFrameworksClockTheTimerEndsIt)
{
    int wallClockEnds = 0;
    Countdown onWallClock ([&] { ++wallClockEnds; });
    const auto started = juce::Time::getMillisecondCounterHiRes();
    onWallClock.start (30);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !onWallClock.isRunning(); }));
    const auto ended = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (wallClockEnds, 1);
    EXPECT_FALSE (onWallClock.isRunning());
    // Never early (to the whole millisecond the clock counts), even when the framework's timer wakes
    // early; how late depends on the machine's load.
    EXPECT_GE (ended - started, 29.0);
}

} // namespace
} // namespace ostrel
