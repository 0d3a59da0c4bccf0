/*
 * Converts between song times and x positions by linear interpolation over two ranges that the
 * subclass supplies through virtual getters. The range and bounds conversions map their two edges
 * separately through the single-value functions, so those alone guard against empty ranges. The
 * ranges are fetched again for each conversion, so both edges agree only while the getters return
 * the same values.
 */
#include "TimePositionManager.h"

#include <Vendrall/Appearance/PixelRounding.h>

#include <cmath>
#include <limits>

namespace ostrel::Vendrall
{
double TimePositionManager::getXForTime (double time) const
{
    const auto pixels = getPixelRange();
    const auto times = getTimeRange();
    const auto p0 = static_cast<double> (pixels.getStart());
    const auto p1 = static_cast<double> (pixels.getEnd());
    // The divisor below would be 0 here, giving infinity or NaN.
    if (times.isEmpty())
        return p0;
    return (p1 - p0) * (time - times.getStart()) / (times.getEnd() - times.getStart()) + p0;
}

int TimePositionManager::getRoundedXForTime (double time) const
{
    const auto x = getXForTime (time);
    // NaN has no nearest pixel. Besides a NaN time, an infinite time over an empty pixel range
    // gets here, as 0 * infinity.
    if (std::isnan (x))
        return getPixelRange().getStart();
    return Appearance::roundToPixel (x);
}

double TimePositionManager::getTimeForX (double x) const
{
    const auto pixels = getPixelRange();
    const auto times = getTimeRange();
    if (pixels.isEmpty())
        return times.getStart();
    const auto p0 = static_cast<double> (pixels.getStart());
    const auto p1 = static_cast<double> (pixels.getEnd());
    return (x - p0) * (times.getEnd() - times.getStart()) / (p1 - p0) + times.getStart();
}

juce::Range<int> TimePositionManager::getPixelRangeForTimeRange (juce::Range<double> times) const
{
    // Each edge is rounded by itself, so ranges that share a time share a pixel edge, and a very
    // short range can come out empty.
    const auto end = getRoundedXForTime (times.getEnd());
    return {getRoundedXForTime (times.getStart()), end};
}

juce::Range<double> TimePositionManager::getXRangeForTimeRange (juce::Range<double> times) const
{
    const auto end = getXForTime (times.getEnd());
    return {getXForTime (times.getStart()), end};
}

juce::Range<double> TimePositionManager::getTimeRangeForPixelRange (juce::Range<int> xs) const
{
    const auto end = getTimeForX (xs.getEnd());
    return {getTimeForX (xs.getStart()), end};
}

juce::Range<double> TimePositionManager::getTimeRangeForXRange (juce::Range<double> xs) const
{
    const auto end = getTimeForX (xs.getEnd());
    return {getTimeForX (xs.getStart()), end};
}

juce::Range<double> TimePositionManager::getTimeRangeForBounds (juce::Rectangle<int> bounds) const
{
    // With 1000 pixels over 10 to 20 s, x 100 and width 50 give 11.0 to 11.5 s.
    const auto end = getTimeForX (bounds.getX() + bounds.getWidth());
    return {getTimeForX (bounds.getX()), end};
}

double TimePositionManager::getSecondsPerPixel() const
{
    const auto pixels = getPixelRange();
    if (pixels.isEmpty())
        return 0.0;
    const auto times = getTimeRange();
    return (times.getEnd() - times.getStart()) / static_cast<double> (pixels.getEnd() - pixels.getStart());
}

} // namespace ostrel::Vendrall
