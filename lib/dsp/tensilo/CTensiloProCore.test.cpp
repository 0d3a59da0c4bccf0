/*
 * Builds engines through their factory, feeds them synthetic tones and clicks block by block, and
 * checks pitch, timing, step counts, draining, allocations and freezing. The factors decide how
 * much input the next block needs, so each block sets freeze and factors first, then asks for the
 * frame count, then processes exactly that many frames. driveHybrid packs this order into a loop
 * that records the output and the latency; tests that change settings midway write the loop out
 * themselves. Engines are never shared between cases, and hybridCoreOf reaches the core inside one
 * where a counter or derived value has to be read directly.
 */
#include <dsp/tensilo/CTensiloProCore.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/tensilo/CTensiloProV3.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/tensilo/EngineTestSupport.h>
#include <dsp/tensilo/PsolaTestSupport.h>
#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using ostftest::Partials;

using ostftest::Tone;

using namespace psolatest;

namespace
{
using enginetest::EngineDeleter;
using enginetest::kBlock;
using Engine = std::unique_ptr<CTensiloProV3If, EngineDeleter>;

// The status is checked with EXPECT because gtest's ASSERT macros can only be used in functions
// returning void. The engine is handed over with EngineDeleter, which releases it when the test
// scope ends.
Engine makeHybrid (float rate, int channels = 2, int block = kBlock)
{
    CTensiloProV3If* e = nullptr;
    EXPECT_EQ (CTensiloProV3If::createInstance (e, block, channels, rate, 0, 0.1f), 0);
    return Engine (e);
}

// The casts go by reference, so an engine or core of another class throws std::bad_cast instead of
// giving a null pointer. The reference is borrowed and is valid only while the engine lives.
CTensiloProCore& hybridCoreOf (CTensiloProV3If& e)
{
    return dynamic_cast<CTensiloProCore&> (*dynamic_cast<CTensiloProV3&> (e).getCore());
}

struct HybridDrive
{
    // One row per channel, cut to the blocks really delivered, so it is shorter than asked when
    // the input runs out.
    std::vector<std::vector<float>> out;
    // Entry i belongs to the moment when (i + 1) * kBlock output frames have been delivered.
    std::vector<int> latency; // after each block
};

// The file player's calling order: per block, freeze off, the factors with the stretch kept,
// the frames asked for, processData, then the latency.
HybridDrive driveHybrid (CTensiloProV3If& e, const std::vector<std::vector<float>>& in, float stretch,
                         float semitones, size_t outFrames)
{
    const size_t channels = in.size();
    HybridDrive d;
    // The loop may start a block when just one frame is still wanted, so the last block can run up
    // to kBlock - 1 frames past outFrames; the spare block gives it room.
    d.out.assign (channels, std::vector<float> (outFrames + kBlock, 0.0f));
    std::vector<const float*> inRows (channels);
    std::vector<float*> outRows (channels);
    size_t consumed = 0;
    size_t produced = 0;
    while (produced < outFrames)
    {
        EXPECT_EQ (e.setFreeze (false, false), 0);
        // Worked out afresh for each block because the next call overwrites it with the quantised
        // pitch; kept across blocks, the request would become the rounded value. For example, 3
        // semitones give 1.1892 and -12 give 0.5.
        float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
        EXPECT_EQ (e.setFactorsKeepStretch (stretch, &pitch, false), 0);
        // Zero is a normal answer, when the engine can fill the block from what it holds. A
        // negative value is an error, and it must be tested before the cast to size_t would turn
        // it into a huge count.
        const int need = e.getFramesNeeded (kBlock);
        if (need < 0 || consumed + static_cast<size_t> (need) > in[0].size())
            break;
        for (size_t c = 0; c < channels; ++c)
        {
            inRows[c] = in[c].data() + consumed;
            outRows[c] = d.out[c].data() + produced;
        }
        const int status = e.processData (inRows.data(), need, outRows.data());
        EXPECT_EQ (status, 0);
        if (status != 0)
            break;
        consumed += static_cast<size_t> (need);
        produced += kBlock;
        d.latency.push_back (e.getLatency());
    }
    // Drops the unused zeros at the end, so that windows measured back from the end hold real
    // output and not silence.
    for (auto& ch : d.out)
        ch.resize (produced);
    return d;
}

} // namespace

// Runs two channels through combinations of stretch and pitch and checks that the fundamental
// moves by the semitones alone, whatever the stretch.
TEST (HybridCore, KeepsOrMovesThePitchAsAsked)
{
    struct Case
    {
        double f0;
        int harmonics;
        float stretch;
        float semitones;
    };
    // What loads the core is stretch x pitch: 4 with +12 semitones is 4 x 2 = 8, 0.5 with -12 is
    // 0.5 x 0.5 = 0.25, and 2 with -12 comes back to 1.
    const Case cases[] = {
        {440.0, 1, 2.0f, 0.0f},
        {440.0, 1, 1.0f, 3.0f},
        {220.0, 12, 0.5f, 0.0f},
        {220.0, 12, 0.75f, -5.0f},
        {220.0, 12, 1.25f, 7.0f},
        {220.0, 12, 1.5f, 0.0f},
        {220.0, 12, 2.0f, -12.0f},
        // Ratio 8 takes three passes per analysed frame; ratio 0.25 the smallest hops.
        {220.0, 12, 4.0f, 12.0f},
        {330.0, 12, 0.5f, -12.0f},
    };
    const float rate = 44100.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "f0 " << c.f0 << " stretch " << c.stretch << " semitones " << c.semitones);
        // Six seconds are enough for the hungriest cases: 2.5 seconds of output at stretch 0.5
        // take 5 seconds of input, plus what the engine needs for priming.
        const std::vector<float> left =
            ostftest::sawtooth (Tone().hz (c.f0).rate (rate).gain (0.5),
                                Partials().upTo (c.harmonics).below (0.5 * (rate)), 6 * 44100);
        std::vector<float> right (left);
        for (float& v : right)
            v *= 0.7f;
        Engine e = makeHybrid (rate);
        const HybridDrive d =
            driveHybrid (*e, {left, right}, c.stretch, c.semitones, static_cast<size_t> (2.5 * 44100));
        ASSERT_GE (d.out[0].size(), static_cast<size_t> (2 * 44100));

        const double expected = c.f0 * std::pow (2.0, c.semitones / 12.0);
        const int length = 16384;
        // The window ends 4096 frames before the end of the output. With the two seconds asserted
        // above it starts at frame 67720 or later, well past the start-up.
        const int from = static_cast<int> (d.out[0].size()) - length - 4096;
        for (int ch = 0; ch < 2; ++ch)
        {
            const double f = measureF0 (d.out[static_cast<size_t> (ch)], from, length, rate, 0.6 * expected,
                                        1.4 * expected);
            // Half a percent is about 9 cents, so an error of even a tenth of a semitone fails.
            EXPECT_NEAR (f, expected, 0.005 * expected) << "channel " << ch;
            for (float v : d.out[static_cast<size_t> (ch)])
                ASSERT_TRUE (std::isfinite (v));
        }
        // The duration follows the stretch: the latency is the input position delivered so far.
        const CTensiloProCore& core = hybridCoreOf (*e);
        // The upper band comes from the PSOLA path on every hop of a steady tone. Under strong
        // compression the synthesis needs marks further ahead than the input holds; those hops
        // fall back to the vocoder alone, and the pitch above shows they stay right.
        EXPECT_GT (core.getHopCount(), 100);
        // The left side is stretch x pitch, since expected / f0 is the pitch factor. Only the 0.5
        // stretch with -12 semitones, at 0.25, is exempt from the check.
        if (c.stretch * expected / c.f0 >= 0.5)
        {
            EXPECT_EQ (core.getMissedUpperHops(), 0);
        }
        // At stretch 2, for instance, 100000 delivered frames must report a latency near 50000,
        // within 500.
        const double delivered = static_cast<double> (d.latency.size() * kBlock);
        EXPECT_NEAR (d.latency.back(), delivered / c.stretch, 0.01 * delivered / c.stretch);
    }
}

// Checks timing per click: each peak in the output is mapped back through the latency and must
// land on the input frame where the click was placed.
TEST (HybridCore, ClicksStayInPlaceOnceTheLatencyIsTakenOff)
{
    struct Case
    {
        float rate;
        float stretch;
        float semitones;
    };
    const Case cases[] = {{44100.0f, 1.0f, 0.0f}, {44100.0f, 1.25f, 0.0f}, {48000.0f, 0.75f, 0.0f},
                          {44100.0f, 1.0f, 3.0f}, {48000.0f, 1.5f, -2.0f}, {44100.0f, 3.0f, 0.0f},
                          {44100.0f, 2.5f, 4.0f}};
    const size_t spacing = 20000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "rate " << c.rate << " stretch " << c.stretch << " semitones " << c.semitones);
        const size_t length = 300000;
        const auto clicks = ostftest::clicks (ostftest::Clicks().from (10000).every (spacing), length);
        Engine e = makeHybrid (c.rate);
        // Asks for the output of 270000 input frames and leaves 30000 unused, so priming and
        // look-ahead do not exhaust the input early.
        const HybridDrive d = driveHybrid (*e, {clicks, clicks}, c.stretch, c.semitones,
                                           static_cast<size_t> ((length - 30000) * c.stretch));
        const std::vector<float>& y = d.out[0];
        // Five milliseconds, counted in input frames: 220.5 at 44.1 kHz and 240 at 48 kHz.
        const double tolerance = 0.005 * c.rate;

        int found = 0;
        // Begins with the second click, at 30000, to keep clear of the start-up. The end condition
        // leaves a whole spacing after the click, so the search range below stays inside y.
        for (size_t k = 10000 + spacing; (k + spacing) * c.stretch < y.size(); k += spacing)
        {
            // The loudest frame near where the click belongs, then the input position the
            // reported latency gives that frame.
            const double guess = static_cast<double> (k) * c.stretch;
            // Half a spacing on either side covers this click's place without reaching its
            // neighbours, so a displaced click is found and measured instead of being mistaken for
            // the next one.
            const size_t lo = static_cast<size_t> (guess - spacing * c.stretch / 2);
            const size_t hi = static_cast<size_t> (guess + spacing * c.stretch / 2);
            size_t best = lo;
            for (size_t i = lo; i < hi; ++i)
                if (std::fabs (y[i]) > std::fabs (y[best]))
                    best = i;
            const size_t block = best / kBlock;
            const double blockEnd = static_cast<double> ((block + 1) * kBlock);
            // The latency holds for the end of the block, so the frames between the peak and that
            // end are taken off, converted to input frames. At stretch 1.25, a peak 100 output
            // frames before the end lies 80 input frames before the latency.
            const double inputPosition =
                d.latency[block] - (blockEnd - static_cast<double> (best)) / c.stretch;
            EXPECT_NEAR (inputPosition, static_cast<double> (k), tolerance) << "click at " << k;
            ++found;
        }
        // Guards against an output so short that the loop checks few clicks or none.
        EXPECT_GE (found, 8);
    }
}

TEST (HybridCore, SplitFrequencyRisesForLargeStretches)
{
    struct Case
    {
        float rate;
        float stretch;
        float hz;
    };
    // 1500 Hz up to stretch 2; 1500 (s - 1)^3 above, limited to half the sample rate.
    const Case cases[] = {{44100.0f, 1.0f, 1500.0f},
                          {44100.0f, 2.0f, 1500.0f},
                          {44100.0f, 3.0f, 12000.0f},
                          {16000.0f, 3.0f, 8000.0f},
                          {44100.0f, 2.5f, 5062.5f}};
    for (const Case& c : cases)
    {
        Engine e = makeHybrid (c.rate);
        float pitch = 1.0f;
        // No audio is processed before the check, so the split frequency has to be updated by the
        // factor call itself. The curve has no jump at stretch 2, where the cube is 1; at 2.5 it
        // gives 1500 x 3.375 = 5062.5, and at 3 the 12000 Hz is cut to 8000 for a 16 kHz rate.
        ASSERT_EQ (e->setFactorsKeepStretch (c.stretch, &pitch, false), 0);
        EXPECT_NEAR (hybridCoreOf (*e).getInnerSplitFrequency(), c.hz, 0.01f * c.hz)
            << c.rate << " " << c.stretch;
    }
}

TEST (HybridCore, KeepStretchWritesBackTheQuantisedPitch)
{
    Engine e = makeHybrid (44100.0f);
    float pitch = 2.0f;
    // The request 1.3 x 2 = 2.6 becomes 665 / 256 = 2.59766. As the stretch is kept, the pitch
    // takes the whole rounding and comes back as about 1.9982.
    ASSERT_EQ (e->setFactorsKeepStretch (1.3f, &pitch, false), 0);
    // Ratio 2.6 takes the frameSize / 16 hop at 44.1 kHz: 256 in, (int)(256 x 2.6) = 665 out.
    EXPECT_NEAR (pitch, 665.0 / 256.0 / 1.3, 1e-5);
    EXPECT_FLOAT_EQ (hybridCoreOf (*e).getPitch(), pitch);

    float stretch = 1.3f;
    // The same ratio with the roles swapped: the pitch stays exactly 2 and the stretch absorbs the
    // rounding, coming back as about 1.2988.
    ASSERT_EQ (e->setFactorsKeepPitch (&stretch, 2.0f, false), 0);
    EXPECT_NEAR (stretch, 665.0 / 256.0 / 2.0, 1e-5);

    // Below minRatio: refused, nothing changed.
    pitch = 0.5f;
    // The product 0.1 x 0.5 = 0.05 is refused with status 2. The argument is left as passed, and
    // the core still holds the pitch of 2 from the call before.
    EXPECT_EQ (e->setFactorsKeepStretch (0.1f, &pitch, false), 2);
    EXPECT_EQ (pitch, 0.5f);
    EXPECT_NEAR (hybridCoreOf (*e).getPitch(), 2.0f, 1e-6);
}

TEST (HybridCore, StepsOfAHopAfterReset)
{
    // The expected totals are 10 steps for mono and 15 for stereo at first, then 16 and 26 at
    // stretch 3. The four steps of the core itself are counted once per hop, however many inner
    // hops it holds.
    for (int channels : {1, 2})
    {
        Engine e = makeHybrid (44100.0f, channels);
        e->reset();
        CTensiloProCore& core = hybridCoreOf (*e);
        // One inner hop of five stages per channel, one step to collect it, four of our own.
        EXPECT_EQ (core.getNumSteps (0), 5 * channels + 1 + 4);
        float pitch = 1.0f;
        // Stretch 3: inner hop frameSize / 16, two inner hops per split hop.
        ASSERT_EQ (e->setFactorsKeepStretch (3.0f, &pitch, false), 0);
        EXPECT_EQ (core.getNumSteps (0), 2 * (5 * channels + 1) + 4);
    }
}

TEST (HybridCore, FormantCorrectionKeepsThePitch)
{
    const float rate = 44100.0f;
    const std::vector<float> tone = ostftest::sawtooth (Tone().hz (220.0).rate (rate).gain (0.5),
                                                        Partials().upTo (20).below (0.5 * (rate)), 4 * 44100);
    Engine e = makeHybrid (rate, 1);
    // Formant shifting changes the levels of the partials and not their spacing, so the factor 1.3
    // must not show in the result: 220 Hz raised by 3 semitones is 261.6 Hz.
    ASSERT_EQ (e->setFormantFactor (1.3f), 0);
    ASSERT_EQ (e->setEnvelopeOrder (24), 0);
    EXPECT_FLOAT_EQ (hybridCoreOf (*e).getFormantFactor(), 1.3f);
    const HybridDrive d = driveHybrid (*e, {tone}, 1.2f, 3.0f, static_cast<size_t> (2 * 44100));
    const double expected = 220.0 * std::pow (2.0, 3.0 / 12.0);
    const int from = static_cast<int> (d.out[0].size()) - 16384 - 2048;
    EXPECT_NEAR (measureF0 (d.out[0], from, 16384, rate, 0.6 * expected, 1.4 * expected), expected,
                 0.005 * expected);
    for (float v : d.out[0])
        ASSERT_TRUE (std::isfinite (v));
}

TEST (HybridCore, FlushDeliversTheRestThenReportsTheEnd)
{
    Engine e = makeHybrid (44100.0f, 1);
    const std::vector<float> tone = ostftest::sine (Tone().hz (330.0).rate (44100.0).gain (0.5), 30000);
    // Asks for far more output than 30000 input frames can give at stretch 1, so the drive stops
    // for lack of input and leaves a remainder inside the engine to flush.
    const HybridDrive d = driveHybrid (*e, {tone}, 1.0f, 0.0f, 100000);
    ASSERT_GT (d.out[0].size(), 0u);
    std::vector<float> block (kBlock);
    float* rows[] = {block.data()};
    int full = 0;
    int last = 0;
    // A return of kBlock means a full block and more may follow; anything else ends the loop. The
    // guard stops a flush that never finishes from hanging the test.
    for (int guard = 0; guard < 1000 && (last = e->flushBuffer (rows)) == kBlock; ++guard)
        ++full;
    EXPECT_GT (full, 0);
    // A positive count below kBlock is the last partial block, so one more call is needed to get
    // the end mark, -1.
    if (last > 0)
        last = e->flushBuffer (rows);
    EXPECT_EQ (last, -1);
}

TEST (HybridCore, ProcessingAllocatesNothing)
{
    const float rate = 44100.0f;
    const std::vector<float> left = ostftest::sawtooth (
        Tone().hz (196.0).rate (rate).gain (0.4), Partials().upTo (10).below (0.5 * (rate)), 20 * 44100);
    // The reversed copy gives the two channels different content at every moment.
    std::vector<float> right (left.rbegin(), left.rend());
    Engine e = makeHybrid (rate);
    ASSERT_EQ (e->setFormantFactor (1.2f), 0);
    std::vector<float> l (kBlock), r (kBlock);
    float* outRows[] = {l.data(), r.data()};
    size_t consumed = 0;
    // A change of factors every few blocks, as a player's tempo and key controls make them.
    const float stretches[] = {1.0f, 0.75f, 1.25f, 2.0f, 0.5f, 3.5f};
    // Paired by index with the stretches, for ratios of 1, 0.9, 1, 2, 0.75 and 2.45. Each pair
    // lasts 50 blocks, so the 600 blocks go through the list twice and also cover the jump from
    // the last pair back to the first.
    const float pitches[] = {1.0f, 1.2f, 0.8f, 1.0f, 1.5f, 0.7f};
    // Created after the engine, the signals and the output rows, so that only allocations made
    // while processing are counted.
    const ostftest::AllocationProbe probe;
    for (int b = 0; b < 600; ++b)
    {
        EXPECT_EQ (e->setFreeze (false, false), 0);
        float pitch = pitches[(b / 50) % 6];
        EXPECT_EQ (e->setFactorsKeepStretch (stretches[(b / 50) % 6], &pitch, false), 0);
        const int need = e->getFramesNeeded (kBlock);
        ASSERT_GE (need, 0);
        ASSERT_LE (consumed + static_cast<size_t> (need), left.size());
        const float* inRows[] = {left.data() + consumed, right.data() + consumed};
        ASSERT_EQ (e->processData (inRows, need, outRows), 0);
        consumed += static_cast<size_t> (need);
        (void)e->getLatency();
    }
    probe.expectNone ("hybrid core processing");
}

TEST (HybridCore, FreezeHoldsTheSoundWithoutTakingInput)
{
    const float rate = 44100.0f;
    const std::vector<float> tone = ostftest::sawtooth (Tone().hz (261.6).rate (rate).gain (0.5),
                                                        Partials().upTo (8).below (0.5 * (rate)), 4 * 44100);
    Engine e = makeHybrid (rate, 1);
    std::vector<float> out;
    std::vector<float> block (kBlock);
    float* outRows[] = {block.data()};
    size_t consumed = 0;
    for (int b = 0; b < 300; ++b)
    {
        // Blocks 100 to 199 are frozen, with normal playing before and after to show both the
        // transition and the recovery.
        const bool frozen = b >= 100 && b < 200;
        ASSERT_EQ (e->setFreeze (frozen, false), 0);
        float pitch = 1.0f;
        ASSERT_EQ (e->setFactorsKeepStretch (1.0f, &pitch, false), 0);
        const int need = e->getFramesNeeded (kBlock);
        // Once the hop in flight is done, a frozen engine asks for nothing.
        if (b >= 110 && b < 200)
        {
            EXPECT_EQ (need, 0) << b;
        }
        ASSERT_LE (consumed + static_cast<size_t> (need), tone.size());
        const float* inRows[] = {tone.data() + consumed};
        ASSERT_EQ (e->processData (inRows, need, outRows), 0);
        consumed += static_cast<size_t> (need);
        out.insert (out.end(), block.begin(), block.end());
    }
    // The held sound keeps the tone's pitch, and the tone resumes afterwards.
    EXPECT_NEAR (measureF0 (out, 150 * kBlock, 16384, rate, 180.0, 350.0), 261.6, 0.005 * 261.6);
    EXPECT_NEAR (measureF0 (out, 260 * kBlock, 16384, rate, 180.0, 350.0), 261.6, 0.005 * 261.6);

    // Large ratios need repeated passes per frame, which cannot be frozen.
    float pitch = 1.0f;
    ASSERT_EQ (e->setFreeze (false, false), 0);
    // The ratio is raised while the engine is not frozen, so that the refusal comes from the
    // freeze request and not from the factors.
    ASSERT_EQ (e->setFactorsKeepStretch (8.0f, &pitch, false), 0);
    EXPECT_EQ (e->setFreeze (true, false), 5000003);
}

TEST (HybridCore, WorksAcrossSampleRates)
{
    for (float rate : {8000.0f, 22050.0f, 32000.0f, 96000.0f, 192000.0f, 384000.0f})
    {
        SCOPED_TRACE (rate);
        // The highest partial is 6 x 300 = 1800 Hz, below half of even the lowest rate, so every
        // rate gets the same set of partials.
        const std::vector<float> tone =
            ostftest::sawtooth (Tone().hz (300.0).rate (rate).gain (0.5),
                                Partials().upTo (6).below (0.5 * (rate)), static_cast<int> (3.0f * rate));
        Engine e = makeHybrid (rate, 1);
        const HybridDrive d = driveHybrid (*e, {tone}, 1.25f, 2.0f, static_cast<size_t> (2.0f * rate));
        ASSERT_GE (d.out[0].size(), static_cast<size_t> (1.5f * rate));
        const double expected = 300.0 * std::pow (2.0, 2.0 / 12.0);
        // A window of about a third of a second, whatever the rate.
        const int length = static_cast<int> (rate / 3.0f);
        // Stops a tenth of a second before the end. With at least 1.5 seconds of output, the
        // window starts more than one second in.
        const int from = static_cast<int> (d.out[0].size()) - length - static_cast<int> (rate / 10.0f);
        EXPECT_NEAR (measureF0 (d.out[0], from, length, rate, 0.6 * expected, 1.4 * expected), expected,
                     0.005 * expected);
        for (float v : d.out[0])
            ASSERT_TRUE (std::isfinite (v));
    }
}
