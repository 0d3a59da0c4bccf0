/*
 * Compares the filters and the extraction rules with references worked out separately in the
 * tests. The recursion is checked against a double-precision difference equation, the sections
 * against the Butterworth magnitude formula, and the amplitude rules against small blocks solved
 * by hand. For the colours, sines placed inside one band must make that band dominate, while
 * silence, a very low sample rate and unknown modes cover the edges.
 */
#include <dsp/coloredwaveform/Extractors.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using ostftest::Tone;

using ostf::MathConstants;

using namespace ostColoredWaveform;

namespace
{

// List order becomes coefficient order, so the first value is the undelayed coefficient.
Vector<float> vectorOf (std::initializer_list<float> values)
{
    Vector<float> v (static_cast<int> (values.size()));
    int i = 0;
    for (float x : values)
        v[i++] = x;
    return v;
}

} // namespace

TEST (ColoredWaveformFilterTest, CoefficientsAreNormalisedAndTheRecursionMatchesADirectForm)
{
    // a is shorter than b on purpose: the order comes from b, and the recursion must treat the
    // absent a[2] as zero. Dividing by a[0] = 2 gives the values checked below.
    Filter filter (vectorOf ({4.0f, 2.0f, -1.0f}), vectorOf ({2.0f, -1.0f}));
    EXPECT_EQ (filter.getOrder(), 2);
    EXPECT_EQ (filter.getA()[0], 1.0f);
    EXPECT_EQ (filter.getA()[1], -0.5f);
    EXPECT_EQ (filter.getB()[0], 2.0f);
    EXPECT_EQ (filter.getB()[2], -0.5f);

    // Reference: y[n] = 2x[n] + x[n-1] - 0.5x[n-2] + 0.5y[n-1], in double.
    const float input[] = {1.0f, 0.0f, -0.5f, 0.25f, 2.0f, 0.0f, 0.0f, 0.0f};
    double x1 = 0, x2 = 0, y1 = 0;
    for (float x : input)
    {
        // The first three outputs are 2, 2 and -0.5; the last is -1 + 0 - 0.5 + 1.
        const double y = 2.0 * x + x1 - 0.5 * x2 + 0.5 * y1;
        EXPECT_NEAR (filter.processSample (x), y, 1e-5);
        // x2 must take the old x1 before x1 is replaced.
        x2 = x1;
        x1 = x;
        y1 = y;
    }

    // Without coefficients there is no state either, so the output is 0 rather than the input.
    Filter empty;
    EXPECT_EQ (empty.getOrder(), -1);
    EXPECT_EQ (empty.processSample (1.0f), 0.0f);
}

TEST (ColoredWaveformFilterTest, SecondOrderSectionsAreButterworth)
{
    // |H|² of a Butterworth low-pass is 1 / (1 + (Ωw/Ωc)^4) with the prewarped Ω = tan(πf/fs).
    const float fs = 44100.0f;
    // The corners the multicoloured rule uses.
    for (float fc : {150.0f, 200.0f, 2000.0f})
    {
        SecondOrderLowPassFilter lp (fc, fs);
        SecondOrderHighPassFilter hp (fc, fs);
        // Includes 0 Hz, where the low-pass passes everything and the high-pass nothing, and the
        // corner itself, where the ratio is 1 and both must read 1/√2, about 0.707.
        const std::vector<float> frequencies = {0.0f, 50.0f, fc, 3.0f * fc, 10000.0f};
        const auto lpResponse = lp.getFrequencyResponse (frequencies, fs);
        const auto hpResponse = hp.getFrequencyResponse (frequencies, fs);
        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            // Both tangents carry the same warping as the design, so the formula holds right
            // across the band and not just near the corner.
            const double ratio = std::tan (MathConstants<double>::pi * frequencies[i] / fs) /
                                 std::tan (MathConstants<double>::pi * fc / fs);
            const double lpExpected = 1.0 / std::sqrt (1.0 + std::pow (ratio, 4.0));
            const double hpExpected = ratio * ratio / std::sqrt (1.0 + std::pow (ratio, 4.0));
            EXPECT_NEAR (std::abs (lpResponse[i]), lpExpected, 1e-4)
                << fc << " Hz low-pass at " << frequencies[i];
            EXPECT_NEAR (std::abs (hpResponse[i]), hpExpected, 1e-4)
                << fc << " Hz high-pass at " << frequencies[i];
        }
    }

    // A response that is not finite reads as NaN.
    Filter pole (vectorOf ({1.0f}), vectorOf ({1.0f, -1.0f}));
    // At 0 Hz the denominator is 1 - 1 = 0, so the quotient cannot be finite.
    const auto atDc = pole.getFrequencyResponse ({0.0f}, 44100.0f);
    EXPECT_TRUE (std::isnan (atDc[0].real()));
}

TEST (ColoredWaveformExtractorTest, AmplitudeRules)
{
    struct Case
    {
        std::vector<float> block;
        // Half-width of the expected symmetric range, as is rms below; minimum and maximum are the
        // two ends themselves.
        float absMax;
        float minimum, maximum;
        float rms;
    };
    // The second block's largest magnitude is negative and its RMS is the root of 0.84 / 3, about
    // 0.529.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, 0.5f, 0.5f, 0.5f, 0.5f},
        {{-0.8f, 0.2f, 0.4f}, 0.8f, -0.8f, 0.4f, std::sqrt ((0.64f + 0.04f + 0.16f) / 3.0f)},
        {{0.1f, -0.3f}, 0.3f, -0.3f, 0.1f, std::sqrt (0.05f)},
        {{0.0f}, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    AbsMaxAmplitudeExtractor absMax;
    MinAndMaxAmplitudeExtractor minMax;
    RMSAmplitudeExtractor rms;
    for (const Case& c : cases)
    {
        const int n = static_cast<int> (c.block.size());
        // Exact comparison works because these two rules pick input values, whereas RMS is
        // computed and needs a tolerance.
        EXPECT_EQ (absMax.extract (c.block.data(), n), Range<float> (-c.absMax, c.absMax));
        EXPECT_EQ (minMax.extract (c.block.data(), n), Range<float> (c.minimum, c.maximum));
        const Range<float> r = rms.extract (c.block.data(), n);
        EXPECT_NEAR (r.getMax(), c.rms, 1e-6f);
        EXPECT_EQ (r.getMin(), -r.getMax());
    }
}

TEST (ColoredWaveformExtractorTest, MulticolouredRuleNamesTheDominantBand)
{
    constexpr float kRate = 44100.0f;
    constexpr int kBlock = 30;
    struct Case
    {
        double frequency;
        int dominant; // 0 red, 1 green, 2 blue
    };
    // 50 Hz lies well under the 150 Hz bass corner, 700 Hz between 200 Hz and 2 kHz, 8 kHz well
    // above 2 kHz; each band's second-order skirts leave the others an order of magnitude lower.
    const Case cases[] = {{50.0, 0}, {700.0, 1}, {8000.0, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        // A new extractor for each tone, since filter state left by the previous one would leak
        // into the first blocks.
        MulticoloredColorExtractor extractor (kRate);
        const std::vector<float> x =
            ostftest::sine (Tone().hz (c.frequency).rate (kRate).gain (0.8), 2 * 44100);
        double sums[3] = {0, 0, 0};
        int blocks = 0;
        // Average over the second half second, once the filters have settled.
        for (int start = 0; start + kBlock <= static_cast<int> (x.size()); start += kBlock)
        {
            const WaveformColour colour = extractor.extract (x.data() + start, kBlock);
            // The range must hold from the first block on, including while the filters settle.
            for (float v : {colour.red, colour.green, colour.blue})
            {
                ASSERT_GE (v, 0.0f);
                ASSERT_LE (v, 1.0f);
            }
            // 44100 is a multiple of the block length, so block 1470 is the first one counted.
            if (start >= 44100)
            {
                sums[0] += colour.red;
                sums[1] += colour.green;
                sums[2] += colour.blue;
                ++blocks;
            }
        }
        for (int band = 0; band < 3; ++band)
        {
            // Readings are shares times 1.5, capped at 1: 0.8 matches a steady share of about
            // 0.53, and 0.3 a share of 0.2.
            const double mean = sums[band] / blocks;
            if (band == c.dominant)
                EXPECT_GT (mean, 0.8) << "band " << band;
            else
                EXPECT_LT (mean, 0.3) << "band " << band;
        }
    }

    // Silence has no shares to divide, so every channel must be exactly 0 and not NaN.
    MulticoloredColorExtractor silent (kRate);
    const std::vector<float> zeros (kBlock, 0.0f);
    const WaveformColour black = silent.extract (zeros.data(), kBlock);
    EXPECT_EQ (black.red, 0.0f);
    EXPECT_EQ (black.green, 0.0f);
    EXPECT_EQ (black.blue, 0.0f);

    MonochromeColorExtractor mono;
    const WaveformColour white = mono.extract (zeros.data(), kBlock);
    // Three exact ones: the monochrome rule stays white even on silence.
    EXPECT_EQ (white.red + white.green + white.blue, 3.0f);
}

TEST (ColoredWaveformExtractorTest, MulticolouredRuleStaysFiniteAtLowSampleRates)
{
    // At 3 kHz the 2 kHz corners lie above Nyquist; the colours must still be sensible numbers.
    MulticoloredColorExtractor extractor (3000.0f);
    const std::vector<float> x = ostftest::sine (Tone().hz (400.0).rate (3000.0).gain (0.8), 3000);
    // 3000 samples make 100 blocks on one extractor, giving an unstable filter time to blow up.
    for (int start = 0; start + 30 <= 3000; start += 30)
    {
        const WaveformColour c = extractor.extract (x.data() + start, 30);
        for (float v : {c.red, c.green, c.blue})
        {
            ASSERT_TRUE (std::isfinite (v));
            ASSERT_GE (v, 0.0f);
            ASSERT_LE (v, 1.0f);
        }
    }
}

TEST (ColoredWaveformExtractorTest, UnknownModesAreRefused)
{
    // The colour mode comes before the amplitude mode: this call and the third fail on colour, the
    // second on amplitude.
    EXPECT_THROW (WaveformExtractor (44100.0f, 2, 1), std::invalid_argument);
    EXPECT_THROW (WaveformExtractor (44100.0f, 0, 3), std::invalid_argument);
    EXPECT_THROW (WaveformExtractor (44100.0f, -1, 0), std::invalid_argument);
    // The highest valid value of each mode must still be accepted.
    EXPECT_NO_THROW (WaveformExtractor (44100.0f, 1, 2));
}
