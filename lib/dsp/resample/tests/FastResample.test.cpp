/*
 * Checks CFastResample, a streaming converter that reads its input at a moving fractional position
 * and interpolates over four samples. The signal tests build one with makeConverter(), feed it
 * through stream() in blocks of chosen sizes and compare the joined output with referenceAt(),
 * with a second converter or with the formulas written out. The read position and the last input
 * samples carry over from block to block, so the order of calls on one converter matters. The
 * remaining tests cover refused calls, status codes, allocations and the version texts.
 */
#include <dsp/resample/FastResample.h>

#include <dsp/vector/VectorLib.h>
#include <dsp/vector/testing/AllocationCounter.h>

#include "SignalProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace resampletest;

namespace
{
constexpr int kPlainCubic = 0;
constexpr int kHermite = CFastResample::kModeHermite;

// Streams `input` (one channel per vector) through a converter in blocks cycling through
// `blockSizes`, and returns every channel's concatenated output plus the count of every block.
struct StreamResult
{
    std::vector<std::vector<float>> out;
    std::vector<int> counts;
};

StreamResult stream (CFastResample& rs, const std::vector<std::vector<float>>& input,
                     const std::vector<int>& blockSizes, float step)
{
    const int channels = static_cast<int> (input.size());
    const int total = static_cast<int> (input[0].size());
    StreamResult result;
    result.out.resize (static_cast<std::size_t> (channels));
    std::vector<std::vector<float>> block (static_cast<std::size_t> (channels));
    std::vector<float*> in (static_cast<std::size_t> (channels)), out (static_cast<std::size_t> (channels));
    int done = 0;
    // The block sizes repeat in a cycle and the last block is cut to what remains: 300 frames in
    // {100, 37, 63} run as 100, 37, 63, 100.
    for (std::size_t b = 0; done < total; ++b)
    {
        const int frames = std::min (blockSizes[b % blockSizes.size()], total - done);
        // A block yields at most one output more than frames / step rounded down, and one further
        // entry is spare: 64 frames at step 1.5 get room for 44, and the highest count is 43.
        const int capacity = static_cast<int> (frames / step) + 2;
        for (int c = 0; c < channels; ++c)
        {
            block[static_cast<std::size_t> (c)].assign (static_cast<std::size_t> (capacity), 0.0f);
            in[static_cast<std::size_t> (c)] =
                const_cast<float*> (input[static_cast<std::size_t> (c)].data()) + done;
            out[static_cast<std::size_t> (c)] = block[static_cast<std::size_t> (c)].data();
        }
        const int n = rs.process (in.data(), frames, out.data(), step);
        EXPECT_EQ (rs.getLastStatus(), kResampleOk);
        EXPECT_LE (n, capacity);
        result.counts.push_back (n);
        for (int c = 0; c < channels; ++c)
            result.out[static_cast<std::size_t> (c)].insert (result.out[static_cast<std::size_t> (c)].end(),
                                                             block[static_cast<std::size_t> (c)].begin(),
                                                             block[static_cast<std::size_t> (c)].begin() + n);
        done += frames;
    }
    return result;
}

// The interpolated value at read position p of x (silence before the start), in double: the
// output at p lies between input samples p - 2 and p - 1.
double referenceAt (const std::vector<float>& x, double p, int mode)
{
    // For p = 5.25, i is 5 and t is 0.25, so y0 to y3 are x[2] to x[5] and the result belongs a
    // quarter of the way from x[3] to x[4].
    const long i = static_cast<long> (std::floor (p));
    const double t = p - static_cast<double> (i);
    auto at = [&] (long j)
    { return j >= 0 && j < static_cast<long> (x.size()) ? double (x[std::size_t (j)]) : 0.0; };
    const double y0 = at (i - 3), y1 = at (i - 2), y2 = at (i - 1), y3 = at (i);
    if (mode == kHermite)
    {
        const double m0 = (y2 - y0) * 0.5, m1 = (y3 - y1) * 0.5;
        const double t2 = t * t, t3 = t2 * t;
        return y1 * (2 * t3 - 3 * t2 + 1) + m0 * (t3 - 2 * t2 + t) + m1 * (t3 - t2) + y2 * (3 * t2 - 2 * t3);
    }
    // This cubic also passes through y1 at t = 0 and y2 at t = 1, but its slopes there are y2 - y0
    // and y3 - y1, twice those of the Hermite form.
    const double a0 = y3 - y2 - y0 + y1, a1 = y0 - y1 - a0, a2 = y2 - y0, a3 = y1;
    return ((a0 * t + a1) * t + a2) * t + a3;
}

// Number of read positions k * step below `frames`.
int referenceCount (int frames, float step)
{
    // 10 frames at step 3 hold positions 0, 3, 6 and 9, so 4. Counting over the whole input
    // ignores block borders, so a position lost or doubled at one shows up in the total.
    int k = 0;
    while (k * static_cast<double> (step) < frames)
        ++k;
    return k;
}

std::unique_ptr<CFastResample> makeConverter (int channels, int blockSize, int mode)
{
    auto rs = std::make_unique<CFastResample> (channels, blockSize, mode);
    // A failure is recorded without ending the test, because the ASSERT forms cannot be used in a
    // function that returns a value.
    EXPECT_EQ (rs->init (blockSize), kResampleOk);
    return rs;
}
} // namespace

TEST (FastResample, BlockCountsFollowTheReadPosition)
{
    struct Case
    {
        float step;
        int frames;
        std::vector<int> expected; // counts of consecutive blocks
    };
    // Each block takes its frame count off the carried position. At step 3 with 10 frames the
    // positions are 0, 3, 6, 9, then 2, 5, 8, then 1, 4, 7, which gives 4, 3, 3.
    const Case cases[] = {
        {0.5f, 64, {128, 128}},
        {2.0f, 64, {32, 32}},
        // Positions 0, 1.5, ... 63; the next block starts at 0.5 and ends at 63.5.
        {1.5f, 64, {43, 43, 42}},
        {1.0f, 64, {64, 64}},
        {3.0f, 10, {4, 3, 3}},
        {0.75f, 3, {4, 4, 4}},
    };
    for (const auto& c : cases)
    {
        for (int mode : {kPlainCubic, kHermite})
        {
            auto rs = makeConverter (1, c.frames, mode);
            const auto input = noise (c.frames * static_cast<int> (c.expected.size()), 7);
            const auto result = stream (*rs, {input}, {c.frames}, c.step);
            EXPECT_EQ (result.counts, c.expected) << "step " << c.step << " frames " << c.frames;
        }
    }
}

TEST (FastResample, OutputsMatchDoublePrecisionInterpolationAcrossBlocks)
{
    struct Case
    {
        int mode;
        float step;
        std::vector<int> blocks;
    };
    // Blocks shorter than the four-sample window make the history reach across several calls. Step
    // 4 with blocks of 3, 5 and 1 also has blocks without output: the fourth covers inputs 9 to
    // 11, between positions 8 and 12.
    const Case cases[] = {
        {kHermite, 1.0f, {64}},
        {kPlainCubic, 1.0f, {1, 2, 63}},
        {kHermite, 0.5f, {64}},
        {kPlainCubic, 2.0f, {64, 7}},
        {kHermite, 1.5f, {64}},
        {kHermite, 44100.0f / 48000.0f, {512, 37, 1, 2, 255}},
        {kPlainCubic, 48000.0f / 44100.0f, {511, 3}},
        {kPlainCubic, 0.3f, {100, 1}},
        {kHermite, 4.0f, {3, 5, 1}},
    };
    for (const auto& c : cases)
    {
        const int total = 2000;
        const int channels = 2;
        std::vector<std::vector<float>> input = {noise (total, 1), noise (total, 2)};
        auto rs = makeConverter (channels, 512, c.mode);
        const auto result = stream (*rs, input, c.blocks, c.step);

        // Output k is compared at position k * step of the whole stream, so the total is settled
        // before single values are looked at.
        ASSERT_EQ (static_cast<int> (result.out[0].size()), referenceCount (total, c.step))
            << "step " << c.step;
        for (int ch = 0; ch < channels; ++ch)
        {
            for (std::size_t k = 0; k < result.out[std::size_t (ch)].size(); ++k)
            {
                const double p = static_cast<double> (k) * static_cast<double> (c.step);
                // Float arithmetic on samples in [-1, 1] with weights below 1.5.
                ASSERT_NEAR (result.out[std::size_t (ch)][k],
                             referenceAt (input[std::size_t (ch)], p, c.mode), 2e-5)
                    << "mode " << c.mode << " step " << c.step << " output " << k << " channel " << ch;
            }
        }
    }
}

// The single-precision results are fixed by the formulas as written, term by term and left to
// right, so that every build (and every platform without contraction) gives the same bits.
TEST (FastResample, SinglePrecisionOutputsFollowTheFormulasTermByTerm)
{
    struct Case
    {
        int mode;
        float step;
    };
    const Case cases[] = {
        {kPlainCubic, 0.3f}, {kPlainCubic, 0.9187f}, {kPlainCubic, 1.37f},
        {kHermite, 0.3f},    {kHermite, 0.9187f},    {kHermite, 1.37f},
    };
    const int frames = 512;
    const auto input = noise (frames, 21);
    for (const auto& c : cases)
    {
        auto rs = makeConverter (1, frames, c.mode);
        const auto result = stream (*rs, {input}, {frames}, c.step);
        // Only negative indices need the guard: read positions stay below the 512 frames, so i is
        // at most 511.
        auto at = [&] (int j) { return j >= 0 ? input[std::size_t (j)] : 0.0f; };
        double position = 0.0;
        for (std::size_t k = 0; k < result.out[0].size(); ++k)
        {
            // The whole part is taken off in double and only the remainder is narrowed, so t keeps
            // full float precision even at positions near 512.
            const int i = static_cast<int> (position);
            const float t = static_cast<float> (position - i);
            const float y0 = at (i - 3), y1 = at (i - 2), y2 = at (i - 1), y3 = at (i);
            float expected = 0.0f;
            if (c.mode == kHermite)
            {
                const float t2 = t * t, t3 = t2 * t;
                const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f, h10 = t3 - 2.0f * t2 + t;
                const float h01 = 3.0f * t2 - 2.0f * t3, h11 = t3 - t2;
                const float m0 = (y2 - y0) * 0.5f, m1 = (y3 - y1) * 0.5f;
                expected = y1 * h00 + m0 * h10 + m1 * h11 + y2 * h01;
            }
            else
            {
                const float a0 = y3 - y2 - y0 + y1, a1 = y0 - y1 - a0, a2 = y2 - y0, a3 = y1;
                // The comparison is exact, so the grouping matters: referenceAt() evaluates the
                // same cubic as nested products, which can round differently in float.
                expected = a0 * t * (t * t) + a1 * (t * t) + a2 * t + a3;
            }
            ASSERT_EQ (result.out[0][k], expected)
                << "mode " << c.mode << " step " << c.step << " output " << k;
            // The sum is exact: a float step has 24 significant bits, and positions of this size
            // leave a double bits to spare.
            position += static_cast<double> (c.step);
        }
    }
}

TEST (FastResample, UnitStepDelaysByTwoSamplesExactly)
{
    for (int mode : {kPlainCubic, kHermite})
    {
        const auto input = noise (300, 3);
        auto rs = makeConverter (1, 100, mode);
        const auto result = stream (*rs, {input}, {100, 37, 63}, 1.0f);
        // With t = 0 both formulas reduce to y1, which is input sample k - 2, so rounding plays no
        // part and equality can be exact. Outputs 0 and 1 fall on the silence before the stream.
        ASSERT_EQ (result.out[0].size(), input.size());
        EXPECT_EQ (result.out[0][0], 0.0f);
        EXPECT_EQ (result.out[0][1], 0.0f);
        for (std::size_t k = 2; k < input.size(); ++k)
            ASSERT_EQ (result.out[0][k], input[k - 2]) << "mode " << mode << " output " << k;
    }
}

TEST (FastResample, StreamingInOddBlocksEqualsOneShot)
{
    const int total = 4099;
    const auto input = noise (total, 11);
    for (int mode : {kPlainCubic, kHermite})
    {
        for (float step : {0.37f, 0.9187f, 1.0884f, 2.5f})
        {
            // One converter takes all 4099 frames in a single call, the other gets them in small
            // blocks. There is no tolerance, so the carried position and history must not differ
            // even by a rounding.
            auto whole = makeConverter (1, total, mode);
            const auto oneShot = stream (*whole, {input}, {total}, step);
            auto pieces = makeConverter (1, total, mode);
            const auto streamed = stream (*pieces, {input}, {1, 7, 13, 255, 3, 1000}, step);
            EXPECT_EQ (streamed.out[0], oneShot.out[0]) << "mode " << mode << " step " << step;
        }
    }
}

TEST (FastResample, SineKeepsFrequencyAndLevelThroughRoundTrip)
{
    const double inRate = 44100.0, outRate = 48000.0;
    const double frequency = 1000.0, amplitude = 0.5;
    const int total = 44100;
    const auto input = sine (total, frequency, inRate, amplitude);
    for (int mode : {kPlainCubic, kHermite})
    {
        auto up = makeConverter (1, 512, mode);
        // Rounding the ratio to float shifts 1000 Hz by less than 0.0001 Hz, far inside the 0.01
        // Hz tolerance.
        const auto there = stream (*up, {input}, {512, 100}, static_cast<float> (inRate / outRate));
        auto down = makeConverter (1, 1024, mode);
        const auto back = stream (*down, {there.out[0]}, {333, 1024}, static_cast<float> (outRate / inRate));

        const auto& mid = there.out[0];
        EXPECT_NEAR (measureFrequency (mid, 1000, 32768, frequency, 5.0, outRate), frequency, 0.01);
        EXPECT_NEAR (std::abs (tone (mid, 1000, 32768, frequency, outRate)), amplitude, amplitude * 0.005);

        const auto& res = back.out[0];
        ASSERT_GT (res.size(), 33000u);
        EXPECT_NEAR (measureFrequency (res, 500, 32768, frequency, 5.0, inRate), frequency, 0.01);
        EXPECT_NEAR (std::abs (tone (res, 500, 32768, frequency, inRate)), amplitude, amplitude * 0.01);
    }
}

TEST (FastResample, RefusedCallsWriteNothingAndKeepTheStream)
{
    const auto input = noise (64, 5);
    struct Case
    {
        const char* what;
        int frames;
        float step;
    };
    const Case cases[] = {
        {"more frames than the block size", 65, 1.0f},
        {"negative frames", -1, 1.0f},
        {"zero step", 64, 0.0f},
        {"negative step", 64, -1.0f},
        {"step below the range", 64, CFastResample::kMinStep * 0.5f},
        {"step above the range", 64, CFastResample::kMaxStep * 2.0f},
        {"not-a-number step", 64, std::nanf ("")},
        {"infinite step", 64, INFINITY},
    };
    for (const auto& c : cases)
    {
        auto rs = makeConverter (1, 64, kHermite);
        auto reference = makeConverter (1, 64, kHermite);
        std::vector<float> longInput (200, 0.0f);
        std::copy (input.begin(), input.end(), longInput.begin());
        float* in[] = {longInput.data()};
        std::vector<float> out (300, -7.0f), expected (300, 0.0f);
        float* o[] = {out.data()};
        float* e[] = {expected.data()};

        // This call leaves both converters in mid-stream: 64 frames at step 0.75 give 86 outputs,
        // the last at 63.75, and the next position lies 0.5 into the following block. A refused
        // call that disturbed this state would show in the comparison below.
        const int n0 = rs->process (in, 64, o, 0.75f);
        ASSERT_EQ (reference->process (in, 64, e, 0.75f), n0);
        // Samples within [-1, 1] cannot interpolate to -7, so a first output that still holds it
        // was not written.
        std::fill (out.begin(), out.end(), -7.0f);

        EXPECT_EQ (rs->process (in, c.frames, o, c.step), 0) << c.what;
        EXPECT_EQ (rs->getLastStatus(), kResampleErrorInvalidArgument) << c.what;
        EXPECT_EQ (out[0], -7.0f) << c.what;

        // The stream continues as if the refused call had not happened.
        const int n = rs->process (in, 64, o, 0.75f);
        EXPECT_EQ (rs->getLastStatus(), kResampleOk);
        ASSERT_EQ (n, reference->process (in, 64, e, 0.75f)) << c.what;
        for (int k = 0; k < n; ++k)
            ASSERT_EQ (out[std::size_t (k)], expected[std::size_t (k)]) << c.what;
    }
}

TEST (FastResample, InitAndProcessStatus)
{
    // Constructed but not initialised, so process() has to refuse even valid arguments.
    CFastResample notReady (1, 64, kHermite);
    float sample = 1.0f, result = 0.0f;
    float* in[] = {&sample};
    float* out[] = {&result};
    EXPECT_EQ (notReady.process (in, 1, out, 1.0f), 0);
    EXPECT_EQ (notReady.getLastStatus(), kResampleErrorInvalidArgument);

    struct Case
    {
        int channels;
        int blockSize;
        int expected;
    };
    const Case cases[] = {{1, 64, kResampleOk},
                          {8, 32768, kResampleOk},
                          {0, 64, kResampleErrorInvalidArgument},
                          {1, 0, kResampleErrorInvalidArgument},
                          {1, -5, kResampleErrorInvalidArgument},
                          {1, 0x7fffffff, kResampleErrorInvalidArgument}};
    for (const auto& c : cases)
    {
        // The constructor gets a block size of 16, so getBlockSize() shows that init() takes over
        // its argument, even a refused one such as -5. A channel count of 0 goes to the
        // constructor, but init() reports it.
        CFastResample rs (c.channels, 16, 0);
        EXPECT_EQ (rs.init (c.blockSize), c.expected) << c.channels << " x " << c.blockSize;
        EXPECT_EQ (rs.getBlockSize(), c.blockSize);
    }

    // The form without an argument keeps the constructor's block size.
    CFastResample stored (2, 128, 0);
    EXPECT_EQ (stored.init(), kResampleOk);
    std::vector<float> a (128, 0.5f), b (128, 0.5f), oa (300), ob (300);
    float* ins[] = {a.data(), b.data()};
    float* outs[] = {oa.data(), ob.data()};
    // 128 frames at step 0.5 give 256 outputs; one frame more exceeds the stored block size and is
    // refused.
    EXPECT_EQ (stored.process (ins, 128, outs, 0.5f), 256);
    EXPECT_EQ (stored.process (ins, 129, outs, 0.5f), 0);
}

TEST (FastResample, ResetGivesTheFreshConverterBack)
{
    const auto input = noise (500, 9);
    auto rs = makeConverter (1, 500, kPlainCubic);
    const auto first = stream (*rs, {input}, {123}, 0.81f);
    // The first run leaves its last samples and read position behind; without the reset the second
    // run would start from them instead of from silence.
    rs->reset();
    const auto second = stream (*rs, {input}, {123}, 0.81f);
    EXPECT_EQ (first.out[0], second.out[0]);
}

TEST (FastResample, ProcessingAllocatesNothing)
{
    auto rs = makeConverter (2, 512, kHermite);
    std::vector<float> a = noise (512, 1), b = noise (512, 2), oa (2048), ob (2048);
    float* in[] = {a.data(), b.data()};
    float* out[] = {oa.data(), ob.data()};
    // The converter and the buffers allocate, so they are built before the probe. The loop varies
    // the frames from 512 to 413 and the step from 0.5 to 1.49; its largest call gives 1024
    // outputs, within the 2048 entries.
    const ostftest::AllocationProbe probe;
    for (int i = 0; i < 100; ++i)
        rs->process (in, 512 - i, out, 0.5f + 0.01f * static_cast<float> (i));
    rs->reset();
    probe.expectNone ("processing");
}

TEST (FastResample, VersionTexts)
{
    // Both texts are matched whole, so these literals have to change together with the library's
    // version and build texts.
    EXPECT_STREQ (ostfResampleGetVersion(), "3.1.8+045cb6c");
    EXPECT_STREQ (ostfResampleGetBuildDate(), "Oct 17 2023");
}
