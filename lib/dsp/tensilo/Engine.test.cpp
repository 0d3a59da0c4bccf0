#include <dsp/tensilo/CTensiloEffV3Core.h>
#include <dsp/tensilo/CTensiloProCore.h>
#include <dsp/tensilo/CTensiloProV3.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/tensilo/CTensiloSOLOV3.h>
#include <dsp/tensilo/CTensiloV3Direct.h>
#include <dsp/tensilo/EngineTestSupport.h>
#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <cmath>
#include <memory>
#include <vector>

using ostftest::FrequencySearch;
using ostftest::Segment;
using ostftest::Tone;

namespace
{
using Signal = std::vector<std::vector<float>>;

using enginetest::EnginePtr;

EnginePtr makeEngine (int block, int channels, float rate, int mode, float minRatio = 0.1f)
{
    CTensiloProV3If* e = nullptr;
    const int status = CTensiloProV3If::createInstance (e, block, channels, rate, mode, minRatio);
    EXPECT_EQ (status, 0);
    return EnginePtr (e);
}

CTensiloCoreBase* coreOf (CTensiloProV3If& e)
{
    return dynamic_cast<CTensiloProV3&> (e).getCore();
}

// Drives the engine the way the file player does: per block, freeze off, the factors with the
// stretch kept, then exactly the frames asked for.
struct Drive
{
    Signal out;
    size_t consumed = 0;
    std::vector<int> latency; // after each block
};

Drive drive (CTensiloProV3If& e, const Signal& in, int block, float stretch, float semitones,
             size_t outFrames)
{
    const size_t channels = in.size();
    Drive d;
    d.out.assign (channels, std::vector<float> (outFrames + block, 0.0f));
    std::vector<const float*> inPtr (channels);
    std::vector<float*> outPtr (channels);
    size_t produced = 0;
    while (produced < outFrames)
    {
        EXPECT_EQ (e.setFreeze (false, false), 0);
        float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
        EXPECT_EQ (e.setFactorsKeepStretch (stretch, &pitch, false), 0);
        const int need = e.getFramesNeeded (block);
        if (d.consumed + static_cast<size_t> (need) > in[0].size())
            break;
        for (size_t c = 0; c < channels; ++c)
        {
            inPtr[c] = in[c].data() + d.consumed;
            outPtr[c] = d.out[c].data() + produced;
        }
        const int status = e.processData (inPtr.data(), need, outPtr.data());
        EXPECT_EQ (status, 0);
        if (status != 0)
            break;
        d.consumed += static_cast<size_t> (need);
        produced += static_cast<size_t> (block);
        d.latency.push_back (e.getLatency());
    }
    for (auto& ch : d.out)
        ch.resize (produced);
    return d;
}

// Where the output's frequency is looked for: within 10 % of the expected one, on a grid of 0.2 %
// and then 0.01 % of it.
FrequencySearch nearExpected (const Tone& expected)
{
    const double f = expected.frequency;
    return FrequencySearch()
        .rate (expected.sampleRate)
        .between (f * 0.9, f * 1.1)
        .steps (f * 0.002, f * 0.0001);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Factory
// ---------------------------------------------------------------------------------------------

TEST (TensiloFactory, ChecksItsArgumentsInOrder)
{
    struct Case
    {
        int block, channels;
        float rate;
        int mode;
        float minRatio;
        int expected;
    };
    const Case cases[] = {
        {1024, 2, 44100.0f, 1, 0.1f, 0},        {1025, 2, 44100.0f, 1, 0.1f, 5000003},
        {512, 2, 8000.0f, 1, 0.1f, 0},          {512, 2, 384000.0f, 2, 0.1f, 0},
        {512, 2, 7999.0f, 1, 0.1f, 5000004},    {512, 2, 384001.0f, 1, 0.1f, 5000004},
        {256, 48, 44100.0f, 2, 0.1f, 0},        {512, 0, 44100.0f, 1, 0.1f, 5000005},
        {512, 49, 44100.0f, 1, 0.1f, 5000005},  {512, 2, 44100.0f, 1, 0.0f, 5000003},
        {2000, 0, 44100.0f, 1, 0.1f, 5000003},  // block size is checked first
        {512, 0, 1000.0f, 1, 0.1f, 5000004},    // then the sample rate
        {512, 0, 44100.0f, 1, 0.0f, 5000005},   // then the channels, then minRatio
        {512, 2, 44100.0f, 2, 0.001f, 5000003}, // 512 x 0.001 truncates to 0
        {512, 2, 44100.0f, 2, 0.002f, 0},
    };
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << tc.block << " channels " << tc.channels << " rate "
                                         << tc.rate << " minRatio " << tc.minRatio);
        static char notAnEngine;
        CTensiloProV3If* e = reinterpret_cast<CTensiloProV3If*> (&notAnEngine); // must be cleared
        EXPECT_EQ (CTensiloProV3If::createInstance (e, tc.block, tc.channels, tc.rate, tc.mode, tc.minRatio),
                   tc.expected);
        EXPECT_EQ (e != nullptr, tc.expected == 0);
        if (e != nullptr)
        {
            EXPECT_EQ (CTensiloProV3If::destroyInstance (e), 0);
        }
    }
    EXPECT_STREQ (CTensiloProV3If::getVersion(), "3.3.12+4956919");
    EXPECT_STREQ (CTensiloProV3If::getBuildDate(), "Oct 17 2023");
}

// A minRatio above the largest product any core takes is refused in every mode (found by the
// stretch engine's fuzz target: sizes worked out from it once overflowed an int).
TEST (TensiloFactory, HugeMinRatioIsRefused)
{
    for (int mode = 0; mode <= 4; ++mode)
    {
        CTensiloProV3If* e = nullptr;
        EXPECT_EQ (CTensiloProV3If::createInstance (e, 256, 1, 44100.0f, mode, 7.6e31f), 5000003) << mode;
        EXPECT_EQ (e, nullptr);
        EXPECT_EQ (CTensiloProV3If::createInstance (e, 256, 1, 44100.0f, mode, 2.0f), 0) << mode;
        CTensiloProV3If::destroyInstance (e);
    }
}

TEST (TensiloFactory, ModesChooseTheirCore)
{
    struct Case
    {
        int mode;
        bool full;
        bool hybrid;
    };
    // Mode 0 runs on the hybrid core, mode 1 on the full phase-vocoder core; every value without
    // a core of its own gets the light one.
    const Case cases[] = {
        {1, true, false}, {0, false, true}, {2, false, false}, {7, false, false}, {-1, false, false}};
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (tc.mode);
        EnginePtr e = makeEngine (512, 2, 44100.0f, tc.mode);
        ASSERT_TRUE (e);
        CTensiloCoreBase* core = coreOf (*e);
        EXPECT_EQ (dynamic_cast<CTensiloEffV3Core*> (core) != nullptr, tc.full);
        EXPECT_EQ (dynamic_cast<CTensiloProCore*> (core) != nullptr, tc.hybrid);
        EXPECT_EQ (dynamic_cast<CTensiloEffV3mobileCore*> (core) != nullptr, !tc.full && !tc.hybrid);
        EXPECT_EQ (e->setFormantFactor (1.5f), 0);
        EXPECT_EQ (e->setEnvelopeOrder (20), 0);
        EXPECT_EQ (e->setStereoMode (1), 0);
    }
    // Modes 3 and 4 build the monophonic variant, which has no core.
    for (int mode : {3, 4})
    {
        CTensiloProV3If* e = nullptr;
        EXPECT_EQ (CTensiloProV3If::createInstance (e, 512, 1, 44100.0f, mode, 0.1f), 0);
        EXPECT_NE (dynamic_cast<CTensiloSOLOV3*> (e), nullptr);
        EXPECT_EQ (e->setFormantFactor (1.5f), 0);
        EXPECT_EQ (e->setEnvelopeOrder (20), 0);
        EXPECT_EQ (e->setStereoMode (1), 0);
        CTensiloProV3If::destroyInstance (e);
    }
}

// ---------------------------------------------------------------------------------------------
// Input accounting
// ---------------------------------------------------------------------------------------------

TEST (TensiloEngine, ExactlyTheFramesNeededGiveOneBlock)
{
    struct Case
    {
        int mode;
        float stretch, semitones;
    };
    const Case cases[] = {{1, 0.75f, 0.0f}, {1, 1.25f, 4.0f}, {2, 0.75f, -3.0f}, {2, 1.6f, 0.0f}};
    const int block = 480;
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << tc.mode << " stretch " << tc.stretch);
        const size_t length = 200000;
        Signal in{ostftest::sine (Tone().hz (330.0).rate (44100.0).gain (0.5), length),
                  ostftest::sine (Tone().hz (550.0).rate (44100.0).gain (0.3), length)};
        EnginePtr a = makeEngine (512, 2, 44100.0f, tc.mode);
        EnginePtr b = makeEngine (512, 2, 44100.0f, tc.mode);
        std::vector<float> outA (2 * block), outB (2 * block);
        size_t pos = 0;
        for (int n = 0; n < 30; ++n)
        {
            for (auto* e : {a.get(), b.get()})
            {
                float pitch = static_cast<float> (std::pow (2.0, tc.semitones / 12.0));
                ASSERT_EQ (e->setFactorsKeepStretch (tc.stretch, &pitch, false), 0);
            }
            const int need = a->getFramesNeeded (block);
            ASSERT_EQ (b->getFramesNeeded (block), need);
            const float* in2[2] = {in[0].data() + pos, in[1].data() + pos};
            float* oa[2] = {outA.data(), outA.data() + block};
            float* ob[2] = {outB.data(), outB.data() + block};
            if (need > 0)
            {
                // One frame short is refused and consumes nothing: both engines stay in step.
                EXPECT_EQ (a->processData (in2, need - 1, oa), 5000003);
            }
            ASSERT_EQ (a->processData (in2, need, oa), 0);
            ASSERT_EQ (b->processData (in2, need, ob), 0);
            EXPECT_EQ (outA, outB) << "block " << n;
            EXPECT_LT (a->getNumBufferedFrames(), 2 * 4096);
            pos += static_cast<size_t> (need);
        }
    }
}

TEST (TensiloEngine, SurplusInputIsKeptOnlyWhileItFits)
{
    const size_t length = 400000;
    Signal in{ostftest::sine (Tone().hz (330.0).rate (44100.0).gain (0.5), length)};
    EnginePtr a = makeEngine (512, 1, 44100.0f, 1);
    EnginePtr b = makeEngine (512, 1, 44100.0f, 1);
    float pitch = 1.0f;
    a->setFactorsKeepStretch (1.25f, &pitch, false);
    b->setFactorsKeepStretch (1.25f, &pitch, false);
    std::vector<float> outA (512), outB (512);
    float* oa[1] = {outA.data()};
    float* ob[1] = {outB.data()};
    const float* src[1] = {in[0].data()};

    const int capacity = a->getMaxFramesNeeded();
    const int need = a->getFramesNeeded (512);
    ASSERT_EQ (b->getFramesNeeded (512), need);
    // More than the input buffer can keep: refused, nothing consumed.
    EXPECT_EQ (a->processData (src, need + capacity + 64, oa), 5000003);
    // A surplus that fits is kept and lowers the next request by as much.
    const int surplus = 300;
    ASSERT_EQ (a->processData (src, need + surplus, oa), 0);
    ASSERT_EQ (b->processData (src, need, ob), 0);
    EXPECT_EQ (outA, outB);
    const int nextB = b->getFramesNeeded (512);
    EXPECT_EQ (a->getFramesNeeded (512), std::max (nextB - surplus, 0));
}

TEST (TensiloEngine, FramesNeededRefusesBlocksAboveTheMaximum)
{
    EnginePtr e = makeEngine (256, 1, 48000.0f, 2);
    std::vector<float> in (20000, 0.0f), out (256);
    const float* src[1] = {in.data()};
    float* dst[1] = {out.data()};
    ASSERT_EQ (e->processData (src, e->getFramesNeeded (128), dst), 0);
    const int need128 = e->getFramesNeeded (128);
    EXPECT_EQ (e->getFramesNeeded (257), -1);
    EXPECT_EQ (e->getFramesNeeded(), need128); // the block size stayed at 128
    EXPECT_GE (e->getFramesNeeded (256), need128);
}

// The caller's output rows hold maxFramesPerBlock frames, so a larger block is refused in every
// mode (the solo modes once answered and then wrote the larger block past the rows).
TEST (TensiloEngine, EveryModeRefusesBlocksAboveTheMaximum)
{
    for (int mode = 0; mode <= 4; ++mode)
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        EnginePtr e = makeEngine (1, 1, 44100.0f, mode);
        EXPECT_EQ (e->getFramesNeeded (45), -1);
        EXPECT_EQ (e->getFramesNeeded (2), -1);
        EXPECT_GE (e->getFramesNeeded (1), 0);
    }
}

// Each factor has its own range besides the product's minimum: far outside it the start-up
// delay and frame counts, worked out from one factor alone, leave the int range.
TEST (TensiloEngine, EachFactorIsCheckedOnItsOwn)
{
    struct Case
    {
        float stretch;
        float pitch;
        int status; // 0 accepted, 2 factors rejected
    };
    const Case cases[] = {
        {FLT_MAX, 1e-38f, 2}, // product 3.4 is fine, either factor alone is not
        {1.0f, 1e-30f, 2},    {1e-30f, 1.0f, 2}, {2048.0f, 1.0f, 2},
        {1.0f, 2048.0f, 2},   {0.5f, 0.75f, 0},  {2.0f, 1.5f, 0},
    };
    for (int mode = 0; mode <= 4; ++mode)
        for (const Case& c : cases)
        {
            SCOPED_TRACE (testing::Message()
                          << "mode " << mode << ", stretch " << c.stretch << ", pitch " << c.pitch);
            EnginePtr e = makeEngine (512, 1, 44100.0f, mode);
            float pitch = c.pitch;
            EXPECT_EQ (e->setFactorsKeepStretch (c.stretch, &pitch, false), c.status);
            float stretch = c.stretch;
            EXPECT_EQ (e->setFactorsKeepPitch (&stretch, c.pitch, false), c.status);
            // The engine still works at whatever factors it holds (its latency is worked out from
            // them; the sanitized build checks the conversions).
            e->getLatency();
            const Signal in{ostftest::sine (Tone().hz (440.0).rate (44100.0).gain (0.5), 200000)};
            const Drive d = drive (*e, in, 512, c.status == 0 ? c.stretch : 0.75f, 0.0f, 2048);
            EXPECT_FALSE (d.out[0].empty());
        }
}

// A NaN or infinite input sample counts as silence: the output stays finite and the sound
// around it goes on.
TEST (TensiloEngine, NonFiniteInputIsTakenAsSilence)
{
    for (int mode = 0; mode <= 2; ++mode)
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        EnginePtr e = makeEngine (512, 1, 44100.0f, mode);
        Signal in{ostftest::sine (Tone().hz (440.0).rate (44100.0).gain (0.5), 120000)};
        for (size_t i = 3000; i < in[0].size(); i += 4999)
            in[0][i] = (i / 4999) % 3 == 0   ? std::numeric_limits<float>::quiet_NaN()
                       : (i / 4999) % 3 == 1 ? std::numeric_limits<float>::infinity()
                                             : -std::numeric_limits<float>::infinity();
        const Drive d = drive (*e, in, 512, 1.25f, -3.0f, 32768);
        ASSERT_EQ (d.out[0].size(), 32768u);
        EXPECT_TRUE (
            std::all_of (d.out[0].begin(), d.out[0].end(), [] (float v) { return std::isfinite (v); }));
        EXPECT_GT (ostftest::rms (d.out[0], Segment::fromFor (16384, 16384)), 0.1); // 0.35 expected
    }
}

// Finite samples far beyond full scale are clipped at +96 dB: the output stays finite (the
// sanitized build also checks the vocoders' conversions) and the tone around them goes on.
TEST (TensiloEngine, HugeInputSamplesAreClipped)
{
    for (int mode = 0; mode <= 2; ++mode)
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        EnginePtr e = makeEngine (512, 1, 44100.0f, mode);
        Signal in{ostftest::sine (Tone().hz (440.0).rate (44100.0).gain (0.5), 120000)};
        for (size_t i = 3000; i < in[0].size(); i += 4999)
            in[0][i] = (i / 4999) % 2 == 0 ? std::numeric_limits<float>::max() : -1e30f;
        const Drive d = drive (*e, in, 512, 1.25f, -3.0f, 32768);
        ASSERT_EQ (d.out[0].size(), 32768u);
        EXPECT_TRUE (
            std::all_of (d.out[0].begin(), d.out[0].end(), [] (float v) { return std::isfinite (v); }));
        const float peak = std::abs (*std::max_element (
            d.out[0].begin(), d.out[0].end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        EXPECT_LT (peak, 65536.0f * 4.0f); // clipped input, at most a few times louder after overlap
    }
}

TEST (TensiloEngine, MaxFramesNeededBoundsEveryAnswer)
{
    const float stretches[] = {0.25f, 0.5f, 0.8f, 1.0f, 1.3f, 2.0f, 3.0f, 5.0f, 8.0f};
    const float semitones[] = {-12.0f, -5.0f, 0.0f, 7.0f, 12.0f};
    for (int mode : {1, 2})
        for (float rate : {44100.0f, 96000.0f})
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << " rate " << rate);
            EnginePtr e = makeEngine (1024, 2, rate, mode, 0.1f);
            const int bound = e->getMaxFramesNeeded();
            std::vector<float> zeros (static_cast<size_t> (bound) + 1, 0.0f);
            std::vector<float> out (2048);
            const float* in[2] = {zeros.data(), zeros.data()};
            float* o[2] = {out.data(), out.data() + 1024};
            for (float s : stretches)
                for (float st : semitones)
                {
                    float pitch = static_cast<float> (std::pow (2.0, st / 12.0));
                    e->reset();
                    ASSERT_EQ (e->setFactorsKeepStretch (s, &pitch, false), 0);
                    for (int n = 0; n < 12; ++n)
                    {
                        const int block = n % 2 == 0 ? 1024 : 1 + 97 * n; // 98 ... 1068 > 1024 is skipped
                        if (block > 1024)
                            continue;
                        const int need = e->getFramesNeeded (block);
                        ASSERT_LE (need, bound) << "stretch " << s << " semitones " << st << " block " << n;
                        ASSERT_EQ (e->processData (in, need, o), 0);
                    }
                }
        }
}

// The bound is replayed at minRatio and pitch 1. A high pitch (short hops after resampling),
// mode 0's repeated passes at a large minRatio, and a stretch below minRatio made up by the pitch
// once counted more input than it: a caller sizing its input by it read past its buffer.
TEST (TensiloEngine, MaxFramesNeededHoldsAtHighPitchAndLargeMinRatio)
{
    struct Case
    {
        int mode;
        float minRatio, stretch, pitch;
        bool keepStretch;
    };
    const Case cases[] = {
        {0, 0.1f, 0.1f, 256.0f, false}, {1, 0.1f, 0.1f, 256.0f, false}, {2, 0.1f, 0.1f, 256.0f, false},
        {0, 0.05f, 0.05f, 1.0f, true},  {1, 0.05f, 0.05f, 1.0f, true},  {0, 4.0f, 4.0f, 256.0f, false},
        {0, 6.0f, 12.0f, 1.0f, false},  {0, 2.0f, 4.0f, 3.0f, false},   {1, 0.1f, 0.1f, 16.0f, true},
    };
    const float rate = 44100.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " minRatio " << c.minRatio << " stretch "
                                         << c.stretch << " pitch " << c.pitch);
        EnginePtr e = makeEngine (1024, 1, rate, c.mode, c.minRatio);
        const int bound = e->getMaxFramesNeeded();
        // A sine, so the blocks after the bound's gap still carry sound.
        const Signal in{
            ostftest::sine (Tone().hz (220.0).rate (rate).gain (0.5), static_cast<size_t> (bound))};
        std::vector<float> out (1024);
        const float* src[1] = {in[0].data()};
        float* dst[1] = {out.data()};
        float stretch = c.stretch, pitch = c.pitch;
        ASSERT_EQ (c.keepStretch ? e->setFactorsKeepStretch (c.stretch, &pitch, false)
                                 : e->setFactorsKeepPitch (&stretch, c.pitch, false),
                   0);
        for (int n = 0; n < 6; ++n)
        {
            const int need = e->getFramesNeeded (n % 2 == 0 ? 1024 : 1000);
            ASSERT_LE (need, bound) << "block " << n;
            ASSERT_EQ (e->processData (src, need, dst), 0);
            EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); }));
        }
    }
}

// The buffers are sized for a stretch of at least minRatio: a smaller one is refused even where
// the pitch lifts the product to minRatio, and the factors in force stay.
TEST (TensiloEngine, StretchBelowMinRatioIsRefusedInEveryMode)
{
    for (int mode = 0; mode <= 4; ++mode)
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        EnginePtr e = makeEngine (512, 1, 44100.0f, mode, 0.5f);
        float pitch = 1.0f;
        ASSERT_EQ (e->setFactorsKeepStretch (0.75f, &pitch, false), 0);
        const int need = e->getFramesNeeded (512);
        pitch = 4.0f;
        EXPECT_EQ (e->setFactorsKeepStretch (0.25f, &pitch, false), 2);
        float stretch = 0.25f;
        EXPECT_EQ (e->setFactorsKeepPitch (&stretch, 4.0f, false), 2);
        EXPECT_EQ (e->getFramesNeeded (512), need); // still 0.75 at pitch 1
        pitch = 1.5f;
        EXPECT_EQ (e->setFactorsKeepStretch (0.5f, &pitch, false), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Timing
// ---------------------------------------------------------------------------------------------

TEST (TensiloEngine, ImpulsesLandAtTheirStretchedPosition)
{
    struct Case
    {
        int mode;
        float rate;
        float stretch;
        double tolerance; // samples
    };
    // The full core moves each transient to its stretched place; the light core resets the
    // phases of the frame that detects it, which places a click within a fraction of its hop.
    // Its hop is 1024 at these ratios, so a click may land up to about half of |Hs - Ha| away.
    const Case cases[] = {{1, 44100.0f, 1.5f, 3.0},   {1, 48000.0f, 0.75f, 3.0}, {2, 44100.0f, 0.75f, 170.0},
                          {2, 48000.0f, 1.5f, 340.0}, {1, 44100.0f, 1.0f, 3.0},  {2, 48000.0f, 1.0f, 3.0}};
    const int spacing = 20000;
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "mode " << tc.mode << " rate " << tc.rate << " stretch " << tc.stretch);
        const size_t length = 400000;
        const Signal in (2, ostftest::clicks (ostftest::Clicks().from (10000).every (spacing), length));
        EnginePtr e = makeEngine (512, 2, tc.rate, tc.mode);
        const Drive d =
            drive (*e, in, 512, tc.stretch, 0.0f, static_cast<size_t> ((length - 20000) * tc.stretch));
        const std::vector<float>& y = d.out[0];

        int found = 0;
        double meanError = 0.0;
        for (size_t k = 10000; (k + spacing / 2) * tc.stretch < y.size(); k += spacing)
        {
            const double expected = static_cast<double> (k) * tc.stretch;
            const size_t lo = static_cast<size_t> (expected - spacing * tc.stretch / 2);
            const size_t hi = static_cast<size_t> (expected + spacing * tc.stretch / 2);
            size_t best = lo;
            for (size_t i = lo; i < hi; ++i)
                if (std::fabs (y[i]) > std::fabs (y[best]))
                    best = i;
            EXPECT_NEAR (static_cast<double> (best), expected, tc.tolerance) << "impulse at " << k;
            meanError += (static_cast<double> (best) - expected);
            ++found;
        }
        EXPECT_GE (found, 8);
        EXPECT_LT (std::fabs (meanError / found), tc.tolerance / 2.0 + 3.0)
            << "on average the clicks are in place";

        // The latency is the input position of the output delivered so far.
        for (size_t b = 20; b < d.latency.size(); b += 37)
        {
            const double delivered = static_cast<double> ((b + 1) * 512);
            EXPECT_NEAR (d.latency[b], delivered / tc.stretch, 4.0) << "block " << b;
        }
    }
}

TEST (TensiloEngine, FlushDeliversFullBlocksThenAShorterOneThenNothing)
{
    for (int mode : {1, 2})
    {
        SCOPED_TRACE (mode);
        const size_t length = 60000;
        Signal in{ostftest::sine (Tone().hz (440.0).rate (44100.0).gain (0.5), length)};
        EnginePtr e = makeEngine (512, 1, 44100.0f, mode);
        const Drive d = drive (*e, in, 512, 1.25f, 0.0f, 40000);
        std::vector<float> out (512);
        float* o[1] = {out.data()};
        std::vector<int> counts;
        for (int i = 0; i < 100; ++i)
        {
            const int n = e->flushBuffer (o);
            counts.push_back (n);
            if (n < 0)
                break;
        }
        ASSERT_GE (counts.size(), 3u);
        EXPECT_EQ (counts.back(), -1);
        const int shorter = counts[counts.size() - 2];
        EXPECT_GT (shorter, 0);
        EXPECT_LT (shorter, 512);
        for (size_t i = 0; i + 2 < counts.size(); ++i)
            EXPECT_EQ (counts[i], 512) << i;
        // The flushed tail covers at least the rest of the consumed input.
        const double flushed = (counts.size() - 2) * 512.0 + shorter;
        EXPECT_GE (flushed + d.out[0].size(), d.consumed * 1.25 - 512);
        EXPECT_EQ (e->flushBuffer (o), -1);
    }
}

TEST (TensiloEngine, ResetReturnsTheFactorsToOne)
{
    EnginePtr e = makeEngine (512, 2, 44100.0f, 1);
    float pitch = 1.2f;
    ASSERT_EQ (e->setFactorsKeepStretch (1.5f, &pitch, false), 0);
    CTensiloCoreBase* core = coreOf (*e);
    EXPECT_NE (core->getPitch(), 1.0f);
    e->reset();
    EXPECT_EQ (core->getPitch(), 1.0f);
    EXPECT_EQ (core->getRatio(), 1.0f);
    EXPECT_EQ (core->getEffectivePitch(), 1.0f);
    // Without new factors one input frame makes one output frame.
    const size_t length = 100000;
    Signal in{ostftest::sine (Tone().hz (440.0).rate (44100.0).gain (0.5), length),
              ostftest::sine (Tone().hz (440.0).rate (44100.0).gain (0.5), length)};
    std::vector<float> out (1024);
    float* o[2] = {out.data(), out.data() + 512};
    size_t consumed = 0;
    for (int n = 0; n < 100; ++n)
    {
        const int need = e->getFramesNeeded (512);
        const float* src[2] = {in[0].data() + consumed, in[1].data() + consumed};
        ASSERT_EQ (e->processData (src, need, o), 0);
        consumed += static_cast<size_t> (need);
    }
    EXPECT_NEAR (static_cast<double> (consumed), 100.0 * 512.0, 4096.0);
}

TEST (TensiloEngine, FactorsAndFreezeAreRefusedWhereTheyCannotWork)
{
    EnginePtr e = makeEngine (512, 2, 44100.0f, 1, 0.25f);
    float pitch = 1.0f;
    EXPECT_EQ (e->setFactorsKeepStretch (0.2f, &pitch, false), 2);
    float stretch = 0.2f;
    EXPECT_EQ (e->setFactorsKeepPitch (&stretch, 1.0f, false), 2);
    EXPECT_EQ (e->setFactorsKeepStretch (8.0f, &pitch, false), 0);
    EXPECT_EQ (e->setFreeze (true, false), 5000003);
    EXPECT_EQ (e->setFactorsKeepStretch (1.0f, &pitch, false), 0);
    EXPECT_EQ (e->setFreeze (true, true), 0);
    EXPECT_EQ (e->setFreeze (false, false), 0);
}

// ---------------------------------------------------------------------------------------------
// As the file player drives it
// ---------------------------------------------------------------------------------------------

TEST (TensiloEngine, PlayerBlocksKeepLengthPitchAndAllocateNothing)
{
    struct Case
    {
        int mode;
        float rate, stretch, semitones;
    };
    const Case cases[] = {{0, 44100.0f, 1.0f, 0.0f},   {0, 48000.0f, 0.8f, 7.0f},
                          {1, 44100.0f, 1.25f, -5.0f}, {2, 48000.0f, 1.25f, 3.0f},
                          {2, 44100.0f, 0.6f, -12.0f}, {1, 48000.0f, 2.0f, 12.0f}};
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << tc.mode << " rate " << tc.rate << " stretch "
                                         << tc.stretch << " semitones " << tc.semitones);
        const size_t length = static_cast<size_t> (tc.rate * 8);
        Signal in{ostftest::sine (Tone().hz (440.0).rate (tc.rate).gain (0.4), length),
                  ostftest::sine (Tone().hz (660.0).rate (tc.rate).gain (0.3), length)};
        EnginePtr e = makeEngine (512, 2, tc.rate, tc.mode);
        // Output buffers are made before counting starts.
        const size_t outFrames = static_cast<size_t> (length * tc.stretch * 0.8) / 1024 * 1024;
        Drive d;
        size_t halfway = 0;
        {
            d.out.assign (2, std::vector<float> (outFrames + 512, 0.0f));
            std::vector<float> tail (1024);
            float* tailPtr[2] = {tail.data(), tail.data() + 512};
            const ostftest::AllocationProbe probe;
            size_t produced = 0;
            while (produced < outFrames)
            {
                e->setFreeze (false, false);
                float pitch = static_cast<float> (std::pow (2.0, tc.semitones / 12.0));
                ASSERT_EQ (e->setFactorsKeepStretch (tc.stretch, &pitch, false), 0);
                const int need = e->getFramesNeeded (512);
                ASSERT_LE (d.consumed + static_cast<size_t> (need), length);
                const float* src[2] = {in[0].data() + d.consumed, in[1].data() + d.consumed};
                float* dst[2] = {d.out[0].data() + produced, d.out[1].data() + produced};
                ASSERT_EQ (e->processData (src, need, dst), 0);
                (void)e->getLatency();
                d.consumed += static_cast<size_t> (need);
                produced += 512;
                if (produced == outFrames / 1024 * 512)
                    halfway = d.consumed;
            }
            // The end of the song and a seek allocate nothing either.
            while (e->flushBuffer (tailPtr) > 0)
            {
            }
            e->reset();
            probe.expectNone ("player blocks, flush and reset");
            for (auto& ch : d.out)
                ch.resize (produced);
        }

        for (const auto& ch : d.out)
            for (float s : ch)
                ASSERT_TRUE (std::isfinite (s));
        // Output grows by the stretch times the input: over the second half of the run the input
        // taken matches the output within two hops of look-ahead.
        const double expectedInput = (d.out[0].size() / 2.0) / tc.stretch;
        EXPECT_NEAR (static_cast<double> (d.consumed - halfway), expectedInput, 2048.0);

        const double pitch = std::pow (2.0, tc.semitones / 12.0);
        const size_t window = 16384;
        const size_t from = d.out[0].size() - window - 512;
        EXPECT_NEAR (ostftest::dominantFrequency (d.out[0], Segment::fromFor (from, window),
                                                  nearExpected (Tone().hz (440.0 * pitch).rate (tc.rate))),
                     440.0 * pitch, 440.0 * pitch * 0.01);
        EXPECT_NEAR (ostftest::dominantFrequency (d.out[1], Segment::fromFor (from, window),
                                                  nearExpected (Tone().hz (660.0 * pitch).rate (tc.rate))),
                     660.0 * pitch, 660.0 * pitch * 0.01);
    }
}

// ---------------------------------------------------------------------------------------------
// Core arithmetic
// ---------------------------------------------------------------------------------------------

TEST (TensiloCore, SizesFollowTheSampleRate)
{
    const std::pair<float, int> cases[] = {{8000.0f, 2048},    {31999.0f, 2048},   {32000.0f, 4096},
                                           {63999.0f, 4096},   {64000.0f, 8192},   {127999.0f, 8192},
                                           {128000.0f, 16384}, {256000.0f, 32768}, {384000.0f, 32768}};
    for (auto [rate, frame] : cases)
    {
        CTensiloEffV3mobileCore core (1, rate, 0.1f);
        EXPECT_EQ (core.getFrameSize(), frame) << rate;
        EXPECT_EQ (core.getAnalysisHop(), frame / 8) << rate;
    }
}

TEST (TensiloCore, RepeatCountsAndDriftCorrection)
{
    CTensiloEffV3Core core (1, 44100.0f, 0.1f);
    const std::pair<float, int> repeats[] = {{6.0f, 1}, {6.5f, 2}, {7.0f, 2}, {8.0f, 3}, {12.0f, 5}};
    for (auto [ratio, n] : repeats)
        EXPECT_EQ (core.getRepeatCountFor (ratio), n) << ratio;

    ASSERT_EQ (core.init(), 0);
    ASSERT_EQ (core.getOutputHop(), 512);
    EXPECT_FLOAT_EQ (core.getDriftCorrectedPitch (0.9), 1.0f);
    EXPECT_NEAR (core.getDriftCorrectedPitch (1000.0), 1.0 * (1536.0 + 1000.0) / 1536.0, 1e-5);
    EXPECT_NEAR (core.getDriftCorrectedPitch (2000.0), 1.8, 1e-5);
    EXPECT_FLOAT_EQ (core.getDriftCorrectedPitch (0.5), 1.0f);
}

TEST (TensiloCore, ChannelCodingRoundTrips)
{
    const float a[] = {0.5f, -0.25f, 0.125f, 1.0f, -1.0f};
    const float b[] = {-0.3f, 0.7f, 0.0f, 1.0f, 0.2f};
    for (int mode : {0, 1})
    {
        CTensiloEffV3Core core (2, 44100.0f, 0.1f);
        core.setStereoMode (mode);
        std::vector<float> l (a, a + 5), r (b, b + 5);
        float* ch[2] = {l.data(), r.data()};
        core.encodeChannels (ch, 5);
        if (mode == 0)
        {
            EXPECT_FLOAT_EQ (l[0], 0.6f * 0.5f + 0.4f * -0.3f);
            EXPECT_FLOAT_EQ (r[0], 0.6f * 0.5f - 0.4f * -0.3f);
        }
        else
        {
            EXPECT_EQ (l, std::vector<float> (a, a + 5));
        }
        core.decodeChannels (ch, 5);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR (l[i], a[i], 1e-6);
            EXPECT_NEAR (r[i], b[i], 1e-6);
        }
    }

    CTensiloEffV3mobileCore core (4, 44100.0f, 0.1f);
    std::vector<float> c0{1.0f}, c1{2.0f}, c2{3.0f}, c3{4.0f};
    float* ch[4] = {c0.data(), c1.data(), c2.data(), c3.data()};
    core.encodeChannels (ch, 1);
    EXPECT_EQ ((std::vector<float>{c0[0], c1[0], c2[0], c3[0]}),
               (std::vector<float>{10.0f, 9.0f, 7.0f, 4.0f}));
    core.decodeChannels (ch, 1);
    EXPECT_EQ ((std::vector<float>{c0[0], c1[0], c2[0], c3[0]}),
               (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST (TensiloCore, FactorsChooseHopsPassesAndBand)
{
    struct Case
    {
        bool mobile;
        float stretch, pitch;
        bool keepStretch;
        int analysisHop, synthesisHop, repeats;
    };
    const Case cases[] = {
        {false, 1.0f, 1.0f, false, 512, 512, 1}, {true, 1.0f, 1.0f, false, 1024, 1024, 1},
        {false, 2.5f, 1.0f, false, 256, 640, 1}, {false, 1.3f, 1.0f, true, 512, 665, 1},
        {false, 8.0f, 1.0f, false, 128, 341, 3}, {true, 0.5f, 1.0f, false, 1024, 512, 1},
    };
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << (tc.mobile ? "mobile" : "full") << " stretch " << tc.stretch);
        std::unique_ptr<CTensiloCoreBase> core;
        if (tc.mobile)
            core = std::make_unique<CTensiloEffV3mobileCore> (1, 44100.0f, 0.1f);
        else
            core = std::make_unique<CTensiloEffV3Core> (1, 44100.0f, 0.1f);
        ASSERT_EQ (core->init(), 0);
        float stretch = tc.stretch, pitch = tc.pitch;
        ASSERT_EQ (core->setFactors (&stretch, &pitch, tc.keepStretch, false), 0);
        EXPECT_EQ (core->getAnalysisHop(), tc.analysisHop);
        EXPECT_EQ (core->getSynthesisHop(), tc.synthesisHop);
        EXPECT_EQ (core->getRepeatCount(), tc.repeats);
        const float realised = static_cast<float> (tc.synthesisHop) / tc.analysisHop;
        if (tc.keepStretch)
        {
            EXPECT_FLOAT_EQ (stretch, tc.stretch);
            EXPECT_FLOAT_EQ (pitch, tc.repeats * realised / tc.stretch);
        }
        else
        {
            EXPECT_FLOAT_EQ (stretch, realised * tc.repeats);
        }
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ (core->isInputHop (k), k % tc.repeats == 0) << k;
    }

    // Pitching up limits the band to the output's Nyquist frequency.
    CTensiloEffV3Core core (1, 44100.0f, 0.1f);
    ASSERT_EQ (core.init(), 0);
    float stretch = 1.0f, pitch = 2.0f;
    ASSERT_EQ (core.setFactors (&stretch, &pitch, true, false), 0);
    EXPECT_EQ (core.getVocoder().getNumBins(), 1024); // 11025 Hz of 44100 Hz at N = 4096
}

TEST (TensiloEngine, FreezeHoldsTheSoundAndOptionallyTheInput)
{
    struct Case
    {
        int mode;
        bool advanceInput;
    };
    const Case cases[] = {{1, false}, {2, false}, {1, true}, {2, true}};
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << tc.mode << " advance " << tc.advanceInput);
        const size_t length = 400000;
        Signal in{ostftest::sine (Tone().hz (440.0).rate (44100.0).gain (0.5), length)};
        EnginePtr e = makeEngine (512, 1, 44100.0f, tc.mode);
        std::vector<float> out (120 * 512);
        size_t consumed = 0, frozenInput = 0;
        for (int b = 0; b < 120; ++b)
        {
            const bool frozen = b >= 40;
            ASSERT_EQ (e->setFreeze (frozen, tc.advanceInput), 0);
            float pitch = 1.0f;
            ASSERT_EQ (e->setFactorsKeepStretch (1.0f, &pitch, false), 0);
            const int need = e->getFramesNeeded (512);
            const float* src[1] = {in[0].data() + consumed};
            float* dst[1] = {out.data() + static_cast<size_t> (b) * 512};
            ASSERT_EQ (e->processData (src, need, dst), 0);
            consumed += static_cast<size_t> (need);
            if (b >= 50)
                frozenInput += static_cast<size_t> (need);
        }
        // Frozen, the input stands still unless it is asked to advance.
        if (tc.advanceInput)
            EXPECT_NEAR (static_cast<double> (frozenInput), 70.0 * 512.0, 2048.0);
        else
            EXPECT_EQ (frozenInput, 0u);
        // The held frame keeps sounding at its pitch and level.
        const size_t from = out.size() - 16384;
        EXPECT_NEAR (ostftest::dominantFrequency (out, Segment::fromFor (from, 16384),
                                                  nearExpected (Tone().hz (440.0).rate (44100.0))),
                     440.0, 4.4);
        double sum = 0.0;
        for (size_t i = from; i < out.size(); ++i)
            sum += static_cast<double> (out[i]) * out[i];
        EXPECT_NEAR (20.0 * std::log10 (std::sqrt (sum / 16384.0) / (0.5 / std::sqrt (2.0))), 0.0, 3.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Hop driver
// ---------------------------------------------------------------------------------------------

TEST (TensiloDriver, PrimingHappensOnceAndPositionsStartAtTheDelay)
{
    CTensiloV3Direct driver (new CTensiloEffV3Core (1, 44100.0f, 0.1f), 1);
    ASSERT_EQ (driver.init(), 0);
    int in = 0, out = 0;
    driver.getPositions (&in, &out);
    EXPECT_EQ (out, 4096 - driver.getStartDelay());

    std::vector<float> samples (8192, 0.25f), result (8192);
    const float* src[1] = {samples.data()};
    float* dst[1] = {result.data()};
    const int priming = driver.getPrimingInput();
    EXPECT_EQ (priming, 2048);
    EXPECT_GT (driver.prime (src, priming, dst), 0);
    EXPECT_EQ (driver.getPrimingInput(), 0);
    EXPECT_EQ (driver.prime (src, priming, dst), 0);
}

// Work rows hold minRatio x 1000 input hops, but never more than one hop can yield: the longest
// analysis hop (a quarter frame, 1024 at 44.1 kHz) stretched by at most 1024, and by at most 6
// over the smallest pitch minRatio leaves, with the drift correction halving the pitch, plus the
// resampler's two frames. minRatio 1024 once asked for 524 million frames per row.
TEST (TensiloDriver, WorkRowsHoldMinRatioHopsUpToTheLargestHop)
{
    struct Case
    {
        float minRatio;
        int expected;
    };
    const Case cases[] = {
        {0.1f, 51200},               // 0.1 x 512 x 1000
        {1.0f, 512000},              // 1 x 512 x 1000
        {4.0f, 2048000},             // 4 x 512 x 1000 < 1024 x 1024 x 2 + 2
        {8.0f, 1024 * 768 * 2 + 2},  // stretch at most 6 / (8 / 1024) = 768
        {1024.0f, 1024 * 6 * 2 + 2}, // pitch at least 1, stretch at most 6
    };
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (tc.minRatio);
        CTensiloV3Direct driver (new CTensiloEffV3mobileCore (1, 44100.0f, tc.minRatio), 1);
        ASSERT_EQ (driver.init(), 0);
        EXPECT_EQ (driver.getWorkLength(), tc.expected);
    }
}

// The largest minRatio any core takes makes an instance as quickly as any other, in every mode
// of the vocoder cores, and the instance works at that ratio (it once took half a minute and then
// failed with 1000001).
TEST (TensiloFactory, LargestMinRatioGivesASmallWorkingInstance)
{
    for (int mode = 0; mode <= 2; ++mode)
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        ostftest::AllocationProbe probe;
        EnginePtr e = makeEngine (512, 1, 44100.0f, mode, 1024.0f);
        ASSERT_TRUE (e);
        EXPECT_LT (probe.vectorBytes(), 16 * 1024 * 1024);

        float pitch = 1.0f;
        EXPECT_EQ (e->setFactorsKeepStretch (512.0f, &pitch, false), 2);
        ASSERT_EQ (e->setFactorsKeepStretch (1024.0f, &pitch, false), 0);
        std::vector<float> in (20000, 0.25f), out (512);
        const float* src[1] = {in.data()};
        float* dst[1] = {out.data()};
        for (int block = 0; block < 4; ++block)
        {
            const int need = e->getFramesNeeded (512);
            ASSERT_LE (need, static_cast<int> (in.size()));
            ASSERT_EQ (e->processData (src, need, dst), 0);
            EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); }));
        }
    }
}

TEST (TensiloDriver, SyncToTargetChecksItsStateAndDistances)
{
    CTensiloV3Direct driver (new CTensiloEffV3Core (1, 44100.0f, 0.1f), 1);
    ASSERT_EQ (driver.init(), 0);
    float pitch = 1.0f;
    int in = 0, out = 0;
    driver.getPositions (&in, &out);
    EXPECT_EQ (driver.syncToTarget (in + 40000, out + 60000, &pitch, true), 5000002);

    std::vector<float> samples (8192, 0.0f), result (8192);
    const float* src[1] = {samples.data()};
    float* dst[1] = {result.data()};
    driver.prime (src, driver.getPrimingInput(), dst);
    driver.getPositions (&in, &out);
    // Distances count from the centre of the current frame, half a frame before the positions
    // that getPositions reports.
    const int half = 2048;
    const int inCentre = in - half, outCentre = out - half;
    EXPECT_EQ (driver.syncToTarget (inCentre + half - 1, outCentre + 60000, &pitch, true), 5000003);
    EXPECT_EQ (driver.syncToTarget (inCentre + 40000, outCentre + half - 1, &pitch, true), 5000003);

    // A target 40000 input frames ahead that must come out 60000 frames ahead: stretch 1.5,
    // realised within the search tolerance.
    ASSERT_EQ (driver.syncToTarget (inCentre + 40000, outCentre + 60000, &pitch, true), 0);
    CTensiloCoreBase* core = driver.getCore();
    const double realised = core->getRatio() * core->getRepeatCount() / core->getPitch();
    EXPECT_NEAR (realised, 1.5, 0.01);
    // The core counts down to the target from the start of its current frame.
    auto& vocoder = dynamic_cast<CTensiloEffV3Core*> (core)->getVocoder();
    EXPECT_EQ (vocoder.getTargetPosition(), 40000 + half);
    EXPECT_TRUE (vocoder.getTargetEnabled());
}

// Three and more channels are coded as running sums before processing: every channel must come
// back with its own content.
TEST (TensiloEngine, MultichannelAudioKeepsEachChannelApart)
{
    for (int mode : {1, 2})
    {
        SCOPED_TRACE (mode);
        const double freqs[] = {300.0, 500.0, 800.0, 1300.0};
        const size_t length = 44100 * 4;
        Signal in;
        for (double f : freqs)
            in.push_back (ostftest::sine (Tone().hz (f).rate (44100.0).gain (0.3), length));
        EnginePtr e = makeEngine (512, 4, 44100.0f, mode);
        const Drive d = drive (*e, in, 512, 1.25f, 0.0f, 120000);
        ASSERT_GE (d.out[0].size(), 100000u);
        const size_t from = d.out[0].size() - 16384 - 512;
        for (size_t c = 0; c < 4; ++c)
        {
            EXPECT_NEAR (ostftest::dominantFrequency (d.out[c], Segment::fromFor (from, 16384),
                                                      nearExpected (Tone().hz (freqs[c]).rate (44100.0))),
                         freqs[c], freqs[c] * 0.005)
                << c;
            // The other channels' tones stay out (at least 30 dB down).
            const double own = ostftest::dftMagnitude (d.out[c], Segment::fromFor (from, 16384),
                                                       Tone().hz (freqs[c]).rate (44100.0));
            for (size_t o = 0; o < 4; ++o)
            {
                if (o != c)
                {
                    EXPECT_LT (ostftest::dftMagnitude (d.out[c], Segment::fromFor (from, 16384),
                                                       Tone().hz (freqs[o]).rate (44100.0)),
                               own * 0.03)
                        << c << " vs " << o;
                }
            }
        }
    }
}
