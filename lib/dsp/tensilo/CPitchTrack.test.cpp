/*
 * Tests the pitch tracker from outside, through its status codes and the results it gives for
 * synthetic sawtooths, silence and noise. A test creates its tracker in a holder that frees it,
 * runs a signal through track and compares the collected frames with the known fundamental. That
 * helper recognises a completed frame by a level that is no longer -1, so it relies on process
 * leaving the result alone when no frame completes. Where the exact block sizes matter, process is
 * called directly.
 */
#include <dsp/tensilo/CPitchTrack.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using ostftest::Noise;
using ostftest::Partials;
using ostftest::Tone;

namespace
{

// Owns one tracker for the length of a scope. A failing ASSERT returns from the test at once, and
// the destructor still frees the tracker.
struct TrackerHolder
{
    CPitchTrack* p = nullptr;
    ~TrackerHolder()
    {
        // A refused createInstance leaves the pointer null, which destroyInstance would only
        // answer with 5000003.
        if (p != nullptr)
            CPitchTrack::destroyInstance (p);
    }
};

// Feeds the signal in steps of one tracker hop, as the PSOLA analysis does, and collects the
// result after every step that completed a frame.
std::vector<PitchTrackResult> track (CPitchTrack& tracker, const std::vector<float>& x)
{
    std::vector<PitchTrackResult> results;
    size_t pos = 0;
    while (pos < x.size())
    {
        // The step is asked for anew on each pass because it depends on what the converter already
        // holds: the first one is longer than the later ones. The last step is cut to the samples
        // left, so it may complete no frame. The loop advances only while the step is at least 1.
        const int h = std::min (tracker.getHopInInputSamples(), static_cast<int> (x.size() - pos));
        // A level of -1 marks the result as untouched: no frame completed.
        PitchTrackResult r;
        r.level = -1.0f;
        EXPECT_EQ (tracker.process (x.data() + pos, h, &r), 0);
        if (r.level != -1.0f)
            results.push_back (r);
        pos += static_cast<size_t> (h);
    }
    return results;
}
} // namespace

TEST (PitchTracker, FindsTheFundamentalOfHarmonicTones)
{
    struct Case
    {
        float sampleRate;
        int variant;
        double f0;
    };
    const Case cases[] = {
        {44100.0f, 1, 110.0}, {44100.0f, 1, 220.0}, {44100.0f, 1, 440.0}, {48000.0f, 1, 220.0},
        {22050.0f, 1, 110.0}, {96000.0f, 1, 440.0}, {44100.0f, 0, 220.0}, {8000.0f, 0, 440.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << c.f0 << " Hz at " << c.sampleRate << " Hz, variant " << c.variant);
        TrackerHolder tracker;
        ASSERT_EQ (CPitchTrack::createInstance (tracker.p, c.sampleRate, 1, c.variant), 0);
        const auto results = track (
            *tracker.p, ostftest::sawtooth (Tone().hz (c.f0).rate (c.sampleRate).gain (0.3),
                                            Partials().below (5000.0), static_cast<int> (c.sampleRate)));
        // One second gives about 11025 / 128 = 86 hops in variant 1 and 43 in variant 0, so this
        // loose bound keeps the loop below from passing on too few frames.
        ASSERT_GT (results.size(), 20u);
        // The first frames still hold the zeros before the signal.
        for (size_t i = 10; i < results.size(); ++i)
        {
            // Frame 10 has taken in 11 hops, at least 11 * 128 = 1408 internal samples, which is
            // more than the 1024 of a frame. One percent is about 17 cents, so an octave error
            // fails clearly.
            EXPECT_NEAR (results[i].frequency, c.f0, 0.01 * c.f0) << "frame " << i;
            EXPECT_GT (results[i].harmonicity, 0.0f) << "frame " << i;
        }
    }
}

TEST (PitchTracker, SilenceAndNoiseAreUnvoiced)
{
    TrackerHolder tracker;
    ASSERT_EQ (CPitchTrack::createInstance (tracker.p, 44100.0f, 1, 1), 0);
    const auto silent = track (*tracker.p, std::vector<float> (44100, 0.0f));
    ASSERT_FALSE (silent.empty());
    for (const auto& r : silent)
    {
        EXPECT_EQ (r.harmonicity, 0.0f);
        EXPECT_EQ (r.frequency, 0.0f);
        // The floor of 1e-24 per square.
        EXPECT_NEAR (r.level, 1e-12f, 1e-14f);
    }
    // The root of a mean square of 1e-24 is 1e-12, and as the frames all sit at that floor, so
    // does their maximum.
    EXPECT_NEAR (tracker.p->getMaxLevel(), 1e-12f, 1e-14f);

    tracker.p->reset();
    const auto noisy = track (*tracker.p, ostftest::noise (Noise().seeded (4u).gain (0.3f), 88200));
    int voiced = 0;
    for (const auto& r : noisy)
        voiced += r.harmonicity > 3.5f ? 1 : 0;
    // Two seconds give about 172 frames, so fewer than 17 may exceed 3.5 dB. The comparison is
    // strict, so a run without frames fails too (0 < 0).
    EXPECT_LT (voiced, static_cast<int> (noisy.size()) / 10);
}

TEST (PitchTracker, FirstFrameCompletesAfterOneHopAndShortCallsLeaveTheResult)
{
    TrackerHolder tracker;
    ASSERT_EQ (CPitchTrack::createInstance (tracker.p, 44100.0f, 1, 1), 0);
    const auto x =
        ostftest::sawtooth (Tone().hz (220.0).rate (44100.0).gain (0.3), Partials().below (5000.0), 4096);
    const int hop = tracker.p->getHopInInputSamples();
    // 128 samples at 11025 Hz are about 512 at 44100 Hz, plus the converter's look-ahead.
    EXPECT_GE (hop, 512);
    EXPECT_LT (hop, 600);

    PitchTrackResult r;
    // Marks that show whether process wrote to the result; an RMS level cannot be negative.
    r.frequency = 1234.0f;
    r.level = -1.0f;
    // 400 samples convert to fewer than the 128 the first frame needs.
    ASSERT_EQ (tracker.p->process (x.data(), 100, &r), 0);
    ASSERT_EQ (tracker.p->process (x.data() + 100, 300, &r), 0);
    EXPECT_EQ (r.frequency, 1234.0f);
    EXPECT_EQ (r.level, -1.0f);
    // Together with the 100 + 300 samples already taken, this makes exactly the hop asked for
    // before the first call.
    ASSERT_EQ (tracker.p->process (x.data() + 400, hop - 400, &r), 0);
    EXPECT_NE (r.level, -1.0f);
    // In steady state one hop is the hop at the internal rate, converted.
    EXPECT_NEAR (tracker.p->getHopInInputSamples(), 512, 1);
}

TEST (PitchTracker, ResetRestartsTheStream)
{
    TrackerHolder tracker, fresh;
    ASSERT_EQ (CPitchTrack::createInstance (tracker.p, 48000.0f, 1, 1), 0);
    ASSERT_EQ (CPitchTrack::createInstance (fresh.p, 48000.0f, 1, 1), 0);
    // Differs from the 0 a new tracker starts with, so the check after reset can tell whether it
    // was restored. A caller's threshold does not survive a reset and has to be set again.
    tracker.p->setHighVoicingThreshold (6.0f);
    track (*tracker.p, ostftest::sawtooth (Tone().hz (330.0).rate (48000.0).gain (0.3),
                                           Partials().below (5000.0), 20000));
    EXPECT_GT (tracker.p->getMaxLevel(), 0.1f);
    tracker.p->reset();
    EXPECT_EQ (tracker.p->getMaxLevel(), 0.0f);
    EXPECT_EQ (tracker.p->getHighVoicingThreshold(), 0.0f);

    const auto x =
        ostftest::sawtooth (Tone().hz (150.0).rate (48000.0).gain (0.3), Partials().below (5000.0), 20000);
    const auto a = track (*tracker.p, x);
    const auto b = track (*fresh.p, x);
    ASSERT_EQ (a.size(), b.size());
    // Exact equality is possible because both trackers run the same arithmetic on the same input.
    // A remnant of the 330 Hz tone in the filters, ring or history would show up here.
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].frequency, b[i].frequency) << i;
        EXPECT_EQ (a[i].harmonicity, b[i].harmonicity) << i;
        EXPECT_EQ (a[i].level, b[i].level) << i;
    }
}

TEST (PitchTracker, LargeBlocksGiveTheSameFramesAsHopSizedOnes)
{
    // At 8000 Hz a block of 16384 samples becomes more than the ring holds at the internal rate;
    // it is converted in pieces.
    TrackerHolder a, b;
    ASSERT_EQ (CPitchTrack::createInstance (a.p, 8000.0f, 1, 1), 0);
    ASSERT_EQ (CPitchTrack::createInstance (b.p, 8000.0f, 1, 1), 0);
    const auto x =
        ostftest::sawtooth (Tone().hz (200.0).rate (8000.0).gain (0.3), Partials().below (5000.0), 16384);
    PitchTrackResult whole;
    // 16384 * 11025 / 8000 is about 22579 internal samples, against a ring of 16384. A single call
    // hands back only its last frame, so that is what gets compared with the stepped run.
    ASSERT_EQ (a.p->process (x.data(), 16384, &whole), 0);
    const auto stepped = track (*b.p, x);
    ASSERT_FALSE (stepped.empty());
    EXPECT_NEAR (whole.frequency, 200.0f, 2.0f);
    EXPECT_NEAR (stepped.back().frequency, 200.0f, 2.0f);
}

TEST (PitchTracker, ChecksItsArguments)
{
    struct Case
    {
        float sampleRate;
        int decimation;
        int variant;
        int status;
    };
    // Each refused case has a single bad argument, so the code can be tied to it. 8000 Hz is the
    // lowest rate accepted, and 7999 Hz has a code of its own.
    const Case cases[] = {
        {7999.0f, 1, 1, 5000004},  {44100.0f, 1, 2, 5000003}, {44100.0f, 1, -1, 5000003},
        {44100.0f, 0, 1, 5000003}, {8000.0f, 1, 0, 0},        {192000.0f, 2, 1, 0},
    };
    for (const auto& c : cases)
    {
        TrackerHolder t;
        EXPECT_EQ (CPitchTrack::createInstance (t.p, c.sampleRate, c.decimation, c.variant), c.status);
        EXPECT_EQ (t.p != nullptr, c.status == 0);
    }
    TrackerHolder t;
    ASSERT_EQ (CPitchTrack::createInstance (t.p, 44100.0f, 1, 1), 0);
    // One sample more than kMaxInput. The refused call must leave the tracker usable, as the next
    // call with 16384 samples shows.
    std::vector<float> big (16385, 0.0f);
    PitchTrackResult r;
    EXPECT_EQ (t.p->process (big.data(), 16385, &r), 5000003);
    EXPECT_EQ (t.p->process (big.data(), 16384, &r), 0);
    EXPECT_EQ (t.p->getFftSize(), 8192);
    EXPECT_EQ (t.p->getHop(), 128);
    CPitchTrack* none = nullptr;
    EXPECT_EQ (CPitchTrack::destroyInstance (none), 5000003);
}

TEST (PitchTracker, DecimationAveragesGroupsAcrossCalls)
{
    // A tone tracked at 192 kHz with decimation 2 (the analysis sees 96 kHz).
    TrackerHolder t;
    ASSERT_EQ (CPitchTrack::createInstance (t.p, 192000.0f, 2, 1), 0);
    // A hop is about 128 * 192000 / 11025 = 2229 input samples. An odd step would end inside a
    // group of two, whose first sample must then wait for the next call.
    const auto results = track (*t.p, ostftest::sawtooth (Tone().hz (220.0).rate (192000.0).gain (0.3),
                                                          Partials().below (5000.0), 192000));
    ASSERT_GT (results.size(), 20u);
    EXPECT_NEAR (results.back().frequency, 220.0f, 2.2f);
    EXPECT_GT (results.back().harmonicity, 0.0f);
}

TEST (PitchTracker, UnvoicedFramesAfterAToneHoldAnEarlierFrequency)
{
    // Silence after a tone is unvoiced (harmonicity 0), but the reported frequency recalls the
    // tone from the history, so a caller keeps a sensible period through the gap.
    TrackerHolder tracker;
    ASSERT_EQ (CPitchTrack::createInstance (tracker.p, 44100.0f, 1, 1), 0);
    auto x =
        ostftest::sawtooth (Tone().hz (110.0).rate (44100.0).gain (0.3), Partials().below (5000.0), 44100);
    // One second of tone followed by one second of zeros.
    x.resize (88200, 0.0f);
    const auto results = track (*tracker.p, x);
    ASSERT_GT (results.size(), 150u);
    const auto& last = results.back();
    // The silence lasts about 86 hops while 8 hops of 128 fill a frame, so the last frame holds
    // nothing of the tone itself and its level is back at the floor.
    EXPECT_EQ (last.harmonicity, 0.0f);
    EXPECT_NEAR (last.frequency, 110.0f, 1.1f);
    EXPECT_NEAR (last.level, 1e-12f, 1e-13f);
    EXPECT_LT (last.levelChange, 1e-6f);
}
