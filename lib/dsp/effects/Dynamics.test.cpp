#include <dsp/effects/Dynamics.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/effects/FactoryTestSupport.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using ostftest::amplitudeToDb;
using ostftest::Tone;

namespace
{

struct Dyn
{
    Dyn (float sampleRate, int channels) : sampleRate (sampleRate), channels (channels)
    {
        EXPECT_EQ (CDynamicsIf::createInstance (instance, sampleRate, channels), 0);
    }
    ~Dyn() { CDynamicsIf::destroyInstance (instance); }
    CDynamicsIf* operator->() const { return instance; }

    // Processes planar channels in place.
    void run (std::vector<std::vector<float>>& planar,
              const std::vector<std::vector<float>>* sideChain = nullptr)
    {
        std::vector<float*> io;
        for (auto& ch : planar)
            io.push_back (ch.data());
        std::vector<const float*> sc;
        if (sideChain != nullptr)
            for (auto& ch : *sideChain)
                sc.push_back (ch.data());
        EXPECT_EQ (instance->process (io.data(), sideChain != nullptr ? sc.data() : nullptr, io.data(),
                                      static_cast<int> (planar[0].size())),
                   0);
    }

    float sampleRate;
    int channels;
    CDynamicsIf* instance = nullptr;
};

float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t n = from; n < to; ++n)
        peak = std::max (peak, std::fabs (x[n]));
    return peak;
}

double fromDb (double db)
{
    return std::pow (10.0, db / 20.0);
}

// The playback engine's limiter configuration.
void configureEngineLimiter (Dyn& d)
{
    ASSERT_EQ (d->setMode (CDynamicsIf::kLimiter), 0);
    ASSERT_EQ (d->setStereoLink (true), 0);
    ASSERT_EQ (d->setParameter (5, 0.01f), 0);
    ASSERT_EQ (d->setParameter (2, 0.005f), 0);
    ASSERT_EQ (d->setParameter (3, 0.4f), 0);
    ASSERT_EQ (d->setParameter (0, -0.5f), 0);
    ASSERT_EQ (d->setParameter (4, -3.0f), 0);
}
} // namespace

TEST (DynamicsTest, FactoryVersionAndArgumentChecks)
{
    effectstest::expectFactoryContract<CDynamicsIf> (
        {
            {44100.0f, 0, 2},
            {44100.0f, -1, 2},
            {0.0f, 2, 2},
            {-1.0f, 2, 2},
            {std::numeric_limits<float>::quiet_NaN(), 2, 2},
            {std::numeric_limits<float>::infinity(), 2, 2},
            {44100.0f, 2, 0},
            {8000.0f, 6, 0},
        },
        [] (CDynamicsIf& d) { EXPECT_EQ (d.getMode(), CDynamicsIf::kCompressor); });
    EXPECT_STREQ (CDynamicsIf::getVersion(), "1.2.9+5b366fc");
    EXPECT_STREQ (CDynamicsIf::getBuildDate(), "Oct 17 2023");
}

TEST (DynamicsTest, ParametersHaveClosedRangesAndModesAreChecked)
{
    Dyn d (44100.0f, 2);
    const float defaults[] = {-6.0f, 2.0f, 0.001f, 0.2f, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (d->getParameter (i), defaults[i]) << "parameter " << i;

    struct Case
    {
        int index;
        float value;
        int status;
    };
    const Case cases[] = {
        {0, -120.0f, 0}, {0, 0.0f, 0},
        {0, 0.5f, 2},    {0, -121.0f, 2},
        {1, 1.0f, 0},    {1, 100.0f, 0},
        {1, 0.99f, 2},   {2, 1e-12f, 0},
        {2, 0.1f, 0},    {2, 0.0f, 2},
        {3, 0.001f, 0},  {3, 4.0f, 0},
        {3, 4.5f, 2},    {4, -80.0f, 0},
        {4, 80.0f, 0},   {4, 81.0f, 2},
        {5, 0.0f, 0},    {5, 0.01f, 0},
        {5, 0.02f, 2},   {6, 0.0f, 2},
        {-1, 0.0f, 2},   {5, std::numeric_limits<float>::quiet_NaN(), 2},
    };
    for (const Case& c : cases)
    {
        const float before = d->getParameter (c.index);
        EXPECT_EQ (d->setParameter (c.index, c.value), c.status)
            << "index " << c.index << " value " << c.value;
        EXPECT_EQ (d->getParameter (c.index), c.status == 0 ? c.value : before);
    }

    for (int mode = 0; mode < 4; ++mode)
    {
        EXPECT_EQ (d->setMode (mode), 0);
        EXPECT_EQ (d->getMode(), mode);
    }
    EXPECT_EQ (d->setMode (4), 2);
    EXPECT_EQ (d->setMode (-1), 2);
    EXPECT_EQ (d->getMode(), 3) << "a refused mode keeps the previous one";

    EXPECT_EQ (d->setStereoLink (true), 0);
    EXPECT_TRUE (d->isStereoLinked());
    EXPECT_EQ (d->setBypass (true), 0);
    EXPECT_TRUE (d->isBypassed());

    float gr = 1.0f, level = 1.0f;
    EXPECT_EQ (d->getMeters (2, gr, level), 2) << "channel index equal to the channel count";
    EXPECT_EQ (d->getMeters (-1, gr, level), 2);
    EXPECT_EQ (d->getMeters (1, gr, level), 0);
}

TEST (DynamicsTest, EngineLimiterHoldsItsOutputWithinOneAndPeaksAtMinusThreePointFive)
{
    // The limiter aims every detected peak at threshold + make-up = -3.5 dBFS, whatever the input
    // level. Its 5 ms attack lets the first peaks through, which the output clip holds at full
    // scale.
    constexpr float kRate = 44100.0f;
    constexpr int kFrames = 44100;
    const double target = fromDb (-3.5);
    for (double amplitude : {1.0, 2.0, 8.0})
    {
        SCOPED_TRACE (amplitude);
        // A square wave has a constant magnitude, so the peak detector settles on it exactly.
        Dyn square (kRate, 2);
        configureEngineLimiter (square);
        std::vector<std::vector<float>> sq (2, std::vector<float> (kFrames));
        for (int n = 0; n < kFrames; ++n)
        {
            sq[0][static_cast<size_t> (n)] = static_cast<float> ((n / 50) % 2 == 0 ? amplitude : -amplitude);
            sq[1][static_cast<size_t> (n)] = -sq[0][static_cast<size_t> (n)];
        }
        square.run (sq);
        for (const auto& ch : sq)
        {
            for (float y : ch)
                ASSERT_LE (std::fabs (y), 1.0f);
            for (int n = kFrames / 2; n < kFrames; ++n)
                ASSERT_NEAR (std::fabs (ch[static_cast<size_t> (n)]), target, 1e-4) << "frame " << n;
        }

        // On a sine the detector sits a little below the true peak (it decays between peaks and
        // rises only while the signal is above it), so the peaks come out slightly above -3.5 dB.
        Dyn sin (kRate, 2);
        configureEngineLimiter (sin);
        std::vector<std::vector<float>> io = {
            ostftest::sine (Tone().hz (997.0).rate (kRate).gain (amplitude), kFrames),
            ostftest::sine (Tone().hz (997.0).rate (kRate).gain (amplitude).startPhase (1.0), kFrames)};
        sin.run (io);
        for (const auto& ch : io)
        {
            for (float y : ch)
                ASSERT_LE (std::fabs (y), 1.0f);
            const double settledDb = amplitudeToDb (peakOf (ch, kFrames / 2, kFrames));
            EXPECT_GT (settledDb, -3.6);
            EXPECT_LT (settledDb, -2.5);
        }
    }
}

TEST (DynamicsTest, LookAheadDelaysTheOutputByWholeSamples)
{
    struct Case
    {
        float sampleRate;
        float lookAhead;
        int delay;
    };
    const Case cases[] = {
        {44100.0f, 0.01f, 441},
        {48000.0f, 0.01f, 480},
        {22050.0f, 0.005f, 110},
        {44100.0f, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.sampleRate << " Hz, " << c.lookAhead << " s");
        Dyn d (c.sampleRate, 2);
        configureEngineLimiter (d);
        ASSERT_EQ (d->setParameter (5, c.lookAhead), 0);
        // A quiet impulse: far below the threshold, so only the make-up gain applies, from the
        // very first frame (the limiter does not smooth its gain).
        std::vector<std::vector<float>> io (2, std::vector<float> (1024, 0.0f));
        io[0][0] = 0.1f;
        io[1][3] = -0.05f;
        d.run (io);
        const float makeUp = static_cast<float> (fromDb (-3.0));
        for (int n = 0; n < 1024; ++n)
        {
            const float expectedLeft = n == c.delay ? 0.1f * makeUp : 0.0f;
            const float expectedRight = n == c.delay + 3 ? -0.05f * makeUp : 0.0f;
            ASSERT_NEAR (io[0][static_cast<size_t> (n)], expectedLeft, 1e-6f) << "frame " << n;
            ASSERT_NEAR (io[1][static_cast<size_t> (n)], expectedRight, 1e-6f) << "frame " << n;
        }
        EXPECT_GE (static_cast<oDynamics::CDynamics*> (d.instance)->getDelayLineLength(), c.delay + 1);
    }
}

TEST (DynamicsTest, RatioOneMultipliesTheDelayedInputByTheMakeUpGain)
{
    constexpr float kRate = 44100.0f;
    constexpr int kDelay = 220; // 5 ms
    Dyn d (kRate, 1);
    ASSERT_EQ (d->setParameter (1, 1.0f), 0);
    ASSERT_EQ (d->setParameter (4, 6.0f), 0);
    ASSERT_EQ (d->setParameter (5, 0.005f), 0);
    ASSERT_EQ (d->setParameter (0, -40.0f), 0); // well below the signal: the slope is what matters

    // Level jumps across 60 dB: a compressor with any slope would change its gain.
    constexpr int kFrames = 3 * 44100;
    auto x = ostftest::sine (Tone().hz (491.0).rate (kRate).gain (0.9), kFrames);
    for (int n = 0; n < kFrames; ++n)
        if ((n / 4410) % 2 != 0)
            x[static_cast<size_t> (n)] *= 0.001f;
    std::vector<std::vector<float>> io = {x};
    d.run (io);
    const double makeUp = fromDb (6.0);
    // The smoother starts from 0 and settles on the constant target within half a second.
    for (int n = kFrames / 2; n < kFrames; ++n)
        ASSERT_NEAR (io[0][static_cast<size_t> (n)], x[static_cast<size_t> (n - kDelay)] * makeUp,
                     1e-5 * makeUp)
            << "frame " << n;
}

// Settled output level of a steady sine against the static curve of each mode.
TEST (DynamicsTest, SteadyLevelsFollowTheStaticCurves)
{
    constexpr float kRate = 44100.0f;
    // The detector's RMS reads a sine 10·log10(√2) ≈ 1.505 dB below its peak (it measures
    // √(√2·mean square), not √(mean square)); the peak envelope with an instant attack reads the
    // peak itself.
    const double kRmsBelowPeakDb = 10.0 * std::log10 (std::sqrt (2.0));
    struct Case
    {
        int mode;
        float thresholdDb;
        float ratio;
        float makeUpDb;
        double inputDb;
        double expectedDb;
    };
    const double rmsIn = -30.0 - kRmsBelowPeakDb;
    const Case cases[] = {
        // Compressor above the threshold: T + (in - T) / ratio, on the peak detector.
        {CDynamicsIf::kCompressor, -20.0f, 4.0f, 0.0f, -8.0, -20.0 + 12.0 / 4.0},
        {CDynamicsIf::kCompressor, -20.0f, 2.0f, 3.0f, -4.0, -20.0 + 16.0 / 2.0 + 3.0},
        // Below the threshold a compressor only applies the make-up.
        {CDynamicsIf::kCompressor, -10.0f, 4.0f, -2.0f, -30.0, -32.0},
        // Expander below its threshold: the shortfall of the RMS reading grows by (1 - 1/ratio).
        {CDynamicsIf::kExpander, -20.0f, 3.0f, 0.0f, -30.0, -30.0 - (-20.0 - rmsIn) * (1.0 - 1.0 / 3.0)},
        {CDynamicsIf::kExpander, -40.0f, 3.0f, 0.0f, -10.0, -10.0},
        // Gate above the threshold is open.
        {CDynamicsIf::kGate, -40.0f, 2.0f, 0.0f, -10.0, -10.0},
        // Limiter: every peak to threshold + make-up.
        {CDynamicsIf::kLimiter, -12.0f, 2.0f, 1.0f, -3.0, -11.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " threshold " << c.thresholdDb << " ratio "
                                           << c.ratio << " input " << c.inputDb);
        Dyn d (kRate, 1);
        ASSERT_EQ (d->setMode (c.mode), 0);
        ASSERT_EQ (d->setParameter (0, c.thresholdDb), 0);
        ASSERT_EQ (d->setParameter (1, c.ratio), 0);
        ASSERT_EQ (d->setParameter (2, 1e-12f), 0); // instant attack: the envelope is the peak
        ASSERT_EQ (d->setParameter (3, 4.0f), 0);   // slow release: no droop between peaks
        ASSERT_EQ (d->setParameter (4, c.makeUpDb), 0);
        if (c.mode == CDynamicsIf::kExpander || c.mode == CDynamicsIf::kGate)
        {
            ASSERT_EQ (d->setParameter (3, 0.001f), 0); // expander and gate open on the release
        }

        constexpr int kFrames = 44100;
        std::vector<std::vector<float>> io = {
            ostftest::sine (Tone().hz (1000.0).rate (kRate).gain (fromDb (c.inputDb)), kFrames)};
        d.run (io);
        // The detector's mean square settles over 50 ms averaging; judge the last 0.3 s.
        EXPECT_NEAR (amplitudeToDb (peakOf (io[0], kFrames - 13230, kFrames)), c.expectedDb, 0.1);

        float gr = 1.0f, level = 0.0f;
        ASSERT_EQ (d->getMeters (0, gr, level), 0);
        EXPECT_LE (gr, 0.0f);
        EXPECT_NEAR (level, c.inputDb - kRmsBelowPeakDb, 0.1) << "the level meter reads the RMS detector";
    }
}

TEST (DynamicsTest, CompressorGainFollowsALevelStepWithItsAttackAndRelease)
{
    // A -30 dB sine steps up to -6 dB for one second and back. Threshold -20 dB, ratio 4.
    // Attack 10 ms, release 100 ms.
    constexpr float kRate = 44100.0f;
    constexpr int kSegment = 44100;
    constexpr double kAttack = 0.01, kRelease = 0.1;
    Dyn d (kRate, 1);
    ASSERT_EQ (d->setParameter (0, -20.0f), 0);
    ASSERT_EQ (d->setParameter (1, 4.0f), 0);
    ASSERT_EQ (d->setParameter (2, static_cast<float> (kAttack)), 0);
    ASSERT_EQ (d->setParameter (3, static_cast<float> (kRelease)), 0);

    std::vector<float> x =
        ostftest::sine (Tone().hz (1000.0).rate (kRate).gain (fromDb (-30.0)), 3 * kSegment);
    for (int n = kSegment; n < 2 * kSegment; ++n)
        x[static_cast<size_t> (n)] *= static_cast<float> (fromDb (24.0));
    std::vector<std::vector<float>> io = {x};
    d.run (io);

    // Gain in dB over one 1 kHz period starting at frame n.
    auto gainDbAt = [&] (int n)
    {
        const size_t from = static_cast<size_t> (n);
        return amplitudeToDb (peakOf (io[0], from, from + 44)) - amplitudeToDb (peakOf (x, from, from + 44));
    };
    const auto frames = [&] (double seconds) { return static_cast<int> (seconds * kRate); };
    // With a 10 ms attack the peak detector settles well below a 1 kHz sine's peak, so the RMS
    // detector (1.505 dB below the peak) decides: (-7.505 + 20) · (1 - 1/4) dB of reduction.
    const double staticReduction = -(-6.0 - 10.0 * std::log10 (std::sqrt (2.0)) + 20.0) * (1.0 - 1.0 / 4.0);

    EXPECT_NEAR (gainDbAt (kSegment - 441), 0.0, 0.1) << "quiet: below the threshold";
    // The gain smoother follows a detector that itself needs time: a fifth of the attack time
    // after the step less than half the reduction is there; ten attack times after it (when the
    // 50 ms mean square has settled too) it is within a tenth.
    EXPECT_GT (gainDbAt (kSegment + frames (kAttack / 5)), 0.5 * staticReduction);
    EXPECT_NEAR (gainDbAt (kSegment + frames (10 * kAttack)), staticReduction,
                 0.1 * std::fabs (staticReduction));
    EXPECT_NEAR (gainDbAt (2 * kSegment - 441), staticReduction, 0.3);
    // Release: a tenth of the release time after the drop most of the reduction remains; after
    // nearly a second it is gone.
    EXPECT_LT (gainDbAt (2 * kSegment + frames (kRelease / 10)), 0.5 * staticReduction);
    EXPECT_NEAR (gainDbAt (3 * kSegment - 441), 0.0, 0.2);
}

TEST (DynamicsTest, GateCloseTowardsMinusOneTwentyBelowTheThreshold)
{
    constexpr float kRate = 44100.0f;
    Dyn d (kRate, 1);
    ASSERT_EQ (d->setMode (CDynamicsIf::kGate), 0);
    ASSERT_EQ (d->setParameter (0, -30.0f), 0);
    ASSERT_EQ (d->setParameter (3, 0.05f), 0);
    std::vector<float> x = ostftest::sine (Tone().hz (440.0).rate (kRate).gain (fromDb (-40.0)), kRate);
    std::vector<std::vector<float>> io = {x};
    d.run (io);
    // Once settled the gain is 10^-6; judged on the last 0.2 s.
    const double ratio = peakOf (io[0], 35280, 44100) / peakOf (x, 35280, 44100);
    EXPECT_NEAR (amplitudeToDb (ratio), -120.0, 1.0);
    float gr = 0.0f, level = 0.0f;
    d->getMeters (0, gr, level);
    EXPECT_NEAR (gr, -120.0f, 1e-3f);
}

TEST (DynamicsTest, SilenceStaysSilentWithQuietMeters)
{
    Dyn d (44100.0f, 2);
    std::vector<std::vector<float>> io (2, std::vector<float> (44100, 0.0f));
    d.run (io);
    for (const auto& ch : io)
        for (float y : ch)
            ASSERT_EQ (y, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        float gr = 1.0f, level = 0.0f;
        ASSERT_EQ (d->getMeters (c, gr, level), 0);
        EXPECT_EQ (gr, 0.0f);
        EXPECT_LE (level, -200.0f);
    }
}

TEST (DynamicsTest, LinkingSharesOneGainAndTheSideChainDrivesTheDetector)
{
    constexpr float kRate = 44100.0f;
    constexpr int kFrames = 22050;
    const std::vector<float> loud =
        ostftest::sine (Tone().hz (500.0).rate (kRate).gain (fromDb (-3.0)), kFrames);
    const std::vector<float> quiet =
        ostftest::sine (Tone().hz (700.0).rate (kRate).gain (fromDb (-40.0)), kFrames);

    auto settledGainDb = [&] (const std::vector<float>& out, const std::vector<float>& in)
    {
        return amplitudeToDb (peakOf (out, kFrames - 4410, kFrames)) -
               amplitudeToDb (peakOf (in, kFrames - 4410, kFrames));
    };

    struct Case
    {
        bool linked;
        bool sideChain; // the loud signal drives both detectors while both inputs are quiet
        bool expectQuietReduced;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "linked " << c.linked << " side chain " << c.sideChain);
        Dyn d (kRate, 2);
        ASSERT_EQ (d->setParameter (0, -20.0f), 0);
        ASSERT_EQ (d->setParameter (1, 4.0f), 0);
        d->setStereoLink (c.linked);
        std::vector<std::vector<float>> io = {c.sideChain ? quiet : loud, quiet};
        const std::vector<std::vector<float>> sc = {loud, loud};
        d.run (io, c.sideChain ? &sc : nullptr);
        const double quietGain = settledGainDb (io[1], quiet);
        if (c.expectQuietReduced)
        {
            EXPECT_LT (quietGain, -10.0);
        }
        else
        {
            EXPECT_NEAR (quietGain, 0.0, 0.1);
        }
        if (c.linked)
        {
            EXPECT_NEAR (settledGainDb (io[0], loud), quietGain, 0.1) << "one gain for all channels";
        }
    }
}

TEST (DynamicsTest, BypassKeepsTheLookAheadDelay)
{
    constexpr float kRate = 44100.0f;
    Dyn d (kRate, 1);
    configureEngineLimiter (d);
    ASSERT_EQ (d->setBypass (true), 0);
    std::vector<float> x =
        ostftest::sine (Tone().hz (300.0).rate (kRate).gain (4.0), 2000); // far above the threshold
    std::vector<std::vector<float>> io = {x};
    d.run (io);
    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ (io[0][static_cast<size_t> (n)], n < 441 ? 0.0f : x[static_cast<size_t> (n - 441)]) << n;
    float gr = 1.0f, level = 1.0f;
    d->getMeters (0, gr, level);
    EXPECT_EQ (gr, 0.0f);
    EXPECT_EQ (level, 0.0f);

    // After bypass the delay line continues: the first output is what was written 441 frames ago.
    ASSERT_EQ (d->setBypass (false), 0);
    std::vector<std::vector<float>> next = {std::vector<float> (4, 0.0f)};
    d.run (next);
    // The detectors heard nothing while bypassed, so only the make-up gain applies.
    ASSERT_GT (std::fabs (x[2000 - 441]), 0.1f);
    EXPECT_NEAR (next[0][0], std::clamp (x[2000 - 441] * static_cast<float> (fromDb (-3.0)), -1.0f, 1.0f),
                 1e-5f);
}

TEST (DynamicsTest, ResetRestoresTheDetectorsButNotTheDelay)
{
    constexpr float kRate = 44100.0f;
    std::vector<float> loud = ostftest::sine (Tone().hz (440.0).rate (kRate).gain (0.9), 8000);
    std::vector<float> probe = ostftest::sine (Tone().hz (1000.0).rate (kRate).gain (0.5), 4000);

    Dyn used (kRate, 1), fresh (kRate, 1);
    std::vector<std::vector<float>> a = {loud};
    used.run (a);
    EXPECT_EQ (used->reset(), 0);
    float gr = 1.0f, level = 1.0f;
    used->getMeters (0, gr, level);
    EXPECT_EQ (gr, 0.0f);
    EXPECT_EQ (level, 0.0f);

    // Without look-ahead the delay line holds nothing the next block reads, so a reset instance
    // behaves exactly like a fresh one.
    std::vector<std::vector<float>> b = {probe}, c = {probe};
    used.run (b);
    fresh.run (c);
    EXPECT_EQ (b[0], c[0]);
}

TEST (DynamicsTest, ProcessRefusesNullArraysAndNegativeCounts)
{
    Dyn d (44100.0f, 1);
    std::vector<float> x (16, 0.5f), y (16, -3.0f);
    const float* in[] = {x.data()};
    float* out[] = {y.data()};
    EXPECT_EQ (d->process (nullptr, nullptr, out, 16), 2);
    EXPECT_EQ (d->process (in, nullptr, nullptr, 16), 2);
    EXPECT_EQ (d->process (in, nullptr, out, -1), 2);
    EXPECT_EQ (d->process (in, nullptr, out, 0), 0);
    for (float v : y)
        EXPECT_EQ (v, -3.0f);
}
