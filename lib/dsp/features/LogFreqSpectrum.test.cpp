/*
 * Checks the log-frequency analysis stage by stage and then as a chain. LogFreqSpectrum,
 * SpectralWhitening and IterativeHSS are tested against closed formulas, hand-computed cases or
 * plain reference loops written here, and the last two tests feed synthesised tones through the
 * band spectrum into SimpleChroma and TuningFrequencyEstimation. chordConfig supplies the shared
 * 256-band layout, and libraryConfig builds the harmonic-summation settings on top of it, so bin
 * numbers in the tests refer to that layout. Changing either moves the expected bins throughout.
 */
#include <dsp/features/FrameFeatures.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/features/IterativeHSS.h>
#include <dsp/features/LogFreqSpectrum.h>
#include <dsp/features/SpectralWhitening.h>
#include <dsp/features/TuningFrequencyEstimation.h>
#include <dsp/vector/VectorLib.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using ostf::MathConstants;

namespace
{

// The chord and key analyses' chain: 11025 Hz, 4096-point blocks, 3 bins per semitone from a
// semitone below 27.5 Hz over 7.11 octaves.
LogFreqSpectrum::Config chordConfig()
{
    LogFreqSpectrum::Config config;
    config.sampleRate = 11025.0f;
    config.fftSize = 4096;
    // 4.0833 octaves below 440 Hz is about 25.96 Hz, so 27.5 Hz falls on band 3. The 7.111 octaves
    // give 256 bands, the last centred near 3520 Hz, well below the 5512.5 Hz limit.
    config.minFrequency = 440.0f * std::pow (2.0f, -4.0833335f);
    config.binsPerSemitone = 3;
    config.numOctaves = 7.111111f;
    return config;
}

struct Tone
{
    double frequency;
    double amplitude;
};

Vector<float> makeBlock (const std::vector<Tone>& tones, int length, double sampleRate)
{
    // The start phase depends on frequency alone, so partials do not all begin in step, while the
    // same tone at two amplitudes differs by a scale factor and nothing else. The linearity test
    // relies on that.
    Vector<float> block (length);
    for (int n = 0; n < length; ++n)
    {
        double x = 0.0;
        for (const Tone& t : tones)
            x += ostftest::Tone()
                     .hz (t.frequency)
                     .rate (sampleRate)
                     .gain (t.amplitude)
                     .startPhase (0.7 * t.frequency)
                     .valueAt (n);
        block[n] = static_cast<float> (x);
    }
    return block;
}

int argMax (const Vector<float>& v)
{
    // The strict comparison keeps the first of several equal maxima; an empty vector gives 0
    // without being read.
    int best = 0;
    for (int i = 1; i < v.getLength(); ++i)
        if (v[i] > v[best])
            best = i;
    return best;
}

// ---------------------------------------------------------------------------------------------
// LogFreqSpectrum
// ---------------------------------------------------------------------------------------------

TEST (LogFreqSpectrum, BandCountsAndCentres)
{
    LogFreqSpectrum::Config defaults;
    EXPECT_EQ (defaults.sampleRate, -1.0f);
    EXPECT_EQ (defaults.fftSize, 16384);
    EXPECT_EQ (defaults.subBinsPerBin, 80);
    EXPECT_EQ (defaults.getNumBands(), 108);
    EXPECT_EQ (defaults.getNumSubBins(), 80 * 16384);
    EXPECT_NEAR (defaults.getBandFrequency (36), 220.0f, 1e-3f);
    EXPECT_NEAR (defaults.getBandPosition (440.0f), 72.0f, 1e-4f);

    const LogFreqSpectrum::Config chord = chordConfig();
    EXPECT_EQ (chord.getNumBands(), 256);
    EXPECT_NEAR (chord.getBandFrequency (3), 27.5f, 1e-3f);

    // One object is initialised twice on purpose: the second init has to replace the 108 bands
    // with 256 rather than add to them.
    LogFreqSpectrum spectrum;
    defaults.sampleRate = 44100.0f;
    ASSERT_TRUE (spectrum.init (defaults));
    EXPECT_EQ (spectrum.getNumBands(), 108);
    ASSERT_TRUE (spectrum.init (chord));
    EXPECT_EQ (spectrum.getNumBands(), 256);
    // Every band's kernel lies below half the sample rate and has positive weight.
    for (int n = 0; n < 256; ++n)
    {
        const LogFreqSpectrum::Band& band = spectrum.getBand (n);
        ASSERT_LE (band.firstBin + band.numBins, 2048);
        EXPECT_GT (band.weights.sum(), 0.0f) << "band " << n;
    }
}

TEST (LogFreqSpectrum, InitFailsOnUnusableSettings)
{
    struct Case
    {
        const char* name;
        void (*change) (LogFreqSpectrum::Config&);
    };
    // Each entry spoils one setting of a configuration that otherwise works, so a success points
    // at the check for that setting. With a lowest frequency of 3000 Hz, band 255 would lie above
    // 400 kHz.
    const Case cases[] = {
        {"sample rate never set", [] (LogFreqSpectrum::Config& c) { c.sampleRate = -1.0f; }},
        {"FFT size not a power of two", [] (LogFreqSpectrum::Config& c) { c.fftSize = 1000; }},
        {"bands above half the sample rate", [] (LogFreqSpectrum::Config& c) { c.minFrequency = 3000.0f; }},
        {"no bins per semitone", [] (LogFreqSpectrum::Config& c) { c.binsPerSemitone = 0; }},
        {"no sub-bins", [] (LogFreqSpectrum::Config& c) { c.subBinsPerBin = 0; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogFreqSpectrum spectrum;
        LogFreqSpectrum::Config config = chordConfig();
        c.change (config);
        EXPECT_FALSE (spectrum.init (config));
        EXPECT_FALSE (spectrum.isReady());
        // Processing an unusable object writes nothing.
        Vector<float> out (256);
        // A marker value that silence could not produce: had process run on the zero block, it
        // would have overwritten the 7 with 0.
        out[0] = 7.0f;
        Vector<float> block (4096);
        spectrum.process (out, block);
        EXPECT_EQ (out[0], 7.0f);
    }
}

TEST (LogFreqSpectrum, ASineLandsInItsBandAndScalesLinearly)
{
    LogFreqSpectrum spectrum;
    const LogFreqSpectrum::Config config = chordConfig();
    ASSERT_TRUE (spectrum.init (config));
    Vector<float> out (256);

    Vector<float> silence (4096);
    spectrum.process (out, silence);
    EXPECT_EQ (out.sum(), 0.0f);

    // The bands sample the whole range. Band 60 sits near 82 Hz, where centres are about 1.6 Hz
    // apart and so closer than the 2.69 Hz FFT bins; band 240 sits near 2637 Hz, where one band
    // spans many bins.
    for (const int band : {60, 100, 150, 200, 240})
    {
        SCOPED_TRACE (band);
        const double f = config.getBandFrequency (band);
        spectrum.process (out, makeBlock ({{f, 0.25}}, 4096, config.sampleRate));
        EXPECT_EQ (argMax (out), band);
        const float level = out[band];
        // Doubling the amplitude has to double the level, since windowing, transform, magnitude
        // and band weights all scale linearly. The tolerance is relative to the level.
        spectrum.process (out, makeBlock ({{f, 0.5}}, 4096, config.sampleRate));
        EXPECT_NEAR (out[band], 2.0f * level, 1e-4f * level);
    }
}

// ---------------------------------------------------------------------------------------------
// SpectralWhitening
// ---------------------------------------------------------------------------------------------

TEST (SpectralWhitening, HammingWindowOfTheGivenWidth)
{
    SpectralWhitening whitening;
    // Half an octave at 3 bins per semitone is 0.5 * 12 * 3 = 18 bins, so the half width is 9 and
    // the window, with its centre tap, has 19.
    ASSERT_TRUE (whitening.init (256, 0.5f, 3));
    EXPECT_EQ (whitening.getHalfWidth(), 9); // width 18 bins
    EXPECT_EQ (whitening.getWindowLength(), 19);
    const Vector<float>& w = whitening.getWindow();
    double sum = 0.0;
    for (int i = 0; i < 19; ++i)
    {
        // The cosine is centred on tap 9: there the value is 0.54 + 0.46 = 1, and at taps 0 and 18
        // it is 0.54 - 0.46 = 0.08.
        const double expected = 0.54 + 0.46 * std::cos ((i - 9) * 2.0 * MathConstants<double>::pi / 18.0);
        EXPECT_NEAR (w[i], expected, 1e-6);
        sum += expected;
    }
    EXPECT_NEAR (w[9], 1.0f, 1e-6f);
    EXPECT_NEAR (w[0], 0.08f, 1e-6f);
    EXPECT_NEAR (whitening.getWindowSum(), sum, 1e-4);

    EXPECT_FALSE (whitening.init (0, 0.5f, 3));
    EXPECT_FALSE (whitening.init (256, 0.0f, 3));
    EXPECT_EQ (whitening.getHalfWidth(), 9); // a refused init changes nothing
}

TEST (SpectralWhitening, SubtractsTheLocalMeanAndDividesByTheLocalDeviation)
{
    const int numBins = 120;
    SpectralWhitening whitening;
    ASSERT_TRUE (whitening.init (numBins, 0.5f, 3));
    const int n = whitening.getHalfWidth();
    const Vector<float>& w = whitening.getWindow();
    const double windowSum = whitening.getWindowSum();

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (0.0f, 2.0f);
    Vector<float> in (numBins);
    for (int i = 0; i < numBins; ++i)
        in[i] = dist (rng) + 0.02f * static_cast<float> (i); // noise on a rising envelope

    // Double-precision reference with the ends held at the nearest whole-window position.
    auto smooth = [&] (const std::vector<double>& x)
    {
        // Taps outside the spectrum are skipped, yet the sum is still divided by the full window
        // sum. The first and last n results are therefore too small, which is why they are
        // overwritten further down.
        std::vector<double> y (static_cast<size_t> (numBins));
        for (int i = 0; i < numBins; ++i)
        {
            double s = 0.0;
            for (int t = -n; t <= n; ++t)
                if (i + t >= 0 && i + t < numBins)
                    s += x[static_cast<size_t> (i + t)] * w[n + t];
            y[static_cast<size_t> (i)] = s / windowSum;
        }
        return y;
    };
    std::vector<double> x (static_cast<size_t> (numBins));
    for (int i = 0; i < numBins; ++i)
        x[static_cast<size_t> (i)] = in[i];
    std::vector<double> mean = smooth (x);
    std::vector<double> sq (static_cast<size_t> (numBins));
    // Each squared distance uses that bin's own local mean, not the mean at the window's centre.
    // The means near the ends are still the unheld ones here, and these squares feed the
    // deviations of bins further in, so holding the ends before this loop would change the
    // reference.
    for (size_t i = 0; i < sq.size(); ++i)
        sq[i] = (x[i] - mean[i]) * (x[i] - mean[i]);
    std::vector<double> deviation = smooth (sq);
    for (double& d : deviation)
        d = std::sqrt (d);
    // With 120 bins and n = 9, bins 0 to 8 take the values of bin 9 and bins 111 to 119 those of
    // bin 110, the outermost positions where all 19 taps fit.
    for (int i = 0; i < n; ++i)
    {
        mean[static_cast<size_t> (i)] = mean[static_cast<size_t> (n)];
        deviation[static_cast<size_t> (i)] = deviation[static_cast<size_t> (n)];
        mean[static_cast<size_t> (numBins - 1 - i)] = mean[static_cast<size_t> (numBins - 1 - n)];
        deviation[static_cast<size_t> (numBins - 1 - i)] = deviation[static_cast<size_t> (numBins - 1 - n)];
    }

    Vector<float> out (numBins);
    whitening.process (out, in);
    for (int i = 0; i < numBins; ++i)
    {
        // Bins below their local mean come out as 0 rather than negative.
        const double expected = std::max (x[static_cast<size_t> (i)] - mean[static_cast<size_t> (i)], 0.0) /
                                deviation[static_cast<size_t> (i)];
        EXPECT_GE (out[i], 0.0f);
        // The bound is absolute for small values and relative for large ones, which leaves room
        // for single-precision results against a double-precision reference.
        EXPECT_NEAR (out[i], expected, 1e-4 * (1.0 + expected)) << "bin " << i;
    }

    // The ends carry the statistics of the nearest whole-window position.
    for (int i = 0; i < n; ++i)
    {
        // Compared exactly, unlike the outputs: a held end has to carry the same value as bin n,
        // not a recomputed one.
        EXPECT_EQ (whitening.getMean()[i], whitening.getMean()[n]);
        EXPECT_EQ (whitening.getDeviation()[i], whitening.getDeviation()[n]);
        EXPECT_EQ (whitening.getMean()[numBins - 1 - i], whitening.getMean()[numBins - 1 - n]);
        EXPECT_EQ (whitening.getDeviation()[numBins - 1 - i], whitening.getDeviation()[numBins - 1 - n]);
    }

    // In place gives the same.
    Vector<float> same (numBins);
    same.copyFrom (in);
    // Input and output are the same vector, so process must not read a bin after overwriting it
    // with a result.
    whitening.process (same, same);
    for (int i = 0; i < numBins; ++i)
        EXPECT_EQ (same[i], out[i]);
}

TEST (SpectralWhitening, SpectrumShorterThanTheWindowKeepsItsOwnStatistics)
{
    SpectralWhitening whitening;
    // No position holds the whole 19-tap window here, so there is no statistic to hold the ends
    // at. The different means at bins 0 and 11 show that the short spectrum is not flattened to a
    // single value.
    ASSERT_TRUE (whitening.init (12, 0.5f, 3)); // 19 taps over 12 bins
    Vector<float> in (12);
    for (int i = 0; i < 12; ++i)
        in[i] = static_cast<float> ((i * 7) % 5);
    Vector<float> out (12);
    whitening.process (out, in);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_TRUE (std::isfinite (out[i]));
        EXPECT_GE (out[i], 0.0f);
    }
    EXPECT_NE (whitening.getMean()[0], whitening.getMean()[11]);
}

// ---------------------------------------------------------------------------------------------
// IterativeHSS
// ---------------------------------------------------------------------------------------------

float inverseSquare (int k)
{
    // k counts from 0 at the fundamental, so the weights run 1, 1/4, 1/9 and so on.
    return 1.0f / static_cast<float> ((k + 1) * (k + 1));
}

float oneMinusInverseSquare (int k)
{
    // The complement of the salience weight: the fundamental keeps 0, the second harmonic 3/4.
    // What a round removes from each harmonic is thus its weight times its level, so apart from
    // rounding the amount moved equals the winning candidate's salience.
    return 1.0f - inverseSquare (k);
}

IterativeHSS::Config libraryConfig()
{
    // Taking the lowest frequency from chordConfig keeps bin numbers here equal to band numbers of
    // LogFreqSpectrum.
    const LogFreqSpectrum::Config chord = chordConfig();
    IterativeHSS::Config config (chord.minFrequency, 3, 256);
    config.salienceWeight = inverseSquare;
    config.retainedShare = oneMinusInverseSquare;
    return config;
}

TEST (IterativeHSS, RefusesInvalidSettingsAndKeepsTheOldOnes)
{
    IterativeHSS hss;
    // A valid init comes first so that there are old settings to keep; its last candidate, 255, is
    // the value the refused calls must leave alone.
    ASSERT_EQ (hss.init (libraryConfig()), CostFeatureBase::ok);
    const int lastCandidate = hss.getLastCandidate();
    EXPECT_EQ (lastCandidate, 255);

    struct Case
    {
        const char* name;
        void (*change) (IterativeHSS::Config&);
    };
    const Case cases[] = {
        {"maxF0 below minF0", [] (IterativeHSS::Config& c) { c.minF0 = 500.0f, c.maxF0 = 400.0f; }},
        {"no rounds", [] (IterativeHSS::Config& c) { c.numIterations = 0; }},
        {"no partials", [] (IterativeHSS::Config& c) { c.numPartials = 0; }},
        {"zero threshold", [] (IterativeHSS::Config& c) { c.threshold = 0.0f; }},
        {"negative minF0", [] (IterativeHSS::Config& c) { c.minF0 = -1.0f; }},
        {"zero minimum frequency", [] (IterativeHSS::Config& c) { c.minFrequency = 0.0f; }},
        {"no bins", [] (IterativeHSS::Config& c) { c.numBins = 0; }},
        {"no bins per semitone", [] (IterativeHSS::Config& c) { c.binsPerSemitone = 0; }},
        {"partials below the fundamentals",
         [] (IterativeHSS::Config& c) { c.maxF0 = 1000.0f, c.maxPartialFrequency = 900.0f; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        IterativeHSS::Config config = libraryConfig();
        // This alone would move the last candidate from 255 to 192, so a refused init that stored
        // its settings anyway shows up in getLastCandidate.
        config.maxF0 = 1046.6f;
        c.change (config);
        EXPECT_EQ (hss.init (config), CostFeatureBase::invalidSettings);
        EXPECT_EQ (hss.getLastCandidate(), lastCandidate);
    }
}

TEST (IterativeHSS, HarmonicOffsetsAndCandidateRange)
{
    IterativeHSS::Config config = libraryConfig();
    config.maxF0 = 1046.6f; // the chord library's second estimator
    config.numPartials = 40;
    IterativeHSS hss;
    ASSERT_EQ (hss.init (config), CostFeatureBase::ok);

    // Harmonic k + 1 sits round(36 log2(k + 1)) bins above its fundamental.
    const int offsets[] = {0, 36, 57, 72, 84, 93, 101, 108};
    // Rounding matters for some entries: 36 log2(5) = 83.59 gives 84, while 36 log2(3) = 57.06
    // gives 57.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (hss.getPartialOffset (k), offsets[k]) << "harmonic " << k + 1;

    EXPECT_EQ (hss.getFirstCandidate(), 0);
    // 1046.6 Hz lies just above the centre of bin 192, about 1046.5 Hz, so the floor gives 192.
    EXPECT_EQ (hss.getLastCandidate(),
               static_cast<int> (std::floor (36.0 * std::log2 (1046.6 / config.minFrequency))));
    EXPECT_EQ (hss.getLastPartialBin(), 255);

    // Harmonic 40 of bin 0 lands on bin 192, still inside the spectrum, so here the configured
    // limit decides the count and not the upper edge.
    EXPECT_EQ (hss.getNumCandidatePartials (0), 40);
    EXPECT_EQ (hss.getNumCandidatePartials (hss.getLastCandidate()), 3); // 63 bins below the top: 0, 36, 57
    EXPECT_EQ (hss.getNumCandidatePartials (hss.getLastCandidate() + 1), 0); // no candidate

    // Harmonics of a candidate that stay at or below the last bin (every bin a candidate).
    IterativeHSS wide;
    ASSERT_EQ (wide.init (libraryConfig()), CostFeatureBase::ok);
    struct Case
    {
        int bin;
        int partials;
    };
    // The pairs straddle the steps in the count. From bin 198 the third harmonic reaches 198 + 57
    // = 255 and counts; from bin 199 it would need bin 256 and does not. From bin 0 many more
    // would fit, so the 20 there is the default partial limit.
    const Case cases[] = {{255, 1},      {255 - 35, 1}, {255 - 36, 2}, {255 - 56, 2},
                          {255 - 57, 3}, {255 - 72, 4}, {0, 20}};
    for (const Case c : cases)
        EXPECT_EQ (wide.getNumCandidatePartials (c.bin), c.partials) << "bin " << c.bin;
}

TEST (IterativeHSS, SilenceAndSingleBins)
{
    IterativeHSS hss;
    ASSERT_EQ (hss.init (libraryConfig()), CostFeatureBase::ok);
    Vector<float> spectrum (256);
    Vector<float> out;
    Vector<float> residual;

    // out and residual start empty, so the length checks below also show that the getters size
    // them.
    hss.process (spectrum);
    hss.getOutput (out);
    hss.getResidual (residual);
    ASSERT_EQ (out.getLength(), 256);
    ASSERT_EQ (residual.getLength(), 256);
    EXPECT_EQ (out.sum(), 0.0f);
    EXPECT_EQ (residual.sum(), 0.0f);

    // The fundamental keeps nothing under the libraries' shares: one round moves it all.
    spectrum[100] = 3.0f;
    // Bin 64 scores too, since bin 100 is its second harmonic: 3 * 1/4 = 0.75. Bin 100 scores the
    // full 3 and wins. The salience sum of exactly 3 expected below leaves no room for such losing
    // scores.
    hss.process (spectrum);
    hss.getOutput (out);
    hss.getResidual (residual);
    EXPECT_FLOAT_EQ (out[100], 3.0f);
    EXPECT_FLOAT_EQ (out.sum(), 3.0f);
    EXPECT_EQ (residual.sum(), 0.0f);
    Vector<float> salience;
    hss.getSalience (salience);
    ASSERT_EQ (salience.getLength(), 256);
    EXPECT_FLOAT_EQ (salience[100], 3.0f);
    EXPECT_FLOAT_EQ (salience.sum(), 3.0f);

    // A spectrum summing to exactly 0 clears both results, even with values that cancel out.
    Vector<float> cancelling (256);
    cancelling[40] = 2.0f;
    cancelling[90] = -2.0f;
    hss.process (cancelling);
    hss.getOutput (out);
    hss.getResidual (residual);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ (out[i], 0.0f) << "bin " << i;
        EXPECT_EQ (residual[i], 0.0f) << "bin " << i;
    }

    // With the default share of 0.5 each round takes half: seven rounds reach 1 %, unless the
    // round limit comes first.
    struct Case
    {
        int rounds;
        double expected;
    };
    // After six halvings 1.56 % is left, above the 1 % threshold, and after seven 0.78 %, so the
    // loop ends at 3 * (1 - 0.0078) = 2.977. Limited to three rounds, it ends at 2.625 instead.
    for (const Case c : {Case{30, 3.0 * (1.0 - std::pow (0.5, 7))}, Case{3, 3.0 * (1.0 - 0.125)}})
    {
        // Built without the two share functions so that the defaults apply. The spectrum still
        // holds the single 3 at bin 100.
        IterativeHSS::Config config (libraryConfig().minFrequency, 3, 256);
        config.numIterations = c.rounds;
        IterativeHSS halves;
        ASSERT_EQ (halves.init (config), CostFeatureBase::ok);
        halves.process (spectrum);
        halves.getOutput (out);
        EXPECT_NEAR (out[100], c.expected, 1e-5) << c.rounds << " rounds";
        halves.getResidual (residual);
        // Energy is moved, not lost: what leaves the residual appears in the output.
        EXPECT_NEAR (residual[100] + out[100], 3.0, 1e-5);
    }
}

TEST (IterativeHSS, AShorterSpectrumCountsAsZerosBeyondItsEnd)
{
    IterativeHSS hss;
    ASSERT_EQ (hss.init (libraryConfig()), CostFeatureBase::ok);
    Vector<float> store (256);
    store[40] = 2.0f;
    store[200] = 5.0f; // beyond the part handed over
    // The section covers bins 0 to 99 of a longer store, so the 5 at bin 200 stays in memory just
    // past what was handed over. Reading 256 values regardless of the length would pick it up and
    // break the sum of 2.
    Vector<float>::Section spectrum = store.getSection (0, 100);
    hss.process (spectrum);
    Vector<float> out;
    hss.getOutput (out);
    ASSERT_EQ (out.getLength(), 256);
    EXPECT_FLOAT_EQ (out[40], 2.0f);
    EXPECT_FLOAT_EQ (out.sum(), 2.0f);
}

TEST (IterativeHSS, HarmonicSeriesIsCreditedToItsFundamental)
{
    IterativeHSS hss;
    ASSERT_EQ (hss.init (libraryConfig()), CostFeatureBase::ok);
    Vector<float> spectrum (256);
    // The partials are placed with the offsets of harmonics 1 to 6 and levels 1/(k + 1), up to bin
    // 153, so bin 60 is the one candidate that lines up with all six.
    const int f0 = 60;
    const int offsets[] = {0, 36, 57, 72, 84, 93};
    for (int k = 0; k < 6; ++k)
        spectrum[f0 + offsets[k]] = 1.0f / static_cast<float> (k + 1);
    hss.process (spectrum);
    Vector<float> out;
    hss.getOutput (out);
    EXPECT_EQ (argMax (out), f0);
    // The fundamental takes its whole bin and 1/k^2 of each harmonic in the first round.
    EXPECT_GE (out[f0], 1.0f + 0.25f * 0.5f);
}

/** The rounds as plainly written: every candidate's harmonics summed one candidate at a time. */
void plainHarmonicSums (const IterativeHSS& hss, const IterativeHSS::Config& config,
                        const Vector<float>& spectrum, Vector<float>& output, Vector<float>& residual)
{
    const int numBins = config.numBins;
    // Without a function the weight is 1, 1/2, 1/3 and so on. Negative results are raised to 0, so
    // a harmonic can never count against its candidate.
    const auto weight = [&config] (int k) {
        return std::max (config.salienceWeight != nullptr ? config.salienceWeight (k) : 1.0f / (k + 1.0f),
                         0.0f);
    };
    const auto retained = [&config] (int k)
    { return std::max (config.retainedShare != nullptr ? config.retainedShare (k) : 0.5f, 0.0f); };
    output.setSize (numBins, true);
    residual.setSize (numBins, true);
    residual.copyFrom (spectrum);
    output.setZero();
    const float energy = residual.sum();
    // The test is on the sum, so values that cancel out also end here, with both results cleared.
    if (energy == 0.0f)
    {
        residual.setZero();
        return;
    }
    Vector<float> salience (numBins);
    float remaining = energy;
    // remaining follows the energy not yet credited, and the loop runs until it falls to the
    // threshold's share or the rounds are used up. A round in which no candidate finds energy
    // takes nothing, so then the round limit is what ends it.
    for (int round = 0; round < config.numIterations && remaining > energy * config.threshold; ++round)
    {
        salience.setZero();
        // Bins outside the candidate range keep a salience of 0 from setZero.
        for (int j = std::max (hss.getFirstCandidate(), 0); j <= hss.getLastCandidate(); ++j)
        {
            // Summed in single precision from the fundamental upwards. The comparison is exact, so
            // adding in another order could change the last bit and fail the test.
            float s = 0.0f;
            for (int k = 0; k < hss.getNumCandidatePartials (j); ++k)
                s += residual[j + hss.getPartialOffset (k)] * weight (k);
            salience[j] = s;
        }
        float best = 0.0f;
        int p = 0;
        // Which of several equal saliences wins is left to ostfMaxIndex, and the choice decides
        // where the energy is credited.
        ostfMaxIndex (salience.getData(), &best, &p, numBins);
        float taken = 0.0f;
        for (int k = 0; k < hss.getNumCandidatePartials (p); ++k)
        {
            float& v = residual[p + hss.getPartialOffset (k)];
            // v refers into the residual, so the old level is saved first: both the part kept and
            // the part taken are computed from it.
            const float before = v;
            v = before * retained (k);
            taken += (1.0f - retained (k)) * before;
        }
        output[p] += taken;
        remaining -= taken;
    }
}

TEST (IterativeHSS, RoundsMatchThePlainSumsBitForBit)
{
    // The chord and key analyses' two estimators, the defaults, and fundamentals from a higher bin.
    struct Case
    {
        const char* name;
        void (*change) (IterativeHSS::Config&);
    };
    // Each entry edits libraryConfig, so "treble" uses it unchanged, "bass" drops the two
    // functions in favour of the defaults, and the last entry starts its candidates above bin 0
    // and caps the partials at 2000 Hz.
    const Case cases[] = {
        {"treble", [] (IterativeHSS::Config&) {}},
        {"bass",
         [] (IterativeHSS::Config& c)
         {
             c.salienceWeight = nullptr;
             c.retainedShare = nullptr;
             c.minF0 = c.minFrequency;
             c.maxF0 = 1046.6f;
             c.numPartials = 40;
         }},
        {"defaults", [] (IterativeHSS::Config& c) { c = IterativeHSS::Config (c.minFrequency, 3, 256); }},
        {"high fundamentals, low partial limit",
         [] (IterativeHSS::Config& c)
         {
             c.minF0 = 100.0f;
             c.maxF0 = 400.0f;
             c.maxPartialFrequency = 2000.0f;
             c.numIterations = 50;
             c.threshold = 0.001f;
         }},
    };
    // Fixed seeds make a failure repeatable. The generator lives outside the loops, so each trial,
    // case and processor level gets new spectra.
    std::mt19937 random (44);
    std::uniform_real_distribution<float> level (0.0f, 1.0f);
    // Each processor level's kernels, the best one last so that it stays installed.
    for (const int cpuLevel : {ostfCpuLevelPortable, ostfCpuLevelSse2, -1})
        for (const auto& c : cases)
        {
            // Dispatch is reset before every request so that each pass installs its own level. The
            // trace prints the level actually in force, which says more than a requested -1.
            ostfResetCpuDispatch();
            ostfInitCpuDispatch (cpuLevel);
            SCOPED_TRACE (std::string (c.name) + " at processor level " + std::to_string (ostfGetCpuLevel()));
            IterativeHSS::Config config = libraryConfig();
            c.change (config);
            IterativeHSS hss;
            ASSERT_EQ (hss.init (config), CostFeatureBase::ok);
            for (int trial = 0; trial < 40; ++trial)
            {
                // Dense noise, and sparse spectra (mostly zeros) where equal saliences are common.
                Vector<float> spectrum (256);
                for (int i = 0; i < 256; ++i)
                    spectrum[i] = trial % 2 == 0 ? level (random) : (level (random) < 0.05f ? 1.0f : 0.0f);
                Vector<float> expectedOutput, expectedResidual, output, residual;
                // The reference borrows the offsets and candidate range from hss, so this test
                // covers the rounds themselves; HarmonicOffsetsAndCandidateRange checks those
                // tables.
                plainHarmonicSums (hss, config, spectrum, expectedOutput, expectedResidual);
                hss.process (spectrum);
                hss.getOutput (output);
                hss.getResidual (residual);
                for (int i = 0; i < 256; ++i)
                {
                    ASSERT_EQ (output[i], expectedOutput[i]) << "trial " << trial << ", bin " << i;
                    ASSERT_EQ (residual[i], expectedResidual[i]) << "trial " << trial << ", bin " << i;
                }
            }
        }
}

// ---------------------------------------------------------------------------------------------
// The chain as the chord and key analyses use it
// ---------------------------------------------------------------------------------------------

TEST (LogFrequencyChain, AMajorTriadFoldsIntoAAndCSharpAndE)
{
    const LogFreqSpectrum::Config config = chordConfig();
    LogFreqSpectrum spectrum;
    ASSERT_TRUE (spectrum.init (config));
    Vector<float> bands (256);
    spectrum.process (bands,
                      makeBlock ({{440.0, 0.3}, {554.37, 0.3}, {659.26, 0.3}}, 4096, config.sampleRate));

    // SimpleChroma gets the centre of every band, which is how it can assign bands to pitch
    // classes.
    Vector<float> frequencies (256);
    for (int n = 0; n < 256; ++n)
        frequencies[n] = config.getBandFrequency (n);
    SimpleChroma chroma (frequencies, 440.0f);
    chroma.process (bands);
    Vector<float> out;
    chroma.getOutput (out);

    std::vector<int> order (12);
    for (int i = 0; i < 12; ++i)
        order[static_cast<size_t> (i)] = i;
    // Sorts pitch-class indices by descending level. The first three are then put in numeric
    // order, so the comparison does not depend on which chord note is loudest.
    std::sort (order.begin(), order.end(), [&] (int a, int b) { return out[a] > out[b]; });
    std::vector<int> top (order.begin(), order.begin() + 3);
    std::sort (top.begin(), top.end());
    EXPECT_EQ (top, (std::vector<int>{1, 4, 9})); // C#, E, A
    // Separation check: the weakest chord note must exceed the strongest other pitch class by a
    // factor of ten.
    EXPECT_GT (out[order[2]], 10.0f * out[order[3]]);
}

TEST (LogFrequencyChain, TuningOfAToneTwentyCentsSharp)
{
    const LogFreqSpectrum::Config config = chordConfig();
    LogFreqSpectrum spectrum;
    ASSERT_TRUE (spectrum.init (config));
    TuningFrequencyEstimation tuning (config.minFrequency, config.binsPerSemitone, 256);
    Vector<float> bands (256);

    // A harmonic tone on each of a few notes, all 20 cents above the 440 Hz grid.
    const double sharp = std::pow (2.0, 0.2 / 12.0);
    // 20 cents is 0.2 of a semitone, a factor of about 1.0116, so the reference to be found is
    // near 445.1 Hz instead of 440.
    std::vector<Tone> tones;
    for (const double note : {220.0, 329.63, 440.0})
        for (int h = 1; h <= 4; ++h)
            tones.push_back ({note * sharp * h, 0.2 / h});
    spectrum.process (bands, makeBlock (tones, 4096, config.sampleRate));
    const float estimate = tuning.estimate (bands);
    // The raised-cosine bands spread a partial over two or three bins unevenly, which biases the
    // circular mean by about 2 cents here; 3 cents covers that.
    EXPECT_NEAR (1200.0 * std::log2 (estimate / 440.0), 20.0, 3.0);

    // The same objects are used again on an in-tune tone, so an estimate that carried over part of
    // the sharp chord would miss the 3 cent limit.
    spectrum.process (bands, makeBlock ({{440.0, 0.3}}, 4096, config.sampleRate));
    EXPECT_NEAR (1200.0 * std::log2 (tuning.estimate (bands) / 440.0), 0.0, 3.0);
}

} // namespace
