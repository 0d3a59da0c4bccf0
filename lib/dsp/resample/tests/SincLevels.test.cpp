// The accelerated sinc cores against the portable one: the same streams through a core made at
// each processor level the machine supports and through a core made at the portable level.

#include <dsp/resample/ResampleCore.h>

#include <dsp/vector/MathConstants.h>
#include <dsp/vector/VectorLib.h>
#include <dsp/vector/testing/AllocationCounter.h>

#include "SignalProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace resampletest;

namespace
{
std::vector<int> acceleratedLevels()
{
    std::vector<int> levels;
    const OstfCpuFlags flags = ostfQueryCpuFlags();
    for (int level : {ostfCpuLevelSse2, ostfCpuLevelSse3, ostfCpuLevelSse42, ostfCpuLevelAvx})
        if (ostfSelectCpuLevel (flags, level) == level)
            levels.push_back (level);
    return levels;
}

CResampleBase* coreAtLevel (int level, int filterSize, int maxFrames, int channels, int type)
{
    ostfResetCpuDispatch();
    ostfInitCpuDispatch (level);
    CResampleBase* core = nullptr;
    EXPECT_EQ (CResampleBase::createInstance (&core, filterSize, maxFrames, channels, type, 0), kResampleOk);
    return core;
}

// One rate change in the middle of a stream, so the history margin grows while running.
struct Case
{
    int type;
    int filterSize;
    int channels;
    float firstRatio, secondRatio; // output / input rate
    std::vector<int> blocks;       // cycled
};

// Logarithmic sweep over the whole band, then noise, at 0.9 of full scale, on every channel
// (each channel a little different so that channel mix-ups show).
std::vector<float> testSignal (int frames, int channels)
{
    std::vector<float> x (static_cast<std::size_t> (frames) * channels);
    const auto hiss = noise (frames, 11);
    const auto band = ostftest::Sweep().from (20.0).to (20000.0).rate (44100.0).over (frames);
    for (int n = 0; n < frames; ++n)
    {
        const double sweep = band.valueAt (static_cast<double> (n));
        for (int c = 0; c < channels; ++c)
        {
            const double v = n < frames / 2 ? sweep : hiss[static_cast<std::size_t> (n)];
            x[static_cast<std::size_t> (n) * channels + c] = static_cast<float> (0.9 * v * (1.0 - 0.1 * c));
        }
    }
    return x;
}

template <typename Sample>
std::vector<Sample> run (CResampleBase* core, const std::vector<Sample>& input, const Case& c, bool probe)
{
    const int total = static_cast<int> (input.size()) / c.channels;
    const float inRate = 44100.0f;
    std::vector<Sample> result;
    std::vector<Sample> out;
    int done = 0;
    for (std::size_t b = 0; done < total; ++b)
    {
        const int frames = std::min (c.blocks[b % c.blocks.size()], total - done);
        const float ratio = done < total / 2 ? c.firstRatio : c.secondRatio;
        const int predicted = core->getNumOutputFrames (frames, inRate, inRate * ratio);
        out.resize (static_cast<std::size_t> (predicted + 1) * c.channels);
        int n = 0;
        {
            ostftest::AllocationProbe allocations;
            n = core->processInterleaved (input.data() + static_cast<std::size_t> (done) * c.channels,
                                          out.data(), inRate, inRate * ratio, c.channels, frames);
            if (probe)
                allocations.expectNone ("processInterleaved");
        }
        EXPECT_EQ (core->getLastStatus(), kResampleOk);
        result.insert (result.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t> (n) * c.channels);
        done += frames;
    }
    return result;
}

class SincAtLevel : public ::testing::TestWithParam<int>
{
protected:
    void TearDown() override
    {
        ostfResetCpuDispatch();
        ostfInitCpuDispatch (-1);
    }
};
} // namespace

TEST_P (SincAtLevel, MatchesThePortableCoreOnSweepsNoiseAndBlockSequences)
{
    using F = CResampleBase;
    // Ratios from 1 up take the polyphase rows, those below gather (0.25 and 0.5 on whole table
    // steps, the others between them); filter sizes 3 and 6 are the system's own.
    const std::vector<Case> cases = {
        {F::kTypeFloat, 6, 1, 44100.0f / 44100.0f, 48000.0f / 44100.0f, {512}},
        {F::kTypeFloat, 6, 1, 11025.0f / 44100.0f, 22050.0f / 44100.0f, {16384, 333}},
        {F::kTypeFloat, 3, 1, 11025.0f / 48000.0f, 11025.0f / 96000.0f, {4096, 1, 17}},
        {F::kTypeFloat, 6, 2, 48000.0f / 44100.0f, 44100.0f / 48000.0f, {512, 3}},
        {F::kTypeFloat, 16, 2, 2.0f, 0.9187f, {700}},
        {F::kTypeFloat, 32, 2, 0.5f, 1.5f, {256, 1000}},
        {F::kTypeFloat, 32, 1, 0.3f, 3.7f, {128}},
        {F::kTypeFloat, 1, 3, 1.0f, 0.7f, {64, 9}},
        {F::kTypeFloat, 120, 1, 1.0f, 0.75f, {2048}},
        {F::kTypeInt16, 6, 1, 48000.0f / 44100.0f, 0.25f, {512, 5}},
        {F::kTypeInt16, 6, 2, 0.9187f, 2.0f, {1000}},
        {F::kTypeInt16, 32, 2, 1.0f, 0.3f, {300, 2}},
        {F::kTypeInt16, 3, 3, 0.5f, 1.1f, {77}},
    };
    constexpr int kFrames = 20000;
    constexpr double kFullScale16 = 32767.0;
    for (const auto& c : cases)
    {
        const std::string label = "type " + std::to_string (c.type) + " size " +
                                  std::to_string (c.filterSize) + " channels " + std::to_string (c.channels) +
                                  " ratios " + std::to_string (c.firstRatio) + ", " +
                                  std::to_string (c.secondRatio);
        SCOPED_TRACE (label);
        const int maxFrames = *std::max_element (c.blocks.begin(), c.blocks.end());
        CResampleBase* reference =
            coreAtLevel (ostfCpuLevelPortable, c.filterSize, maxFrames, c.channels, c.type);
        CResampleBase* accelerated = coreAtLevel (GetParam(), c.filterSize, maxFrames, c.channels, c.type);
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (accelerated, nullptr);
        const auto input = testSignal (kFrames, c.channels);

        if (c.type == F::kTypeFloat)
        {
            const auto expected = run (reference, input, c, false);
            const auto actual = run (accelerated, input, c, true);
            ASSERT_EQ (actual.size(), expected.size());
            ASSERT_GT (actual.size(), std::size_t (1000));
            // Only the order of the float additions differs. A sum of n products |c x| <= 1
            // (|x| < 1, and the wings' absolute sum stays below 4) is off its exact value by at
            // most about n * 2^-24 * 4 in either order; n is the filter's tap count.
            const double taps = 2.0 * c.filterSize / std::min ({1.0f, c.firstRatio, c.secondRatio}) + 2.0;
            const double tolerance = taps * 4.0 * std::ldexp (1.0, -24);
            double worst = 0.0;
            for (std::size_t i = 0; i < actual.size(); ++i)
                worst = std::max (worst, std::fabs (static_cast<double> (actual[i]) - expected[i]));
            EXPECT_LE (worst, tolerance);
        }
        else
        {
            std::vector<std::int16_t> input16 (input.size());
            for (std::size_t i = 0; i < input.size(); ++i)
                input16[i] = static_cast<std::int16_t> (std::lrint (input[i] * kFullScale16));
            const auto expected = run (reference, input16, c, false);
            const auto actual = run (accelerated, input16, c, true);
            ASSERT_GT (actual.size(), std::size_t (1000));
            // Integer sums: no rounding to differ in.
            EXPECT_EQ (actual, expected);
        }
        CResampleBase::destroyInstance (&reference);
        CResampleBase::destroyInstance (&accelerated);
    }
}

TEST_P (SincAtLevel, HistoryAndResetBehaveAsThePortableCore)
{
    // setHistory, a reset in mid-stream and a full-scale step that saturates the int16 core.
    for (int type : {CResampleBase::kTypeFloat, CResampleBase::kTypeInt16})
    {
        SCOPED_TRACE (type);
        CResampleBase* cores[] = {coreAtLevel (ostfCpuLevelPortable, 6, 256, 1, type),
                                  coreAtLevel (GetParam(), 6, 256, 1, type)};
        std::vector<float> outputs[2];
        for (int i = 0; i < 2; ++i)
        {
            CResampleBase* core = cores[i];
            ASSERT_NE (core, nullptr);
            std::vector<float> step (256), history (20, 0.5f);
            for (std::size_t n = 0; n < step.size(); ++n)
                step[n] = (n / 32) % 2 == 0 ? 1.0f : -1.0f;
            std::vector<std::int16_t> step16 (step.size()), history16 (history.size(), 16384);
            for (std::size_t n = 0; n < step.size(); ++n)
                step16[n] = static_cast<std::int16_t> (step[n] * 32767.0f);
            const bool isFloat = type == CResampleBase::kTypeFloat;
            const void* in = isFloat ? static_cast<const void*> (step.data()) : step16.data();
            std::vector<float> out (1024);
            std::vector<std::int16_t> out16 (1024);
            void* o = isFloat ? static_cast<void*> (out.data()) : out16.data();
            auto keep = [&] (int n)
            {
                for (int k = 0; k < n; ++k)
                    outputs[i].push_back (isFloat ? out[std::size_t (k)] : out16[std::size_t (k)] / 32767.0f);
            };
            EXPECT_GT (core->setHistory (
                           isFloat ? static_cast<const void*> (history.data()) : history16.data(), 1, 20),
                       0);
            keep (core->processInterleaved (in, o, 44100.0f, 48000.0f, 1, 256));
            keep (core->processInterleaved (in, o, 44100.0f, 48000.0f, 1, 256));
            core->reset();
            keep (core->processInterleaved (in, o, 48000.0f, 44100.0f, 1, 256));
            keep (core->processInterleaved (in, o, 48000.0f, 44100.0f, 1, 256));
        }
        ASSERT_EQ (outputs[0].size(), outputs[1].size());
        ASSERT_GT (outputs[0].size(), std::size_t (700));
        // 14 taps, as above; the int16 core must match exactly.
        const double tolerance = type == CResampleBase::kTypeFloat ? 16 * 4.0 * std::ldexp (1.0, -24) : 0.0;
        for (std::size_t k = 0; k < outputs[0].size(); ++k)
            ASSERT_NEAR (outputs[1][k], outputs[0][k], tolerance) << k;
        for (CResampleBase*& core : cores)
            CResampleBase::destroyInstance (&core);
    }
}

TEST_P (SincAtLevel, NonFiniteInputsReachTheSameOutputsAsInThePortableCore)
{
    // The kernels read whole registers past a span's end and mask those products out: an
    // infinity or NaN just behind a span must not reach its output. Both wing layouts (polyphase
    // rows from ratio 1 up, gathered pairs below) and the mono, stereo and generic paths.
    struct NonFiniteCase
    {
        int filterSize;
        int channels;
        float ratio;
    };
    const NonFiniteCase cases[] = {{3, 1, 48000.0f / 44100.0f},
                                   {3, 2, 48000.0f / 44100.0f},
                                   {6, 2, 0.5f},
                                   {6, 1, 0.9187f},
                                   {3, 3, 1.1f},
                                   {32, 2, 1.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("size " + std::to_string (c.filterSize) + " channels " + std::to_string (c.channels) +
                      " ratio " + std::to_string (c.ratio));
        const Case streamCase{
            CResampleBase::kTypeFloat, c.filterSize, c.channels, c.ratio, c.ratio, {256, 7}};
        auto input = testSignal (4000, c.channels);
        // Lone non-finite samples on one channel each, far enough apart that every one leaves
        // finite outputs on both sides.
        const float specials[] = {std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(),
                                  -std::numeric_limits<float>::infinity()};
        for (int i = 0; i < 3; ++i)
            input[static_cast<std::size_t> (1000 + 900 * i) * c.channels +
                  static_cast<std::size_t> (i % c.channels)] = specials[i];
        CResampleBase* reference = coreAtLevel (ostfCpuLevelPortable, c.filterSize, 256, c.channels, 0);
        CResampleBase* accelerated = coreAtLevel (GetParam(), c.filterSize, 256, c.channels, 0);
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (accelerated, nullptr);
        const auto expected = run (reference, input, streamCase, false);
        const auto actual = run (accelerated, input, streamCase, false);
        ASSERT_EQ (actual.size(), expected.size());
        const double taps = 2.0 * c.filterSize / std::min (1.0f, c.ratio) + 2.0;
        const double tolerance = taps * 4.0 * std::ldexp (1.0, -24);
        int nonFinite = 0;
        for (std::size_t k = 0; k < actual.size(); ++k)
        {
            ASSERT_EQ (std::isfinite (actual[k]), std::isfinite (expected[k])) << k;
            if (std::isfinite (expected[k]))
                ASSERT_NEAR (actual[k], expected[k], tolerance) << k;
            else
                ++nonFinite;
        }
        // Every special sample spoils a filter's width of outputs on its channel, no more.
        EXPECT_GT (nonFinite, 0);
        EXPECT_LT (nonFinite, static_cast<int> (actual.size()) / 10);
        CResampleBase::destroyInstance (&reference);
        CResampleBase::destroyInstance (&accelerated);
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, SincAtLevel, ::testing::ValuesIn (acceleratedLevels()));
