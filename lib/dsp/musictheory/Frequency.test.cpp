/*
 * Checks the conversions of Frequency and FrequencyRatio in both directions, their scaling
 * operators and the comparisons. Exact equality is asked for where a value is only stored or
 * scaled by a power of two; elsewhere a few units in the last place or a small tolerance are
 * allowed.
 */
#include <dsp/musictheory/Frequency.h>
#include <dsp/vector/MathConstants.h>

#include <gtest/gtest.h>

#include <cmath>

using ostf::MathConstants;

namespace ostrel::MusicTheory
{
namespace
{

TEST (Frequency, ConstructionsAndReadings)
{
    EXPECT_EQ (Frequency().getHz(), 0.0);
    EXPECT_EQ (Frequency::fromHz (440.0).getHz(), 440.0);
    EXPECT_EQ (Frequency (440.0).getValue(), 440.0);
    EXPECT_EQ (Frequency::fromInteger (44100u).getHz(), 44100.0);
    EXPECT_DOUBLE_EQ (Frequency::fromPeriod (0.002).getHz(), 500.0);
    EXPECT_DOUBLE_EQ (Frequency::fromAngularFrequency (2.0 * MathConstants<double>::pi * 50.0).getHz(), 50.0);
    EXPECT_DOUBLE_EQ (Frequency (500.0).getPeriod(), 0.002);
    EXPECT_DOUBLE_EQ (Frequency (50.0).getAngularFrequency(), 100.0 * MathConstants<double>::pi);
}

TEST (Frequency, ScalingByFactorsAndRatios)
{
    const Frequency a4 (440.0);
    // Factors 2 and 4 change only the binary exponent, so these two results carry no rounding
    // error.
    EXPECT_EQ ((a4 * 2.0).getHz(), 880.0);
    EXPECT_EQ ((a4 / 4.0).getHz(), 110.0);
    EXPECT_DOUBLE_EQ ((a4 * FrequencyRatio::fromSemitones (12.0)).getHz(), 880.0);
    EXPECT_DOUBLE_EQ ((a4 / FrequencyRatio::fromCents (1200.0)).getHz(), 220.0);
    EXPECT_DOUBLE_EQ ((a4 * FrequencyRatio::fromCents (50.0)).getHz(), 440.0 * std::pow (2.0, 50.0 / 1200.0));
}

TEST (Frequency, RatioToAnotherFrequency)
{
    EXPECT_DOUBLE_EQ (Frequency (880.0).getRatioTo (Frequency (440.0)).getValue(), 2.0);
    EXPECT_DOUBLE_EQ (Frequency (440.0).getRatioTo (Frequency (880.0)).getSemitones(), -12.0);
    // The frequency is B flat 4 rounded to seven decimals. That rounding alone shifts the result
    // by up to about 2e-9 semitones, hence the tolerance.
    EXPECT_NEAR (Frequency (466.1637615).getRatioTo (Frequency (440.0)).getSemitones(), 1.0, 1.0e-8);
    // 440 / 0 is infinity, and both the logarithm and the power pass it on.
    EXPECT_TRUE (std::isinf (Frequency (440.0).getRatioTo (Frequency (0.0)).getValue()));
}

TEST (FrequencyRatio, SemitonesCentsAndOctavesRoundTrip)
{
    struct Case
    {
        double semitones;
    };
    const Case cases[] = {{0.0}, {1.0}, {12.0}, {-12.0}, {7.0}, {-0.5}, {30.25}};
    for (const auto& c : cases)
    {
        // One factor serves all three units: 7 semitones are 700 cents or 7/12 octave, a factor of
        // about 1.498.
        const double factor = std::pow (2.0, c.semitones / 12.0);
        EXPECT_DOUBLE_EQ (FrequencyRatio::fromSemitones (c.semitones).getValue(), factor);
        EXPECT_DOUBLE_EQ (FrequencyRatio::fromCents (100.0 * c.semitones).getValue(), factor);
        EXPECT_DOUBLE_EQ (FrequencyRatio::fromOctaves (c.semitones / 12.0).getValue(), factor);
        EXPECT_NEAR (FrequencyRatio (factor).getSemitones(), c.semitones, 1.0e-12);
        // The tolerance is a hundred times wider than for semitones because the reading is a
        // hundred times larger.
        EXPECT_NEAR (FrequencyRatio (factor).getCents(), 100.0 * c.semitones, 1.0e-10);
        EXPECT_NEAR (FrequencyRatio (factor).getOctaves(), c.semitones / 12.0, 1.0e-12);
    }
    // 12 / 12 is exactly 1, so the power is exactly 2.
    EXPECT_EQ (FrequencyRatio::fromSemitones (12).getValue(), 2.0);
    EXPECT_EQ (FrequencyRatio::fromSemitones (-12).getValue(), 0.5);
    EXPECT_EQ (FrequencyRatio().getValue(), 1.0);
}

TEST (FrequencyRatio, ComparisonsAreExact)
{
    const FrequencyRatio octave (2.0);
    // The next double above 2.0; a comparison with any tolerance would take the two for equal.
    const FrequencyRatio almostOctave (std::nextafter (2.0, 3.0));
    EXPECT_TRUE (octave == FrequencyRatio (2.0));
    EXPECT_TRUE (octave != almostOctave);
    EXPECT_TRUE (octave < almostOctave);
    EXPECT_TRUE (octave <= almostOctave);
    EXPECT_TRUE (almostOctave > octave);
    EXPECT_TRUE (almostOctave >= octave);
    EXPECT_FALSE (octave > almostOctave);
}

} // namespace
} // namespace ostrel::MusicTheory
