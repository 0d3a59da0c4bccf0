/*
 * Checks the two processors on synthetic songs, and the frame and spectrum classes on small
 * hand-made vectors. The processor tests feed blocks in and then read the result object the
 * processor was given by reference, which is filled only by finish. Expected values are worked out
 * from the frame grid, the bin width and the bin weights. Tolerances appear where float rounding,
 * windowing or peak interpolation enters; copied values are compared exactly.
 */
#include <Vendrall/Processors/AnalysisTestSupport.h>
#include <Vendrall/Processors/SpectrumProcessors.h>

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::processortest;

// The inputs are written as lists and converted here, because the classes under test take the
// library's vector.
Vector<float> vectorOf (const std::vector<float>& values)
{
    Vector<float> v (static_cast<int> (values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        v[static_cast<int> (i)] = values[i];
    return v;
}

// Copies into a std::vector, whose equality compares length and elements and not addresses.
std::vector<float> valuesOf (const Vector<float>& v)
{
    return std::vector<float> (v.getData(), v.getData() + v.getLength());
}

TEST (SpectrogramProcessor, ASinePeaksAtItsFrequencyOnTheFrameGrid)
{
    // Twenty full blocks and a rest of 500 samples make 21 frames, so the grid is also checked for
    // a short block.
    constexpr int blocks = 20, lastBlock = 500;
    const auto song =
        makeSong (2, blocks * 1024 + lastBlock,
                  [] (int, int i) { return Tone().hz (440.0).rate (sampleRate).gain (0.5).valueAt (i); });
    std::vector<SpectrogramFrame> frames;
    SpectrogramProcessor processor (sampleRate, frames);
    feed (processor, song, {1024});

    ASSERT_EQ (frames.size(), static_cast<size_t> (blocks + 1));
    for (size_t k = 0; k < frames.size(); ++k)
    {
        SCOPED_TRACE (k);
        const auto& frame = frames[k];
        // Frame k is centred at 1024 (k + 1) - 2048 samples, the shorter last block included.
        EXPECT_DOUBLE_EQ (frame.getTime(), (1024.0 * static_cast<double> (k) - 1024.0) / sampleRate);
        EXPECT_DOUBLE_EQ (frame.getDuration(), 1024.0 / sampleRate);
        // This must stop the test on failure, since the getters below dereference the peak
        // storage.
        ASSERT_TRUE (frame.hasPeaks());
        for (int p = 0; p < frame.getNumPeaks(); ++p)
            EXPECT_LT (frame.getFrequencies()[p], 3500.0f);

        // Frame 3 is the first to follow four full blocks, 4 * 1024 = 4096 samples. Frame 20, made
        // from the short block, is left out of the pitch check.
        if (k >= 3 && k < static_cast<size_t> (blocks)) // the window holds 4096 samples of the sine
        {
            int strongest = 0;
            for (int p = 1; p < frame.getNumPeaks(); ++p)
                if (frame.getMagnitudes()[p] > frame.getMagnitudes()[strongest])
                    strongest = p;
            // The parabola through a Hann-windowed peak is off by well under a tenth of a bin (10.8 Hz).
            EXPECT_NEAR (frame.getFrequencies()[strongest], 440.0f, 1.0f);
        }
    }
}

TEST (SpectrogramProcessor, ABlockLongerThanTheHopFails)
{
    std::vector<SpectrogramFrame> frames;
    SpectrogramProcessor processor (sampleRate, frames);
    // One sample more than the hop is the smallest length that must be refused.
    const auto song = makeSong (1, 1025, [] (int, int) { return 0.0; });
    EXPECT_THROW (feed (processor, song, {1025}, false), std::out_of_range);
}

TEST (SpectrogramFrame, CopiesMovesAndAssignmentsShareNoStorage)
{
    const auto f = vectorOf ({100.0f, 200.0f, 300.0f});
    const auto m = vectorOf ({1.0f, 2.0f, 3.0f});

    // The sections show two of three values, so the frame must take its length from the view and
    // not from the vector behind it.
    SpectrogramFrame original (1.5, 0.25, f.getSection (0, 2), m.getSection (0, 2));
    EXPECT_EQ (valuesOf (original.getFrequencies()), (std::vector<float>{100.0f, 200.0f}));
    EXPECT_NE (original.getFrequencies().getData(), f.getData());

    SpectrogramFrame copy (original);
    // The getters give write access to the peaks, so a write to the copy would show in the
    // original if they shared storage.
    copy.getMagnitudes()[0] = 99.0f;
    EXPECT_EQ (original.getMagnitudes()[0], 1.0f);

    // The target starts with three peaks and other times, so the assignment has to replace the
    // count as well as the values.
    SpectrogramFrame assigned (9.0, 9.0, f, m);
    assigned = original;
    EXPECT_EQ (assigned.getTime(), 1.5);
    EXPECT_EQ (assigned.getNumPeaks(), 2);
    // Writes go both ways, to a different element on each side, so sharing in either direction
    // would be noticed.
    assigned.getFrequencies()[1] = -1.0f;
    original.getFrequencies()[0] = -2.0f;
    EXPECT_EQ (original.getFrequencies()[1], 200.0f);
    EXPECT_EQ (assigned.getFrequencies()[0], 100.0f);

    // The address is taken before the move, to show that the block itself changes hands and is not
    // copied.
    const auto* storage = original.getFrequencies().getData();
    SpectrogramFrame moved (std::move (original));
    EXPECT_FALSE (original.hasPeaks()); // NOLINT: the moved-from state is defined
    EXPECT_EQ (original.getTime(), 1.5);
    EXPECT_EQ (moved.getFrequencies().getData(), storage);

    // An empty frame differs from a moved-from one: it has peak storage of length 0, and its views
    // point at nothing.
    SpectrogramFrame empty (0.0, 0.1, f.getSection (0, 0), m.getSection (0, 0));
    EXPECT_TRUE (empty.hasPeaks());
    EXPECT_EQ (empty.getNumPeaks(), 0);
    EXPECT_EQ (empty.getFrequencies().getData(), nullptr);
    EXPECT_EQ (empty.getMagnitudes().getData(), nullptr);
}

TEST (NormalizationSpectrum, WeighsBinsAndGivesBandGains)
{
    // 8 Hz, 8 points: bins of 1 Hz. After the (i + 1) / i weighting every bin holds 4, total 20.
    const auto sum = vectorOf ({4.0f, 2.0f, 8.0f / 3.0f, 3.0f, 3.2f});
    // The weights are 1, 2, 3/2, 4/3 and 5/4, so for example bin 2 becomes 8/3 * 3/2 = 4.
    const NormalizationSpectrum spectrum (8.0, 8, sum);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (spectrum.getValues()[i], 4.0f, 1e-6f) << i; // float weights: an ulp or two
    EXPECT_NEAR (spectrum.getTotal(), 20.0f, 1e-5f);

    struct BandCase
    {
        double low, high;
        float gain;
    };
    // The expected gain is the total over the band sum: 20 / 16 = 1.25 for bins 0 to 3. The edges
    // 3.0 and 3.5 both truncate to bin 3, which leaves the band empty.
    const std::vector<BandCase> cases = {
        {2.0, 2.0, 1.0f},  // equal edges
        {0.0, 4.0, 1.25f}, // bins 0 to 3 hold all but a fifth
        {1.5, 3.0, 2.0f},  // bins 1 and 2 hold 8 of 20: 2.5, held at the maximum
        {3.0, 3.5, 2.0f},  // no bin: an infinite quotient gives the maximum
    };
    for (const auto& c : cases)
        EXPECT_NEAR (spectrum.gainForBand (c.low, c.high), c.gain, 1e-6f) << c.low << " to " << c.high;

    // Weighted, the bins hold 5, 5, 4, 4 and 2. Bins 0 and 1 make 10 of 20, so the quotient
    // reaches the maximum exactly without being cut.
    const NormalizationSpectrum halves (8.0, 8, vectorOf ({5.0f, 2.5f, 8.0f / 3.0f, 3.0f, 1.6f}));
    EXPECT_NEAR (halves.gainForBand (0.0, 2.0), 2.0f, 1e-6f); // 10 of 20

    // Copying must not apply the weights again, or bin 1 would double each time. A copy of a copy
    // would show this, and exact equality is expected.
    const NormalizationSpectrum copy (spectrum);
    const NormalizationSpectrum copyOfCopy (copy);
    EXPECT_EQ (valuesOf (copyOfCopy.getValues()), valuesOf (spectrum.getValues()));
    EXPECT_EQ (copyOfCopy.getTotal(), spectrum.getTotal());
    EXPECT_NE (copyOfCopy.getValues().getData(), spectrum.getValues().getData());
}

TEST (NormalizationSpectrumProcessor, SilenceGivesTheMaximumGain)
{
    std::unique_ptr<NormalizationSpectrum> result;
    NormalizationSpectrumProcessor processor (sampleRate, result);
    // 5000 samples are four blocks of 1024 and a rest of 904, so zero-filling a short block is
    // covered too.
    feed (processor, makeSong (2, 5000, [] (int, int) { return 0.0; }), {1024});
    ASSERT_NE (result, nullptr);
    EXPECT_EQ (result->getTotal(), 0.0f);
    // Total and band sum are both 0 here, so the quotient is NaN and not infinite.
    EXPECT_EQ (result->gainForBand (100.0, 2000.0), 2.0f);
}

TEST (NormalizationSpectrumProcessor, ASineLandsInItsBinWithItsAmplitudePerBlock)
{
    constexpr int blocks = 10;
    // The tone completes 23 whole periods in each block, so every block adds the same magnitude
    // and the sum is proportional to the block count.
    const double frequency = 43.06640625 * 23; // exactly bin 23 of 1024 points at 44100 Hz
    std::unique_ptr<NormalizationSpectrum> result;
    NormalizationSpectrumProcessor processor (sampleRate, result);
    feed (processor,
          makeSong (1, blocks * 1024,
                    [&] (int, int i)
                    { return Tone().hz (frequency).rate (sampleRate).gain (0.5).valueAt (i); }),
          {1024});
    ASSERT_NE (result, nullptr);
    const auto& values = result->getValues();
    int strongest = 0;
    for (int i = 1; i < values.getLength(); ++i)
        if (values[i] > values[strongest])
            strongest = i;
    // The Hann window also spreads the tone to bins 22 and 24 at about half the height, too little
    // for their weights to change the order. Bin 23 should reach 10 * 0.5 * 24 / 23, about 5.217.
    EXPECT_EQ (strongest, 23);
    // The window scaled by 2 / its sum turns a bin-centred amplitude a into a magnitude a; the bin's
    // weight is 24 / 23. Float windowing and FFT: 1e-3 relative.
    EXPECT_NEAR (values[23], blocks * 0.5 * 24.0 / 23.0, blocks * 0.5 * 1e-3);
}
} // namespace
