/*
 * Exercises the strict-maximum picker, the parabola interpolation, the analyser that chains both
 * behind an FFT, and the fixed-capacity peak list with its specification. The code that works on
 * four values at a time is held against plain references: strictInnerMaxima for the picked indices
 * and single calls of interpolate for the analyser's output. Two types share the name
 * PeakSpectrum: the global one is the analyser, the one in ostrel::Vendrall is the list. Random
 * inputs come from fixed seeds, so with the same standard library a failure repeats. Outputs are
 * often prefilled with values such as -7, 7 or -1, so that a missing or a stray write shows.
 */
#include <dsp/features/FeaturesTestSupport.h>
#include <dsp/features/PeakList.h>
#include <dsp/features/PeakSpectrum.h>

#include <dsp/vector/Fft.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using featurestest::makeVector;

// Runs f and requires a std::invalid_argument with exactly this text. An exception of another type
// is not caught here and reaches the test framework, which reports it as a failure. FAIL returns
// from this helper only, so the calling test goes on; it also needs the helper to return void.
template <typename F> void expectThrowsWithMessage (F&& f, const std::string& message)
{
    try
    {
        f();
        FAIL() << "expected std::invalid_argument \"" << message << "\"";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_EQ (std::string (e.what()), message);
    }
}

// ---------------------------------------------------------------------------------------------
// PeakPicking
// ---------------------------------------------------------------------------------------------

struct PickCase
{
    const char* name;
    std::vector<float> values;
    // Indices in ascending order, as process writes them.
    std::vector<int> expected;
};

TEST (PeakPicking, FindsOnlyStrictInnerMaxima)
{
    // These sequences have at most seven values, so at most (7 - 1) / 2 = 3 entries. The loop over
    // four values needs four free entries and never starts, which leaves the whole table to the
    // one-at-a-time loop. With two values the index vector is empty and process returns 0 before
    // it reads any data.
    const PickCase cases[] = {
        {"plateau is no peak", {1, 3, 3, 1}, {}},
        {"single peak", {1, 3, 1}, {1}},
        {"ends never count", {5, 1, 2, 1, 5}, {2}},
        {"alternating", {0, 2, 1, 3, 0, 4, 0}, {1, 3, 5}},
        {"falling", {5, 4, 3, 2}, {}},
        {"two values", {1, 2}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int length = static_cast<int> (c.values.size());
        PeakPicking picker (length);
        ASSERT_EQ (picker.getMaxNumPeaks(), (length - 1) / 2);
        Vector<float> input = makeVector (c.values);
        Vector<int> indices (picker.getMaxNumPeaks());
        const int count = picker.process (input, indices);
        ASSERT_EQ (count, static_cast<int> (c.expected.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ (indices[i], c.expected[static_cast<size_t> (i)]);
    }
}

// The definition, one value at a time: greater than both neighbours (a NaN is greater than nothing).
std::vector<int> strictInnerMaxima (const std::vector<float>& x)
{
    std::vector<int> maxima;
    // Written as i + 1 < size because the size is unsigned: size - 1 would wrap around for an
    // empty sequence.
    for (size_t i = 1; i + 1 < x.size(); ++i)
        if (x[i] > x[i - 1] && x[i] > x[i + 1])
            maxima.push_back (static_cast<int> (i));
    return maxima;
}

TEST (PeakPicking, LongSequencesGiveEveryStrictMaximumInOrder)
{
    // Few distinct values, so plateaus and equal neighbours are common, and NaNs among them; every
    // length up to a few blocks of four plus spectrum-sized ones, so every position of a maximum within
    // a block of four and every tail length occurs. The alternating sequence fills every entry.
    std::mt19937 rng (11);
    // Four levels make equal neighbours frequent, so a comparison that is not strict on one side
    // would soon give a wrong index.
    std::uniform_int_distribution<int> level (0, 3);
    std::vector<int> lengths;
    for (int length = 1; length <= 40; ++length)
        lengths.push_back (length);
    // Neighbouring lengths around 2048 leave different numbers of values to the one-at-a-time loop
    // after many groups of four.
    for (const int length : {2047, 2048, 2049})
        lengths.push_back (length);
    for (const int length : lengths)
    {
        for (const bool alternating : {false, true})
        {
            SCOPED_TRACE (testing::Message() << "length " << length << (alternating ? " alternating" : ""));
            std::vector<float> values (static_cast<size_t> (length));
            for (size_t i = 0; i < values.size(); ++i)
            {
                // The alternating sequence is 0, 1, 0, 1 and so on, with its maxima at the odd
                // inner indices. It draws nothing from the generator.
                values[i] = alternating ? static_cast<float> (i % 2) : static_cast<float> (level (rng));
                // Two further draws must both give 0, so about one value in sixteen becomes NaN.
                // Every comparison with NaN is false, so neither the NaN nor its direct neighbours
                // can be maxima.
                if (!alternating && level (rng) == 0 && level (rng) == 0)
                    values[i] = std::numeric_limits<float>::quiet_NaN();
            }
            const std::vector<int> expected = strictInnerMaxima (values);
            PeakPicking picker (length);
            Vector<float> input = makeVector (values);
            Vector<int> indices (picker.getMaxNumPeaks());
            const int count = picker.process (input, indices);
            ASSERT_EQ (count, static_cast<int> (expected.size()));
            if (alternating)
            {
                // Length 6 has maxima at 1 and 3, and (6 - 1) / 2 = 2; length 7 has them at 1, 3
                // and 5, and (7 - 1) / 2 = 3. A full index vector also makes the picker leave its
                // loop over four values early, since that loop needs four free entries for each
                // store.
                EXPECT_EQ (count, picker.getMaxNumPeaks());
            }
            for (int i = 0; i < count; ++i)
                ASSERT_EQ (indices[i], expected[static_cast<size_t> (i)]) << "entry " << i;
        }
    }
}

TEST (PeakPicking, RejectsBadLengthsWithoutWriting)
{
    expectThrowsWithMessage ([] { PeakPicking p (0); }, "iLengthOfDataInput < 0");
    expectThrowsWithMessage ([] { PeakPicking p (-3); }, "iLengthOfDataInput < 0");
    PeakPicking picker (7);
    expectThrowsWithMessage ([&] { picker.setLength (0); }, "iLengthOfDataInput < 0");
    // setLength checks its argument before it assigns, so a refused call keeps the old length.
    EXPECT_EQ (picker.getLength(), 7);

    // Six values for a picker of length 7, while the index vector has the right three entries, so
    // only the input can be the cause. The prefilled -7 can never be an index.
    Vector<float> wrongInput = makeVector ({0, 1, 0, 1, 0, 1});
    Vector<int> indices (3);
    for (int i = 0; i < 3; ++i)
        indices[i] = -7;
    expectThrowsWithMessage ([&] { picker.process (wrongInput, indices); }, "dataInput has invalid size.");

    Vector<float> input = makeVector ({0, 1, 0, 1, 0, 1, 0});
    // Four entries where exactly three are required: a vector that is too large is refused as
    // well, not only one that is too small.
    Vector<int> wrongIndices (4);
    expectThrowsWithMessage ([&] { picker.process (input, wrongIndices); }, "peakIndices has invalid size.");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (indices[i], -7);

    // The default length is -1, which no vector has, so the check of the input fails first and the
    // index vector is not looked at.
    PeakPicking unset;
    Vector<int> none;
    expectThrowsWithMessage ([&] { unset.process (input, none); }, "dataInput has invalid size.");
}

// ---------------------------------------------------------------------------------------------
// QuadraticPeakInterpolation
// ---------------------------------------------------------------------------------------------

// Vertex of the parabola through three points, from its coefficients in double precision.
void referenceVertex (const double x[3], const double y[3], double& vx, double& vy)
{
    // The Lagrange form, multiplied out into a x^2 + b x + c. The three x must differ, or a
    // denominator is 0, and the points must not lie on a line, or a is 0. For (0, 1), (1, 3), (2,
    // 2) the denominators are 2, -1 and 2, so a = -1.5, b = 3.5 and c = 1, and the vertex is at
    // 3.5 / 3 = 1.1667 with the value 3.0417.
    const double d0 = (x[0] - x[1]) * (x[0] - x[2]);
    const double d1 = (x[1] - x[0]) * (x[1] - x[2]);
    const double d2 = (x[2] - x[0]) * (x[2] - x[1]);
    const double a = y[0] / d0 + y[1] / d1 + y[2] / d2;
    const double b = -(y[0] * (x[1] + x[2]) / d0 + y[1] * (x[0] + x[2]) / d1 + y[2] * (x[0] + x[1]) / d2);
    const double c = y[0] * x[1] * x[2] / d0 + y[1] * x[0] * x[2] / d1 + y[2] * x[0] * x[1] / d2;
    vx = -b / (2.0 * a);
    vy = a * vx * vx + b * vx + c;
}

TEST (QuadraticPeakInterpolation, GivesTheVertexOfTheParabolaThroughThreePoints)
{
    struct Case
    {
        const char* name;
        double x[3]; // left, centre, right
        double y[3];
    };
    // At a strict maximum the left difference is positive and the right one negative, so
    // interpolate never takes its mirrored branch there. The two valleys do reach it: for (0, 3),
    // (1, 1), (3, 4) the differences are dL = -2 and dR = 3. Unequal spacing in that branch would
    // expose spacings that were not swapped along with the differences.
    const Case cases[] = {
        {"equal spacing", {0, 1, 2}, {1, 3, 2}},
        {"equal spacing, right higher", {10, 11, 12}, {2, 5, 4.5}},
        {"equal spacing, symmetric", {99, 100, 101}, {1, 2, 1}},
        {"unequal spacing", {0, 1, 3}, {1, 3, 2}},
        {"unequal spacing, wider left", {-2, 1, 2}, {0.5, 3, 2.5}},
        {"valley, unequal spacing (right reference)", {0, 1, 3}, {3, 1, 4}},
        {"valley, equal spacing (right reference)", {0, 1, 2}, {3, 1, 4}},
    };
    QuadraticPeakInterpolation interpolation;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double vx, vy;
        referenceVertex (c.x, c.y, vx, vy);
        QuadraticPeakInterpolation::Point out{};
        // interpolate takes the centre first, then left and right, while the table lists left,
        // centre, right; hence index 1 before 0 and 2.
        interpolation.interpolate (out, {static_cast<float> (c.x[1]), static_cast<float> (c.y[1])},
                                   {static_cast<float> (c.x[0]), static_cast<float> (c.y[0])},
                                   {static_cast<float> (c.x[2]), static_cast<float> (c.y[2])});
        // The tolerance is close to absolute near 0 and grows with the value, because the result
        // is computed in float: around x = 100 it is about 0.01.
        EXPECT_NEAR (out.x, vx, 1e-4 * (1.0 + std::fabs (vx)));
        EXPECT_NEAR (out.y, vy, 1e-4 * (1.0 + std::fabs (vy)));
    }

    // The worked example: (0, 1), (1, 3), (2, 2).
    QuadraticPeakInterpolation::Point out{};
    // Here hL = hR = 1, dL = 2 and dR = -1, so r = 1, a = (-0.5 - 1) / 2 = -0.75 and t = 0.25 /
    // 1.5 = 0.1667. That gives x = 1 + 0.1667 and y = 3 + 2 (-0.0208 + 0.0417) = 3.0417.
    interpolation.interpolate (out, {1, 3}, {0, 1}, {2, 2});
    EXPECT_NEAR (out.x, 1.1667f, 1e-4f);
    EXPECT_NEAR (out.y, 3.0417f, 1e-4f);
}

// ---------------------------------------------------------------------------------------------
// PeakSpectrum (analyser)
// ---------------------------------------------------------------------------------------------

TEST (PeakSpectrumAnalyser, SizesTheAnalysedBandByTheFrequencyLimit)
{
    struct Case
    {
        int blockSize;
        int zeroPadding;
        float maxFrequency;
        int bins;
    };
    // For 3500 Hz the product is 325.08; adding 0.5 and truncating gives 325, the last bin, hence
    // 326 bins. The limit is first cut to half the sample rate, so the largest float cannot
    // overflow the product: it becomes 22050, which gives 512 + 1 bins, and these are cut to n / 2
    // = 512. A limit of 0 or less skips the formula and keeps n / 2.
    const Case cases[] = {
        {4096, 1, 3500.0f, 326},                                  // trunc(4096 x 3500 / 44100 + 0.5) + 1
        {4096, 1, 0.0f, 2048},                                    // no limit
        {4096, 1, -5.0f, 2048},        {4096, 1, 30000.0f, 2048}, // above half the sample rate
        {2048, 2, 3500.0f, 326}, // same transform length through zero padding
        {1024, 1, 3.4028235e38f, 512},
    };
    const float sampleRate = 44100.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maxFrequency);
        PeakSpectrum analyser (sampleRate, c.blockSize, c.zeroPadding, ostfFftWindowHann, c.maxFrequency);
        const int n = c.blockSize * c.zeroPadding;
        EXPECT_EQ (analyser.getBlockSize(), c.blockSize);
        ASSERT_EQ (analyser.getNumBins(), c.bins);
        EXPECT_EQ (analyser.getMaxNumPeaks(), (c.bins - 1) / 2);
        EXPECT_EQ (analyser.getPeakIndices().getLength(), (c.bins - 1) / 2);
        const Vector<float>& f = analyser.getBinFrequencies();
        // The first two bins, a middle one and the last show both the start and the slope of the
        // ramp. The tolerance grows with the index, since a rounding error in the bin width is
        // multiplied by it.
        for (int i : {0, 1, c.bins / 2, c.bins - 1})
            EXPECT_NEAR (f[i], static_cast<double> (i) * sampleRate / n, 1e-3 * (1.0 + i));
    }
    PeakSpectrum limited (44100.0f, 4096, 1, ostfFftWindowHann, 3500.0f);
    // (326 - 1) / 2 in integer arithmetic.
    EXPECT_EQ (limited.getMaxNumPeaks(), 162);
}

TEST (PeakSpectrumAnalyser, RefusesTransformsThatCannotBeMade)
{
    // The first call fails on the block size of 1000, the second on the padding factor of 3 with a
    // block size that works elsewhere. In both cases init has already released the old transform
    // and leaves the pointer null before it throws.
    PeakSpectrum analyser;
    expectThrowsWithMessage ([&] { analyser.init (44100.0f, 1000, 1, ostfFftWindowHann, 0.0f); },
                             "One or more arguments of ostfFFTCreateInstance.");
    expectThrowsWithMessage ([&] { analyser.init (44100.0f, 1024, 3, ostfFftWindowHann, 0.0f); },
                             "One or more arguments of ostfFFTCreateInstance.");
    // A failed init leaves an analyser that a later init makes usable again.
    analyser.init (44100.0f, 256, 1, ostfFftWindowHann, 0.0f);
    EXPECT_EQ (analyser.getNumBins(), 128);
}

// Common ground for the analyser's signal tests: one sample rate, one block size and a generator
// for sums of sines. Without padding and without a limit this setup analyses 4096 / 2 = 2048 bins.
class PeakSpectrumSines : public ::testing::Test
{
protected:
    static constexpr float sampleRate = 44100.0f;
    static constexpr int blockSize = 4096;

    struct Sine
    {
        double frequency;
        double amplitude;
    };

    static Vector<float> makeBlock (const std::vector<Sine>& sines)
    {
        Vector<float> block (blockSize);
        for (int n = 0; n < blockSize; ++n)
        {
            // The sum is kept in double and narrowed once when it is stored, so adding more sines
            // does not pile up float rounding.
            double x = 0.0;
            for (const Sine& s : sines)
                x += ostftest::Tone()
                         .hz (s.frequency)
                         .rate (sampleRate)
                         .gain (s.amplitude)
                         .startPhase (0.3)
                         .valueAt (n);
            block[n] = static_cast<float> (x);
        }
        return block;
    }
};

TEST_F (PeakSpectrumSines, SilenceGivesNoPeaksAndZeroedOutputs)
{
    PeakSpectrum analyser (sampleRate, blockSize, 1, ostfFftWindowHann, 0.0f);
    // Never written to: the test relies on a new Vector holding zeros.
    Vector<float> block (blockSize);
    Vector<float> frequencies (analyser.getMaxNumPeaks());
    Vector<float> magnitudes (analyser.getMaxNumPeaks());
    // Values other than zero, so that the check below proves process clears its outputs even when
    // it finds nothing.
    for (int i = 0; i < frequencies.getLength(); ++i)
        frequencies[i] = magnitudes[i] = 7.0f;
    // Silence makes all magnitudes equal, and equal neighbours are not strict maxima.
    EXPECT_EQ (analyser.process (frequencies, magnitudes, block), 0);
    for (int i = 0; i < frequencies.getLength(); ++i)
    {
        ASSERT_EQ (frequencies[i], 0.0f);
        ASSERT_EQ (magnitudes[i], 0.0f);
    }
}

TEST_F (PeakSpectrumSines, FindsEverySineAtItsFrequencyAndLevel)
{
    // Off-bin frequencies (bin spacing 10.77 Hz) so the interpolation has work to do.
    const std::vector<Sine> sines = {{440.0, 0.5}, {1234.5, 0.25}, {3000.3, 0.1}, {9876.5, 0.05}};
    PeakSpectrum analyser (sampleRate, blockSize, 1, ostfFftWindowHann, 0.0f);
    Vector<float> block = makeBlock (sines);
    Vector<float> frequencies (analyser.getMaxNumPeaks());
    Vector<float> magnitudes (analyser.getMaxNumPeaks());
    const int count = analyser.process (frequencies, magnitudes, block);
    ASSERT_GT (count, 0);

    // Ascending frequencies.
    for (int i = 1; i < count; ++i)
        EXPECT_LT (frequencies[i - 1], frequencies[i]);

    // Every sine has a peak; with a Hann window the unscaled transform of a sine of amplitude A
    // peaks at A x N / 4. A parabola through linear Hann magnitudes is off by at most about 0.1 bin
    // in frequency and 4 % in level (at half-bin offsets), so 0.1 bin and 5 % are the tolerances.
    const double binWidth = sampleRate / blockSize;
    // The weakest sine should reach 0.05 x 4096 / 4 = 51.2, so a peak counts as strong above 25.6.
    // Half the level leaves room for the interpolation error and still has to shut out the side
    // lobes of the strongest sine, whose own peak is near 512.
    int strongPeaks = 0;
    const double weakest = 0.05 * blockSize / 4.0;
    for (int i = 0; i < count; ++i)
        if (magnitudes[i] > 0.5 * weakest)
            ++strongPeaks;
    EXPECT_EQ (strongPeaks, static_cast<int> (sines.size())); // side lobes stay far below

    for (const Sine& s : sines)
    {
        SCOPED_TRACE (s.frequency);
        // Starting at entry 0 is valid only because the count was asserted to be above 0. The loop
        // then keeps the peak nearest to the sine in frequency.
        int best = 0;
        for (int i = 1; i < count; ++i)
            if (std::fabs (frequencies[i] - s.frequency) < std::fabs (frequencies[best] - s.frequency))
                best = i;
        EXPECT_NEAR (frequencies[best], s.frequency, 0.1 * binWidth);
        const double level = s.amplitude * blockSize / 4.0;
        EXPECT_NEAR (magnitudes[best], level, 0.05 * level);

        // The vertex is nearer the true level than the strongest bin, which loses up to 15 %.
        const int centre = static_cast<int> (std::lround (s.frequency / binWidth));
        // The strongest bin is searched from two bins below to two above the nearest one: 440 Hz
        // lies at 40.87 bins, so bins 39 to 43. The sines are many bins apart, so no other sine's
        // peak falls into this range.
        float strongestBin = 0.0f;
        for (int k = centre - 2; k <= centre + 2; ++k)
            strongestBin = std::max (strongestBin, analyser.getMagnitudes()[k]);
        // The strict comparison depends on the sines lying between bins; for one exactly on a bin,
        // the bin itself would already hold the true level.
        EXPECT_LT (std::fabs (magnitudes[best] - level), std::fabs (strongestBin - level));
    }
}

TEST_F (PeakSpectrumSines, HonoursTheFrequencyLimit)
{
    // The band ends at bin 325, near 3499 Hz, so the sine at 5000 Hz can only appear through
    // leakage.
    PeakSpectrum analyser (sampleRate, blockSize, 1, ostfFftWindowHann, 3500.0f);
    Vector<float> block = makeBlock ({{1000.0, 0.5}, {5000.0, 0.5}});
    Vector<float> frequencies (analyser.getMaxNumPeaks());
    Vector<float> magnitudes (analyser.getMaxNumPeaks());
    const int count = analyser.process (frequencies, magnitudes, block);
    ASSERT_GT (count, 0);
    float strongest = 0.0f;
    float strongestFrequency = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // The last bin that can be a peak is 324, near 3488 Hz. With equal spacing the vertex of a
        // strict maximum stays within half a bin of it, so no peak passes about 3494 Hz.
        EXPECT_LE (frequencies[i], 3500.0f);
        if (magnitudes[i] > strongest)
        {
            strongest = magnitudes[i];
            strongestFrequency = frequencies[i];
        }
    }
    EXPECT_NEAR (strongestFrequency, 1000.0f, 1.0f);
}

TEST_F (PeakSpectrumSines, EveryPeakIsTheVertexThroughItsBinAndTheNeighbours)
{
    // Noise: a peak at nearly every other bin, up to the last inner bin of the analysed band. Every
    // strict maximum of the magnitudes gives one peak, the same to the bit as interpolating it alone.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const QuadraticPeakInterpolation interpolation;
    // Counts the runs that have a peak in the last inner bin. A group of four ending there must go
    // to the one-at-a-time loop, because each load takes four values from the bin before the peak
    // and would read one past the end.
    int lastInnerBinPeaks = 0;
    for (int run = 0; run < 24; ++run)
    {
        SCOPED_TRACE (testing::Message() << "run " << run);
        // Even runs analyse the full band. Odd runs use limits from 1037 to 1851 Hz, which give 97
        // to 173 bins, so the band ends at different places and the last group of four is cut
        // differently.
        const float limit = run % 2 == 0 ? 0.0f : 1000.0f + 37.0f * static_cast<float> (run);
        PeakSpectrum analyser (sampleRate, blockSize, 1, ostfFftWindowHann, limit);
        Vector<float> block (blockSize);
        for (int n = 0; n < blockSize; ++n)
            block[n] = noise (rng);
        Vector<float> frequencies (analyser.getMaxNumPeaks());
        Vector<float> magnitudes (analyser.getMaxNumPeaks());
        const int count = analyser.process (frequencies, magnitudes, block);

        const Vector<float>& bins = analyser.getMagnitudes();
        const Vector<float>& binFrequencies = analyser.getBinFrequencies();
        const int numBins = analyser.getNumBins();
        const std::vector<int> maxima =
            strictInnerMaxima (std::vector<float> (bins.getData(), bins.getData() + numBins));
        ASSERT_EQ (count, static_cast<int> (maxima.size()));
        // With at least nine peaks, the first two groups of four cannot touch the end of the band,
        // since a further peak follows them. Where SSE2 is available, the comparison below
        // therefore covers the grouped code and not only the loop for the rest.
        ASSERT_GT (count, 8); // several groups of four
        for (int i = 0; i < count; ++i)
        {
            const int p = maxima[static_cast<size_t> (i)];
            QuadraticPeakInterpolation::Point vertex{};
            interpolation.interpolate (vertex, {binFrequencies[p], bins[p]},
                                       {binFrequencies[p - 1], bins[p - 1]},
                                       {binFrequencies[p + 1], bins[p + 1]});
            // Exact equality is intended: it holds only while the grouped code performs the same
            // operations in the same order as interpolate. Rearranging either formula can break it
            // through rounding alone.
            ASSERT_EQ (frequencies[i], vertex.x) << "peak " << i << " at bin " << p;
            ASSERT_EQ (magnitudes[i], vertex.y) << "peak " << i << " at bin " << p;
        }
        for (int i = count; i < frequencies.getLength(); ++i)
            ASSERT_TRUE (frequencies[i] == 0.0f && magnitudes[i] == 0.0f) << "entry " << i;
        // The last bin, numBins - 1, has no right neighbour, so numBins - 2 is the highest index a
        // peak can have.
        lastInnerBinPeaks += static_cast<int> (!maxima.empty() && maxima.back() == numBins - 2);
    }
    // The band's last inner bin was a peak in some runs (a third of them, by chance).
    EXPECT_GT (lastInnerBinPeaks, 0);
}

TEST_F (PeakSpectrumSines, DropsPeaksBeyondShortOutputsInsteadOfWritingPastThem)
{
    PeakSpectrum analyser (sampleRate, blockSize, 1, ostfFftWindowHann, 0.0f);
    Vector<float> block = makeBlock ({{440.0, 0.5}, {1234.5, 0.25}, {3000.3, 0.1}});

    // Two-entry views into larger buffers: the guard values behind them must survive.
    Vector<float> frequencyStore (6);
    Vector<float> magnitudeStore (6);
    for (int i = 0; i < 6; ++i)
        frequencyStore[i] = magnitudeStore[i] = -1.0f;
    // The views differ in length on purpose: the count becomes the smaller of 2 and 3. The third
    // magnitude is then inside its view but has no peak, so it must be zeroed, while everything
    // behind the views stays at -1.
    Vector<float>::Section frequencies = frequencyStore.getSection (0, 2);
    Vector<float>::Section magnitudes = magnitudeStore.getSection (0, 3);

    EXPECT_EQ (analyser.process (frequencies, magnitudes, block), 2);
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ (magnitudeStore[i], -1.0f);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ (frequencyStore[i], -1.0f);
    EXPECT_GT (frequencies[0], 0.0f);
    EXPECT_LT (frequencies[0], frequencies[1]);
    EXPECT_EQ (magnitudes[2], 0.0f); // zeroed, not written

    // One sample too few. Only shorter blocks are refused; a longer one is accepted and its first
    // blockSize samples are used. The outputs are already zeroed when this exception is thrown.
    Vector<float> shortBlock (blockSize - 1);
    expectThrowsWithMessage ([&] { analyser.process (frequencies, magnitudes, shortBlock); },
                             "block has invalid size.");
}

// ---------------------------------------------------------------------------------------------
// Peak list
// ---------------------------------------------------------------------------------------------

TEST (PeakList, ViewsFollowTheClippedCount)
{
    ostrel::Vendrall::PeakSpectrum peaks;
    peaks.allocate (8);
    EXPECT_EQ (peaks.getCapacity(), 8);
    EXPECT_EQ (peaks.numPeaks, 0);
    EXPECT_EQ (peaks.frequencies.getLength(), 0);
    EXPECT_TRUE (peaks.frequencyStorage.isOwner());
    EXPECT_FALSE (peaks.frequencies.isOwner());

    struct Case
    {
        int requested;
        int expected;
    };
    // Requests above the capacity of 8 are cut to it, and negative ones become 0.
    for (const Case c : {Case{3, 3}, Case{8, 8}, Case{10, 8}, Case{0, 0}, Case{-5, 0}})
    {
        SCOPED_TRACE (c.requested);
        peaks.setNumPeaks (c.requested);
        EXPECT_EQ (peaks.numPeaks, c.expected);
        EXPECT_EQ (peaks.frequencies.getLength(), c.expected);
        EXPECT_EQ (peaks.magnitudes.getLength(), c.expected);
        // Holds for a count of 0 as well: an empty view still starts at the first stored value.
        EXPECT_EQ (peaks.frequencies.getData(), peaks.frequencyStorage.getData());
        EXPECT_EQ (peaks.magnitudes.getData(), peaks.magnitudeStorage.getData());
    }

    // More peaks in use than the next capacity can hold, so a count or a view left over from the
    // old storages would be noticed.
    peaks.setNumPeaks (4);
    peaks.allocate (2); // a new capacity empties the list
    EXPECT_EQ (peaks.numPeaks, 0);
    EXPECT_EQ (peaks.magnitudes.getLength(), 0);
}

TEST (PeakList, SpecificationChecksTheCapacityOnlyWhenSet)
{
    ostrel::Vendrall::PeakSpectrum peaks;
    peaks.allocate (162);
    // Without a capacity set, check accepts a list of any size.
    ostrel::Specification<ostrel::Vendrall::PeakSpectrum> specification;
    EXPECT_TRUE (specification.check (peaks).isOk());

    specification.maxNumPeaks = 162;
    EXPECT_TRUE (specification.check (peaks).isOk());

    // The capacity must match exactly; it is not a minimum, so a list larger than demanded would
    // be refused too.
    specification.maxNumPeaks = 2048;
    const ostrel::CheckResult result = specification.check (peaks);
    EXPECT_FALSE (result.isOk());
    EXPECT_EQ (result.getMessage(), "maxNumPeaks doesn't match");

    ostrel::Vendrall::PeakSpectrum made;
    specification.allocate (made);
    EXPECT_TRUE (specification.check (made).isOk());
}

} // namespace

namespace
{
using PeakList = ostrel::Vendrall::PeakSpectrum;
using PeakListSpecification = ostrel::Specification<PeakList>;

// Makes a list with all its peaks in use. allocate has to come first: it empties the list, and
// setNumPeaks cuts its argument to the capacity that allocate sets.
void fill (PeakList& peaks, const std::vector<float>& magnitudes)
{
    peaks.allocate (static_cast<int> (magnitudes.size()));
    peaks.setNumPeaks (static_cast<int> (magnitudes.size()));
    for (size_t i = 0; i < magnitudes.size(); ++i)
    {
        // The frequency encodes the index, 100 Hz for peak 0 and 200 Hz for peak 1, so a result
        // tells which source peak it came from.
        peaks.frequencyStorage[static_cast<int> (i)] = 100.0f * static_cast<float> (i + 1);
        peaks.magnitudeStorage[static_cast<int> (i)] = magnitudes[i];
    }
}

TEST (PeakList, SelectStrongestWritesTheLargestFirstAndStopsAtZero)
{
    struct Case
    {
        std::vector<float> magnitudes; // source peak i lies at 100 (i + 1) Hz
        int candidates;
        int count;
        std::vector<float> expectedHz; // written, strongest first
    };
    const float nan = std::nanf ("");
    const std::vector<float> table{0.2f, 0.9f, 0.0f, 0.5f, 0.1f};
    // In the table, peak 2 has magnitude 0 and never enters the heap. The others leave it as 0.9,
    // 0.5, 0.2 and 0.1, that is 200, 400, 100 and 500 Hz, so a count of 5 still writes only four.
    // In the last case nine candidates are cut to the four peaks in use, and the two equal
    // magnitudes come out with the lower index first.
    const std::vector<Case> cases{
        {table, 5, 3, {200.0f, 400.0f, 100.0f}},
        {table, 5, 5, {200.0f, 400.0f, 100.0f, 500.0f}},
        // Only the candidates take part.
        {table, 2, 5, {200.0f, 100.0f}},
        {table, 5, 0, {}},
        // Negative and NaN magnitudes are never written; more candidates than peaks take them all.
        {{-1.0f, nan, 0.3f, 0.3f}, 9, 4, {300.0f, 400.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.candidates << " candidates, count " << c.count);
        PeakList source;
        fill (source, c.magnitudes);
        PeakList destination;
        fill (destination, std::vector<float> (6, 7.0f));
        // Five of the six stored peaks are in use, which leaves the sixth as a guard value behind
        // them.
        destination.setNumPeaks (5);

        source.selectStrongest (c.candidates, c.count, destination);

        EXPECT_EQ (destination.numPeaks, 5); // the count in use is the caller's
        for (int k = 0; k < 5; ++k)
        {
            if (k < static_cast<int> (c.expectedHz.size()))
            {
                const float hz = c.expectedHz[static_cast<size_t> (k)];
                EXPECT_EQ (destination.frequencies[k], hz) << k;
                // Turns the frequency back into the source index: 300 Hz gives 300 / 100 - 1 = 2.
                EXPECT_EQ (destination.magnitudes[k], c.magnitudes[static_cast<size_t> (hz / 100.0f) - 1])
                    << k;
            }
            else
            {
                // Only magnitudes are cleared, so an entry that was not written keeps its old
                // frequency; a magnitude of 0 is what marks it as empty.
                EXPECT_EQ (destination.magnitudes[k], 0.0f) << k;
            }
        }
        EXPECT_EQ (destination.magnitudeStorage[5], 7.0f); // beyond the peaks in use nothing is touched
    }
}

TEST (PeakList, EqualMagnitudesKeepTheirOrder)
{
    PeakList source;
    // A heap alone does not keep equal elements in order; the comparison does so by ranking the
    // lower index higher. Peak 2 comes out first with 0.8, then peaks 0, 1 and 3 with 0.5 each.
    fill (source, {0.5f, 0.5f, 0.8f, 0.5f});
    PeakList destination;
    fill (destination, std::vector<float> (4, 0.0f));
    source.selectStrongest (4, 4, destination);
    EXPECT_EQ (destination.frequencies[0], 300.0f);
    EXPECT_EQ (destination.frequencies[1], 100.0f);
    EXPECT_EQ (destination.frequencies[2], 200.0f);
    EXPECT_EQ (destination.frequencies[3], 400.0f);
}

TEST (PeakList, CreatedForASpecification)
{
    PeakListSpecification specification;
    EXPECT_THROW ({ PeakList list (specification); }, ostrel::AlgorithmExceptions::InvalidState);
    // The check above settles the type of the exception; this second attempt is there to read its
    // text, and it searches for the phrase instead of comparing the whole message.
    try
    {
        PeakList list (specification);
    }
    catch (const ostrel::AlgorithmExceptions::InvalidState& e)
    {
        EXPECT_NE (std::string (e.what()).find ("maxNumPeaks must be set"), std::string::npos) << e.what();
    }

    specification.maxNumPeaks = 1023;
    const PeakList list (specification);
    EXPECT_EQ (list.getCapacity(), 1023);
    EXPECT_EQ (list.numPeaks, 0);
    // No peak is in use yet, so even index 0 is out of range and gives 0, just as a negative index
    // does.
    EXPECT_EQ (list.getFrequency (0), 0.0f);
    EXPECT_EQ (list.getMagnitude (-1), 0.0f);
    // Reads the storage directly: getMagnitude would return 0 here whatever was stored, because
    // the list is empty.
    for (int i = 0; i < 1023; ++i)
        ASSERT_EQ (list.magnitudeStorage[i], 0.0f);
}

TEST (PeakList, SpecificationsCombineUnlessBothNameDifferentCapacities)
{
    struct Case
    {
        ostrel::optional<int> a, b;
        bool compatible;
        // What the first specification names after the merge; not looked at when the two are
        // incompatible.
        ostrel::optional<int> combined;
    };
    const std::vector<Case> cases{
        {{}, {}, true, {}},    {162, {}, true, 162},   {{}, 162, true, 162},
        {162, 162, true, 162}, {162, 2048, false, {}},
    };
    for (const Case& c : cases)
    {
        PeakListSpecification a, b;
        a.maxNumPeaks = c.a;
        b.maxNumPeaks = c.b;
        const ostrel::CheckResult check = a.checkCompatibility (b);
        EXPECT_EQ (check.isOk(), c.compatible);
        if (!c.compatible)
        {
            EXPECT_EQ (check.getMessage(), "maxNumPeaks doesn't match");
            try
            {
                a.intersectWith (b);
                // Reached only when intersectWith does not throw. ADD_FAILURE records that without
                // returning, so the remaining cases still run.
                ADD_FAILURE() << "combined";
            }
            catch (const ostrel::AlgorithmExceptions::InvalidArgument& e)
            {
                EXPECT_NE (std::string (e.what()).find ("these specifications are not compatible"),
                           std::string::npos);
            }
            continue;
        }
        // Changes a only: it takes over the capacity of b when it names none itself, and keeps its
        // own otherwise.
        a.intersectWith (b);
        EXPECT_EQ (a.maxNumPeaks.hasValue(), c.combined.hasValue());
        if (c.combined.hasValue())
        {
            EXPECT_EQ (a.maxNumPeaks.value(), c.combined.value());
        }
    }
}

} // namespace
