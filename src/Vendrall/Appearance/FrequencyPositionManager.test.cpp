/*
 * Checks the frequency axis through a minimal view with fixed ranges. Mappings with known results
 * are tested forwards and backwards, then the range conversions with their swapped ends, and
 * finally the inputs for which no logarithm exists. Most expected positions follow from whole
 * octaves, which keeps them easy to verify by hand.
 */
#include <Vendrall/Appearance/FrequencyPositionManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using ostrel::MusicTheory::Frequency;
using ostrel::Vendrall::FrequencyPositionManager;

// Supplies the three operations the mapping asks for from plain members; the tuning frequency is
// there only because the interface demands it.
struct FrequencyView : FrequencyPositionManager
{
    FrequencyView (juce::Range<int> p, double low, double high)
        : positions (p), frequencies (Frequency (low), Frequency (high))
    {
    }
    juce::Range<int> getPositionRange() const override { return positions; }
    juce::Range<Frequency> getFrequencyRange() const override { return frequencies; }
    Frequency getTuningFrequency() const override { return Frequency (440.0); }
    juce::Range<int> positions;
    juce::Range<Frequency> frequencies;
};

// C1 lies 45 semitones below A4 and C7 27 above it. That makes 72 semitones, or six octaves,
// between them.
const double c1 = 440.0 * std::pow (2.0, -45.0 / 12.0); // 32.7032 Hz
const double c7 = 440.0 * std::pow (2.0, 27.0 / 12.0);  // 2093.0045 Hz

struct FrequencyMappingCase
{
    const char* description;
    juce::Range<int> positions;
    double low, high; // frequency range, Hz
    double hz;        // a frequency to map
    double position;  // its expected position
};

TEST (FrequencyPositionManager, MapsFrequenciesLogarithmicallyWithTheHighestAtTheTop)
{
    // From 100 to 400 Hz is two octaves, so over 200 pixels each octave takes 100. 800 Hz is one
    // octave above the top and therefore lands at -100.
    const std::vector<FrequencyMappingCase> cases = {
        {"range end at the top", {0, 200}, 100.0, 400.0, 400.0, 0.0},
        {"range start at the bottom", {0, 200}, 100.0, 400.0, 100.0, 200.0},
        {"one octave up in two octaves: the middle", {0, 200}, 100.0, 400.0, 200.0, 100.0},
        {"offset position range", {50, 250}, 100.0, 400.0, 200.0, 150.0},
        {"beyond the range, not clamped", {0, 200}, 100.0, 400.0, 800.0, -100.0},
        {"C1 to C7 over 200 px: C4 halfway", {0, 200}, c1, c7, c1 * 8.0, 100.0},
        {"C1 to C7 over 200 px: one octave takes 200 / 6", {0, 200}, c1, c7, c7 / 2.0, 200.0 / 6.0},
        {"C1 to C7 over 200 px: one semitone takes 200 / 72",
         {0, 200},
         c1,
         c7,
         c7 / std::pow (2.0, 1.0 / 12.0),
         200.0 / 72.0},
        {"zero height: everything at 0", {0, 0}, 100.0, 400.0, 150.0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const FrequencyView view (c.positions, c.low, c.high);
        // 1e-9 px: a few double operations on logarithms of values below 10^4.
        EXPECT_NEAR (view.getPositionOfFrequency (Frequency (c.hz)), c.position, 1e-9);
        // std::round and rounding halves to even differ only at exact halves, and no expected
        // position in the table is one.
        EXPECT_EQ (view.getRoundedPositionOfFrequency (Frequency (c.hz)),
                   static_cast<int> (std::round (c.position)));
        // Without height the way back is lost: each position gives the range's start, 100 Hz, and
        // not the 150 Hz that was mapped.
        if (!c.positions.isEmpty())
        {
            // Back again, within rounding of the logarithms.
            EXPECT_NEAR (view.getFrequencyAtPosition (c.position).getHz(), c.hz, c.hz * 1e-12);
        }
    }
}

TEST (FrequencyPositionManager, RangeConversionsRunTopToBottomAndLowToHigh)
{
    const FrequencyView view ({0, 200}, 100.0, 400.0);

    // The frequencies go in from low to high. The result starts at the position of 400 Hz, 0, and
    // ends at that of 200 Hz, 100.
    const auto positions = view.getPositionRangeOfFrequencyRange ({Frequency (200.0), Frequency (400.0)});
    EXPECT_NEAR (positions.getStart(), 0.0, 1e-9);
    EXPECT_NEAR (positions.getEnd(), 100.0, 1e-9);
    // 141.42 Hz (half an octave up) lies at 150 px; 300 Hz at 100 × (1 − log2 1.5) = 41.50 px.
    EXPECT_EQ (view.getRoundedPositionRangeOfFrequencyRange (
                   {Frequency (100.0 * std::sqrt (2.0)), Frequency (300.0)}),
               juce::Range<int> (42, 150));

    // Position 100, the lower edge, gives the start of 200 Hz, and position 0 gives the end of 400
    // Hz.
    const auto frequencies = view.getFrequencyRangeOfPositionRange (juce::Range<int> (0, 100));
    EXPECT_NEAR (frequencies.getStart().getHz(), 200.0, 1e-9);
    EXPECT_NEAR (frequencies.getEnd().getHz(), 400.0, 1e-9);
    const auto fromDoubles = view.getFrequencyRangeOfPositionRange (juce::Range<double> (100.0, 150.0));
    EXPECT_NEAR (fromDoubles.getStart().getHz(), 100.0 * std::sqrt (2.0), 1e-9);
    EXPECT_NEAR (fromDoubles.getEnd().getHz(), 200.0, 1e-9);

    // The rectangle spans y 100 to 200, the lower octave. Its x and width play no part.
    const auto ofArea = view.getFrequencyRangeOfArea ({10, 100, 5, 100});
    EXPECT_NEAR (ofArea.getStart().getHz(), 100.0, 1e-9);
    EXPECT_NEAR (ofArea.getEnd().getHz(), 200.0, 1e-9);
}

TEST (FrequencyPositionManager, DegenerateRangesMapToTheirStartAndNothingIsNonFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* description;
        juce::Range<int> positions;
        double low, high;
    };
    // The first four rows have an unusable frequency range; the last has a usable one but no
    // pixels to spread it over.
    const std::vector<Case> cases = {
        {"the view state's default 0 Hz to 0 Hz", {10, 200}, 0.0, 0.0},
        {"an empty range", {10, 200}, 300.0, 300.0},
        {"a negative start", {10, 200}, -50.0, 400.0},
        {"an infinite end", {10, 200}, 100.0, inf},
        {"an empty position range", {10, 10}, 100.0, 400.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const FrequencyView view (c.positions, c.low, c.high);
        for (double hz : {0.0, 50.0, 250.0, 1e6})
        {
            // Compared exactly, because the start is returned as it stands without any arithmetic.
            EXPECT_EQ (view.getPositionOfFrequency (Frequency (hz)), 10.0);
            EXPECT_EQ (view.getRoundedPositionOfFrequency (Frequency (hz)), 10);
        }
        // The start comes back even when it is 0 or negative, and so do positions far outside the
        // view.
        for (double position : {0.0, 10.0, 150.0, 1e9})
            EXPECT_EQ (view.getFrequencyAtPosition (position).getHz(), c.low);
    }

    // Outside a sound range: a frequency of 0 Hz lies infinitely far down, held at the int edge; NaN at the
    // start.
    const FrequencyView view ({10, 200}, 100.0, 400.0);
    // The logarithm of 0 is minus infinity, which puts the position at plus infinity; rounding
    // then holds it at the largest int.
    EXPECT_EQ (view.getRoundedPositionOfFrequency (Frequency (0.0)), std::numeric_limits<int>::max());
    EXPECT_EQ (view.getRoundedPositionOfFrequency (Frequency (std::nan (""))), 10);
}

} // namespace
