#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace ostrel::Vendrall
{

/**
    Mix-in of every timeline view: maps song time (seconds) to x pixels and back, linearly between the
    view's pixel range and the time range it shows. Nothing is cached, so zoom and size changes apply
    at the next call. Values outside the ranges map outside them; nothing is clamped.

    An empty time range maps every time to the pixel start, an empty pixel range every x to the time
    start, so a view without a size or a song yet gets finite positions.
*/
class TimePositionManager
{
public:
    virtual ~TimePositionManager() = default;

    virtual juce::Range<int> getPixelRange() const = 0;
    virtual juce::Range<double> getTimeRange() const = 0;

    double getXForTime (double time) const;
    /** Rounded to the nearest integer, halves to even; a value beyond the int range is held at its edge. */
    int getRoundedXForTime (double time) const;
    double getTimeForX (double x) const;
    double getTimeForX (int x) const { return getTimeForX (static_cast<double> (x)); }

    juce::Range<int> getPixelRangeForTimeRange (juce::Range<double> times) const;
    juce::Range<double> getXRangeForTimeRange (juce::Range<double> times) const;
    juce::Range<double> getTimeRangeForPixelRange (juce::Range<int> xs) const;
    juce::Range<double> getTimeRangeForXRange (juce::Range<double> xs) const;
    juce::Range<double> getTimeRangeForBounds (juce::Rectangle<int> bounds) const;
    /** 0 for an empty pixel range. */
    double getSecondsPerPixel() const;

    // The same mappings for song times held as relative times, as the document's properties hold them.
    double getXForTime (juce::RelativeTime time) const { return getXForTime (time.inSeconds()); }
    int getRoundedXForTime (juce::RelativeTime time) const { return getRoundedXForTime (time.inSeconds()); }
    juce::Range<int> getPixelRangeForTimeRange (juce::Range<juce::RelativeTime> times) const
    {
        return getPixelRangeForTimeRange (inSeconds (times));
    }
    juce::Range<double> getXRangeForTimeRange (juce::Range<juce::RelativeTime> times) const
    {
        return getXRangeForTimeRange (inSeconds (times));
    }

private:
    static juce::Range<double> inSeconds (juce::Range<juce::RelativeTime> times)
    {
        return {times.getStart().inSeconds(), times.getEnd().inSeconds()};
    }
};

} // namespace ostrel::Vendrall
