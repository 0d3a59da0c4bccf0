/*
 * Measures the equaliser from outside and compares it with closed formulas. An impulse goes
 * through a fresh section, a Fourier sum over the output gives the gain at a probe frequency, and
 * the analogue prototype gives the expected value in dB. The remaining tests pin down behaviour
 * the response cannot show: agreement of the two sample layouts, silence before the first
 * parameters, copying near the band edges, delayed parameters, clearing of the memory and refused
 * arguments.
 */
#include <dsp/tensilo/CEQ.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

using ostftest::Noise;

using ostf::MathConstants;

using oLonvar::CEQ;
using oLonvar::CEqIf;

namespace
{

struct EqDeleter
{
    void operator() (CEqIf* p) const { delete p; }
};
using EqPtr = std::unique_ptr<CEqIf, EqDeleter>;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
// the result is null, as the factory clears its output first.
EqPtr makeEq (int sampleRate, int channels, int type)
{
    CEqIf* raw = nullptr;
    EXPECT_EQ (CEQ::createInstance (raw, sampleRate, channels, type), 0);
    return EqPtr (raw);
}

// Magnitude of the analogue prototype at the pre-warped frequency: the bilinear transform maps
// digital frequency f to the analogue frequency tan(pi f / fs), the corner to tan(pi f0 / fs).
double analyticMagnitude (int type, double fs, double f0, double gainDb, double q, double f)
{
    // Dividing by the corner's tangent puts the corner at omega = 1. A low-pass there gives 1 / |j
    // sqrt(2)| = 0.707, which is -3.01 dB.
    const double omega =
        std::tan (MathConstants<double>::pi * f / fs) / std::tan (MathConstants<double>::pi * f0 / fs);
    const std::complex<double> s (0.0, omega);
    const double sqrt2 = std::sqrt (2.0);
    const bool boost = gainDb > 0.0;
    // The size of the gain without its sign: for -6 dB v is 1.995, the shelf is worked out as a
    // boost and the reciprocal is returned, 0.501 at full depth.
    const double v = std::pow (10.0, std::fabs (gainDb) / 20.0);
    const std::complex<double> butterworth = s * s + sqrt2 * s + 1.0;
    std::complex<double> h;
    switch (type)
    {
    case CEqIf::kLowPass:
        h = 1.0 / butterworth;
        break;
    case CEqIf::kHighPass:
        h = s * s / butterworth;
        break;
    case CEqIf::kLowShelf:
        h = (s * s + std::sqrt (2.0 * v) * s + v) / butterworth;
        break;
    case CEqIf::kHighShelf:
        h = (v * s * s + std::sqrt (2.0 * v) * s + 1.0) / butterworth;
        break;
    case CEqIf::kPeak:
        h = (s * s + (v / q) * s + 1.0) / (s * s + s / q + 1.0);
        break;
    case CEqIf::kBandPass:
        h = (s / q) / (s * s + s / q + 1.0);
        break;
    default:
        ADD_FAILURE() << "no reference for type " << type;
        return 0.0;
    }
    // A cut mirrors the boost of the same size.
    const double magnitude = std::abs (h);
    // The three pass filters are listed because their cases carry 0 dB, which does not count as a
    // boost and would otherwise return the reciprocal.
    return (boost || type == CEqIf::kLowPass || type == CEqIf::kHighPass || type == CEqIf::kBandPass)
               ? magnitude
               : 1.0 / magnitude;
}

// The filter's frequency response from its measured impulse response.
double measuredMagnitude (const std::vector<float>& impulseResponse, double fs, double f)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += static_cast<double> (impulseResponse[n]) *
               std::polar (1.0, -2.0 * MathConstants<double>::pi * f / fs * static_cast<double> (n));
    return std::abs (sum);
}

// Expects a one-channel section with empty memory, since earlier ringing would add to the
// response. The section may be left ringing afterwards, which the reset test relies on.
std::vector<float> impulseResponse (CEqIf& eq, int length)
{
    std::vector<float> x (static_cast<size_t> (length), 0.0f);
    x[0] = 1.0f;
    std::vector<float> y (x.size());
    const float* in[] = {x.data()};
    float* out[] = {y.data()};
    EXPECT_EQ (eq.processBlocks (in, out, length), 0);
    return y;
}

double toDb (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}

} // namespace

TEST (BiquadEqualiser, MagnitudeResponseFollowsTheBilinearDesign)
{
    struct Case
    {
        int type;
        int sampleRate;
        float frequency;
        float gainDb;
        float q;
    };
    // Low-pass and high-pass corners stay within the limits of bypass, or the output would be a
    // copy: 500 / 44100 is 0.0113, just over 0.01. The corner at 4000 / 11025 = 0.363 is where the
    // frequency warping is strong.
    const Case cases[] = {
        {CEqIf::kLowPass, 11025, 4000.0f, 0.0f, 1.0f},   {CEqIf::kLowPass, 44100, 1000.0f, 0.0f, 1.0f},
        {CEqIf::kHighPass, 44100, 500.0f, 0.0f, 1.0f},   {CEqIf::kHighPass, 11025, 300.0f, 0.0f, 1.0f},
        {CEqIf::kLowShelf, 44100, 300.0f, 9.0f, 1.0f},   {CEqIf::kLowShelf, 44100, 300.0f, -6.0f, 1.0f},
        {CEqIf::kHighShelf, 48000, 4000.0f, 6.0f, 1.0f}, {CEqIf::kHighShelf, 48000, 4000.0f, -9.0f, 1.0f},
        {CEqIf::kPeak, 44100, 1000.0f, 12.0f, 2.0f},     {CEqIf::kPeak, 44100, 2500.0f, -8.0f, 0.7f},
        {CEqIf::kBandPass, 44100, 2000.0f, 0.0f, 3.0f},
    };
    const double probes[] = {20.0,   100.0,  300.0,  1000.0, 2000.0, 2500.0,
                             3990.0, 4000.0, 4500.0, 5000.0, 9000.0};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "type " << c.type << " at " << c.frequency << " Hz, " << c.gainDb << " dB");
        auto eq = makeEq (c.sampleRate, 1, c.type);
        ASSERT_EQ (eq->setParameters (c.frequency, c.gainDb, c.q), 0);
        // 32768 samples, long enough for these sections to ring out, so cutting the response there
        // does not disturb the sum.
        const auto h = impulseResponse (*eq, 1 << 15);
        for (double f : probes)
        {
            // At 11025 Hz the band ends at 5512.5 Hz, so the 9000 Hz probe is left out.
            if (f >= 0.5 * c.sampleRate)
                continue;
            const double expected =
                toDb (analyticMagnitude (c.type, c.sampleRate, c.frequency, c.gainDb, c.q, f));
            const double measured = toDb (measuredMagnitude (h, c.sampleRate, f));
            // Single-precision coefficients and state: a few thousandths of a dB in the pass band,
            // more deep in a stop band where the response is a small difference of large terms.
            const double tolerance = expected > -40.0 ? 0.01 : 0.2;
            EXPECT_NEAR (measured, expected, tolerance) << "at " << f << " Hz";
        }
    }
}

// Has its own test because the one-pole design is not a bilinear one and the prototype function
// has no reference for it. Unity gain at 0 Hz and half power at the corner, 10 log10(0.5) =
// -3.0103 dB, fix its single coefficient.
TEST (BiquadEqualiser, OnePoleIsThreeDecibelsDownAtItsCorner)
{
    struct Case
    {
        int sampleRate;
        float corner;
    };
    for (const auto& c : {Case{44100, 1000.0f}, Case{11025, 300.0f}, Case{48000, 8000.0f}})
    {
        auto eq = makeEq (c.sampleRate, 1, CEqIf::kOnePole);
        eq->setParameters (c.corner, 0.0f, 1.0f);
        const auto h = impulseResponse (*eq, 1 << 15);
        EXPECT_NEAR (toDb (measuredMagnitude (h, c.sampleRate, 0.0)), 0.0, 0.01);
        EXPECT_NEAR (toDb (measuredMagnitude (h, c.sampleRate, c.corner)), -3.0103, 0.01) << c.corner;
    }
}

TEST (BiquadEqualiser, InterleavedMatchesBlocksPerChannelAndKeepsStateAcrossCalls)
{
    constexpr int kChannels = 3;
    constexpr int kFrames = 1000;
    // Two sections with the same parameters, since each call changes the memory of the section it
    // runs on.
    auto blocks = makeEq (44100, kChannels, CEqIf::kPeak);
    auto interleaved = makeEq (44100, kChannels, CEqIf::kPeak);
    blocks->setParameters (700.0f, 6.0f, 1.5f);
    interleaved->setParameters (700.0f, 6.0f, 1.5f);

    std::vector<std::vector<float>> x, y;
    std::vector<float> inter (kChannels * kFrames);
    for (int c = 0; c < kChannels; ++c)
    {
        // Seeds 10, 11 and 12 give each channel its own signal, so a mix-up of channels would
        // show.
        x.push_back (ostftest::noise (Noise().seeded (10u + static_cast<unsigned> (c)).gain (1.0f), kFrames));
        y.emplace_back (kFrames);
        for (int j = 0; j < kFrames; ++j)
            inter[static_cast<size_t> (j * kChannels + c)] = x.back()[static_cast<size_t> (j)];
    }
    // The block form in two calls of uneven length, the interleaved form in place in one.
    for (int start : {0, 337})
    {
        // 337 frames, then the other 663; the second call is right only if the memory of every
        // channel survived the first.
        const int count = start == 0 ? 337 : kFrames - 337;
        const float* in[kChannels];
        float* out[kChannels];
        for (int c = 0; c < kChannels; ++c)
        {
            in[c] = x[static_cast<size_t> (c)].data() + start;
            out[c] = y[static_cast<size_t> (c)].data() + start;
        }
        blocks->processBlocks (in, out, count);
    }
    interleaved->processInterleaved (inter.data(), inter.data(), kFrames);

    // Compared with a tolerance because the interleaved form adds a tiny guard to each output and
    // the block form does not.
    for (int c = 0; c < kChannels; ++c)
        for (int j = 0; j < kFrames; ++j)
            ASSERT_NEAR (inter[static_cast<size_t> (j * kChannels + c)],
                         y[static_cast<size_t> (c)][static_cast<size_t> (j)], 1e-6f)
                << "channel " << c << " frame " << j;
}

TEST (BiquadEqualiser, SilentUntilParametersAreSet)
{
    for (int type = CEqIf::kLowShelf; type <= CEqIf::kOnePole; ++type)
    {
        auto eq = makeEq (44100, 2, type);
        const auto x = ostftest::noise (Noise().seeded (3u).gain (1.0f), 256);
        // Filled with 1 so that an output that was never written fails as well.
        std::vector<float> y0 (256, 1.0f), y1 (256, 1.0f);
        const float* in[] = {x.data(), x.data()};
        float* out[] = {y0.data(), y1.data()};
        eq->processBlocks (in, out, 256);
        // Exact zeros can be demanded since all coefficients start at 0 and the block form adds no
        // guard.
        for (int j = 0; j < 256; ++j)
        {
            ASSERT_EQ (y0[static_cast<size_t> (j)], 0.0f) << "type " << type;
            ASSERT_EQ (y1[static_cast<size_t> (j)], 0.0f) << "type " << type;
        }
    }
}

TEST (BiquadEqualiser, BypassRulesCopyTheInputAndReportTheBandEdge)
{
    struct Case
    {
        int type;
        int sampleRate;
        float frequency;
        bool bypass;
        float reported;
    };
    const Case cases[] = {
        {CEqIf::kLowPass, 11025, 4000.0f, false, 4000.0f}, // f/fs 0.363 filters
        {CEqIf::kLowPass, 11025, 5000.0f, true, 5512.5f},  // above 0.45: copy, reports Nyquist
        {CEqIf::kHighPass, 11025, 30.0f, true, 0.0f},      // below 0.01: copy, reports 0 Hz
        {CEqIf::kHighPass, 11025, 120.0f, false, 120.0f},
    };
    for (const auto& c : cases)
    {
        auto eq = makeEq (c.sampleRate, 1, c.type);
        eq->setParameters (c.frequency, 0.0f, 1.0f);
        const auto x = ostftest::noise (Noise().seeded (7u).gain (1.0f), 512);
        std::vector<float> y (512);
        eq->processInterleaved (x.data(), y.data(), 512);
        // Gathered into one flag because the filtering cases demand the opposite: at least one
        // sample that differs.
        bool identical = true;
        for (size_t j = 0; j < x.size(); ++j)
            identical = identical && y[j] == x[j];
        EXPECT_EQ (identical, c.bypass) << c.frequency;
        float f = -1.0f, gain = -1.0f, q = -1.0f;
        eq->getParameters (&f, &gain, &q);
        // The frequency went through a division and a multiplication by the sample rate, so it is
        // compared within float rounding.
        EXPECT_FLOAT_EQ (f, c.reported);
        EXPECT_EQ (gain, 0.0f);
        EXPECT_EQ (q, 1.0f);
        EXPECT_EQ (eq->getType(), c.type);
    }
}

TEST (BiquadEqualiser, ParametersApplyAtTheNextProcessingCall)
{
    auto eq = makeEq (44100, 1, CEqIf::kPeak);
    eq->setParameters (1000.0f, 6.0f, 2.0f);
    float f = 0.0f, gain = 0.0f, q = 0.0f;
    eq->getParameters (&f, &gain, &q);
    // Still the initial 0.5 of the sample rate, 22050 Hz.
    EXPECT_NE (f, 1000.0f); // not designed yet

    float x = 1.0f, y = 0.0f;
    const float* in[] = {&x};
    float* out[] = {&y};
    eq->processBlocks (in, out, 1);
    eq->getParameters (&f, nullptr, nullptr);
    eq->getParameters (nullptr, &gain, &q);
    EXPECT_NEAR (f, 1000.0f, 0.01f);
    EXPECT_EQ (gain, 6.0f);
    EXPECT_EQ (q, 2.0f);
}

TEST (BiquadEqualiser, ResetClearsTheFilterMemory)
{
    auto eq = makeEq (44100, 1, CEqIf::kLowPass);
    eq->setParameters (200.0f, 0.0f, 1.0f);
    auto ringing = impulseResponse (*eq, 64);
    // Shows that there is something to clear; with an empty memory the zeros below would prove
    // nothing.
    ASSERT_NE (ringing.back(), 0.0f);
    eq->reset();
    std::vector<float> zeros (64, 0.0f), y (64, 1.0f);
    const float* in[] = {zeros.data()};
    float* out[] = {y.data()};
    eq->processBlocks (in, out, 64);
    for (float v : y)
        ASSERT_EQ (v, 0.0f);
}

TEST (BiquadEqualiser, FactoryRefusesUnusableArguments)
{
    struct Case
    {
        int channels;
        int type;
    };
    for (const auto& c : {Case{0, 3}, Case{-1, 3}, Case{1, -1}, Case{1, 7}})
    {
        // A non-null start value shows that a refused call writes null; the address is never
        // dereferenced.
        CEqIf* eq = reinterpret_cast<CEqIf*> (0x1);
        EXPECT_EQ (CEQ::createInstance (eq, 44100, c.channels, c.type), 5000003);
        EXPECT_EQ (eq, nullptr);
    }
}
