/*
 * Checks a streaming sample-rate converter by exact output counts, by a filter computed
 * independently in double precision, and by comparing cores fed in different ways. Signals mostly
 * run through stream, which asks getNumOutputFrames for a count and then calls processInterleaved
 * with the same arguments. A core keeps its position and its last input frames between calls, so
 * tests of first-call behaviour build a new core or call reset. The sample format is fixed at
 * creation (type 0 float, type 1 int16) and processInterleaved takes untyped buffers, so the
 * caller must match them. CHQResample is held against one mono core per channel.
 */
#include <dsp/resample/ResampleCore.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/vector/VectorLib.h>
#include <dsp/vector/testing/AllocationCounter.h>

#include "SignalProbe.h"
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using ostf::MathConstants;

using namespace resampletest;

namespace
{
// Owns a core for the length of a test.
struct Core
{
    // Starts as null because createInstance leaves the pointer alone for a bad filter size;
    // destroyInstance accepts a null instance, so the destructor still works then.
    CResampleBase* p = nullptr;
    Core (int filterSize, int maxFrames, int channels, int type)
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not permit. A failed creation is therefore reported without ending the test.
        EXPECT_EQ (CResampleBase::createInstance (&p, filterSize, maxFrames, channels, type, 0), kResampleOk);
    }
    ~Core() { CResampleBase::destroyInstance (&p); }
    CResampleBase* operator->() const { return p; }
    // A copy would hold the same instance, and both destructors would destroy it.
    Core (const Core&) = delete;
    Core& operator= (const Core&) = delete;
};

// Streams interleaved `input` through a core in blocks cycling through `blocks`, checking that
// getNumOutputFrames predicts every count, and returns the concatenated output.
template <typename Sample>
std::vector<Sample> stream (CResampleBase* core, const std::vector<Sample>& input, int channels,
                            const std::vector<int>& blocks, float inRate, float outRate,
                            std::vector<int>* counts = nullptr)
{
    // Counts frames, not samples: 12000 stereo samples are 6000 frames. Block sizes and
    // predictions are in frames too.
    const int total = static_cast<int> (input.size()) / channels;
    std::vector<Sample> result;
    std::vector<Sample> out;
    int done = 0;
    for (std::size_t b = 0; done < total; ++b)
    {
        // The last block is cut to what is left. With 6000 frames and blocks {1, 3, 250, 7, 999,
        // 2}, four rounds of 1262 use 5048, and in the fifth round 999 shrinks to 691. Block sizes
        // must be positive, or the loop makes no progress.
        const int frames = std::min (blocks[b % blocks.size()], total - done);
        // Has to be asked before processing, since the count depends on the frames the core holds
        // at that moment and processInterleaved changes them.
        const int predicted = core->getNumOutputFrames (frames, inRate, outRate);
        // One spare frame gives room for a count that is one too high, so it shows up as a
        // mismatch below and not as a write past the end.
        out.assign (static_cast<std::size_t> ((predicted + 1) * channels), Sample (0));
        const int n = core->processInterleaved (input.data() + static_cast<std::size_t> (done) * channels,
                                                out.data(), inRate, outRate, channels, frames);
        EXPECT_EQ (core->getLastStatus(), kResampleOk);
        EXPECT_EQ (n, predicted) << "block " << b << " of " << frames << " frames at " << inRate << " -> "
                                 << outRate;
        if (counts != nullptr)
            counts->push_back (n);
        // Takes the smaller count so that a wrong n cannot carry the copy beyond the predicted
        // frames.
        result.insert (result.end(), out.begin(), out.begin() + std::min (n, predicted) * channels);
        done += frames;
    }
    // The look-ahead frames stay in the core and are not flushed: 1000 frames at ratio 1 with
    // filter size 6 return 986.
    return result;
}

// The filter wing in double precision: entry i of a table with 256 entries per zero crossing.
double referenceWing (int i, int filterSize)
{
    // The cutoff as a fraction of the input's half rate; it rises slightly with the filter size,
    // to 0.9046875 for size 6.
    const double rolloff = 0.9 + filterSize * 0.025 * 0.03125;
    const int count = filterSize * 256;
    auto i0 = [] (double x)
    {
        // Power series of the modified Bessel function I0: term holds (x/2)^k / k!, and its square
        // is added. At the largest argument used, 9, the terms vanish long before k reaches 500.
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 500; ++k)
        {
            term *= (x / 2) / k;
            sum += term * term;
        }
        return sum;
    };
    const double x = i / 256.0;
    // sin(pi * x * rolloff) / (pi * x) is 0 / 0 at the centre; its limit there is rolloff.
    const double sinc = i == 0 ? rolloff
                               : std::sin (MathConstants<double>::twoPi / 2 * x * rolloff) /
                                     (MathConstants<double>::twoPi / 2 * x);
    // Runs from 0 at the centre to 1 at the last entry, count - 1. A larger i would make the
    // square root negative and the result not-a-number, so callers test the range first and use 0
    // beyond it.
    const double r = static_cast<double> (i) / (count - 1);
    return sinc * i0 (9.0 * std::sqrt (1.0 - r * r)) / i0 (9.0);
}

std::vector<std::int16_t> toInt16 (const std::vector<float>& x, double scale)
{
    std::vector<std::int16_t> y (x.size());
    // Rounds to the nearest integer after clamping, as converting an out-of-range value would not
    // give a usable sample. The limits are symmetric, so -32768 never occurs.
    for (std::size_t n = 0; n < x.size(); ++n)
        y[n] = static_cast<std::int16_t> (std::lrint (std::clamp (x[n] * scale, -32767.0, 32767.0)));
    return y;
}

std::vector<float> toFloat (const std::vector<std::int16_t>& x, double scale)
{
    std::vector<float> y (x.size());
    // Undoes toInt16 when given the same scale, apart from rounding and clamping.
    for (std::size_t n = 0; n < x.size(); ++n)
        y[n] = static_cast<float> (x[n] / scale);
    return y;
}
} // namespace

TEST (ResampleCore, CreateInstanceStatus)
{
    struct Case
    {
        int filterSize;
        int maxFrames;
        int channels;
        int type;
        int expected;
        bool outCleared; // whether the caller's pointer is touched at all
    };
    // Filter sizes 1 and 120 are accepted while 0 and 121 are refused, which fixes both ends of
    // the range. The row with 0x7fffffff frames and two channels asks for a sample count that no
    // longer fits an int.
    const Case cases[] = {
        {0, 1024, 1, 0, kResampleErrorInvalidArgument, false},
        {121, 1024, 1, 0, kResampleErrorInvalidArgument, false},
        {-3, 1024, 1, 1, kResampleErrorInvalidArgument, false},
        {6, 1024, 1, 2, kResampleErrorInvalidArgument, true},
        {6, 1024, 1, -1, kResampleErrorInvalidArgument, true},
        {6, 1024, 0, 0, kResampleErrorInvalidArgument, true},
        {6, -1, 1, 0, kResampleErrorInvalidArgument, true},
        {6, 0x7fffffff, 2, 0, kResampleErrorInvalidArgument, true},
        {1, 16384, 1, 0, kResampleOk, true},
        {6, 16384, 2, 0, kResampleOk, true},
        {120, 4096, 2, 1, kResampleOk, true},
    };
    int sentinel = 0;
    for (const auto& c : cases)
    {
        // A recognisable non-null address that is never dereferenced. It tells a pointer left
        // untouched from one set to null, which starting with null could not do.
        auto* const marker = reinterpret_cast<CResampleBase*> (&sentinel);
        CResampleBase* core = marker;
        EXPECT_EQ (CResampleBase::createInstance (&core, c.filterSize, c.maxFrames, c.channels, c.type, 1),
                   c.expected)
            << c.filterSize << " " << c.type;
        if (c.expected == kResampleOk)
        {
            // These checks must stop the test, because destroying a null or marker pointer below
            // would prove nothing or corrupt the stack.
            ASSERT_NE (core, nullptr);
            ASSERT_NE (core, marker);
            EXPECT_EQ (CResampleBase::destroyInstance (&core), kResampleOk);
            EXPECT_EQ (core, nullptr);
        }
        else
        {
            // A bad filter size is refused before the caller's pointer is written; the other bad
            // arguments are refused after it has been set to null.
            EXPECT_EQ (core, c.outCleared ? nullptr : marker) << c.filterSize << " " << c.type;
        }
    }
    EXPECT_EQ (CResampleBase::createInstance (nullptr, 6, 1024, 1, 0, 0), kResampleErrorInvalidArgument);
    EXPECT_EQ (CResampleBase::destroyInstance (nullptr), kResampleErrorInvalidArgument);
    CResampleBase* empty = nullptr;
    EXPECT_EQ (CResampleBase::destroyInstance (&empty), kResampleOk);
}

TEST (ResampleCore, FirstCallCountsHoldBackTheLookAhead)
{
    // Counts worked out by hand from the look-ahead (2 * (filterSize + 1), more when
    // downsampling) and rounding to hundredths of a frame.
    struct Case
    {
        int filterSize;
        float inRate, outRate;
        int frames;
        int expected;
    };
    // Filter size 3 has a look-ahead of 2 * (3 + 1) = 8, so 4088 frames * 1.0884354 = 4449.5 gives
    // outputs 0 ... 4449, which is 4450. In the last row 14 frames just fill the look-ahead and
    // nothing comes out.
    const Case cases[] = {
        {6, 1, 1, 1000, 986},          // look-ahead 14
        {6, 2, 1, 1000, 493},          // look-ahead grows to 15: 985 frames give outputs 0 ... 492
        {6, 2, 1, 999, 492},           // with look-ahead 14 this would be 493
        {6, 1, 2, 1000, 1972},         // 986 frames doubled
        {6, 44100, 48000, 1000, 1074}, // 986 * 1.0884354 = 1073.197 -> outputs 0 ... 1073
        {6, 48000, 44100, 1000, 906},  // outputs while k * 1.0884354 < 986
        {6, 44100, 11025, 1000, 243},  // look-ahead 29, 971 / 4 = 242.75
        {6, 3, 1, 1000, 326},          // look-ahead 22, 978 / 3 = 326 exactly: k < 326
        {3, 44100, 48000, 4096, 4450}, {6, 1, 1, 14, 0},
    };
    for (const auto& c : cases)
    {
        for (int type : {CResampleBase::kTypeFloat, CResampleBase::kTypeInt16})
        {
            // A new core for each row and type, since the look-ahead is held back once, at the
            // start of a stream.
            Core core (c.filterSize, 4096, 1, type);
            EXPECT_EQ (core->getNumOutputFrames (c.frames, c.inRate, c.outRate), c.expected);
            // The int16 core reads these floats as raw 16-bit values. That is harmless here
            // because counts alone are compared and the buffer is larger than it needs.
            std::vector<float> in (std::size_t (c.frames), 0.1f), out (std::size_t (c.expected + 8) * 2);
            EXPECT_EQ (core->processInterleaved (in.data(), out.data(), c.inRate, c.outRate, 1, c.frames),
                       c.expected)
                << c.inRate << " -> " << c.outRate << " frames " << c.frames << " type " << type;
        }
    }

    // At ratio 1, every later call returns as many frames as it is given.
    Core core (6, 1000, 1, 0);
    std::vector<float> in (1000, 0.0f), out (1000);
    EXPECT_EQ (core->processInterleaved (in.data(), out.data(), 1, 1, 1, 1000), 986);
    // The look-ahead was paid for by the first call, so even a block of 1 comes straight back, and
    // a block of 0 returns 0.
    for (int n : {1000, 1, 17, 0, 999})
        EXPECT_EQ (core->processInterleaved (in.data(), out.data(), 1, 1, 1, n), n);
}

TEST (ResampleCore, PredictedCountsHoldOverASweepAndTrackTheRatio)
{
    // The mixes pair tiny blocks with large ones, up to the 4096 frames the cores are created for,
    // so counts are checked both when a call yields little or nothing and when it is full.
    const std::vector<std::vector<int>> schedules = {
        {512}, {1, 7, 300, 13}, {5, 5, 5, 2048}, {4096, 1}, {64, 3}};
    const float ratios[] = {0.2f, 0.25f, 0.5f, 0.9187f, 1.0f, 1.0884354f, 1.5f, 2.0f, 3.7f};
    const int total = 12000;
    // Holds total * 2 samples, which stream reads as 12000 interleaved stereo frames.
    const auto mono = noise (total * 2, 4);
    for (int type : {CResampleBase::kTypeFloat, CResampleBase::kTypeInt16})
    {
        for (float ratio : ratios)
        {
            for (const auto& schedule : schedules)
            {
                Core core (6, 4096, 2, type);
                std::vector<int> counts;
                int produced = 0;
                if (type == CResampleBase::kTypeFloat)
                    produced =
                        int (stream<float> (core.p, mono, 2, schedule, 1.0f, ratio, &counts).size() / 2);
                else
                    produced = int (
                        stream<std::int16_t> (core.p, toInt16 (mono, 1000), 2, schedule, 1.0f, ratio, &counts)
                            .size() /
                        2);
                // The output covers the input but the last look-ahead frames; a call may run up
                // to one input frame ahead (the next call takes it back).
                const int lookAhead = std::max (14, static_cast<int> (std::max (1.0f, 1.0f / ratio) * 7 + 1));
                // At ratio 0.25 the look-ahead is 4 * 7 + 1 = 29 frames, so 11971 * 0.25 = 2992.75
                // outputs are due, give or take 2. The tolerance grows with the ratio because one
                // input frame is then worth several outputs.
                EXPECT_NEAR (produced, (total - lookAhead) * static_cast<double> (ratio),
                             1.0 + std::max (1.0f, ratio))
                    << "ratio " << ratio << " type " << type;
            }
        }
    }
}

TEST (ResampleCore, UnitRatioIsALowPassWithoutShift)
{
    const int filterSize = 6;
    const int impulseAt = 300;
    std::vector<float> input (1000, 0.0f);
    input[impulseAt] = 1.0f;
    Core core (filterSize, 1000, 1, 0);
    // Returns 986 of the 1000 outputs; the 14 missing ones need the frames that follow.
    const auto out = stream<float> (core.p, input, 1, {1000, 1000}, 1.0f, 1.0f);
    std::vector<float> flushed = out;
    // One more block pushes the look-ahead frames out.
    std::vector<float> silence (100, 0.0f), tail (100);
    ASSERT_EQ (core->processInterleaved (silence.data(), tail.data(), 1, 1, 1, 100), 100);
    flushed.insert (flushed.end(), tail.begin(), tail.end());
    ASSERT_GE (flushed.size(), 1000u);
    for (int k = 0; k < 1000; ++k)
    {
        // The peak must be at output 300 itself: the look-ahead delays when a frame is delivered,
        // not where it lies in the signal.
        const int distance = std::abs (k - impulseAt);
        // The wing ends before its last zero crossing: taps reach filterSize - 1 frames out.
        const double expected =
            distance < filterSize ? 0.99 * referenceWing (distance * 256, filterSize) : 0.0;
        // At distance 0 the value is 0.99 * 0.9046875 = 0.8956; from distance 6 on it must be zero
        // within the tolerance.
        ASSERT_NEAR (flushed[std::size_t (k)], expected, 2e-6) << "output " << k;
    }
}

TEST (ResampleCore, FractionalPositionsInterpolateTheWing)
{
    // Upsampling by 4 puts outputs a quarter frame apart: every output of an impulse is a wing
    // value (at 1/4, 1/2, 3/4 ... of a zero crossing), scaled by the gain.
    const int filterSize = 4;
    std::vector<float> input (200, 0.0f);
    input[50] = 1.0f;
    Core core (filterSize, 400, 1, 0);
    // The look-ahead is 2 * (4 + 1) = 10 frames, so 190 * 4 = 760 outputs arrive, more than the
    // 240 examined.
    const auto out = stream<float> (core.p, input, 1, {200}, 1.0f, 4.0f);
    ASSERT_GT (out.size(), 4u * 60u);
    for (int k = 0; k < 4 * 60; ++k)
    {
        // The impulse at input frame 50 falls on output 200. Output 203 is three quarter frames
        // away, which is entry 192 of the wing.
        const int offsetQuarterFrames = std::abs (k - 4 * 50);
        const int entry = offsetQuarterFrames * 64; // 256 entries per frame
        // The last offset with a wing value is 15 quarters, entry 960; offset 16 is entry 1024,
        // one past the table, and must give 0.
        const double expected = entry < filterSize * 256 ? 0.99 * referenceWing (entry, filterSize) : 0.0;
        ASSERT_NEAR (out[std::size_t (k)], expected, 2e-6) << "output " << k;
    }
}

TEST (ResampleCore, SineKeepsFrequencyLevelAndTimingThroughRoundTrip)
{
    const double inRate = 44100.0, outRate = 48000.0;
    const double frequency = 1000.0, amplitude = 0.5;
    const int total = 44100;
    const auto input = sine (total, frequency, inRate, amplitude);
    Core up (6, 1024, 1, 0);
    const auto there = stream<float> (up.p, input, 1, {1024, 77}, float (inRate), float (outRate));
    Core down (6, 1024, 1, 0);
    // The second core takes the first one's output with the rates swapped, so the gain of 0.99
    // applies twice.
    const auto back = stream<float> (down.p, there, 1, {511, 1024}, float (outRate), float (inRate));

    // Each pass scales by the gain 0.99; the filter passes 1 kHz flat to well below 0.1 %.
    EXPECT_NEAR (measureFrequency (there, 1000, 32768, frequency, 5.0, outRate), frequency, 0.01);
    EXPECT_NEAR (std::abs (tone (there, 1000, 32768, frequency, outRate)), 0.99 * amplitude,
                 0.002 * amplitude);
    EXPECT_NEAR (measureFrequency (back, 1000, 32768, frequency, 5.0, inRate), frequency, 0.01);
    EXPECT_NEAR (std::abs (tone (back, 1000, 32768, frequency, inRate)), 0.99 * 0.99 * amplitude,
                 0.004 * amplitude);

    // Output frame k sits at input time k / ratio: compare with the ideal converted sine.
    std::vector<double> ideal (there.size());
    // No delay is taken out of the ideal signal, so a time shift in the converter counts as error.
    for (std::size_t k = 0; k < there.size(); ++k)
        ideal[k] = ostftest::Tone()
                       .hz (frequency)
                       .rate (outRate)
                       .gain (0.99 * amplitude)
                       .valueAt (static_cast<double> (k));
    // A shift of a single output frame is 0.13 radians at 1 kHz, an error of about 9 % of the
    // amplitude against the 0.1 % allowed here.
    EXPECT_LT (rmsDifference (there, ideal, 100, there.size() - 200), 1e-3 * amplitude);
}

TEST (ResampleCore, DownsamplingRemovesWhatTheNewRateCannotHold)
{
    const double inRate = 44100.0, outRate = 11025.0;
    const int total = 44100;
    struct Case
    {
        double frequency;
        double expectedLevel; // relative to the input amplitude
        double tolerance;
    };
    const Case cases[] = {
        {1000.0, 0.99, 0.005}, // passband, gain 0.99
        {8000.0, 0.0, 0.01},   // would alias to 3025 Hz
        {7000.0, 0.0, 0.01},   // would alias to 4025 Hz
    };
    for (const auto& c : cases)
    {
        const auto input = sine (total, c.frequency, inRate, 1.0);
        Core core (6, 2048, 1, 0);
        const auto out = stream<float> (core.p, input, 1, {2048, 99}, float (inRate), float (outRate));
        // Four input frames go into one output, which stretches the look-ahead to 4 * 7 + 1 = 29
        // frames: 44071 / 4 = 11017.75.
        ASSERT_NEAR (double (out.size()), (total - 29) / 4.0, 2.0);
        // A tone above 5512.5 Hz would fold to outRate - frequency, so the level is measured
        // there: 8000 Hz is looked for at 3025 Hz.
        const double seen = c.frequency < outRate / 2 ? c.frequency : outRate - c.frequency;
        EXPECT_NEAR (std::abs (tone (out, 500, 8192, seen, outRate)), c.expectedLevel, c.tolerance)
            << c.frequency << " Hz";
    }
}

TEST (ResampleCore, StreamingInOddBlocksEqualsOneShot)
{
    const int total = 6000;
    const auto input = noise (total * 2, 21);
    const auto input16 = toInt16 (input, 20000.0);
    for (float ratio : {0.3f, 0.9187f, 1.0f, 1.0884354f, 2.2f})
    {
        // One core per stream, because a core carries its position and held frames on from call to
        // call.
        Core whole (6, total, 2, 0), pieces (6, total, 2, 0);
        const auto oneShot = stream<float> (whole.p, input, 2, {total}, 1.0f, ratio);
        // The float outputs must be bit-identical, so the position may not depend on where the
        // block boundaries fall.
        const auto streamed = stream<float> (pieces.p, input, 2, {1, 3, 250, 7, 999, 2}, 1.0f, ratio);
        // Sizes are in samples, so a difference of 2 is one stereo frame. That frame depends on
        // how the final block ends, and the comparison covers the part both have.
        EXPECT_LE (std::abs (int (oneShot.size()) - int (streamed.size())), 2) << ratio;
        const std::size_t common = std::min (oneShot.size(), streamed.size());
        for (std::size_t i = 0; i < common; ++i)
            ASSERT_EQ (streamed[i], oneShot[i]) << "ratio " << ratio << " sample " << i;

        // The int16 core steps its time in double precision, so a phase may round differently.
        Core whole16 (6, total, 2, 1), pieces16 (6, total, 2, 1);
        const auto oneShot16 = stream<std::int16_t> (whole16.p, input16, 2, {total}, 1.0f, ratio);
        const auto streamed16 =
            stream<std::int16_t> (pieces16.p, input16, 2, {1, 3, 250, 7, 999, 2}, 1.0f, ratio);
        const std::size_t common16 = std::min (oneShot16.size(), streamed16.size());
        // Keeps the loop below from passing on a nearly empty result. The longest look-ahead here
        // is 24 frames, at ratio 0.3, so allowing for 60 leaves a margin.
        EXPECT_GT (common16, std::size_t (2 * (total - 60) * ratio));
        for (std::size_t i = 0; i < common16; ++i)
            ASSERT_NEAR (streamed16[i], oneShot16[i], 2) << "ratio " << ratio << " sample " << i;
    }
}

TEST (ResampleCore, Int16CoreFollowsTheFloatCoreAndSaturates)
{
    // A full-scale square wave overshoots after every edge (the filter rings); the int16 core
    // must clip those peaks at full scale rather than wrap them to the other sign.
    const int total = 4000;
    std::vector<float> square (total);
    for (int n = 0; n < total; ++n)
        square[std::size_t (n)] = (n / 50) % 2 == 0 ? 1.0f : -1.0f;
    const auto noiseInput = noise (total, 8);
    const std::vector<float>* inputs[] = {&square, &noiseInput};
    for (const auto* input : inputs)
    {
        for (float ratio : {1.0f, 1.0884354f, 0.5f})
        {
            Core f (6, total, 1, 0), i16 (6, total, 1, 1);
            // Gain 1 replaces the 0.99 the cores start with, in both of them, so that full-scale
            // input reaches full scale at the output.
            EXPECT_EQ (i16->setGain (1.0f), kResampleOk);
            EXPECT_EQ (f->setGain (1.0f), kResampleOk);
            const auto ref = stream<float> (f.p, *input, 1, {total}, 1.0f, ratio);
            const auto got = stream<std::int16_t> (i16.p, toInt16 (*input, 32767.0), 1, {total}, 1.0f, ratio);
            // Has to stop the test on a mismatch, as the loop indexes both results by one count.
            ASSERT_EQ (ref.size(), got.size());
            bool clipped = false;
            for (std::size_t k = 0; k < ref.size(); ++k)
            {
                // Models the saturation: a reference of 1.05 becomes 34405 and is clamped to
                // 32767. A core that wrapped would give -31131, far outside the tolerance.
                const double expected = std::clamp (ref[k] * 32767.0, -32767.0, 32767.0);
                clipped = clipped || std::abs (ref[k]) > 1.0f;
                // Every tap truncates its interpolated Q15 coefficient by up to one unit, worth up
                // to one output unit at full scale: 11 taps at most, plus rounding.
                ASSERT_NEAR (got[k], expected, 12.0) << "ratio " << ratio << " output " << k;
            }
            // Shows that the saturation was really exercised; without a peak over 1.0 the
            // comparison would say nothing about it. The noise is not required to overshoot.
            if (input == &square)
            {
                EXPECT_TRUE (clipped) << "the square wave should overshoot full scale";
            }
        }
    }
}

TEST (ResampleCore, Int16CoreKeepsASine)
{
    const auto input = toInt16 (sine (44100, 1000.0, 44100.0, 0.5), 32767.0);
    Core core (6, 2048, 1, 1);
    // Dividing by the same 32767 that scaled the input brings the expected level back to 0.99 *
    // 0.5 = 0.495.
    const auto out =
        toFloat (stream<std::int16_t> (core.p, input, 1, {2048, 5}, 44100.0f, 48000.0f), 32767.0);
    EXPECT_NEAR (measureFrequency (out, 1000, 32768, 1000.0, 5.0, 48000.0), 1000.0, 0.01);
    EXPECT_NEAR (std::abs (tone (out, 1000, 32768, 1000.0, 48000.0)), 0.99 * 0.5, 0.002);
}

TEST (ResampleCore, RefusedCallsLeaveTheStreamIntact)
{
    struct Case
    {
        const char* what;
        int channels;
        int frames;
        float inRate, outRate;
    };
    const Case cases[] = {
        {"more frames than maxFrames", 1, 257, 1, 1},
        {"negative frames", 1, -4, 1, 1},
        {"more channels than created", 3, 16, 1, 1},
        {"no channels", 0, 16, 1, 1},
        {"ratio below the reserve", 1, 16, 600, 1},
        {"ratio above the range", 1, 16, 1, 2000},
        {"zero input rate", 1, 16, 0, 1},
        {"negative output rate", 1, 16, 1, -1},
        {"not-a-number rate", 1, 16, std::nanf (""), 1},
    };
    const auto input = noise (2 * 1000, 13);
    for (const auto& c : cases)
    {
        for (int type : {CResampleBase::kTypeFloat, CResampleBase::kTypeInt16})
        {
            // The reference core gets the same accepted calls but not the refused one, so any
            // trace the refusal leaves in the stream shows as a difference.
            Core core (6, 256, 2, type), reference (6, 256, 2, type);
            // Serves as raw memory for either sample type; int16 output fills the low-address half
            // of what float output would.
            std::vector<float> out (100000, -3.0f), expected (100000);
            std::vector<std::int16_t> in16 = toInt16 (input, 30000.0);
            // The core reads the buffer according to its own type, so the pointer has to be chosen
            // to match.
            const void* in = type == 0 ? static_cast<const void*> (input.data()) : in16.data();
            ASSERT_EQ (core->processInterleaved (in, out.data(), 1, 1, 1, 256), 242);
            ASSERT_EQ (reference->processInterleaved (in, expected.data(), 1, 1, 1, 256), 242);
            // Wipes the first call's output; otherwise the check of out[0] could not tell whether
            // the refused call wrote anything.
            std::fill (out.begin(), out.end(), -3.0f);

            if (c.channels == 1) // the prediction does not take a channel count
            {
                // Returns 0 for the same bad arguments that processInterleaved refuses, so
                // prediction and result agree here too.
                EXPECT_EQ (core->getNumOutputFrames (c.frames, c.inRate, c.outRate), 0) << c.what;
            }
            EXPECT_EQ (core->processInterleaved (in, out.data(), c.inRate, c.outRate, c.channels, c.frames),
                       0)
                << c.what;
            EXPECT_EQ (core->getLastStatus(), kResampleErrorInvalidArgument) << c.what;
            EXPECT_EQ (out[0], -3.0f) << c.what;

            const int n = core->processInterleaved (in, out.data(), 1, 1, 1, 200);
            EXPECT_EQ (core->getLastStatus(), kResampleOk);
            ASSERT_EQ (n, reference->processInterleaved (in, expected.data(), 1, 1, 1, 200)) << c.what;
            // Compares exactly the n samples produced, in bytes of the core's own format; what
            // lies behind them is leftover fill.
            const std::size_t bytes = std::size_t (n) * (type == 0 ? sizeof (float) : sizeof (std::int16_t));
            EXPECT_EQ (std::memcmp (out.data(), expected.data(), bytes), 0) << c.what;
        }
    }
}

TEST (ResampleCore, LowestRatiosWithinTheReserveWork)
{
    // The reserve admits downsampling to about 1/500; stay just inside and just outside.
    const auto input = sine (60000, 20.0, 48000.0, 0.5);
    Core core (6, 60000, 1, 0);
    std::vector<float> out (1000);
    const int n = core->processInterleaved (input.data(), out.data(), 48000, 100, 1, 60000);
    EXPECT_EQ (core->getLastStatus(), kResampleOk);
    // At 480 input frames per output the look-ahead is 7 * 480 + 1 = 3361 frames, which leaves
    // 56639 / 480 = 118.0 outputs.
    EXPECT_NEAR (n, (60000 - 7 * 480 - 1) / 480.0, 1.0);
    // 48000 / 90 is 533 input frames per output, past the reserve. A return of 0 could also mean
    // too little input, so the status below settles it.
    EXPECT_EQ (core->processInterleaved (input.data(), out.data(), 48000, 90, 1, 1000), 0);
    EXPECT_EQ (core->getLastStatus(), kResampleErrorInvalidArgument);
}

TEST (ResampleCore, ShortFirstBlocksCollectUntilTheLookAheadIsFull)
{
    // Feeding frame by frame must give the same signal as one block: no output may be computed
    // before the filter has its look-ahead.
    const auto input = noise (400, 17);
    Core whole (6, 400, 1, 0), single (6, 400, 1, 0);
    const auto oneShot = stream<float> (whole.p, input, 1, {400}, 1.0f, 1.0f);
    // The first 14 calls return nothing and the remaining 386 return one frame each, so both
    // results hold 386 samples.
    const auto byFrame = stream<float> (single.p, input, 1, {1}, 1.0f, 1.0f);
    EXPECT_EQ (byFrame, oneShot);
}

TEST (ResampleCore, InputFramesNeededGiveTheRequestedOutputs)
{
    for (float ratio : {0.25f, 0.36281179f, 0.9187f, 1.0f, 1.0884354f, 2.0f})
    {
        // One core serves all the requests of a ratio, so the answers must allow for frames
        // already held. The first request has to include the look-ahead and the later ones must
        // not.
        Core core (6, 8192, 1, 0);
        std::vector<float> in = noise (8192, 3), out (20000);
        for (int wanted : {1, 256, 100, 1000, 3, 512})
        {
            const int frames = core->getNumInputFramesNeeded (wanted, 1.0f, ratio);
            // Guards the call below, as both the input buffer and the core are limited to 8192
            // frames.
            ASSERT_LE (frames, 8192);
            const int n = core->processInterleaved (in.data(), out.data(), 1.0f, ratio, 1, frames);
            EXPECT_GE (n, wanted) << "ratio " << ratio;
            // Limits the surplus to about what one input frame yields: 2 outputs at ratio 0.25, 3
            // at ratio 2.
            EXPECT_LE (n, wanted + static_cast<int> (std::ceil (ratio)) + 1) << "ratio " << ratio;
        }
    }
}

TEST (ResampleCore, FixedOutputDeliversExactlyWhatIsAsked)
{
    const auto input = noise (8000, 19);
    for (float ratio : {0.5f, 1.0884354f, 3.0f})
    {
        Core plain (6, 1000, 1, 0), fixed (6, 1000, 1, 0);
        const auto expected = stream<float> (plain.p, input, 1, {500}, 1.0f, ratio);
        std::vector<float> got, out (4096);
        int done = 0;
        while (done < 8000)
        {
            // Takes in 500 frames but hands out at most 300. At ratio 3 those frames are worth
            // 1500 outputs, so a backlog builds up over the 16 calls.
            const int n =
                fixed->processFixedOutput (input.data() + done, out.data(), 1.0f, ratio, 1, 500, 300);
            EXPECT_LE (n, 300);
            got.insert (got.end(), out.begin(), out.begin() + n);
            done += 500;
        }
        // Calls without input hand out what is still staged.
        for (int n = 1; n > 0;)
        {
            // With no input the pointer may be null. The loop ends at the first call that returns
            // 0, which means the backlog is gone; at ratio 3 that takes many rounds of 300.
            n = fixed->processFixedOutput (nullptr, out.data(), 1.0f, ratio, 1, 0, 300);
            got.insert (got.end(), out.begin(), out.begin() + n);
        }
        // Nothing may be lost or repeated on the way through the staging, and the samples below
        // must be bit-identical to those of the plain calls.
        ASSERT_EQ (got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ (got[i], expected[i]) << "ratio " << ratio << " sample " << i;
    }
}

TEST (ResampleCore, GainAndHistory)
{
    Core core (6, 512, 1, 0);
    EXPECT_EQ (core->setGain (0.0f), kResampleErrorInvalidArgument);
    EXPECT_EQ (core->setGain (-1.0f), kResampleErrorInvalidArgument);
    EXPECT_EQ (core->setGain (2.0f), kResampleOk);

    // A constant signal comes out at the gain once the filter has settled.
    std::vector<float> ones (512, 0.25f), out (600);
    const float history[14] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f,
                               0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    // Fills the past with the same constant. Without it the first outputs would mix the signal
    // with silence and miss 0.25 * 2 = 0.5.
    EXPECT_EQ (core->setHistory (history, 1, 14), 14);
    const int n = core->processInterleaved (ones.data(), out.data(), 1, 1, 1, 512);
    // 512 - 14: the history stands in for earlier frames and does not shorten the look-ahead.
    ASSERT_EQ (n, 498);
    for (int k = 0; k < n; ++k)
        ASSERT_NEAR (out[std::size_t (k)], 0.5f, 0.5f * 0.002f) << k;

    EXPECT_EQ (core->setHistory (history, 1, 29), 0);
    EXPECT_EQ (core->getLastStatus(), kResampleErrorInvalidArgument);
    // Refused because the core was created for one channel.
    EXPECT_EQ (core->setHistory (history, 2, 4), 0);
}

// Arguments a hostile caller might pass: each is refused or answered within range, and the core
// goes on working with what it had.
TEST (ResampleCore, ExtremeArgumentsAreRefusedOrAnsweredInRange)
{
    for (int type : {0, 1})
    {
        SCOPED_TRACE (type == 0 ? "float core" : "int16 core");
        Core core (6, 512, 1, type);
        // A rate ratio whose float quotient overflows: the count stays a count.
        EXPECT_GE (core->getNumInputFramesNeeded (0, 3.4e38f, 0.5f), 0);
        // 3.4e38 / 1e-38 is far beyond the largest float, about 3.4e38, so the quotient is
        // infinite. Converting that straight to an int has no defined result.
        EXPECT_GE (core->getNumInputFramesNeeded (512, 3.4e38f, 1e-38f), 0);
        // No history given: nothing to copy, and no null pointer handed on.
        EXPECT_EQ (core->setHistory (nullptr, 1, 0), 0);
        // The return value 0 is ambiguous, since refused calls give it as well; the status shows
        // that an empty history is valid.
        EXPECT_EQ (core->getLastStatus(), kResampleOk);
        // Gains beyond kMaxGain would overflow the int16 core's 64-bit sums.
        EXPECT_EQ (core->setGain (1e30f), kResampleErrorInvalidArgument);
        EXPECT_EQ (core->setGain (std::numeric_limits<float>::infinity()), kResampleErrorInvalidArgument);
        EXPECT_EQ (core->setGain (CResampleBase::kMaxGain), kResampleOk);
        EXPECT_EQ (core->setGain (1.0f), kResampleOk);
    }

    // The int16 core at the largest gain saturates instead of overflowing.
    Core core (6, 512, 1, 1);
    ASSERT_EQ (core->setGain (CResampleBase::kMaxGain), kResampleOk);
    std::vector<std::int16_t> in (512, 30000), out (600);
    const int n = core->processInterleaved (in.data(), out.data(), 1, 1, 1, 512);
    ASSERT_GT (n, 0);
    // The last output is checked because the earliest ones still reach into the silence before the
    // stream; here the filter sees 30000 throughout.
    EXPECT_EQ (out[std::size_t (n - 1)], 32767);
}

TEST (ResampleCore, ResetGivesTheFreshCoreBack)
{
    const auto input = noise (3000, 23);
    Core core (6, 1000, 1, 0);
    // Leaves a fractional position and held frames in the core. Reset must clear both, or the
    // second run would differ in length or in its samples.
    const auto first = stream<float> (core.p, input, 1, {1000, 333}, 1.0f, 0.3f);
    EXPECT_EQ (core->reset(), kResampleOk);
    const auto second = stream<float> (core.p, input, 1, {1000, 333}, 1.0f, 0.3f);
    EXPECT_EQ (first, second);
}

TEST (ResampleCore, ProcessingAllocatesNothing)
{
    Core core (6, 1024, 2, 0);
    const auto input = noise (2048, 2);
    std::vector<float> out (100000);
    // Created after the core and the vectors, so that their own allocations are not counted.
    const ostftest::AllocationProbe probe;
    for (int i = 0; i < 50; ++i)
    {
        // The rate changes on each pass, from 0.3 to 2.75, and the block length shrinks as well,
        // so adapting to a new ratio must do without allocation too.
        const float outRate = 0.3f + 0.05f * static_cast<float> (i);
        core->getNumOutputFrames (1024 - i, 1.0f, outRate);
        core->processInterleaved (input.data(), out.data(), 1.0f, outRate, 2, 1024 - i);
    }
    probe.expectNone ("processing");
}

TEST (HQResample, EveryChannelMatchesItsOwnCore)
{
    const int frames = 3000;
    std::vector<float> left = noise (frames, 1), right = noise (frames, 2);
    CHQResample hq (2, 1000, 6);
    ASSERT_EQ (hq.init (1000), kResampleOk);
    Core l (6, 1000, 1, 0), r (6, 1000, 1, 0);
    // The converter takes input samples per output sample, like CFastResample.
    const float step = 1.2f;
    // Input frames per output is the inverse of the ratio, so the step goes in as the input rate
    // with an output rate of 1: 1000 frames give about 833 outputs, within the 1000 that ol and
    // orr hold.
    const auto expectedLeft = stream<float> (l.p, left, 1, {1000}, step, 1.0f);
    const auto expectedRight = stream<float> (r.p, right, 1, {1000}, step, 1.0f);
    std::vector<float> gotLeft, gotRight, ol (1000), orr (1000);
    for (int done = 0; done < frames; done += 1000)
    {
        // Channels are passed as separate arrays, not interleaved, and advance together by the
        // 1000 frames of a block.
        float* in[] = {left.data() + done, right.data() + done};
        float* out[] = {ol.data(), orr.data()};
        const int n = hq.process (in, 1000, out, step);
        gotLeft.insert (gotLeft.end(), ol.begin(), ol.begin() + n);
        gotRight.insert (gotRight.end(), orr.begin(), orr.begin() + n);
    }
    EXPECT_EQ (gotLeft, expectedLeft);
    EXPECT_EQ (gotRight, expectedRight);

    // A constructor returns no status, so the filter size of 0 is reported by init, with the same
    // error createInstance gives.
    CHQResample bad (2, 1000, 0);
    EXPECT_EQ (bad.init (1000), kResampleErrorInvalidArgument);
}
