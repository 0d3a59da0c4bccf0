// Randomised streams through the converters: block sizes, ratios and refused calls change at
// random points. Every run uses a fixed seed; runs that once failed stay in the tables.
//
// What every run holds: counts as documented (predicted exactly by the sinc cores), nothing written
// past the returned count, output finite and bounded, a refused call leaves the stream exactly as
// a twin converter that never saw it, and the input consumed tracks the outputs times the step.

#include <dsp/resample/FastResample.h>
#include <dsp/resample/ResampleCore.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// Guard frames behind every output block, filled with a value no converter produces.
constexpr int kGuard = 16;
// Finite on purpose: it equals itself under ==, which a NaN would not, and it lies far above the
// 1.5 and 2.0 bounds, so an output slot the converter left unwritten fails the range check as
// well.
constexpr float kSentinel = 1.0e30f;

// Draws are turned into numbers by hand because the standard fixes the sequence of mt19937 but not
// the results of its distribution classes. All decisions of a run come from one generator, so
// adding, removing or reordering a draw changes everything after it for that seed.
struct Random
{
    explicit Random (uint32_t seed) : gen (seed) {}
    // Both ends are included and lo must not exceed hi. For integer (0, 9) a raw draw of 23 gives
    // 23 % 10 = 3.
    int integer (int lo, int hi)
    {
        return lo + static_cast<int> (gen() % static_cast<uint32_t> (hi - lo + 1));
    }
    // The divisor is 2^32, one more than the largest draw, so the fraction stays below 1. A raw
    // draw of 2^31 in real (-1, 1) gives 0. Casting the result to float can still round it up to
    // hi.
    double real (double lo, double hi)
    {
        return lo + (hi - lo) * (static_cast<double> (gen()) / 4294967296.0);
    }
    // Uniform in the logarithm, so each octave is equally likely: between 1/16 and 16 about half
    // of the draws fall below 1. Both limits must be positive.
    double logUniform (double lo, double hi) { return std::exp (real (std::log (lo), std::log (hi))); }
    bool chance (int oneIn) { return integer (1, oneIn) == 1; }
    std::mt19937 gen;
};

// Test input in [-1, 1]: noise, a full-scale square wave or silence, switching at random.
void fillInput (Random& rng, std::vector<float>& x, int count)
{
    // Kind and period are drawn even when the period goes unused or count is 0; only noise takes
    // further draws, one per sample. With a period of 3 the square wave runs +1 +1 +1 -1 -1 -1.
    // Samples from count on keep what an earlier block left there.
    const int kind = rng.integer (0, 2);
    const int period = rng.integer (2, 200);
    for (int i = 0; i < count; ++i)
        x[static_cast<size_t> (i)] = kind == 0   ? static_cast<float> (rng.real (-1.0, 1.0))
                                     : kind == 1 ? ((i / period) % 2 == 0 ? 1.0f : -1.0f)
                                                 : 0.0f;
}

::testing::AssertionResult blockSane (const std::vector<float>& out, int count, float bound)
{
    // The finite test has to stand beside the bound, since a comparison with NaN is false and
    // would let it through.
    for (int i = 0; i < count; ++i)
    {
        const float v = out[static_cast<size_t> (i)];
        if (!std::isfinite (v) || std::fabs (v) > bound)
            return ::testing::AssertionFailure() << "output " << v << " at " << i;
    }
    // Runs to the end of the vector, so the caller decides by its size how far an overrun is seen.
    // With a count of 0 the whole buffer must be untouched, which is how refused calls are
    // checked.
    for (size_t i = static_cast<size_t> (count); i < out.size(); ++i)
        if (out[i] != kSentinel)
            return ::testing::AssertionFailure()
                   << "written past the count at " << i << " (count " << count << ")";
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// Cubic converter
// ---------------------------------------------------------------------------------------------

struct CubicRun
{
    int channels;
    // Largest frame count a valid call may pass; each block draws its own length from 0 up to
    // this.
    int blockSize;
    // Handed to the constructor as its third argument.
    int mode;
    uint32_t seed;
    int blocks;
};

class FastResampleStress : public ::testing::TestWithParam<CubicRun>
{
};

TEST_P (FastResampleStress, RandomStreamStaysSane)
{
    const CubicRun& run = GetParam();
    SCOPED_TRACE ("seed " + std::to_string (run.seed));
    // Both converters are built alike and get the same accepted calls, so a difference between
    // them can only come from the refused calls that `a` alone receives.
    CFastResample a (run.channels, run.blockSize, run.mode);
    CFastResample twin (run.channels, run.blockSize, run.mode);
    ASSERT_EQ (a.init(), kResampleOk);
    ASSERT_EQ (twin.init(), kResampleOk);

    Random rng (run.seed);
    const auto channels = static_cast<size_t> (run.channels);
    // One frame more than the block size, so that the refused call with blockSize + 1 frames still
    // points at real memory.
    std::vector<std::vector<float>> in (channels,
                                        std::vector<float> (static_cast<size_t> (run.blockSize) + 1));
    std::vector<std::vector<float>> outA (channels), outB (channels);
    std::vector<float*> inPtr (channels), outPtrA (channels), outPtrB (channels);
    for (size_t c = 0; c < channels; ++c)
        inPtr[c] = in[c].data();

    // The sum of outputs times their step equals the input taken, up to the read position that
    // carries over at either end.
    double inputTaken = 0.0, outputTimesStep = 0.0, largestStep = 0.0;
    for (int b = 0; b < run.blocks; ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        // 0 selects steps near the minimum, 1 the large steps, and the other eight values keep the
        // ordinary step.
        const int pick = rng.integer (0, 9);
        // Mostly ordinary ratios; sometimes the extremes of the accepted range (with short blocks,
        // so that the output of the smallest steps stays small).
        float step = static_cast<float> (rng.logUniform (1.0 / 16.0, 16.0));
        int frames = rng.integer (0, run.blockSize);
        if (pick == 0)
        {
            // The factor is at least 1, which keeps the step inside the accepted range. At most 8
            // frames go with it because the output count grows as frames / step.
            step = CFastResample::kMinStep * static_cast<float> (rng.real (1.0, 4.0));
            frames = std::min (frames, 8);
        }
        else if (pick == 1)
            step = static_cast<float> (rng.logUniform (64.0, CFastResample::kMaxStep));
        for (size_t c = 0; c < channels; ++c)
            fillInput (rng, in[c], frames);

        if (rng.chance (6))
        {
            // A call the converter must refuse; only `a` sees it.
            const float badSteps[] = {0.0f,
                                      -1.0f,
                                      std::numeric_limits<float>::quiet_NaN(),
                                      CFastResample::kMaxStep * 2.0f,
                                      CFastResample::kMinStep / 2.0f,
                                      std::numeric_limits<float>::infinity()};
            const bool tooLong = rng.chance (3);
            // An over-long call carries the valid step 1, so its length is the only reason to
            // refuse it. A bad step goes with a valid length, which may be 0: the step has to be
            // rejected even when there is nothing to convert.
            const float bad = tooLong ? 1.0f : badSteps[rng.integer (0, 5)];
            for (size_t c = 0; c < channels; ++c)
            {
                outA[c].assign (static_cast<size_t> (run.blockSize) * 2 + kGuard, kSentinel);
                outPtrA[c] = outA[c].data();
            }
            EXPECT_EQ (a.process (inPtr.data(), tooLong ? run.blockSize + 1 : frames, outPtrA.data(), bad),
                       0);
            EXPECT_EQ (a.getLastStatus(), kResampleErrorInvalidArgument);
            for (size_t c = 0; c < channels; ++c)
                ASSERT_TRUE (blockSane (outA[c], 0, 0.0f));
        }
        // Both converters must restart at the same block, and the running sums with them, because
        // the read position carried over from earlier blocks is gone.
        if (rng.chance (40))
        {
            a.reset();
            twin.reset();
            inputTaken = outputTimesStep = largestStep = 0.0;
        }

        // Upper limit for the outputs of one block: 100 frames at step 3 give ceil (33.3) + 2 =
        // 36. The extra two cover rounding and the carried read position, so even an empty block
        // has room for two.
        const int capacity = static_cast<int> (std::ceil (frames / step)) + 2;
        for (size_t c = 0; c < channels; ++c)
        {
            outA[c].assign (static_cast<size_t> (capacity + kGuard), kSentinel);
            outB[c].assign (static_cast<size_t> (capacity + kGuard), kSentinel);
            outPtrA[c] = outA[c].data();
            outPtrB[c] = outB[c].data();
        }
        const int n = a.process (inPtr.data(), frames, outPtrA.data(), step);
        const int nTwin = twin.process (inPtr.data(), frames, outPtrB.data(), step);
        ASSERT_EQ (a.getLastStatus(), kResampleOk);
        ASSERT_EQ (n, nTwin);
        ASSERT_LE (n, capacity);
        for (size_t c = 0; c < channels; ++c)
        {
            // Four-point interpolation of [-1, 1] stays within the sum of its weights' magnitudes.
            ASSERT_TRUE (blockSane (outA[c], n, 1.5f));
            // Exact equality over the whole vectors, guard frames included. As outA has just
            // passed the guard check, this also shows that the twin wrote nothing past its count.
            ASSERT_EQ (outA[c], outB[c]);
        }
        inputTaken += frames;
        outputTimesStep += static_cast<double> (n) * step;
        // The largest step since the last reset is kept, not the current one: a block at step 16
        // can leave the read position almost 16 frames past the input, and short blocks with small
        // steps after it still carry that lead. For 10 frames at step 3, three or four outputs
        // count as 9 or 12, both within the limit of 4.
        largestStep = std::max (largestStep, static_cast<double> (step));
        // The read position left over at the end is less than one step past the input.
        ASSERT_NEAR (outputTimesStep, inputTaken, largestStep + 1.0);
    }
}

// Fields in order: channels, block size, mode, seed, blocks. The block size of 1 forces the state
// to carry over between calls with at most one new frame each.
const CubicRun kCubicRuns[] = {
    {1, 1, 0, 1u, 400},    {2, 64, 1, 2u, 400}, {1, 512, 0, 3u, 300},
    {3, 4096, 1, 4u, 120}, {2, 7, 0, 5u, 500},  {8, 300, 1, 6u, 150},
};

INSTANTIATE_TEST_SUITE_P (Seeds, FastResampleStress, ::testing::ValuesIn (kCubicRuns));
// ---------------------------------------------------------------------------------------------
// Windowed-sinc cores
// ---------------------------------------------------------------------------------------------

struct SincRun
{
    int type;
    int filterSize;
    // Largest frame count per call, given to createInstance and used as the upper limit for random
    // block lengths.
    int maxFrames;
    int channels;
    uint32_t seed;
    int blocks;
};

class ResampleCoreStress : public ::testing::TestWithParam<SincRun>
{
};

// Owns one core and releases it on scope exit, which matters because a failing ASSERT returns from
// the test early. Don't copy a handle: the copy would hold the same pointer, and the core would be
// destroyed twice.
struct CoreHandle
{
    CResampleBase* p = nullptr;
    ~CoreHandle() { CResampleBase::destroyInstance (&p); }
};

TEST_P (ResampleCoreStress, RandomStreamStaysSane)
{
    const SincRun& run = GetParam();
    SCOPED_TRACE ("seed " + std::to_string (run.seed));
    const bool int16 = run.type == CResampleBase::kTypeInt16;
    CoreHandle a, twin;
    ASSERT_EQ (CResampleBase::createInstance (&a.p, run.filterSize, run.maxFrames, run.channels, run.type, 0),
               kResampleOk);
    ASSERT_EQ (
        CResampleBase::createInstance (&twin.p, run.filterSize, run.maxFrames, run.channels, run.type, 0),
        kResampleOk);

    Random rng (run.seed);
    const float rates[] = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const auto channels = static_cast<size_t> (run.channels);
    std::vector<float> mono (static_cast<size_t> (run.maxFrames) + 1);
    std::vector<float> inF (channels * (static_cast<size_t> (run.maxFrames) + 1));
    std::vector<int16_t> inI (inF.size());
    std::vector<float> outA, outB;
    std::vector<int16_t> outAI, outBI;

    // Output time: every output moves the filter on by 1 / ratio input frames; all but the
    // look-ahead of the input given is covered.
    double inputGiven = 0.0, outputTime = 0.0, smallestRatio = 1.0e9;
    for (int b = 0; b < run.blocks; ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        const float inRate = rates[rng.integer (0, 5)];
        // Output rate over input rate, the inverse of the cubic converter's step. One block in
        // eight, on average, may go up to 64 instead of 4.
        const float ratio = static_cast<float> (rng.logUniform (1.0 / 200.0, rng.chance (8) ? 64.0 : 4.0));
        const float outRate = inRate * ratio;
        const int frames = rng.integer (0, run.maxFrames);
        for (size_t c = 0; c < channels; ++c)
        {
            fillInput (rng, mono, frames);
            for (int i = 0; i < frames; ++i)
            {
                const size_t k = static_cast<size_t> (i) * channels + c;
                inF[k] = 0.9f * mono[static_cast<size_t> (i)];
                // Both formats are filled whatever the core's type, so the random sequence does
                // not depend on it. The factor 0.9 keeps the result within int16: a full-scale
                // sample becomes 0.9 * 32767 = 29490.3, rounded to 29490.
                inI[k] = static_cast<int16_t> (std::lrint (inF[k] * 32767.0f));
            }
        }
        const void* in = int16 ? static_cast<const void*> (inI.data()) : inF.data();

        if (rng.chance (6))
        {
            // Calls the core must refuse; only `a` sees them.
            const int which = rng.integer (0, 4);
            const int badFrames = which == 0 ? run.maxFrames + 1 : frames;
            const int badChannels = which == 1 ? run.channels + 1 : run.channels;
            const float badIn = which == 2   ? 0.0f
                                : which == 3 ? std::numeric_limits<float>::quiet_NaN()
                                             : inRate;
            const float badOut = which == 4 ? inRate * CResampleBase::kMaxRatio * 2.0f : outRate;
            std::vector<float> scratch (static_cast<size_t> (run.maxFrames) * 64 * (channels + 1), kSentinel);
            std::vector<int16_t> scratchI (scratch.size(), 0x5a5a);
            void* out = int16 ? static_cast<void*> (scratchI.data()) : scratch.data();
            // For these values of `which` the frame and channel counts are valid, so the rates
            // alone (zero, NaN, or an output rate at twice the largest ratio) must cause the
            // refusal.
            if (which != 0 && which != 1)
            {
                EXPECT_EQ (a.p->processInterleaved (in, out, badIn, badOut, badChannels, badFrames), 0);
                EXPECT_EQ (a.p->getLastStatus(), kResampleErrorInvalidArgument);
            }
            else if (badFrames * (channels + 1) <= inF.size())
            {
                EXPECT_EQ (a.p->processInterleaved (in, out, badIn, badOut, badChannels, badFrames), 0);
                EXPECT_EQ (a.p->getLastStatus(), kResampleErrorInvalidArgument);
            }
            EXPECT_TRUE (
                std::all_of (scratch.begin(), scratch.end(), [] (float v) { return v == kSentinel; }));
            EXPECT_TRUE (
                std::all_of (scratchI.begin(), scratchI.end(), [] (int16_t v) { return v == 0x5a5a; }));
        }
        if (rng.chance (40))
        {
            a.p->reset();
            twin.p->reset();
            inputGiven = outputTime = 0.0;
            // Has to restart with the reset, since the look-ahead allowed below is derived from
            // the smallest ratio of the stream so far.
            smallestRatio = 1.0e9;
        }

        // Ask before processing: the answer belongs to the state the stream is in now, and the
        // call below moves it on. The count is in frames, hence the multiplication by the channels
        // for the buffer size.
        const int predicted = a.p->getNumOutputFrames (frames, inRate, outRate);
        ASSERT_GE (predicted, 0);
        const size_t outSamples = static_cast<size_t> (predicted) * channels;
        int n, nTwin;
        if (int16)
        {
            // The fill value 0x5a5a is an ordinary sample value for int16, so only the region
            // behind the predicted output can be tested against it. The guard is counted in
            // samples here, not in frames.
            outAI.assign (outSamples + kGuard, 0x5a5a);
            outBI.assign (outSamples + kGuard, 0x5a5a);
            n = a.p->processInterleaved (in, outAI.data(), inRate, outRate, run.channels, frames);
            nTwin = twin.p->processInterleaved (in, outBI.data(), inRate, outRate, run.channels, frames);
            ASSERT_TRUE (std::all_of (outAI.begin() + static_cast<std::ptrdiff_t> (outSamples), outAI.end(),
                                      [] (int16_t v) { return v == 0x5a5a; }));
            ASSERT_EQ (outAI, outBI);
        }
        else
        {
            outA.assign (outSamples + kGuard, kSentinel);
            outB.assign (outSamples + kGuard, kSentinel);
            n = a.p->processInterleaved (in, outA.data(), inRate, outRate, run.channels, frames);
            nTwin = twin.p->processInterleaved (in, outB.data(), inRate, outRate, run.channels, frames);
            // Band-limited interpolation of a full-scale square wave rings a little above it.
            ASSERT_TRUE (blockSane (outA, static_cast<int> (outSamples), 2.0f));
            ASSERT_EQ (outA, outB);
        }
        ASSERT_EQ (a.p->getLastStatus(), kResampleOk);
        ASSERT_EQ (n, predicted) << frames << " frames at " << inRate << " -> " << outRate;
        ASSERT_EQ (n, nTwin);
        inputGiven += frames;
        // At ratio 0.5 each output stands for 2 input frames.
        outputTime += static_cast<double> (n) / ratio;
        smallestRatio = std::min (smallestRatio, static_cast<double> (ratio));
        // Behind the input by at most the two margins the core holds back (the margin grows as
        // the ratio falls and stays until a reset) and one output step.
        const double margin = std::max (1.0, 1.0 / smallestRatio) * (run.filterSize + 1) + 1.0;
        const double lookAhead = 2.0 * margin + 1.0 / smallestRatio;
        ASSERT_LE (outputTime, inputGiven + 1.0 / smallestRatio);
        ASSERT_GE (outputTime, inputGiven - lookAhead - 1.0);
    }
}

// Fields in order: type, filter size, largest block, channels, seed, blocks. The row with a
// largest block of 1 feeds its long filter at most one frame per call.
const SincRun kSincRuns[] = {
    {CResampleBase::kTypeFloat, 13, 512, 2, 11u, 300},  {CResampleBase::kTypeFloat, 1, 64, 1, 12u, 400},
    {CResampleBase::kTypeFloat, 120, 1024, 3, 13u, 80}, {CResampleBase::kTypeInt16, 13, 256, 2, 14u, 300},
    {CResampleBase::kTypeInt16, 40, 1, 1, 15u, 500},    {CResampleBase::kTypeFloat, 7, 4096, 1, 16u, 60},
};

INSTANTIATE_TEST_SUITE_P (Seeds, ResampleCoreStress, ::testing::ValuesIn (kSincRuns));

// ---------------------------------------------------------------------------------------------
// One core per channel
// ---------------------------------------------------------------------------------------------

TEST (HQResampleStress, RandomBlocksAndRatiosMatchPerChannelCores)
{
    for (const uint32_t seed : {21u, 22u, 23u})
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        Random rng (seed);
        const int channels = rng.integer (1, 4);
        const int maxFrames = rng.integer (1, 1024);
        // Exact equality below needs the reference cores to have the same filter size and block
        // limit as this converter.
        CHQResample hq (channels, maxFrames, 13);
        ASSERT_EQ (hq.init (maxFrames), kResampleOk);
        std::vector<CoreHandle> refs (static_cast<size_t> (channels));
        for (auto& r : refs)
            ASSERT_EQ (CResampleBase::createInstance (&r.p, 13, maxFrames, 1, CResampleBase::kTypeFloat, 0),
                       kResampleOk);

        std::vector<std::vector<float>> in (static_cast<size_t> (channels),
                                            std::vector<float> (static_cast<size_t> (maxFrames)));
        std::vector<std::vector<float>> out (static_cast<size_t> (channels));
        std::vector<float*> inPtr, outPtr (static_cast<size_t> (channels));
        for (auto& row : in)
            inPtr.push_back (row.data());
        for (int b = 0; b < 200; ++b)
        {
            // Passed below as the input rate against an output rate of 1, so it counts input
            // frames per output: 4 gives about one output for four frames. In the core test above,
            // the ratio runs the other way.
            const float ratio = static_cast<float> (rng.logUniform (1.0 / 8.0, 8.0));
            const int frames = rng.integer (0, maxFrames);
            for (auto& row : in)
                fillInput (rng, row, frames);
            // The first core can answer for all of them, as they get the same lengths, ratios and
            // resets.
            const int predicted = refs[0].p->getNumOutputFrames (frames, ratio, 1.0f);
            for (size_t c = 0; c < out.size(); ++c)
            {
                out[c].assign (static_cast<size_t> (predicted + kGuard), kSentinel);
                // Taken anew for each block because assign may move the storage. The input rows
                // are not resized, so their pointers are set once before the loop.
                outPtr[c] = out[c].data();
            }
            const int n = hq.process (inPtr.data(), frames, outPtr.data(), ratio);
            ASSERT_EQ (n, predicted);
            for (size_t c = 0; c < out.size(); ++c)
            {
                // Filled with the same sentinel as the converter's output, so comparing the whole
                // vectors covers the guard frames too.
                std::vector<float> ref (static_cast<size_t> (predicted + kGuard), kSentinel);
                ASSERT_EQ (refs[c].p->processInterleaved (in[c].data(), ref.data(), ratio, 1.0f, 1, frames),
                           n);
                ASSERT_TRUE (blockSane (out[c], n, 2.0f));
                ASSERT_EQ (out[c], ref);
            }
            if (rng.chance (30))
            {
                // The converter and all reference cores restart together; one left out would keep
                // its old history and differ from the next block on.
                hq.reset();
                for (auto& r : refs)
                    r.p->reset();
            }
        }
    }
}
} // namespace
