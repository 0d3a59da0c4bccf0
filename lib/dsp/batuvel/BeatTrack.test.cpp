/*
 * Runs the beat tracker over synthetic onset lists, and once over onsets detected in a generated
 * click track, and compares its records and beat list with values worked out by hand. Most tests
 * check one stage alone: initialisation, smoothing, downbeat phase or restart. The tracking tests
 * go the whole way: onsets are filled in, two learning calls adapt the seven hypotheses, their
 * records are copied out, and a restart from the copy leads into a backward and then a forward
 * pass. The tracker holds only pointers to both mark lists, so these are allocated before it runs
 * and stay alive while it is used.
 */
#include <dsp/batuvel/BeatTrack.h>
#include <dsp/batuvel/OnsetTracking.h>
#include <dsp/batuvel/TestRate.h>
#include <dsp/batuvel/TestSongs.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ostBatuvel;

namespace
{
using ostBatuvelTest::kRate;

// Onsets lie at first + i * interval, all of the same strength: five at 22050 end at 5000 + 4 *
// 22050 = 93200. The caller allocates the list beforehand, with room for count marks.
void fillOnsets (CBeatMarks& onsets, int count, int interval, int first = 5000, float strength = 0.9f)
{
    // Lets one list be filled again for the next case without keeping the previous onsets.
    onsets.reset();
    for (int i = 0; i < count; ++i)
        onsets.addOnset (first + i * interval, strength);
}

// The first pass of an engine: initialise, learn.
void learn (CBeatTrack& tracker)
{
    tracker.setAdaptiveSmoothing (true);
    tracker.learnHypotheses();
    tracker.learnHypotheses();
}

// The second pass of an engine without anchor.
void track (CBeatTrack& tracker, CBeatMarks& beats, const TempoHypothesis* stored, float sharpness,
            float tempo)
{
    // The anchor of 0 counts as none, because only a positive one fixes the start.
    tracker.restart (tempo, stored, sharpness, 0, true);
    beats.reset();
    tracker.trackBackward();
    // Drops the backward beats, so that the list ends up with the forward pass alone. The tracker
    // itself is not restarted here: the forward pass goes on from the state the backward one left.
    beats.reset();
    tracker.trackForward();
}
} // namespace

// Five is the largest count that still leaves the tracker unstarted, so the indices keep their
// member defaults: 2 for factor 1 and 4 for factor 6, the slowest.
TEST (BeatTrackTest, FiveOnsetsInitialiseNothing)
{
    CBeatMarks onsets, beats;
    onsets.allocate (16);
    beats.allocate (16);
    fillOnsets (onsets, 5, 22050);
    CBeatTrack tracker (&onsets, &beats, 0.0f, kRate);
    EXPECT_EQ (tracker.learnHypotheses(), kOk);
    EXPECT_FALSE (tracker.isStarted());
    EXPECT_EQ (tracker.getMainIndex(), 2);
    EXPECT_EQ (tracker.getSlowestIndex(), 4);
}

TEST (BeatTrackTest, InitialisationFoldsTheFirstIntervalIntoEightyToTwoHundred)
{
    struct Case
    {
        int interval;
        float hint;
        // Eighth-note pulse in samples that all seven periods are multiples of.
        float basePeriod;
    };
    const Case cases[] = {
        {22050, 0.0f, 11025.0f},   // 60 qpm halved once to 120
        {11025, 0.0f, 11025.0f},   // 120 as it is
        {5000, 0.0f, 10000.0f},    // 264.6 grouped with the next interval: 132.3
        {22050, 100.0f, 13230.0f}, // the hint wins: 30 * 44100 / 100
    };
    for (const auto& c : cases)
    {
        CBeatMarks onsets, beats;
        onsets.allocate (64);
        beats.allocate (64);
        fillOnsets (onsets, 20, c.interval);
        CBeatTrack tracker (&onsets, &beats, c.hint, kRate);
        // A single call, so that the records are seen as initialised, before the learning pass
        // changes them.
        tracker.learnHypotheses();
        ASSERT_TRUE (tracker.isStarted());
        for (int i = 0; i < CBeatTrack::kNumHypotheses; ++i)
        {
            const TempoHypothesis& h = tracker.getHypothesis (i);
            // With a base period of 11025, factor 6 gives a period of 66150 and a next beat at
            // 71150.
            EXPECT_FLOAT_EQ (h.period, CBeatTrack::kFactors[i] * c.basePeriod) << c.interval << " " << i;
            EXPECT_FLOAT_EQ (h.next, 5000.0f + h.period);
            // The tempo belongs to the base period, not to the hypothesis' own period, so all
            // seven records hold the same value.
            EXPECT_FLOAT_EQ (h.tempo, 30.0f * kRate / c.basePeriod);
            // Equal intervals have a ratio of exactly 1: fractional part 0; a hint starts at 0.4.
            EXPECT_FLOAT_EQ (h.score, c.hint != 0.0f ? 0.4f : 0.0f);
        }
    }
}

TEST (BeatTrackTest, SmoothingWithAndWithoutAdaptation)
{
    CBeatMarks onsets, beats;
    onsets.allocate (32);
    beats.allocate (32);
    for (const float tempo : {60.0f, 100.0f, 120.0f, 150.0f})
    {
        fillOnsets (onsets, 10, static_cast<int> (30.0f * kRate / tempo));
        CBeatTrack tracker (&onsets, &beats, tempo, kRate);
        // The hint sets the main hypothesis' tempo, which getScoreSmoothing reads;
        // getTempoSmoothing is given its tempo instead.
        tracker.learnHypotheses();
        tracker.setAdaptiveSmoothing (false);
        EXPECT_FLOAT_EQ (tracker.getScoreSmoothing(), 0.98f);
        EXPECT_FLOAT_EQ (tracker.getTempoSmoothing (tempo), 0.9f);
        tracker.setAdaptiveSmoothing (true);
        const double x = std::max (0.0, 140.0 - tempo) / 40.0;
        // At 120, x is 0.5 and the factor 0.955; at 100 the formula gives 0.88 and the floor of
        // 0.9 takes over; from 140 up it stays at 0.98.
        EXPECT_NEAR (tracker.getScoreSmoothing(), std::max (0.9, 0.98 - 0.1 * x * x), 1e-6) << tempo;
        const double y = std::max (0.0, 160.0 - tempo) * 0.0039;
        // At 60, y is 0.39 and the weight 0.8521; at 150 it is down to about 0.7015.
        EXPECT_NEAR (tracker.getTempoSmoothing (tempo), y * y + 0.7, 1e-6) << tempo;
    }
}

TEST (BeatTrackTest, DownbeatPhaseSumsStrengthTimesConfidence)
{
    CBeatMarks onsets, beats;
    onsets.allocate (4);
    beats.allocate (16);
    // The strongest beat (phase 2) and the most confident one (phase 1) differ, so a sum of
    // confidence alone would pick the wrong phase.
    for (int i = 0; i < 12; ++i)
        beats.addMark (1000 * i, i % 4 == 2 ? 1.0f : 0.5f, 120.0f, i % 4 == 1 ? 0.9f : 0.6f);
    const CBeatTrack tracker (&onsets, &beats, 0.0f, kRate);
    // Phase sums: 0 -> 0.3, 1 -> 0.45, 2 -> 0.6, 3 -> 0.3 per bar.
    EXPECT_EQ (tracker.getDownbeatPhase (4), 2);
    EXPECT_EQ (tracker.getDownbeatPhase (0), 0);
    EXPECT_EQ (tracker.getDownbeatPhase (-2), 0);
    // Two phases: even beats sum 0.6 + 0.3 per bar, odd ones 0.45 + 0.3; the even phase wins.
    EXPECT_EQ (tracker.getDownbeatPhase (2), 0);
}

TEST (BeatTrackTest, RegularOnsetsGiveAnEvenPulseAtTheirTempo)
{
    struct Case
    {
        int interval; // quarter-note onset spacing in samples
        float tempo;  // expected, quarter notes per minute
    };
    const Case cases[] = {{22050, 120.0f}, {26460, 100.0f}, {18375, 144.0f}};
    for (const auto& c : cases)
    {
        CBeatMarks onsets, beats;
        onsets.allocate (256);
        beats.allocate (1024);
        fillOnsets (onsets, 120, c.interval);
        CBeatTrack tracker (&onsets, &beats, 0.0f, kRate);
        learn (tracker);
        const TempoHypothesis* hypotheses = nullptr;
        float sharpness = 0.0f;
        EXPECT_EQ (tracker.getHypotheses (&hypotheses, &sharpness), 7);
        // A copy, so that the learnt values stay fixed while later passes change the tracker's own
        // records.
        const std::vector<TempoHypothesis> stored (hypotheses, hypotheses + 7);
        tracker.setStrengthWeight (0.05f);

        track (tracker, beats, stored.data(), sharpness, 0.0f);
        // 120 onsets span 119 intervals of two pulses, 238 in all; the bound leaves room for
        // pulses missing at the ends.
        ASSERT_GT (beats.getNumMarks(), 200) << c.interval;
        const float pulse = 30.0f * kRate / c.tempo; // eighth-note pulse
        int onOnset = 0;
        for (int i = 0; i < beats.getNumMarks(); ++i)
        {
            BeatMark* marks = nullptr;
            beats.getMarks (&marks);
            EXPECT_NEAR (marks[i].third, c.tempo, 0.01f * c.tempo) << c.interval << " beat " << i;
            if (i > 0)
            {
                EXPECT_NEAR (marks[i].position - marks[i - 1].position, pulse, 0.01f * pulse) << i;
            }
            const int nearest = onsets.findNearest (0, marks[i].position);
            // At 120 the limit is 220 samples, while a pulse between two onsets is 11025 away from
            // both, so it cannot be counted by mistake.
            if (nearest >= 0 && std::abs (onsets.getPosition (nearest) - marks[i].position) < 0.02f * pulse)
                ++onOnset;
        }
        // Every other pulse falls on an onset.
        EXPECT_NEAR (onOnset, beats.getNumMarks() / 2, 2) << c.interval;
    }
}

TEST (BeatTrackTest, RestartKeepsStoredHypothesesAndReTracksAlike)
{
    CBeatMarks onsets, beats;
    onsets.allocate (128);
    beats.allocate (512);
    fillOnsets (onsets, 80, 22050);
    CBeatTrack tracker (&onsets, &beats, 0.0f, kRate);
    learn (tracker);
    const TempoHypothesis* hypotheses = nullptr;
    float sharpness = 0.0f;
    tracker.getHypotheses (&hypotheses, &sharpness);
    const std::vector<TempoHypothesis> stored (hypotheses, hypotheses + 7);

    track (tracker, beats, stored.data(), sharpness, 0.0f);
    const std::vector<BeatMark> first (beats.data(), beats.data() + beats.getNumMarks());
    // Starts from the same copy, so any difference in position would mean that state of the first
    // run had leaked through the restart.
    track (tracker, beats, stored.data(), sharpness, 0.0f);
    ASSERT_EQ (beats.getNumMarks(), static_cast<int> (first.size()));
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ (beats.data()[i].position, first[i].position);

    // A given tempo sets every period and tempo; the scores start from how whole the mean
    // onset interval is in pulses (2 here: 1 - 0 capped at 0.95).
    tracker.restart (100.0f, stored.data(), sharpness, 0, true);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_FLOAT_EQ (tracker.getHypothesis (i).tempo, 100.0f);
        EXPECT_FLOAT_EQ (tracker.getHypothesis (i).period, CBeatTrack::kFactors[i] * 13230.0f);
    }
    // A positive anchor snaps to the nearest onset; without snapping it stays.
    tracker.restart (0.0f, stored.data(), sharpness, 5000 + 22050 * 10 + 300, true);
    // The anchor of 225800 moves to the onset at 225500, 300 samples earlier.
    EXPECT_FLOAT_EQ (tracker.getHypothesis (2).position, 5000.0f + 22050 * 10);
    tracker.restart (0.0f, stored.data(), sharpness, 5000 + 22050 * 10 + 300, false);
    EXPECT_FLOAT_EQ (tracker.getHypothesis (2).position, 5000.0f + 22050 * 10 + 300);
    // An anchor of -1 is no anchor, so the start falls on the first onset; the base sharpness of
    // 0.001 is raised to 0.01.
    tracker.restartWithSharpness (0.0f, 0.001f, stored.data(), sharpness, -1);
    EXPECT_FLOAT_EQ (tracker.getHypothesis (2).position, 5000.0f);
    EXPECT_FLOAT_EQ (tracker.getBaseSharpness(), 0.01f);
}

TEST (BeatTrackTest, ClickTrackGivesPulsesAQuarterSecondApart)
{
    ostBatuvelTest::SongSpec spec;
    spec.bars = 24;
    const auto song = ostBatuvelTest::makeSong (spec);
    COnsetTracking* detector = nullptr;
    ASSERT_EQ (createOnsetTracker (detector, kRate, 1, 0, 1, nullptr, 0), kOk);
    const float* channels[] = {song.samples.data()};
    detector->process (channels, static_cast<int> (song.samples.size()));
    // Ends the detection before the tracker reads the onset list.
    detector->finish();

    CBeatMarks beats;
    beats.allocate (8192);
    CBeatTrack tracker (detector->getOnsetList(), &beats, 0.0f, kRate);
    learn (tracker);
    const TempoHypothesis* hypotheses = nullptr;
    float sharpness = 0.0f;
    tracker.getHypotheses (&hypotheses, &sharpness);
    const std::vector<TempoHypothesis> stored (hypotheses, hypotheses + 7);
    tracker.setStrengthWeight (0.05f);
    track (tracker, beats, stored.data(), sharpness, 0.0f);

    // 120 quarter notes per minute: eighth-note pulses every 0.25 s, every other one on a click.
    ASSERT_GT (beats.getNumMarks(), 150);
    int onClick = 0;
    for (int i = 1; i < beats.getNumMarks(); ++i)
        EXPECT_NEAR ((beats.getPosition (i) - beats.getPosition (i - 1)) / double (kRate), 0.25, 0.005) << i;
    for (int i = 0; i < beats.getNumMarks(); ++i)
        for (const double t : song.beatTimes)
            if (std::fabs (beats.getPosition (i) / double (kRate) - t) < 0.02)
                ++onClick;
    // Pulses 0.25 s apart cannot both lie within 20 ms of one click, so each click counts at most
    // once; two may go unmatched.
    EXPECT_GE (onClick, static_cast<int> (song.beatTimes.size()) - 2);
    // Comes after the last pass, because the tracker reads the onset list through the detector's
    // pointer.
    destroyOnsetTracker (detector);
}
