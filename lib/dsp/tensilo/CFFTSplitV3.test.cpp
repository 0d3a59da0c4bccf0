/*
 * Checks the band splitter and its spectral envelope estimator against signals whose result is
 * known beforehand. The splitter tests create an instance in a SplitHolder, push whole signals
 * through runSplit in blocks and compare the joined outputs: a formant factor of 1 must return the
 * input one hop late, the upper band must lose low tones, and a factor of 2 must empty the top
 * half of the spectrum. The estimator tests feed it N / 2 magnitudes and read N floats in the
 * packed order.
 */
#include <dsp/tensilo/CFFTSplitV3.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/tensilo/CSpectralEnvelopeV3.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

using ostftest::Noise;

using ostftest::Segment;
using ostftest::Tone;

using ostf::MathConstants;

namespace
{

// Destroys the splitter on scope exit, because a failing ASSERT leaves the test early.
struct SplitHolder
{
    CFFTSplitV3* p = nullptr;
    ~SplitHolder()
    {
        if (p != nullptr)
            CFFTSplitV3::destroy (p);
    }
};

// Runs whole signals (one per channel) through a splitter in blocks of the given sizes,
// cycling through them, and collects both outputs.
struct SplitRun
{
    std::vector<std::vector<float>> full, upper;
};

// Needs at least one channel and one positive block size; with zeros alone the position would
// never reach the end. The first channel sets the length, so the others must be no shorter. The
// last samples stay in the splitter, since nothing pushes them out: 20000 frames at N = 1024 give
// 39 hops, or 19968 frames.
SplitRun runSplit (CFFTSplitV3& split, const std::vector<std::vector<float>>& input,
                   const std::vector<int>& blocks)
{
    const int channels = static_cast<int> (input.size());
    const int length = static_cast<int> (input[0].size());
    SplitRun run;
    run.full.assign (static_cast<size_t> (channels), {});
    run.upper.assign (static_cast<size_t> (channels), {});
    int position = 0;
    size_t b = 0;
    std::vector<std::vector<float>> full (static_cast<size_t> (channels)),
        upper (static_cast<size_t> (channels));
    while (position < length)
    {
        const int count = std::min (blocks[b++ % blocks.size()], length - position);
        std::vector<const float*> in;
        std::vector<float*> fullOut, upperOut;
        for (int c = 0; c < channels; ++c)
        {
            // process may return up to count + N / 2 frames, so the spare 4096 suffices for N up
            // to 8192.
            full[static_cast<size_t> (c)].assign (static_cast<size_t> (count + 4096), 0.0f);
            upper[static_cast<size_t> (c)].assign (static_cast<size_t> (count + 4096), 0.0f);
            in.push_back (input[static_cast<size_t> (c)].data() + position);
            fullOut.push_back (full[static_cast<size_t> (c)].data());
            upperOut.push_back (upper[static_cast<size_t> (c)].data());
        }
        const int produced = split.process (in.data(), fullOut.data(), upperOut.data(), count, 0.0f);
        EXPECT_EQ (produced % split.getHop(), 0);
        for (int c = 0; c < channels; ++c)
        {
            auto& f = run.full[static_cast<size_t> (c)];
            auto& u = run.upper[static_cast<size_t> (c)];
            f.insert (f.end(), full[static_cast<size_t> (c)].begin(),
                      full[static_cast<size_t> (c)].begin() + produced);
            u.insert (u.end(), upper[static_cast<size_t> (c)].begin(),
                      upper[static_cast<size_t> (c)].begin() + produced);
        }
        position += count;
    }
    return run;
}
} // namespace

TEST (FftBandSplit, FullBandIsTheInputDelayedByOneHop)
{
    constexpr int kN = 1024;
    constexpr int kLength = 20000;
    SplitHolder split;
    // A small buffer, so the block of 3000 frames below is taken in pieces.
    ASSERT_EQ (CFFTSplitV3::create (split.p, 44100.0f, 2, 1500.0f, kN, 2048), 0);
    const std::vector<std::vector<float>> input = {
        ostftest::noise (Noise().seeded (1u).gain (0.5f), kLength),
        ostftest::sine (Tone().hz (440.0).rate (44100.0).gain (0.5), kLength)};
    // The first block of 3000 meets a fill of 612 and is taken as 1436, 1536 and 28 frames, which
    // completes six hops.
    const auto run = runSplit (*split.p, input, {100, 3000, 1, 513, 777});

    const int hop = split.p->getHop();
    ASSERT_EQ (hop, kN / 2);
    for (size_t c = 0; c < input.size(); ++c)
    {
        const auto& out = run.full[c];
        // Every frame that can be complete was delivered.
        ASSERT_GE (static_cast<int> (out.size()), kLength - hop);
        for (int t = 0; t < static_cast<int> (out.size()); ++t)
        {
            // The splitter starts with half a frame of zeros, so the first hop out is silence and
            // frame t carries input t - 512. The squared sine windows of two overlapping frames
            // add up to one, which leaves only rounding error.
            const float expected = t < hop ? 0.0f : input[c][static_cast<size_t> (t - hop)];
            ASSERT_NEAR (out[static_cast<size_t> (t)], expected, 1e-5f) << "channel " << c << " frame " << t;
        }
    }
}

TEST (FftBandSplit, UpperBandRemovesLowTonesAndPassesHighOnes)
{
    struct Case
    {
        double frequency;
        double minDb;
        double maxDb;
    };
    // The split bin is floor(1024 * 1500 / 44100) = 34 and the ramp takes the 8 bins below it, so
    // bins 0 to 25 are cleared, up to about 1077 Hz. The two low tones lie well inside that part,
    // the two high ones above the ramp at unit gain.
    const Case cases[] = {
        {200.0, -400.0, -60.0},
        {500.0, -400.0, -60.0},
        {5000.0, -0.5, 0.5},
        {3000.0, -0.5, 0.5},
    };
    for (const auto& c : cases)
    {
        SplitHolder split;
        ASSERT_EQ (CFFTSplitV3::create (split.p, 44100.0f, 1, 1500.0f, 1024, 0), 0);
        const auto x = ostftest::sine (Tone().hz (c.frequency).rate (44100.0).gain (0.5), 44100);
        const auto run = runSplit (*split.p, {x}, {512});
        const auto& upper = run.upper[0];
        // Skip the start-up frames; compare whole periods of the steady state.
        const double level = 20.0 * std::log10 (ostftest::rms (upper, Segment::fromTo (4096, 40000)) /
                                                    ostftest::rms (x, Segment::fromTo (4096, 40000)) +
                                                1e-30);
        // The 1e-30 keeps the logarithm finite: pure silence would read -600 dB and fail the lower
        // bound.
        EXPECT_GE (level, c.minDb) << c.frequency << " Hz";
        EXPECT_LE (level, c.maxDb) << c.frequency << " Hz";
    }
}

TEST (FftBandSplit, SplitBinAndEnvelopeOrderFollowTheSampleRate)
{
    struct Case
    {
        float sampleRate;
        int N;
        int splitBin;
        int requestedOrder;
        int order;
    };
    // Requests are raised to 16, scaled by rate / 44100 and truncated: 10 gives 16, then 17.4
    // becomes 17 at 48000 Hz and 34.8 becomes 34 at 96000 Hz.
    const Case cases[] = {
        {44100.0f, 1024, 34, 10, 16},   {48000.0f, 1024, 32, 10, 17}, {96000.0f, 1024, 16, 10, 34},
        {44100.0f, 1024, 34, 100, 100}, {44100.0f, 256, 8, 100, 64}, // limited to N / 4
    };
    for (const auto& c : cases)
    {
        SplitHolder split;
        ASSERT_EQ (CFFTSplitV3::create (split.p, c.sampleRate, 1, 1500.0f, c.N, 0), 0);
        EXPECT_EQ (split.p->getSplitBin(), c.splitBin);
        split.p->setEnvelopeOrder (c.requestedOrder);
        EXPECT_EQ (split.p->getEnvelopeOrder(), c.order) << c.sampleRate;
        EXPECT_EQ (split.p->getProtectedBins(), c.N / c.order);
    }
    // At creation: 128 coefficients scaled by the rate, at most N / 4.
    SplitHolder split;
    // Half the reference rate halves 128 to 64, below the limit of 1024 / 4; 1024 / 64 then
    // protects 16 bins.
    ASSERT_EQ (CFFTSplitV3::create (split.p, 22050.0f, 1, 1500.0f, 1024, 0), 0);
    EXPECT_EQ (split.p->getEnvelopeOrder(), 64);
    EXPECT_EQ (split.p->getProtectedBins(), 16);
    EXPECT_EQ (split.p->getBufferLength(), 32 * 1024);
}

TEST (FftBandSplit, FormantFactorTwoLeavesNothingAboveAQuarterOfTheRate)
{
    SplitHolder split;
    ASSERT_EQ (CFFTSplitV3::create (split.p, 44100.0f, 1, 1500.0f, 1024, 0), 0);
    // Bin k now takes the envelope of bin 2k, and a source of 512 or more gives gain 0, so bins
    // from 256 on, which is 11025 Hz, are cleared.
    split.p->setFormantFactor (2.0f);
    const auto x = ostftest::noise (Noise().seeded (5u).gain (0.5f), 32768);
    const auto run = runSplit (*split.p, {x}, {1024});
    const auto& out = run.full[0];

    // Averaged spectrum of the output (Hann-windowed frames) below and above 11025 Hz.
    constexpr int kFrame = 2048;
    // Power between 9000 and 12500 Hz counts on neither side, which keeps the edge and its leakage
    // out of the ratio.
    double below = 0.0, above = 0.0;
    for (int start = 2048; start + kFrame <= static_cast<int> (out.size()); start += kFrame)
    {
        for (int k = 1; k < kFrame / 2; ++k)
        {
            // A plain DFT sum, so the check does not lean on the transform that the splitter uses.
            std::complex<double> sum = 0.0;
            for (int j = 0; j < kFrame; j += 1)
            {
                const double w = 0.5 - 0.5 * std::cos (2.0 * MathConstants<double>::pi * j / kFrame);
                sum += w * out[static_cast<size_t> (start + j)] *
                       std::polar (1.0, -2.0 * MathConstants<double>::pi * k * j / kFrame);
            }
            const double f = 44100.0 * k / kFrame;
            if (f < 9000.0)
                below += std::norm (sum);
            else if (f > 12500.0)
                above += std::norm (sum);
        }
    }
    ASSERT_GT (below, 0.0);
    EXPECT_LT (10.0 * std::log10 (above / below), -40.0);
}

TEST (FftBandSplit, FormantShiftKeepsTheProtectedLowBins)
{
    // 128 envelope coefficients at 44100 Hz protect the lowest 1024 / 128 = 8 bins (344 Hz): a
    // tone there is divided and multiplied by its own envelope.
    SplitHolder split;
    ASSERT_EQ (CFFTSplitV3::create (split.p, 44100.0f, 1, 1500.0f, 1024, 0), 0);
    ASSERT_EQ (split.p->getProtectedBins(), 8);
    // From bin 8 up the envelope is read at 1.5 k; 150 Hz sits at bin 3.5, so nearly all of the
    // windowed tone stays in the protected range.
    split.p->setFormantFactor (1.5f);
    const auto x = ostftest::sine (Tone().hz (150.0).rate (44100.0).gain (0.5), 44100);
    const auto run = runSplit (*split.p, {x}, {700});
    const double level = 20.0 * std::log10 (ostftest::rms (run.full[0], Segment::fromTo (4096, 40000)) /
                                            ostftest::rms (x, Segment::fromTo (4096, 40000)));
    EXPECT_NEAR (level, 0.0, 0.5);
}

TEST (FftBandSplit, NullInputAdvancesByOneHopOfSilenceAndResetRestarts)
{
    SplitHolder split;
    ASSERT_EQ (CFFTSplitV3::create (split.p, 44100.0f, 1, 1500.0f, 256, 0), 0);
    std::vector<float> full (1024), upper (1024);
    float* fullOut[] = {full.data()};
    float* upperOut[] = {upper.data()};
    // The initial fill is half a frame, so one hop of silence completes the first frame.
    EXPECT_EQ (split.p->process (nullptr, fullOut, upperOut, 999, 0.0f), 128);
    // A null input ignores numFrames, so 0 yields the same hop as 999 did.
    EXPECT_EQ (split.p->process (nullptr, fullOut, upperOut, 0, 0.0f), 128);

    const auto x = ostftest::noise (Noise().seeded (9u).gain (0.5f), 2000);
    split.p->setFormantFactor (0.8f);
    // Leaves overlap tails, buffered input and a factor other than 1 behind for reset to clear.
    runSplit (*split.p, {x}, {300});
    split.p->reset();
    EXPECT_EQ (split.p->getFormantFactor(), 1.0f);

    SplitHolder fresh;
    ASSERT_EQ (CFFTSplitV3::create (fresh.p, 44100.0f, 1, 1500.0f, 256, 0), 0);
    const auto a = runSplit (*split.p, {x}, {300});
    const auto b = runSplit (*fresh.p, {x}, {300});
    ASSERT_EQ (a.full[0].size(), b.full[0].size());
    // Exact equality is fair here: both splitters do the same arithmetic from the same state.
    for (size_t i = 0; i < a.full[0].size(); ++i)
    {
        ASSERT_EQ (a.full[0][i], b.full[0][i]) << i;
        ASSERT_EQ (a.upper[0][i], b.upper[0][i]) << i;
    }
}

TEST (FftBandSplit, CreationChecksItsArguments)
{
    struct Case
    {
        float sampleRate;
        int channels;
        int N;
        int status;
    };
    // Each failing row breaks a single rule: 8000 is the lowest accepted rate, 48 the highest
    // channel count, 1000 is no power of two and 8 is below the minimum of 16.
    const Case cases[] = {
        {7999.0f, 1, 1024, 5000004}, {8000.0f, 0, 1024, 5000005},  {44100.0f, 49, 1024, 5000005},
        {44100.0f, 48, 1024, 0},     {44100.0f, 1, 1000, 5000003}, {44100.0f, 1, 8, 5000003},
    };
    for (const auto& c : cases)
    {
        SplitHolder split;
        EXPECT_EQ (CFFTSplitV3::create (split.p, c.sampleRate, c.channels, 1500.0f, c.N, 0), c.status)
            << c.sampleRate << " " << c.channels << " " << c.N;
        EXPECT_EQ (split.p != nullptr, c.status == 0);
    }
    CFFTSplitV3* none = nullptr;
    EXPECT_EQ (CFFTSplitV3::destroy (none), 5000003);

    // All 48 channels are served.
    SplitHolder wide;
    ASSERT_EQ (CFFTSplitV3::create (wide.p, 44100.0f, 48, 1500.0f, 64, 0), 0);
    std::vector<std::vector<float>> input;
    for (unsigned c = 0; c < 48; ++c)
        input.push_back (ostftest::noise (Noise().seeded (c).gain (0.5f), 512));
    // N = 64 gives a hop of 32, so the comparison starts past the silent first hop and looks 32
    // frames back.
    const auto run = runSplit (*wide.p, input, {512});
    for (size_t c = 0; c < 48; ++c)
        for (size_t t = 32; t < run.full[c].size(); ++t)
            ASSERT_NEAR (run.full[c][t], input[c][t - 32], 1e-5f) << c;
}

TEST (SpectralEnvelope, FlatSpectrumGivesItsOwnLevel)
{
    CSpectralEnvelopeV3* env = nullptr;
    ASSERT_EQ (CSpectralEnvelopeV3::create (env, 512), 0);
    EXPECT_EQ (env->getOrder(), 64);
    std::vector<float> magnitudes (256, 0.25f), out (512);
    env->compute (magnitudes.data(), out.data());
    for (float v : out)
        ASSERT_NEAR (v, 0.25f, 1e-4f);
    EXPECT_EQ (env->getLastIterations(), 1);
    CSpectralEnvelopeV3::destroy (env);
    EXPECT_EQ (env, nullptr);
}

TEST (SpectralEnvelope, RestsOnTheHarmonicPeaks)
{
    constexpr int kN = 1024;
    constexpr int kSpacing = 24; // harmonic spacing in bins
    CSpectralEnvelopeV3* env = nullptr;
    ASSERT_EQ (CSpectralEnvelopeV3::create (env, kN), 0);
    // Harmonics 24 bins apart ripple the log spectrum at a quefrency of 1024 / 24 = 42.7, so 40
    // coefficients follow the formant curve and not the single harmonics.
    env->setOrder (40);

    // Harmonics whose amplitudes follow a smooth formant curve, tiny values in between.
    auto formant = [] (int k) { return 0.05 + std::exp (-std::pow ((k - 150.0) / 60.0, 2.0)); };
    std::vector<float> magnitudes (kN / 2, 1e-6f), out (kN);
    for (int k = kSpacing; k < kN / 2; k += kSpacing)
        magnitudes[static_cast<size_t> (k)] = static_cast<float> (formant (k));
    env->compute (magnitudes.data(), out.data());

    auto envelopeAt = [&out] (int k) { return k == 0 ? out[0] : out[static_cast<size_t> (2 * k)]; };
    // Starts at 1, as slots 0 and 1 belong to DC and Nyquist and need not be equal.
    for (int k = 1; k < kN / 2; ++k)
    {
        EXPECT_EQ (out[static_cast<size_t> (2 * k)], out[static_cast<size_t> (2 * k + 1)]);
        // No bin stands more than the threshold (1 in natural-log units) above the envelope.
        EXPECT_GE (std::log (envelopeAt (k)), std::log (magnitudes[static_cast<size_t> (k)]) - 1.0f - 1e-3f)
            << k;
    }
    // Between harmonics the envelope stays near the curve, far above the valleys, and it
    // follows the formant: its peak region is well above its far ends. (The last harmonic is
    // left out: beyond it the mirrored spectrum is empty up to Nyquist.)
    for (int k = kSpacing; k + 2 * kSpacing < kN / 2; k += kSpacing)
    {
        const int mid = k + kSpacing / 2;
        EXPECT_GT (envelopeAt (mid), 0.2 * std::min (formant (k), formant (k + kSpacing))) << mid;
        EXPECT_LT (envelopeAt (mid), 3.0 * std::max (formant (k), formant (k + kSpacing))) << mid;
    }
    // The curve is 1.05 at bin 150 and about 0.05 at bin 480, a ratio of 21, so a factor of 5
    // leaves wide room.
    EXPECT_GT (envelopeAt (150), 5.0f * envelopeAt (480));
    EXPECT_LE (env->getLastIterations(), CSpectralEnvelopeV3::kMaxIterations);
    CSpectralEnvelopeV3::destroy (env);
}
