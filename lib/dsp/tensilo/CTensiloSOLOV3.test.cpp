#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/tensilo/CTensiloSOLOV3.h>
#include <dsp/tensilo/EngineTestSupport.h>
#include <dsp/tensilo/PsolaTestSupport.h>
#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>
#include <dsp/vector/MathConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using ostftest::Partials;
using ostftest::Tone;

using ostftest::Segment;

using namespace psolatest;

namespace
{
using enginetest::kBlock;
using enginetest::kRate;
// Input frames at the very end the output may miss: less than one spacing of correlation marks.
constexpr double kEndSlack = 512.0;

struct Instance
{
    CTensiloProV3If* engine = nullptr;
    Instance (int mode, int block = kBlock, int channels = 1, float rate = kRate)
    {
        EXPECT_EQ (CTensiloProV3If::createInstance (engine, block, channels, rate, mode, 0.1f), 0);
    }
    ~Instance() { CTensiloProV3If::destroyInstance (engine); }
    CTensiloProV3If* operator->() const { return engine; }
};

// Drives an instance the way a player does: ask, read that much, process; then flush.
std::vector<float> run (CTensiloProV3If& e, const std::vector<float>& in, int block = kBlock)
{
    std::vector<float> out;
    std::vector<float> piece (static_cast<size_t> (block));
    float* outRows[] = {piece.data()};
    size_t read = 0;
    for (int guard = 0; guard < 100000; ++guard)
    {
        const int asked = e.getFramesNeeded (block);
        EXPECT_GE (asked, 0);
        if (asked < 0 || read >= in.size())
            break;
        // The end of the song: what is left, however short.
        const int need = static_cast<int> (std::min (static_cast<size_t> (asked), in.size() - read));
        const float* inRows[] = {in.data() + read};
        const int r = e.processData (inRows, need, outRows);
        read += static_cast<size_t> (need);
        if (r == 0)
            out.insert (out.end(), piece.begin(), piece.end());
        else if (r > 0)
            out.insert (out.end(), piece.begin(), piece.begin() + r);
    }
    for (int guard = 0; guard < 10000; ++guard)
    {
        const int r = e.flushBuffer (outRows);
        if (r < 0)
            break;
        EXPECT_LE (r, block);
        out.insert (out.end(), piece.begin(), piece.begin() + r);
    }
    return out;
}
} // namespace

TEST (SoloVariant, StretchesAndShiftsAHarmonicTone)
{
    struct Case
    {
        int mode;
        double f0;
        float stretch;
        float pitch;
    };
    const Case cases[] = {
        {3, 200.0, 1.0f, 1.5f},
        {3, 200.0, 2.0f, 1.0f},
        {3, 220.0, 0.5f, 1.0f},
        {3, 220.0, 1.25f, static_cast<float> (std::pow (2.0, -5.0 / 12.0))},
        {4, 220.0, 1.0f, static_cast<float> (std::pow (2.0, 3.0 / 12.0))},
        {4, 220.0, 0.75f, 1.0f},
    };
    const int frames = static_cast<int> (2.0 * kRate);
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " f0 " << c.f0 << " stretch " << c.stretch
                                         << " pitch " << c.pitch);
        // A band-limited sawtooth.
        const std::vector<float> in = ostftest::sawtooth (Tone().hz (c.f0).rate (kRate).gain (0.3),
                                                          Partials().upTo (60).below (0.5 * (kRate)), frames);
        Instance e (c.mode);
        float pitch = c.pitch;
        ASSERT_EQ (e->setFactorsKeepStretch (c.stretch, &pitch, false), 0);
        EXPECT_EQ (pitch, c.pitch);
        const std::vector<float> out = run (*e.engine, in);

        // The output covers the whole input, stretched, up to the last stretch of a mark
        // spacing the walk cannot complete, and the sound lasts up to its end.
        const double reached = e->getLatency();
        EXPECT_NEAR (reached, frames, kEndSlack);
        EXPECT_NEAR (static_cast<double> (out.size()), c.stretch * frames, c.stretch * kEndSlack);
        const int tail = static_cast<int> (c.stretch * 441.0); // 10 ms of input
        EXPECT_GT (ostftest::rms (out, Segment::fromFor (static_cast<int> (out.size()) - tail - 64, tail)),
                   0.5 * ostftest::rms (out, Segment::fromFor (static_cast<int> (out.size()) / 2, tail)));
        const int length = 16384;
        const int from = static_cast<int> (out.size()) / 2 - length / 2;
        const double expected = c.f0 * c.pitch;
        EXPECT_NEAR (measureF0 (out, from, length, kRate, 0.6 * expected, 1.4 * expected), expected,
                     0.01 * expected);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (SoloVariant, RefusesFactorsThatAreNotPositiveAndFinite)
{
    Instance e (3);
    const float bad[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    for (float f : bad)
    {
        float stretch = f;
        EXPECT_EQ (e->setFactorsKeepPitch (&stretch, 1.0f, false), 5000003) << f;
        float pitch = f;
        EXPECT_EQ (e->setFactorsKeepStretch (1.0f, &pitch, false), 5000003) << f;
        stretch = 1.0f;
        EXPECT_EQ (e->setFactorsKeepPitch (&stretch, f, false), 5000003) << f;
    }
    auto* solo = dynamic_cast<CTensiloSOLOV3*> (e.engine);
    ASSERT_NE (solo, nullptr);
    EXPECT_EQ (solo->getStretch(), 1.0f);
    EXPECT_EQ (solo->getPitch(), 1.0f);

    // A product below minRatio is refused as in the other modes; the factors stay.
    float stretch = 0.05f;
    EXPECT_EQ (e->setFactorsKeepPitch (&stretch, 1.0f, false), 2);
    EXPECT_EQ (solo->getStretch(), 1.0f);
    stretch = 0.5f;
    EXPECT_EQ (e->setFactorsKeepPitch (&stretch, 0.5f, false), 0);
    EXPECT_EQ (stretch, 0.5f);
    EXPECT_EQ (solo->getStretch(), 0.5f);

    e->reset();
    EXPECT_EQ (solo->getStretch(), 1.0f);
}

TEST (SoloVariant, SizesFollowTheSampleRateAndBlock)
{
    struct Case
    {
        float rate;
        int block;
        int frameSize;
        int minBuffer;
    };
    const Case cases[] = {{48000.0f, 512, 2048, 5120},
                          {96000.0f, 512, 4096, 10240},
                          {8000.0f, 1024, 2048, 5120},
                          {192000.0f, 256, 8192, 20480}};
    for (const Case& c : cases)
    {
        Instance e (4, c.block, 1, c.rate);
        auto* solo = dynamic_cast<CTensiloSOLOV3*> (e.engine);
        ASSERT_NE (solo, nullptr);
        EXPECT_EQ (solo->getFrameSize(), c.frameSize) << c.rate;
        EXPECT_EQ (solo->getMinBuffer(), c.minBuffer) << c.rate;
        // frameSize / minRatio + 2 (frameSize + block)
        EXPECT_NEAR (e->getMaxFramesNeeded(), c.frameSize / 0.1 + 2 * (c.frameSize + c.block), 1.0);
    }

    // Blocks up to maxFramesPerBlock are taken; larger ones are refused, since the caller's rows
    // hold no more.
    Instance e (3);
    auto* solo = dynamic_cast<CTensiloSOLOV3*> (e.engine);
    const int maxBlock = solo->getBlockSize();
    EXPECT_EQ (e->getFramesNeeded (maxBlock + 1), -1);
    EXPECT_GE (e->getFramesNeeded (100), 0);
    EXPECT_EQ (solo->getBlockSize(), 100);
    EXPECT_EQ (e->getFramesNeeded (100000000), -1);
    EXPECT_EQ (e->getFramesNeeded (0), -1);
    EXPECT_EQ (solo->getBlockSize(), 100);
    EXPECT_GE (e->getFramesNeeded (maxBlock), 0);
    EXPECT_EQ (solo->getBlockSize(), maxBlock);
}

// getMaxFramesNeeded bounds every answer of getFramesNeeded for the factors taken, blocks up to
// the maximum included. The tracking analysis of mode 3 holds more than a frame beyond its last
// mark, which the bound once left out: a one-frame block at stretch 0.1 asked 25106 frames of a
// bound of 24703. A stretch below the one the buffers are sized for is refused, however high the
// pitch that brings the product up to minRatio.
TEST (SoloVariant, MaxFramesNeededBoundsEveryAnswer)
{
    for (int mode : {3, 4})
        for (float rate : {44100.0f, 96000.0f})
            for (int maxBlock : {1, 1024})
            {
                SCOPED_TRACE (testing::Message()
                              << "mode " << mode << " rate " << rate << " block " << maxBlock);
                Instance e (mode, maxBlock, 1, rate);
                const int bound = e->getMaxFramesNeeded();
                const auto in = ostftest::sine (ostftest::Tone().hz (220.0).rate (rate).gain (0.5),
                                                static_cast<size_t> (bound));
                std::vector<float> out (static_cast<size_t> (maxBlock));
                const float* src[] = {in.data()};
                float* dst[] = {out.data()};

                float stretch = 0.05f;
                EXPECT_EQ (e->setFactorsKeepPitch (&stretch, 4.0f, false), 2);
                struct Factors
                {
                    float stretch, pitch;
                };
                for (Factors f :
                     {Factors{0.1f, 1.0f}, Factors{0.1f, 2.0f}, Factors{1.0f, 0.5f}, Factors{3.0f, 1.0f}})
                {
                    e->reset();
                    stretch = f.stretch;
                    ASSERT_EQ (e->setFactorsKeepPitch (&stretch, f.pitch, false), 0);
                    for (int n = 0; n < 6; ++n)
                    {
                        const int block = n % 2 == 0 ? maxBlock : std::max (1, maxBlock / 3);
                        const int need = e->getFramesNeeded (block);
                        ASSERT_LE (need, bound)
                            << "stretch " << f.stretch << " pitch " << f.pitch << " call " << n;
                        ASSERT_GE (need, 0);
                        e->processData (src, need, dst);
                    }
                }
            }
}

// No stretch below 1/1024 is ever taken, so a smaller minRatio sizes the buffers as 1/1024 does
// (minRatio 1.2e-4 once took more than 2 GB), and the bound holds at the smallest stretch too:
// frame / (1/1024) + 2 frames + 2 blocks in mode 4, whose analysis holds less than a frame ahead.
TEST (SoloVariant, MinRatioBelowTheSmallestStretchSizesForThatStretch)
{
    for (int mode : {3, 4})
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        std::int64_t bytes[2] = {};
        int bounds[2] = {};
        const float minRatios[2] = {1.0e-4f, 1.0f / 1024.0f};
        for (int i = 0; i < 2; ++i)
        {
            CTensiloProV3If* e = nullptr;
            {
                ostftest::AllocationProbe probe;
                ASSERT_EQ (CTensiloProV3If::createInstance (e, kBlock, 1, kRate, mode, minRatios[i]), 0);
                bytes[i] = probe.vectorBytes();
            }
            bounds[i] = e->getMaxFramesNeeded();
            float stretch = 1.0f / 2048.0f;
            EXPECT_EQ (e->setFactorsKeepPitch (&stretch, 1.0f, false), 2);
            stretch = 1.0f / 1024.0f;
            EXPECT_EQ (e->setFactorsKeepPitch (&stretch, 1.0f, false), 0);
            EXPECT_LE (e->getFramesNeeded (kBlock), bounds[i]);
            CTensiloProV3If::destroyInstance (e);
        }
        EXPECT_EQ (bytes[0], bytes[1]);
        EXPECT_EQ (bounds[0], bounds[1]);
        if (mode == 4)
        {
            EXPECT_EQ (bounds[0], 2048 * 1024 + 2 * 2048 + 2 * kBlock);
        }
    }
}

TEST (SoloVariant, InputBeyondTheBuffersIsRefusedWhole)
{
    Instance e (3);
    const std::vector<float> in = ostftest::sawtooth (Tone().hz (200.0).rate (kRate).gain (0.3),
                                                      Partials().upTo (20).below (0.5 * (kRate)), 400000);
    std::vector<float> piece (kBlock);
    float* outRows[] = {piece.data()};
    const float* inRows[] = {in.data()};
    EXPECT_EQ (e->processData (inRows, 400000, outRows), -1);
    // Nothing was taken: the instance carries on as if from the start.
    const std::vector<float> out = run (*e.engine, std::vector<float> (in.begin(), in.begin() + 44100));
    EXPECT_NEAR (static_cast<double> (out.size()), e->getLatency(), 0.01 * 44100.0);
    EXPECT_NEAR (measureF0 (out, 10000, 16384, kRate, 120.0, 280.0), 200.0, 2.0);
}

TEST (SoloVariant, FlushDeliversTheRestThenReportsTheEnd)
{
    Instance e (4);
    const std::vector<float> in = ostftest::sawtooth (Tone().hz (220.0).rate (kRate).gain (0.3),
                                                      Partials().upTo (10).below (0.5 * (kRate)), 20000);
    std::vector<float> piece (kBlock);
    float* outRows[] = {piece.data()};
    size_t read = 0;
    for (int i = 0; i < 20; ++i)
    {
        const int need = e->getFramesNeeded();
        if (read + static_cast<size_t> (need) > in.size())
            break;
        const float* inRows[] = {in.data() + read};
        e->processData (inRows, need, outRows);
        read += static_cast<size_t> (need);
    }
    int full = 0;
    int last = 0;
    for (int guard = 0; guard < 1000 && (last = e->flushBuffer (outRows)) == kBlock; ++guard)
        ++full;
    EXPECT_GT (full, 0);
    // A short last block, if any, then the end for good.
    if (last > 0)
        last = e->flushBuffer (outRows);
    EXPECT_EQ (last, -1);
    EXPECT_EQ (e->flushBuffer (outRows), -1);
}

TEST (SoloVariant, ProcessingAllocatesNothing)
{
    for (int mode : {3, 4})
    {
        SCOPED_TRACE (mode);
        Instance e (mode, kBlock, 2);
        float stretch = 1.3f;
        ASSERT_EQ (e->setFactorsKeepPitch (&stretch, 0.8f, false), 0);
        const std::vector<float> in = ostftest::sawtooth (Tone().hz (180.0).rate (kRate).gain (0.3),
                                                          Partials().upTo (20).below (0.5 * (kRate)), 200000);
        std::vector<float> l (kBlock), r (kBlock);
        float* outRows[] = {l.data(), r.data()};
        size_t read = 0;
        const ostftest::AllocationProbe probe;
        for (int i = 0; i < 200; ++i)
        {
            const int need = e->getFramesNeeded (kBlock);
            ASSERT_GE (need, 0);
            ASSERT_LE (read + static_cast<size_t> (need), in.size());
            const float* inRows[] = {in.data() + read, in.data() + read};
            e->processData (inRows, need, outRows);
            read += static_cast<size_t> (need);
            e->getLatency();
        }
        // The end of the input and a seek allocate nothing either.
        while (e->flushBuffer (outRows) > 0)
        {
        }
        e->reset();
        probe.expectNone ("solo variant processing");
    }
}
