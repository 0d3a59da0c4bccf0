// Randomised runs of the stretch engine the way the file player drives it: block sizes, factors,
// freeze, formant, stereo coding, reset and flush change at random points. Every run uses a fixed
// seed so that a failure reproduces; runs that once failed stay in the tables.

#include <dsp/tensilo/CTensiloCoreBase.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/testing/TestSignals.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/tensilo/CTensiloSOLOV3.h>
#include <dsp/tensilo/EngineTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using ostf::MathConstants;

namespace
{
// The input peak; output beyond kMaxGain times it counts as a fault.
constexpr float kInputPeak = 0.5f;
constexpr float kMaxGain = 4.0f;
constexpr float kMinRatio = 0.1f;

using enginetest::EnginePtr;

bool isSoloMode (int mode)
{
    return mode == 3 || mode == 4;
}

// Portable draws from the raw generator output, so that a seed means the same run everywhere.
struct Random
{
    explicit Random (uint32_t seed) : gen (seed) {}
    int integer (int lo, int hi)
    {
        return lo + static_cast<int> (gen() % static_cast<uint32_t> (hi - lo + 1));
    }
    double real (double lo, double hi)
    {
        return lo + (hi - lo) * (static_cast<double> (gen()) / 4294967296.0);
    }
    bool chance (int oneIn) { return integer (1, oneIn) == 1; }
    std::mt19937 gen;
};

// A source of test input: per channel a few sines, noise, silent stretches and clicks, never
// above kInputPeak.
class Source
{
public:
    Source (int channels, double rate, uint32_t seed) : m_rng (seed), m_rate (rate), m_channels (channels)
    {
        m_freq.resize (static_cast<size_t> (channels));
        m_phase.assign (static_cast<size_t> (channels), 0.0);
        for (auto& f : m_freq)
            f = m_rng.real (60.0, std::min (5000.0, rate / 3.0));
    }

    void fill (std::vector<std::vector<float>>& rows, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            if (m_segmentLeft-- <= 0)
                newSegment();
            for (int c = 0; c < m_channels; ++c)
            {
                const auto cc = static_cast<size_t> (c);
                double v = 0.0;
                if (m_kind == 0)
                    v = 0.7 * std::sin (m_phase[cc]) + 0.3 * std::sin (3.0 * m_phase[cc]);
                else if (m_kind == 1)
                    v = m_rng.real (-1.0, 1.0);
                else if (m_kind == 2)
                    v = (m_segmentLeft % 997 == 0) ? 1.0 : 0.0;
                m_phase[cc] += 2.0 * MathConstants<double>::pi * m_freq[cc] / m_rate;
                rows[cc][static_cast<size_t> (i)] = static_cast<float> (kInputPeak * v);
            }
        }
    }

private:
    void newSegment()
    {
        m_kind = m_rng.integer (0, 3); // tone, noise, clicks, silence
        m_segmentLeft = m_rng.integer (1, static_cast<int> (m_rate / 2.0));
        if (m_rng.chance (3))
            for (auto& f : m_freq)
                f = m_rng.real (60.0, std::min (5000.0, m_rate / 3.0));
    }

    Random m_rng;
    double m_rate;
    int m_channels;
    int m_kind = 0;
    int m_segmentLeft = 0;
    std::vector<double> m_freq;
    std::vector<double> m_phase;
};

std::string describe (int mode, int channels, float rate, int maxBlock, uint32_t seed)
{
    return "mode " + std::to_string (mode) + ", " + std::to_string (channels) + " ch, " +
           std::to_string (static_cast<int> (rate)) + " Hz, max block " + std::to_string (maxBlock) +
           ", seed " + std::to_string (seed);
}

// Output checks shared by every path that writes output: finite and bounded. Three or more
// channels are processed as running sums (channel k carries channels k to the last), so the
// processing sees up to channels times the input peak and its deviations come back scaled by it.
::testing::AssertionResult outputSane (const std::vector<std::vector<float>>& out, int frames)
{
    const float bound = kMaxGain * kInputPeak * static_cast<float> (out.size() > 2 ? out.size() : 1);
    for (size_t c = 0; c < out.size(); ++c)
        for (int i = 0; i < frames; ++i)
        {
            const float v = out[c][static_cast<size_t> (i)];
            if (!std::isfinite (v) || std::fabs (v) > bound)
                return ::testing::AssertionFailure()
                       << "sample " << v << " at channel " << c << ", frame " << i;
        }
    return ::testing::AssertionSuccess();
}

struct RandomRun
{
    int mode;
    int channels;
    float rate;
    int maxBlock;
    uint32_t seed;
    int blocks;
};

// A random walk through the operations a player makes. What every step must hold: statuses among
// the documented ones, needs within getMaxFramesNeeded, output finite and bounded, and a flush at
// the end that stops.
void walk (const RandomRun& run)
{
    SCOPED_TRACE (describe (run.mode, run.channels, run.rate, run.maxBlock, run.seed));
    const bool solo = isSoloMode (run.mode);

    CTensiloProV3If* raw = nullptr;
    ASSERT_EQ (
        CTensiloProV3If::createInstance (raw, run.maxBlock, run.channels, run.rate, run.mode, kMinRatio),
        CTensiloProV3If::kOk);
    EnginePtr engine (raw);
    const int maxNeed = engine->getMaxFramesNeeded();
    ASSERT_GT (maxNeed, 0);

    Random rng (run.seed);
    Source source (run.channels, run.rate, run.seed ^ 0x9e3779b9u);
    const auto channels = static_cast<size_t> (run.channels);
    // Surplus input of up to a block beyond the need.
    std::vector<std::vector<float>> in (channels,
                                        std::vector<float> (static_cast<size_t> (maxNeed + run.maxBlock)));
    std::vector<std::vector<float>> out (channels, std::vector<float> (static_cast<size_t> (run.maxBlock)));
    std::vector<const float*> inPtr (channels);
    std::vector<float*> outPtr (channels);
    for (size_t c = 0; c < channels; ++c)
    {
        inPtr[c] = in[c].data();
        outPtr[c] = out[c].data();
    }

    float stretch = 1.0f, semitones = 0.0f;
    bool keepPitch = false, continuous = false, freeze = false, advance = false;
    int block = run.maxBlock;
    int blocksWithOutput = 0;

    auto flushAll = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        // Bounded: the buffered output and the pipeline's delay, a block at a time, with margin.
        const int maxCalls = 8 * (maxNeed / block + 1) + 64;
        int calls = 0;
        for (; calls < maxCalls; ++calls)
        {
            std::fill (out[0].begin(), out[0].end(), 0.0f);
            const int got = engine->flushBuffer (outPtr.data());
            if (got == -1)
                break;
            ASSERT_GE (got, 1);
            ASSERT_LE (got, block);
            ASSERT_TRUE (outputSane (out, got));
        }
        EXPECT_LT (calls, maxCalls) << "flushBuffer never reported the end";
    };

    for (int b = 0; b < run.blocks; ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        if (rng.chance (40))
            engine->reset();
        if (rng.chance (6))
        {
            stretch = static_cast<float> (std::exp (rng.real (std::log (0.25), std::log (4.0))));
            semitones = static_cast<float> (rng.integer (-12, 12)) + (rng.chance (2) ? 0.0f : 0.37f);
            semitones = std::clamp (semitones, -12.0f, 12.0f);
            keepPitch = rng.chance (3);
            continuous = rng.chance (2);
        }
        if (rng.chance (15))
        {
            freeze = !freeze && rng.chance (2);
            advance = rng.chance (2);
        }
        if (run.mode == 0 && rng.chance (12))
        {
            const float formants[] = {1.0f, 0.5f, 0.8f, 1.25f, 2.0f};
            const float ff = formants[rng.integer (0, 4)];
            EXPECT_EQ (engine->setFormantFactor (ff), 0);
            if (rng.chance (3))
            {
                EXPECT_EQ (engine->setEnvelopeOrder (rng.integer (1, 200)), 0);
            }
        }
        if (rng.chance (30))
        {
            EXPECT_EQ (engine->setStereoMode (rng.integer (0, 1)), 0);
        }
        if (rng.chance (5))
        {
            const int pick = rng.integer (0, 3);
            block = pick == 0 ? 1 : pick == 1 ? run.maxBlock : rng.integer (1, run.maxBlock);
        }

        const int freezeStatus = engine->setFreeze (freeze, advance);
        EXPECT_TRUE (freezeStatus == CTensiloProV3If::kOk ||
                     freezeStatus == CTensiloProV3If::kInvalidArgument)
            << freezeStatus;

        const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
        int factorStatus;
        if (keepPitch)
        {
            float s = stretch;
            factorStatus = engine->setFactorsKeepPitch (&s, pitch, continuous);
            EXPECT_TRUE (std::isfinite (s) && s > 0.0f) << s;
        }
        else
        {
            float p = pitch;
            factorStatus = engine->setFactorsKeepStretch (stretch, &p, continuous);
            EXPECT_TRUE (std::isfinite (p) && p > 0.0f) << p;
        }
        EXPECT_TRUE (factorStatus == CTensiloProV3If::kOk ||
                     factorStatus == CTensiloProV3If::kFactorsRejected)
            << factorStatus;

        const int need = engine->getFramesNeeded (block);
        ASSERT_GE (need, 0);
        ASSERT_LE (need, maxNeed);
        ASSERT_GE (engine->getNumBufferedFrames(), 0);

        // Now and then more input than asked for; the engine may refuse it (then it takes
        // nothing) and the exact need is passed instead. The solo variant's refusal (-1) cannot be
        // told from an empty block, so it gets the need only.
        const int surplus = !solo && rng.chance (10) ? rng.integer (1, run.maxBlock) : 0;
        source.fill (in, need + surplus);
        std::fill (out[0].begin(), out[0].end(), 0.0f);
        int status = engine->processData (inPtr.data(), need + surplus, outPtr.data());

        if (surplus > 0 && status == CTensiloProV3If::kInvalidArgument)
            status = engine->processData (inPtr.data(), need, outPtr.data());
        if (solo)
        {
            EXPECT_TRUE (status == 0 || status == -1 || (status > 0 && status < block)) << status;
            if (status >= 0)
            {
                ASSERT_TRUE (outputSane (out, status == 0 ? block : status));
                ++blocksWithOutput;
            }
        }
        else
        {
            ASSERT_EQ (status, CTensiloProV3If::kOk);
            ASSERT_TRUE (outputSane (out, block));
            ++blocksWithOutput;
        }
        (void)engine->getLatency();

        if (rng.chance (50))
        {
            EXPECT_EQ (engine->setFreeze (false, false), CTensiloProV3If::kOk);
            freeze = false;
            flushAll ("flush part-way");
            if (rng.chance (2))
                engine->reset();
        }
    }
    EXPECT_EQ (engine->setFreeze (false, false), CTensiloProV3If::kOk);
    flushAll ("flush at the end");
    // The solo variant may write nothing while its marks catch up after a reset or a flush, but a
    // run that mostly produced nothing has not exercised the engine.
    EXPECT_GT (blocksWithOutput, run.blocks * 3 / 4);
}

class TensiloStress : public ::testing::TestWithParam<RandomRun>
{
};

TEST_P (TensiloStress, RandomPlayerWalkStaysSane)
{
    walk (GetParam());
}

// Every mode, mono and stereo, the range of sample rates and block sizes from 1 to the largest.
const RandomRun kRandomRuns[] = {
    {0, 2, 44100.0f, 1024, 1u, 160},
    {0, 1, 48000.0f, 512, 2u, 200},
    {0, 2, 8000.0f, 64, 3u, 300},
    {0, 2, 192000.0f, 1024, 4u, 120},
    {0, 1, 22050.0f, 1, 5u, 400},
    {1, 2, 44100.0f, 1024, 11u, 200},
    {1, 1, 96000.0f, 700, 12u, 200},
    {1, 2, 8000.0f, 256, 13u, 300},
    {1, 2, 192000.0f, 1024, 14u, 120},
    {2, 2, 44100.0f, 1024, 21u, 200},
    {2, 1, 16000.0f, 333, 22u, 300},
    {2, 2, 192000.0f, 1024, 23u, 120},
    {3, 1, 44100.0f, 1024, 31u, 200},
    {3, 2, 8000.0f, 128, 32u, 300},
    {3, 1, 192000.0f, 1024, 33u, 120},
    {4, 1, 44100.0f, 1024, 41u, 200},
    {4, 2, 48000.0f, 17, 42u, 400},
    {4, 1, 96000.0f, 1024, 43u, 150},
    // Once lifted the first output block after a reset to six times the input (clicks, pitched down).
    {0, 1, 44100.0f, 207, 7009u, 196},
    // Three and more channels take the running-sum coding.
    {0, 6, 88200.0f, 1024, 51u, 60},
    {1, 3, 11025.0f, 500, 52u, 200},
    {2, 5, 32000.0f, 1024, 53u, 150},
    {4, 3, 176400.0f, 900, 54u, 80},
};

INSTANTIATE_TEST_SUITE_P (Seeds, TensiloStress, ::testing::ValuesIn (kRandomRuns));

struct LengthRun
{
    int mode;
    int channels;
    float rate;
    float stretch;
    float semitones;
    uint32_t seed;
};

class TensiloLength : public ::testing::TestWithParam<LengthRun>
{
};

// With constant factors, the input consumed grows as the output over the stretch: between a
// point after the start-up and the end of the run, output and input increments keep the ratio
// within the hop-sized slack of the block accounting.
TEST_P (TensiloLength, InputConsumedTracksOutputOverStretch)
{
    const LengthRun& run = GetParam();
    SCOPED_TRACE (describe (run.mode, run.channels, run.rate, 1024, run.seed) + ", stretch " +
                  std::to_string (run.stretch) + ", semitones " + std::to_string (run.semitones));
    CTensiloProV3If* raw = nullptr;
    constexpr int kMaxBlock = 1024;
    ASSERT_EQ (CTensiloProV3If::createInstance (raw, kMaxBlock, run.channels, run.rate, run.mode, kMinRatio),
               CTensiloProV3If::kOk);
    EnginePtr engine (raw);
    const int maxNeed = engine->getMaxFramesNeeded();

    Random rng (run.seed);
    Source source (run.channels, run.rate, run.seed);
    const auto channels = static_cast<size_t> (run.channels);
    std::vector<std::vector<float>> in (channels, std::vector<float> (static_cast<size_t> (maxNeed)));
    std::vector<std::vector<float>> out (channels, std::vector<float> (kMaxBlock));
    std::vector<const float*> inPtr (channels);
    std::vector<float*> outPtr (channels);
    for (size_t c = 0; c < channels; ++c)
    {
        inPtr[c] = in[c].data();
        outPtr[c] = out[c].data();
    }

    const int frameSize = isSoloMode (run.mode) ? CTensiloSOLOV3::frameSizeFor (run.rate)
                                                : CTensiloCoreBase::frameSizeFor (run.rate);
    // Long enough for the slack below to be small against it: 24 frames of output.
    const double outputTotal = 24.0 * frameSize * std::max (1.0, static_cast<double> (run.stretch));
    const double warmUp = 6.0 * frameSize * std::max (1.0, static_cast<double> (run.stretch));

    double produced = 0.0, consumed = 0.0, producedAtWarm = -1.0, consumedAtWarm = 0.0;
    while (produced < outputTotal)
    {
        float pitch = static_cast<float> (std::pow (2.0, run.semitones / 12.0));
        ASSERT_EQ (engine->setFreeze (false, false), 0);
        ASSERT_EQ (engine->setFactorsKeepStretch (run.stretch, &pitch, false), 0);
        const int block = rng.integer (1, kMaxBlock);
        const int need = engine->getFramesNeeded (block);
        ASSERT_GE (need, 0);
        ASSERT_LE (need, maxNeed);
        source.fill (in, need);
        const int status = engine->processData (inPtr.data(), need, outPtr.data());
        // The solo variant writes nothing (-1) or part of a block while its marks catch up.
        const bool solo = isSoloMode (run.mode);
        ASSERT_TRUE (status == 0 || (solo && (status == -1 || (status > 0 && status < block)))) << status;
        const int written = status == 0 ? block : std::max (status, 0);
        ASSERT_TRUE (outputSane (out, written));
        produced += written;
        consumed += need;
        if (producedAtWarm < 0.0 && produced >= warmUp)
        {
            producedAtWarm = produced;
            consumedAtWarm = consumed;
        }
    }
    const double outputSpan = produced - producedAtWarm;
    const double inputSpan = consumed - consumedAtWarm;
    // Slack: a frame of input read ahead (at the stretch) and a largest block on either end.
    const double slack = static_cast<double> (run.stretch) * 2.0 * frameSize + 2.0 * kMaxBlock;
    EXPECT_NEAR (inputSpan * run.stretch, outputSpan, slack)
        << "input " << inputSpan << " for output " << outputSpan;
}

const LengthRun kLengthRuns[] = {
    {0, 2, 44100.0f, 1.0f, 0.0f, 101u},   {0, 2, 44100.0f, 0.5f, 5.0f, 102u},
    {0, 1, 48000.0f, 2.0f, -7.0f, 103u},  {0, 2, 22050.0f, 0.25f, 12.0f, 104u},
    {0, 1, 16000.0f, 4.0f, -12.0f, 105u}, {1, 2, 44100.0f, 0.7f, 3.0f, 111u},
    {1, 1, 96000.0f, 3.0f, -4.0f, 112u},  {2, 2, 44100.0f, 1.5f, 2.0f, 121u},
    {2, 1, 8000.0f, 0.3f, -12.0f, 122u},  {3, 1, 44100.0f, 1.3f, 0.0f, 131u},
    {3, 1, 44100.0f, 0.6f, 4.0f, 132u},   {4, 1, 48000.0f, 2.5f, -3.0f, 141u},
    {4, 2, 22050.0f, 0.8f, 7.0f, 142u},
};

INSTANTIATE_TEST_SUITE_P (Factors, TensiloLength, ::testing::ValuesIn (kLengthRuns));
} // namespace

namespace
{
// Factors from outside any player's range: not a number, infinite, or a stretch x pitch so large
// that splitting it into passes would never end. Each is refused with 2, the factors in force
// stay, and the engine keeps playing.
TEST (TensiloStressFactors, AbsurdFactorsAreRefusedAndPlayContinues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float stretch, pitch;
        bool keepPitch;
    };
    const Case cases[] = {
        {nan, 1.0f, false},    {1.0f, nan, false},    {inf, 1.0f, false},     {1.0f, inf, true},
        {1.0e30f, 1.0f, true}, {1.0f, 1.0e9f, false}, {2.0f, 1024.0f, false}, {4096.0f, 0.5f, true},
    };
    for (int mode : {0, 1, 2})
        for (const Case& c : cases)
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + ", stretch " + std::to_string (c.stretch) +
                          ", pitch " + std::to_string (c.pitch));
            CTensiloProV3If* raw = nullptr;
            ASSERT_EQ (CTensiloProV3If::createInstance (raw, 256, 2, 44100.0f, mode, kMinRatio), 0);
            EnginePtr engine (raw);
            float pitch = 1.5f;
            ASSERT_EQ (engine->setFactorsKeepStretch (0.8f, &pitch, false), 0);
            const float inForce = pitch;

            float s = c.stretch, p = c.pitch;
            const int status = c.keepPitch ? engine->setFactorsKeepPitch (&s, p, false)
                                           : engine->setFactorsKeepStretch (s, &p, false);
            EXPECT_EQ (status, CTensiloProV3If::kFactorsRejected);

            // Still the factors set before: the same request is realised the same way.
            float again = 1.5f;
            ASSERT_EQ (engine->setFactorsKeepStretch (0.8f, &again, true), 0);
            EXPECT_EQ (again, inForce);

            Source source (2, 44100.0, 7u);
            std::vector<std::vector<float>> in (
                2, std::vector<float> (static_cast<size_t> (engine->getMaxFramesNeeded())));
            std::vector<std::vector<float>> out (2, std::vector<float> (256));
            const float* inPtr[] = {in[0].data(), in[1].data()};
            float* outPtr[] = {out[0].data(), out[1].data()};
            for (int b = 0; b < 24; ++b)
            {
                const int need = engine->getFramesNeeded (256);
                source.fill (in, need);
                ASSERT_EQ (engine->processData (inPtr, need, outPtr), 0);
                ASSERT_TRUE (outputSane (out, 256));
            }
        }
}

// The largest ratio taken is still played, in passes.
TEST (TensiloStressFactors, LargestRatioIsPlayed)
{
    for (int mode : {1, 2})
    {
        CTensiloProV3If* raw = nullptr;
        ASSERT_EQ (CTensiloProV3If::createInstance (raw, 512, 1, 22050.0f, mode, kMinRatio), 0);
        EnginePtr engine (raw);
        float pitch = 1.0f;
        ASSERT_EQ (engine->setFactorsKeepStretch (CTensiloCoreBase::kMaxRatio, &pitch, false), 0);
        EXPECT_GT (pitch, 0.9f);
        EXPECT_LT (pitch, 1.1f);
        std::vector<std::vector<float>> in (
            1, std::vector<float> (static_cast<size_t> (engine->getMaxFramesNeeded())));
        std::vector<std::vector<float>> out (1, std::vector<float> (512));
        Source source (1, 22050.0, 9u);
        const float* inPtr[] = {in[0].data()};
        float* outPtr[] = {out[0].data()};
        for (int b = 0; b < 8; ++b)
        {
            const int need = engine->getFramesNeeded (512);
            source.fill (in, need);
            ASSERT_EQ (engine->processData (inPtr, need, outPtr), 0);
            ASSERT_TRUE (outputSane (out, 512));
        }
    }
}
} // namespace

namespace
{
// A steady tone keeps its level from the first block on, after creation and after a reset: the
// start is no onset. Compared with the level the same run settles at.
TEST (TensiloStressOnset, StartAfterCreationAndResetKeepsTheLevel)
{
    struct Case
    {
        int mode;
        float stretch, semitones;
    };
    const Case cases[] = {
        {0, 1.0f, 3.0f}, {0, 1.0f, -5.0f}, {0, 0.8f, 0.0f}, {0, 0.8f, -5.0f}, {0, 1.25f, -5.0f},
        {0, 0.5f, 0.0f}, {0, 0.5f, -5.0f}, {0, 2.0f, 0.0f}, {1, 0.8f, -5.0f}, {1, 0.5f, -5.0f},
    };
    constexpr int kBlock = 512;
    for (const Case& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + ", stretch " + std::to_string (c.stretch) +
                      ", semitones " + std::to_string (c.semitones));
        CTensiloProV3If* raw = nullptr;
        ASSERT_EQ (CTensiloProV3If::createInstance (raw, kBlock, 2, 44100.0f, c.mode, kMinRatio), 0);
        EnginePtr engine (raw);
        std::vector<std::vector<float>> in (
            2, std::vector<float> (static_cast<size_t> (engine->getMaxFramesNeeded())));
        std::vector<std::vector<float>> out (2, std::vector<float> (kBlock));
        const float* inPtr[] = {in[0].data(), in[1].data()};
        float* outPtr[] = {out[0].data(), out[1].data()};
        long position = 0;
        // 440 Hz on both channels, a radian apart.
        const auto left = ostftest::Tone().hz (440.0).rate (44100.0).gain (kInputPeak);
        const auto right = ostftest::Tone (left).startPhase (1.0);
        // Peaks of the first five blocks after each start, and of the blocks after them.
        float onset[2] = {0.0f, 0.0f}, settled = 0.0f;
        for (int start = 0; start < 2; ++start)
        {
            if (start == 1)
                engine->reset();
            for (int b = 0; b < 30; ++b)
            {
                float pitch = static_cast<float> (std::pow (2.0, c.semitones / 12.0));
                ASSERT_EQ (engine->setFactorsKeepStretch (c.stretch, &pitch, false), 0);
                const int need = engine->getFramesNeeded (kBlock);
                for (int k = 0; k < need; ++k, ++position)
                {
                    const auto t = static_cast<double> (position);
                    in[0][static_cast<size_t> (k)] = static_cast<float> (left.valueAt (t));
                    in[1][static_cast<size_t> (k)] = static_cast<float> (right.valueAt (t));
                }
                ASSERT_EQ (engine->processData (inPtr, need, outPtr), 0);
                float peak = 0.0f;
                for (const auto& row : out)
                    for (float v : row)
                        peak = std::max (peak, std::fabs (v));
                (b < 5 ? onset[start] : settled) = std::max (b < 5 ? onset[start] : settled, peak);
            }
        }
        EXPECT_NEAR (settled, kInputPeak, 0.05f);
        EXPECT_LE (onset[0], 1.1f * settled);
        EXPECT_LE (onset[1], 1.1f * settled);
    }
}
} // namespace

namespace
{
// Input passed beyond the need is kept and used later, never dropped: an engine given surplus
// (as much as it accepts) plays exactly what a twin given only the need plays.
TEST (TensiloStressSurplus, SurplusInputIsPlayedNotDropped)
{
    struct Case
    {
        int mode;
        float stretch, semitones;
        uint32_t seed;
    };
    const Case cases[] = {
        {0, 0.25f, -12.0f, 1u}, {0, 1.0f, 0.0f, 2u},    {0, 4.0f, 12.0f, 3u}, {1, 0.25f, -12.0f, 4u},
        {1, 0.5f, 7.0f, 5u},    {2, 0.25f, -12.0f, 6u}, {2, 3.0f, -3.0f, 7u},
    };
    constexpr int kMaxBlock = 256;
    for (const Case& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + ", stretch " + std::to_string (c.stretch) +
                      ", semitones " + std::to_string (c.semitones));
        CTensiloProV3If* rawA = nullptr;
        CTensiloProV3If* rawB = nullptr;
        ASSERT_EQ (CTensiloProV3If::createInstance (rawA, kMaxBlock, 1, 44100.0f, c.mode, kMinRatio), 0);
        ASSERT_EQ (CTensiloProV3If::createInstance (rawB, kMaxBlock, 1, 44100.0f, c.mode, kMinRatio), 0);
        EnginePtr exact (rawA), surplus (rawB);
        const int capacity = surplus->getMaxFramesNeeded();

        // One stream; each engine reads on from its own position.
        Source source (1, 44100.0, c.seed);
        std::vector<std::vector<float>> stream (1, std::vector<float> (400000));
        source.fill (stream, static_cast<int> (stream[0].size()));
        size_t posA = 0, posB = 0;
        std::vector<float> outA (kMaxBlock), outB (kMaxBlock);
        Random rng (c.seed);
        int surplusTaken = 0;
        std::vector<float> callerBuffer (static_cast<size_t> (2 * capacity + kMaxBlock));
        for (int b = 0; b < 150; ++b)
        {
            const int block = rng.integer (1, kMaxBlock);
            float pitchA = static_cast<float> (std::pow (2.0, c.semitones / 12.0)), pitchB = pitchA;
            ASSERT_EQ (exact->setFactorsKeepStretch (c.stretch, &pitchA, false), 0);
            ASSERT_EQ (surplus->setFactorsKeepStretch (c.stretch, &pitchB, false), 0);
            const int needA = exact->getFramesNeeded (block);
            const int needB = surplus->getFramesNeeded (block);
            ASSERT_LE (posB + static_cast<size_t> (needB + capacity), stream[0].size());

            const float* inA[] = {stream[0].data() + posA};
            float* oA[] = {outA.data()};
            ASSERT_EQ (exact->processData (inA, needA, oA), 0);
            posA += static_cast<size_t> (needA);

            // As much surplus as the engine takes: all of its buffer, or less down to the need.
            // Like a player, the caller fills one buffer and overwrites it after the call.
            const float* inB[] = {callerBuffer.data()};
            float* oB[] = {outB.data()};
            int given = needB + capacity;
            auto offer = [&]
            {
                std::copy_n (stream[0].data() + posB, given, callerBuffer.data());
                const int result = surplus->processData (inB, given, oB);
                std::fill (callerBuffer.begin(), callerBuffer.end(), std::numeric_limits<float>::quiet_NaN());
                return result;
            };
            int status = offer();
            while (status == CTensiloProV3If::kInvalidArgument && given > needB)
            {
                given = std::max (needB, given - capacity / 8);
                status = offer();
            }
            ASSERT_EQ (status, 0);
            surplusTaken += given - needB;
            posB += static_cast<size_t> (given);
            ASSERT_EQ (outA, outB) << "block " << b;
        }
        EXPECT_GT (surplusTaken, 0);
    }
}
} // namespace
