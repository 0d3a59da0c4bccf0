/*
 * Checks the time and pixel mapping through a small view with settable ranges. A table runs single
 * values both ways, along with their relative-time overloads; separate tests cover ranges and
 * bounds, then NaN, infinite and huge times. Most expected numbers come from 1000 pixels over a
 * simple time span, so they can be worked out by hand.
 */
#include <Vendrall/Appearance/TimePositionManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Returns its two fields as the ranges, which is all the abstract base needs to be usable.
struct TimeView : ostrel::Vendrall::TimePositionManager
{
    TimeView (juce::Range<int> p, juce::Range<double> t) : pixels (p), times (t) {}
    juce::Range<int> getPixelRange() const override { return pixels; }
    juce::Range<double> getTimeRange() const override { return times; }
    juce::Range<int> pixels;
    juce::Range<double> times;
};

// One row checks two independent conversions: `time` to `x` and `roundedX`, and `xIn` to
// `timeForXIn`. `xIn` need not equal `x`, so a row can probe a different point on the way back.
struct TimeMappingCase
{
    const char* description;
    juce::Range<int> pixels;
    juce::Range<double> times;
    double time;
    double x;          // expected x for `time`
    int roundedX;      // expected rounded x for `time`
    double xIn;        // an x to map back
    double timeForXIn; // expected time for `xIn`
};

TEST (TimePositionManager, MapsTimesAndPixelsBothWays)
{
    const juce::Range<int> view (0, 1000);
    const juce::Range<double> song (10.0, 20.0);
    // In the first row, 1000 * (15 - 10) / 10 gives x 500, and 250 * 10 / 1000 + 10 gives 12.5 s.
    // The two half rows use one pixel per second, so the time reaches the rounding unchanged as
    // 10.5 or 11.5.
    const std::vector<TimeMappingCase> cases = {
        {"middle", view, song, 15.0, 500.0, 500, 250.0, 12.5},
        {"beyond the end, not clamped", view, song, 25.0, 1500.0, 1500, -100.0, 9.0},
        {"a half rounds down to even", view, {0.0, 1000.0}, 10.5, 10.5, 10, 1000.0, 1000.0},
        {"a half rounds up to even", view, {0.0, 1000.0}, 11.5, 11.5, 12, 0.0, 0.0},
        {"offset pixel range", {100, 300}, {0.0, 4.0}, 1.0, 150.0, 150, 250.0, 3.0},
        {"empty time range: every time at the pixel start",
         {100, 300},
         {5.0, 5.0},
         7.0,
         100.0,
         100,
         200.0,
         5.0},
        {"empty pixel range: every x at the time start", {40, 40}, {5.0, 9.0}, 5.0, 40.0, 40, 77.0, 5.0},
        {"both empty", {0, 0}, {0.0, 0.0}, 3.0, 0.0, 0, 3.0, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const TimeView v (c.pixels, c.times);
        // 1e-9 px: two double operations on values below 10^4 leave errors near 10^-12.
        EXPECT_NEAR (v.getXForTime (c.time), c.x, 1e-9);
        EXPECT_EQ (v.getRoundedXForTime (c.time), c.roundedX);
        EXPECT_NEAR (v.getTimeForX (c.xIn), c.timeForXIn, 1e-12);

        // The same times as relative times give the same positions to the bit.
        const juce::RelativeTime relative (c.time);
        EXPECT_EQ (v.getXForTime (relative), v.getXForTime (c.time));
        EXPECT_EQ (v.getRoundedXForTime (relative), c.roundedX);
        // Every row's `time` is at or after its range's start, so it can serve as the end here;
        // juce::Range would raise an earlier end to the start.
        const juce::Range<juce::RelativeTime> relativeRange (juce::RelativeTime (c.times.getStart()),
                                                             relative);
        const juce::Range<double> plainRange (c.times.getStart(), c.time);
        EXPECT_EQ (v.getXRangeForTimeRange (relativeRange), v.getXRangeForTimeRange (plainRange));
        EXPECT_EQ (v.getPixelRangeForTimeRange (relativeRange), v.getPixelRangeForTimeRange (plainRange));
    }
}

TEST (TimePositionManager, RangesAndBounds)
{
    const TimeView v ({0, 1000}, {10.0, 20.0});
    EXPECT_EQ (v.getPixelRangeForTimeRange ({12.5, 15.0}), juce::Range<int> (250, 500));
    EXPECT_EQ (v.getXRangeForTimeRange ({12.5, 15.0}), juce::Range<double> (250.0, 500.0));
    EXPECT_EQ (v.getTimeRangeForPixelRange ({250, 500}), juce::Range<double> (12.5, 15.0));
    // x -100 lies left of the view and maps to 9.0 s, one second before the shown range starts.
    EXPECT_EQ (v.getTimeRangeForXRange ({-100.0, 250.0}), juce::Range<double> (9.0, 12.5));
    EXPECT_EQ (v.getTimeRangeForBounds ({100, 7, 50, 3}), juce::Range<double> (11.0, 11.5));
    // The integer literal selects the int overload, which forwards to the double one.
    EXPECT_EQ (v.getTimeForX (250), 12.5);
    EXPECT_DOUBLE_EQ (v.getSecondsPerPixel(), 0.01);
    EXPECT_EQ (TimeView ({3, 3}, {0.0, 1.0}).getSecondsPerPixel(), 0.0);
}

TEST (TimePositionManager, NonFiniteAndHugePositionsRoundToDefinedIntegers)
{
    // Pixel start is 0, so that is the result expected for NaN. Infinities stay infinite through
    // the mapping, and 1.0e12 s becomes x 1e15, far beyond int, so these are held at the int
    // limits.
    const TimeView v ({0, 1000}, {0.0, 1.0});
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ (v.getRoundedXForTime (nan), 0);
    EXPECT_EQ (v.getRoundedXForTime (inf), std::numeric_limits<int>::max());
    EXPECT_EQ (v.getRoundedXForTime (-inf), std::numeric_limits<int>::min());
    EXPECT_EQ (v.getRoundedXForTime (1.0e12), std::numeric_limits<int>::max());
    // Without the empty-range check this would be 0 / 0, which is NaN.
    EXPECT_TRUE (std::isfinite (TimeView ({0, 1000}, {2.0, 2.0}).getXForTime (2.0)));
}
} // namespace
