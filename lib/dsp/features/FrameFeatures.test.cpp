/*
 * Checks the frame extractors and the tuning estimate against values worked out by hand or
 * recomputed in double precision from the definitions. Each test builds an extractor, feeds it a
 * synthetic frame and reads the result through the getters. Tolerances are used where single
 * precision meets a double reference; exact comparison is kept for table indices, silence and
 * cases where two paths must do the same arithmetic. Several tests reuse one object for successive
 * frames, so they would also notice a result left over from the frame before.
 */
#include <dsp/features/FrameFeatures.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/features/TuningFrequencyEstimation.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using ostf::MathConstants;

namespace
{

// ---------------------------------------------------------------------------------------------
// Base
// ---------------------------------------------------------------------------------------------

TEST (CostFeatureBase, OperationsAnExtractorLacksSayNotProvided)
{
    // One extractor of each kind: RMS implements the pointer pair and SimpleChroma the vector
    // pair, so each is asked for the operation that it inherits unchanged from the base.
    RMS rms (16, 11025.0f);
    SimpleChroma chroma;
    CostFeatureBase& a = rms;
    CostFeatureBase& b = chroma;
    Vector<float> v (4);
    EXPECT_EQ (a.process (v), CostFeatureBase::notProvided);
    EXPECT_EQ (b.processFrame (v.getData(), 4), CostFeatureBase::notProvided);
    EXPECT_EQ (a.reset(), CostFeatureBase::notProvided);
    EXPECT_EQ (b.flush(), CostFeatureBase::notProvided);
    // SimpleChroma does not override getNumValues, so it reports 0 here although getOutput
    // delivers twelve values.
    EXPECT_EQ (b.getNumValues(), 0);
    EXPECT_EQ (a.getNumValues(), 1);
    EXPECT_EQ (MFCC (64, 1.0f, 8000.0f).getNumValues(), 26);
    EXPECT_EQ (LogBassEnergy (64, 8000.0f).getNumValues(), 1);
}

// ---------------------------------------------------------------------------------------------
// LogBassEnergy and RMS
// ---------------------------------------------------------------------------------------------

TEST (LogBassEnergy, SumsTheBinsUpTo80Hz)
{
    LogBassEnergy bass (2048, 11025.0f);
    EXPECT_EQ (bass.getCutoffBin(), 14); // trunc(2048 x 80 / 11025) = trunc(14.86)

    std::vector<float> frame (2048, 0.0f);
    // Starts at a value that silence cannot produce, so the check for 0 also proves that getValues
    // wrote something.
    float out = -1.0f;
    bass.processFrame (frame.data(), 2048);
    bass.getValues (&out);
    EXPECT_EQ (out, 0.0f); // silence gives 0, not minus infinity

    for (int i = 0; i < 2048; ++i)
        frame[static_cast<size_t> (i)] = 0.25f + 0.01f * static_cast<float> (i);
    // Bins 0 ... 14 of the ramp add up to 15 x 0.25 + 0.01 x 105 = 4.8, so the expected value is
    // about 1.3625. The rest of the ramp is larger still, so one bin too many would show clearly.
    double sum = 0.0;
    for (int i = 0; i <= 14; ++i)
        sum += frame[static_cast<size_t> (i)];
    bass.processFrame (frame.data(), 2048);
    bass.getValues (&out);
    EXPECT_NEAR (out, 2.0 * std::log10 (sum), 1e-5);

    // Energy above the cutoff only counts for nothing.
    std::fill (frame.begin(), frame.end(), 0.0f);
    // Bin 15 is the first one past the cutoff, so an error of one in the loop bound would give 4
    // instead of 0.
    frame[15] = 100.0f;
    bass.processFrame (frame.data(), 2048);
    EXPECT_EQ (bass.getValue(), 0.0f);

    // A shorter frame is summed only as far as it goes.
    std::vector<float> shortFrame = {1.0f, 2.0f, 3.0f};
    // The vector holds 3 values and the cutoff asks for 15, so the count has to limit the read.
    // The sum is 6.
    bass.processFrame (shortFrame.data(), 3);
    EXPECT_NEAR (bass.getValue(), 2.0 * std::log10 (6.0), 1e-6);
}

// Runs signals of known level through one extractor, then a frame longer than its size. The
// constant 1 and silence both expect 0, the first because log10 of 1 is 0, the second by the rule
// for a zero sum.
TEST (RMS, LevelInDecibelsOfTheRootMeanSquare)
{
    const int size = 4096;
    RMS rms (size, 11025.0f);
    struct Case
    {
        const char* name;
        double (*signal) (int);
        // NaN means that no closed value is given and the test derives one from the samples.
        double expected;
    };
    const Case cases[] = {
        {"constant 1", [] (int) { return 1.0; }, 0.0},
        {"constant 0.01", [] (int) { return 0.01; }, -20.0},
        {"silence", [] (int) { return 0.0; }, 0.0},
        {"sine of amplitude 0.5",
         [] (int n) { return ostftest::Tone().hz (440.0).rate (11025.0).gain (0.5).valueAt (n); },
         std::nan ("")},
    };
    std::vector<float> frame (static_cast<size_t> (size));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double squares = 0.0;
        for (int n = 0; n < size; ++n)
        {
            frame[static_cast<size_t> (n)] = static_cast<float> (c.signal (n));
            // Squares the value after its conversion to float, so the reference sees the very
            // samples that the extractor gets.
            squares += static_cast<double> (frame[static_cast<size_t> (n)]) * frame[static_cast<size_t> (n)];
        }
        const double expected =
            std::isnan (c.expected) ? 10.0 * std::log10 (std::sqrt (squares / size)) : c.expected;
        rms.processFrame (frame.data(), size);
        // None of the cases expects 99, so a getValues that wrote nothing would fail.
        float out = 99.0f;
        rms.getValues (&out);
        EXPECT_NEAR (out, expected, 1e-4);
    }

    // More values than the extractor was built for: only the first size count.
    std::vector<float> longer (static_cast<size_t> (2 * size), 1.0f);
    // If the second half counted, the mean square would be about 500000 and the result about 28.5
    // rather than 0.
    for (size_t i = static_cast<size_t> (size); i < longer.size(); ++i)
        longer[i] = 1000.0f;
    rms.processFrame (longer.data(), 2 * size);
    EXPECT_NEAR (rms.getValue(), 0.0f, 1e-5);
}

// ---------------------------------------------------------------------------------------------
// MFCC
// ---------------------------------------------------------------------------------------------

// Mel energies and cepstrum straight from their definitions, in double precision.
std::vector<double> referenceMfcc (const std::vector<double>& magnitudes, double scale, double sampleRate)
{
    // Sums over all bins with no band limits, and writes the constants out instead of taking them
    // from MFCC, so a change to the production tables cannot silently change the reference too.
    const int size = static_cast<int> (magnitudes.size());
    double e[42];
    e[0] = 133.3333 / scale;
    for (int i = 1; i <= 12; ++i)
        e[i] = e[0] + 66.666664 * i;
    // Edge 12 ends the linear part and is the base of the geometric part, whose last index is 12 +
    // 29 = 41.
    for (int m = 1; m <= 29; ++m)
        e[12 + m] = e[12] * std::pow (1.0711703, m);

    std::vector<double> energies (40, 0.0);
    for (int j = 0; j < 40; ++j)
    {
        const double lower = e[j] / scale, centre = e[j + 1] / scale, upper = e[j + 2] / scale;
        const double height = 2.0 / (upper - lower);
        double s = 0.0;
        for (int k = 0; k < size; ++k)
        {
            const double f = k * (sampleRate / 2.0) / size;
            double w = 0.0;
            if (f > lower && f <= centre)
                w = height * (f - lower) / (centre - lower);
            else if (f > centre && f < upper)
                w = height * (upper - f) / (upper - centre);
            s += w * magnitudes[static_cast<size_t> (k)];
        }
        // Follows the same rule as MFCC: a filter without positive energy counts as 0, not as
        // minus infinity.
        energies[static_cast<size_t> (j)] = s > 0.0 ? std::log10 (s) : 0.0;
    }
    std::vector<double> c (26, 0.0);
    for (int i = 0; i < 26; ++i)
    {
        // Row 0 has a constant cosine of 1 and needs sqrt(1 / 40) for unit length; the other rows
        // need sqrt(2 / 40).
        const double norm = std::sqrt (2.0 / 40.0) * (i == 0 ? 1.0 / std::sqrt (2.0) : 1.0);
        for (int j = 0; j < 40; ++j)
            c[static_cast<size_t> (i)] += norm *
                                          std::cos (MathConstants<double>::pi * i * (2 * j + 1) / 80.0) *
                                          energies[static_cast<size_t> (j)];
    }
    return c;
}

// Compares all 26 coefficients with the double-precision reference, for a spectrum with two clear
// peaks and for two frequency scales.
TEST (MFCC, MatchesADirectComputationOfAKnownSpectrum)
{
    // Two sines in a 512-sample frame; the magnitudes of its first 256 bins by a naive DFT.
    const double sampleRate = 16000.0;
    const int frameLength = 512;
    // Half the frame length makes the two bin spacings agree: 16000 / 512 and 8000 / 256 are both
    // 31.25 Hz. The 2500 Hz tone then falls exactly on bin 80, while 440 Hz lies at 14.08 and
    // leaks into its neighbours.
    const int size = frameLength / 2;
    std::vector<double> x (static_cast<size_t> (frameLength));
    for (int n = 0; n < frameLength; ++n)
        x[static_cast<size_t> (n)] =
            ostftest::Tone().hz (440.0).rate (sampleRate).gain (0.8).valueAt (n) +
            ostftest::Tone().hz (2500.0).rate (sampleRate).gain (0.3).startPhase (1.0).valueAt (n);
    std::vector<double> magnitudes (static_cast<size_t> (size));
    std::vector<float> input (static_cast<size_t> (size));
    for (int k = 0; k < size; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < frameLength; ++n)
        {
            re +=
                x[static_cast<size_t> (n)] * std::cos (2.0 * MathConstants<double>::pi * k * n / frameLength);
            im -=
                x[static_cast<size_t> (n)] * std::sin (2.0 * MathConstants<double>::pi * k * n / frameLength);
        }
        input[static_cast<size_t> (k)] = static_cast<float> (std::sqrt (re * re + im * im));
        // Taken back from the rounded float, so both computations start from identical magnitudes
        // and the comparison measures only the feature's own error.
        magnitudes[static_cast<size_t> (k)] = input[static_cast<size_t> (k)];
    }

    for (const double scale : {1.0, 1.5})
    {
        SCOPED_TRACE (scale);
        MFCC mfcc (size, static_cast<float> (scale), static_cast<float> (sampleRate));
        mfcc.processFrame (input.data(), size);
        float out[26];
        mfcc.getValues (out);
        const std::vector<double> expected = referenceMfcc (magnitudes, scale, sampleRate);
        // The tolerance grows with the coefficient but never drops below 1e-4, so values near 0
        // are not held to a purely relative bound.
        for (int i = 0; i < 26; ++i)
            EXPECT_NEAR (out[i], expected[static_cast<size_t> (i)],
                         1e-4 * (1.0 + std::fabs (expected[static_cast<size_t> (i)])))
                << "coefficient " << i;
    }
}

// Checks the transform table on its own, then that a silent frame gives exact zeros: each filter
// energy is set to 0, and so is each sum over them.
TEST (MFCC, CosineTableAndSilence)
{
    MFCC mfcc (2048, 4.0f, 11025.0f); // the downbeat analysis configuration
    const CTBuffer<float>& dct = mfcc.getDctMatrix();
    ASSERT_EQ (dct.getNumChannels(), 26);
    ASSERT_EQ (dct.getLength(), 40);
    // Row 0 is flat at sqrt(1 / 40), which is 0.1581139.
    for (int j = 0; j < 40; ++j)
        EXPECT_NEAR (dct[0][j], 0.1581139f, 1e-6f);
    // The rows are orthonormal.
    for (int a : {0, 1, 7, 25})
        for (int b : {0, 1, 7, 25})
        {
            double dot = 0.0;
            for (int j = 0; j < 40; ++j)
                dot += static_cast<double> (dct[a][j]) * dct[b][j];
            EXPECT_NEAR (dot, a == b ? 1.0 : 0.0, 1e-5) << a << " x " << b;
        }

    std::vector<float> frame (2048, 0.0f);
    mfcc.processFrame (frame.data(), 2048);
    float out[26];
    mfcc.getValues (out);
    for (float c : out)
        EXPECT_EQ (c, 0.0f);
}

TEST (MFCC, UsesAtMostSizeMagnitudes)
{
    MFCC mfcc (64, 1.0f, 8000.0f);
    // The upper 64 values are far louder than the lower ones, which the next loop replaces with
    // 1.0 ... 1.6, so any use of them would be plain in the result.
    std::vector<float> frame (128, 1000.0f);
    for (int k = 0; k < 64; ++k)
        frame[static_cast<size_t> (k)] = 1.0f + 0.1f * static_cast<float> (k % 7);
    float exact[26], longer[26];
    mfcc.processFrame (frame.data(), 64);
    mfcc.getValues (exact);
    mfcc.processFrame (frame.data(), 128);
    mfcc.getValues (longer);
    // Both calls should do the same arithmetic on the same 64 values, so equality is exact here.
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ (longer[i], exact[i]) << "coefficient " << i;
    // Without this, two results of nothing but zeros would pass the loop above.
    EXPECT_NE (exact[0], 0.0f);
}

TEST (MFCC, BandSumsMatchWholeSpectrumSumsBitForBit)
{
    // Each mel energy summed over every bin in single precision, as plainly written: the filter's
    // zeros must change nothing, also with negative, zero and shorter input. Non-finite magnitudes
    // (where 0 times the value is not 0) go the plain way and must agree too.
    MFCC mfcc (2048, 4.0f, 11025.0f);
    const CTBuffer<float>& bank = mfcc.getFilterBank();
    // The fixed seed makes a failure repeatable from run to run.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> level (-0.2f, 1.0f);
    struct Case
    {
        const char* name;
        int count;
        float special; // written into one bin far outside the lowest band; 0 for none
    };
    const Case cases[] = {{"full frame", 2048, 0.0f},
                          {"shorter frame", 700, 0.0f},
                          {"infinite bin", 2048, std::numeric_limits<float>::infinity()},
                          {"NaN bin", 2048, std::numeric_limits<float>::quiet_NaN()}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> frame (2048);
        // The level lies in -0.2 ... 1, so about one value in six is cut to 0 and, separately,
        // about one in six changes sign. The frames therefore contain negative values and zeros of
        // both signs.
        for (float& m : frame)
            m = std::max (level (random), 0.0f) * (level (random) < 0.0f ? -1.0f : 1.0f);
        // NaN compares unequal to 0, so the NaN case also passes this test and is written. In this
        // configuration the highest filter ends near 1530 Hz, about bin 568, so bin 1500 has
        // weight 0 in all 40 filters: the product is NaN for infinity as well, and the expected
        // energies are all 0.
        if (c.special != 0.0f)
            frame[1500] = c.special;
        mfcc.processFrame (frame.data(), c.count);
        for (int j = 0; j < MFCC::numFilters; ++j)
        {
            float sum = 0.0f;
            // Only count values take part, although the frame keeps random values up to 2048; in
            // the shorter case those from 700 on must have no effect.
            for (int k = 0; k < c.count; ++k)
            {
                const float product = frame[static_cast<size_t> (k)] * bank[j][k];
                sum += product;
            }
            const float expected = sum > 0.0f ? std::log10 (sum) : 0.0f;
            const float actual = mfcc.getMelEnergies()[j];
            // Compares bytes, because EXPECT_EQ on the floats would accept +0 for -0.
            EXPECT_EQ (std::memcmp (&actual, &expected, sizeof actual), 0)
                << "filter " << j << ": " << actual << " against " << expected;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// SimpleChroma
// ---------------------------------------------------------------------------------------------

TEST (SimpleChroma, MapsFrequenciesToTheNearestPitchClass)
{
    struct Case
    {
        float frequency;
        int index;
    };
    // The pair 452 and 453.5 Hz straddles the boundary between A and the next semitone: their
    // pitches are 69.47 and 69.52. The lowest frequencies reach negative pitches, where the index
    // has to be wrapped upwards.
    const Case cases[] = {
        {440.0f, 9},
        {261.63f, 0},
        {452.0f, 9},
        {453.5f, 10},
        {27.5f, 9},
        {880.0f, 9},
        {466.16f, 10},
        {8.0f, 0}, // pitch -0.38 rounds to 0
        {7.0f, 9}, // pitch -2.71 rounds to -3, wraps to A
        {1.0f, 0}, // pitch -36.4: C three octaves below pitch 0
        {0.0f, SimpleChroma::noChroma},
        {-5.0f, SimpleChroma::noChroma},
    };
    std::vector<float> f;
    for (const Case& c : cases)
        f.push_back (c.frequency);
    Vector<float> frequencies (static_cast<int> (f.size()));
    for (size_t i = 0; i < f.size(); ++i)
        frequencies[static_cast<int> (i)] = f[i];

    SimpleChroma chroma (frequencies, 440.0f);
    ASSERT_EQ (chroma.getNumBins(), static_cast<int> (f.size()));
    for (size_t i = 0; i < f.size(); ++i)
        EXPECT_EQ (chroma.getChromaIndices()[static_cast<int> (i)], cases[i].index)
            << cases[i].frequency << " Hz";

    // Bins without a pitch contribute nothing; the rest add into their class.
    Vector<float> spectrum (static_cast<int> (f.size()));
    // With ones throughout, each class shows how many bins map to it; two of the twelve bins have
    // no pitch, so the total is 10.
    for (int i = 0; i < spectrum.getLength(); ++i)
        spectrum[i] = 1.0f;
    chroma.process (spectrum);
    // Starts with the wrong length on purpose, so getOutput has to resize it.
    Vector<float> out (3);
    chroma.getOutput (out);
    ASSERT_EQ (out.getLength(), 12);
    EXPECT_FLOAT_EQ (out[9], 5.0f);  // 440, 452, 27.5, 880, 7
    EXPECT_FLOAT_EQ (out[0], 3.0f);  // 261.63, 8, 1
    EXPECT_FLOAT_EQ (out[10], 2.0f); // 453.5, 466.16
    EXPECT_FLOAT_EQ (out.sum(), 10.0f);
    Vector<float> named;
    chroma.getChroma (named);
    ASSERT_EQ (named.getLength(), 12);
    EXPECT_FLOAT_EQ (named[9], 5.0f);
    EXPECT_FLOAT_EQ (named[0], 3.0f);
    EXPECT_FLOAT_EQ (named[10], 2.0f);

    // A shorter spectrum adds only the bins it has.
    Vector<float>::Section firstTwo = spectrum.getSection (0, 2);
    chroma.process (firstTwo);
    chroma.getOutput (out);
    EXPECT_FLOAT_EQ (out[9], 1.0f);
    EXPECT_FLOAT_EQ (out[0], 1.0f);
    EXPECT_FLOAT_EQ (out.sum(), 2.0f);

    EXPECT_NEAR (SimpleChroma::getPitch (440.0f, 440.0f), 69.0f, 1e-5f);
    EXPECT_NEAR (SimpleChroma::getChroma (261.63f, 440.0f), 0.0f, 1e-3f);
    // One value from above the range and one from below it: 23 - 12 = 11 and -3 + 12 = 9.
    EXPECT_NEAR (SimpleChroma::wrapChroma (23.0f), 11.0f, 1e-5f);
    EXPECT_NEAR (SimpleChroma::wrapChroma (-3.0f), 9.0f, 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// TuningFrequencyEstimation
// ---------------------------------------------------------------------------------------------

TEST (TuningFrequencyEstimation, EnergyOffTheGridBySomeSemitoneFractionMovesTheReference)
{
    // Bin 0 lies a whole number of semitones from 440 Hz, so energy in bins r, r + b, r + 2b, ...
    // (b bins per semitone) sits d = r / b semitones sharp (taken within -0.5 ... 0.5).
    struct Case
    {
        int binsPerSemitone;
        int offset;
        double semitones;
    };
    // The offset is taken modulo one semitone to the nearer side: bin 2 of 3 is two thirds sharp,
    // which counts as one third flat, and bin 4 of 5 counts as 0.2 flat.
    const Case cases[] = {
        {3, 0, 0.0},  {3, 1, 1.0 / 3.0}, {3, 2, -1.0 / 3.0}, {5, 1, 0.2},
        {5, 4, -0.2}, {4, 1, 0.25},      {1, 0, 0.0},
    };
    const float minFrequency = 440.0f * std::pow (2.0f, -4.0833335f); // 49 semitones below A4
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.binsPerSemitone << " bins, offset " << c.offset);
        // 84 semitones, seven octaves, whatever the resolution.
        const int numBins = 84 * c.binsPerSemitone;
        TuningFrequencyEstimation tuning (minFrequency, c.binsPerSemitone, numBins);
        // The absolute value is compared because +pi and -pi are the same angle and rounding may
        // give either.
        EXPECT_NEAR (std::fabs (tuning.getReferencePhase()), MathConstants<double>::pi, 1e-3);
        Vector<float> spectrum (numBins);
        // The levels vary between 0.5 and 1.5, so the estimate must follow the position of the
        // energy within the semitone and not depend on equal peaks.
        for (int i = c.offset; i < numBins; i += c.binsPerSemitone)
            spectrum[i] = 1.0f + 0.5f * std::sin (0.37f * static_cast<float> (i)); // any level pattern
        // One third of a semitone sharp means 440 x 2^(1/36), about 448.55 Hz; one third flat
        // means about 431.61 Hz.
        EXPECT_NEAR (tuning.estimate (spectrum), 440.0 * std::pow (2.0, c.semitones / 12.0), 0.02);
    }

    TuningFrequencyEstimation tuning (27.5f, 3, 256);
    // 55 Hz is one octave above the lowest bin, and 12 semitones of 3 bins each make 36.
    EXPECT_NEAR (tuning.getBinPosition (55.0f), 36.0f, 1e-4f);
    // An angle half a turn away from the reference phase stands for zero deviation and must give
    // back 440 Hz.
    EXPECT_NEAR (tuning.getFrequencyForAngle (tuning.getReferencePhase() +
                                              static_cast<float> (MathConstants<double>::pi)),
                 440.0f, 1e-3f);
    // init rebuilds in place.
    tuning.init (minFrequency, 5, 100);
    // The kernel has to follow the new bin count of 100, not keep the 256 given to the
    // constructor.
    EXPECT_EQ (tuning.getKernel().getLength(), 100);
}

} // namespace
