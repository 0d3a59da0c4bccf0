/*
 * Converts between pixels and frequencies on a logarithmic vertical axis. Two free functions hold
 * the arithmetic; the members fetch the view's current ranges and pass them on, and the range
 * versions are built from the single-value ones. Since pixels grow downwards while frequencies
 * grow upwards, each range conversion swaps its ends.
 */
#include "FrequencyPositionManager.h"

#include <Vendrall/Appearance/PixelRounding.h>

#include <cmath>

namespace ostrel::Vendrall
{
using MusicTheory::Frequency;

// The finiteness checks also reject NaN, and low > 0 keeps the logarithm defined.
bool isUsableFrequencyRange (juce::Range<Frequency> range)
{
    const auto low = range.getStart().getHz(), high = range.getEnd().getHz();
    return std::isfinite (low) && std::isfinite (high) && low > 0.0 && high > low;
}

double getPositionOfFrequencyBetween (double hz, double p0, double p1, juce::Range<Frequency> range)
{
    // Besides skipping unusable ranges, this keeps the inverse function consistent: with p1 == p0
    // there is no height to spread frequencies over.
    if (p1 == p0 || !isUsableFrequencyRange (range))
        return p0;
    const auto logLow = std::log (range.getStart().getHz());
    // The share of the range, in octaves, that lies below hz. For 200 Hz in 100 to 400 Hz it is
    // 0.5, which over positions 0 to 200 gives 100. It is not clamped, so 800 Hz gives 1.5 and
    // position -100.
    const auto t = (std::log (hz) - logLow) / (std::log (range.getEnd().getHz()) - logLow);
    return (1.0 - t) * (p1 - p0) + p0;
}

Frequency getFrequencyAtPositionBetween (double position, double p0, double p1, juce::Range<Frequency> range)
{
    if (p1 == p0 || !isUsableFrequencyRange (range))
        return range.getStart();
    const auto logLow = std::log (range.getStart().getHz());
    // Inverts the formula above. Position 150 of 0 to 200 gives u = 0.25, and 100 Hz × 4^0.25 is
    // about 141.42 Hz.
    const auto u = 1.0 - (position - p0) / (p1 - p0);
    return Frequency (std::exp (logLow + (std::log (range.getEnd().getHz()) - logLow) * u));
}

double FrequencyPositionManager::getPositionOfFrequency (Frequency frequency) const
{
    const auto positions = getPositionRange();
    return getPositionOfFrequencyBetween (frequency.getHz(), positions.getStart(), positions.getEnd(),
                                          getFrequencyRange());
}

int FrequencyPositionManager::getRoundedPositionOfFrequency (Frequency frequency) const
{
    return Appearance::roundToPixel (getPositionOfFrequency (frequency), getPositionRange().getStart());
}

Frequency FrequencyPositionManager::getFrequencyAtPosition (double position) const
{
    const auto positions = getPositionRange();
    return getFrequencyAtPositionBetween (position, positions.getStart(), positions.getEnd(),
                                          getFrequencyRange());
}

juce::Range<double>
FrequencyPositionManager::getPositionRangeOfFrequencyRange (juce::Range<Frequency> frequencies) const
{
    // juce::Range keeps the larger value as the end.
    return {getPositionOfFrequency (frequencies.getEnd()), getPositionOfFrequency (frequencies.getStart())};
}

juce::Range<int>
FrequencyPositionManager::getRoundedPositionRangeOfFrequencyRange (juce::Range<Frequency> frequencies) const
{
    // Each edge is rounded by itself, so two bands that share a frequency also share the pixel
    // edge between them.
    return {getRoundedPositionOfFrequency (frequencies.getEnd()),
            getRoundedPositionOfFrequency (frequencies.getStart())};
}

juce::Range<Frequency>
FrequencyPositionManager::getFrequencyRangeOfPositionRange (juce::Range<int> positions) const
{
    return {getFrequencyAtPosition (positions.getEnd()), getFrequencyAtPosition (positions.getStart())};
}

juce::Range<Frequency>
FrequencyPositionManager::getFrequencyRangeOfPositionRange (juce::Range<double> positions) const
{
    return {getFrequencyAtPosition (positions.getEnd()), getFrequencyAtPosition (positions.getStart())};
}

juce::Range<Frequency> FrequencyPositionManager::getFrequencyRangeOfArea (juce::Rectangle<int> area) const
{
    // getBottom() is y plus height, so the lower edge of the last pixel row is included in the
    // range.
    return getFrequencyRangeOfPositionRange (juce::Range<int> (area.getY(), area.getBottom()));
}

} // namespace ostrel::Vendrall
