#pragma once

#include <Vendrall/Model/ValueTypes.h>
#include <dsp/musictheory/Frequency.h>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace ostrel::Vendrall
{

/**
    Mix-in of every view with a vertical frequency axis: logarithmic, the highest frequency at the top
    (the position range's start), one semitone always the same height. Nothing is cached: each mapping
    asks the three operations anew, so a new size or zoom shows at the next call.

    A degenerate frequency range (start not above 0 Hz, an empty or a non-finite range) maps every
    frequency to the position range's start and every position to the frequency range's start; so does
    an empty position range. Callers draw nothing for such ranges (see isUsableFrequencyRange).
*/
class FrequencyPositionManager
{
public:
    using Frequency = MusicTheory::Frequency;

    /** Top (highest frequency) to bottom (lowest frequency), in the view's pixels. */
    virtual juce::Range<int> getPositionRange() const = 0;
    /** Lowest to highest frequency shown. */
    virtual juce::Range<Frequency> getFrequencyRange() const = 0;
    /** The frequency of A4 that places this view's pitches. */
    virtual Frequency getTuningFrequency() const = 0;

    double getPositionOfFrequency (Frequency frequency) const;
    /** Halves to even; NaN gives the position range's start, values beyond the int range its edges. */
    int getRoundedPositionOfFrequency (Frequency frequency) const;
    Frequency getFrequencyAtPosition (double position) const;
    Frequency getFrequencyAtPosition (int position) const
    {
        return getFrequencyAtPosition (static_cast<double> (position));
    }

    /** The higher frequency's position first, so the result runs top to bottom. */
    juce::Range<double> getPositionRangeOfFrequencyRange (juce::Range<Frequency> frequencies) const;
    juce::Range<int> getRoundedPositionRangeOfFrequencyRange (juce::Range<Frequency> frequencies) const;
    /** The lower frequency (at the range's end, the lower edge) first. */
    juce::Range<Frequency> getFrequencyRangeOfPositionRange (juce::Range<int> positions) const;
    juce::Range<Frequency> getFrequencyRangeOfPositionRange (juce::Range<double> positions) const;
    /** The frequencies of the rectangle's vertical extent. */
    juce::Range<Frequency> getFrequencyRangeOfArea (juce::Rectangle<int> area) const;

protected:
    // Views are never destroyed through the mix-in.
    ~FrequencyPositionManager() = default;
};

/** Start above 0 Hz, end above start, both finite: a range the logarithmic mapping can span. */
bool isUsableFrequencyRange (juce::Range<MusicTheory::Frequency> range);

/**
    The logarithmic mapping between [p0, p1] (p0 at the highest frequency) and a frequency range, shared by
    the position manager and the drawing functions. Degenerate ranges map to p0 and to the range's start.
*/
double getPositionOfFrequencyBetween (double hz, double p0, double p1,
                                      juce::Range<MusicTheory::Frequency> range);
MusicTheory::Frequency getFrequencyAtPositionBetween (double position, double p0, double p1,
                                                      juce::Range<MusicTheory::Frequency> range);

} // namespace ostrel::Vendrall
