/*
 * Checks CDownbeat on marks and audio whose answers can be worked out by hand. The cases follow
 * the order of calls the class demands, setBeats, setRange, process over the whole range, then
 * analyse and getResult, and also try steps made too early. Regular marks pin down the grid and
 * lag limits, silence the fallback result, synthetic songs the bar length and downbeat, and a very
 * long range the growth of the work arrays.
 */
#include <dsp/batuvel/Downbeat.h>
#include <dsp/batuvel/TestRate.h>
#include <dsp/batuvel/TestSongs.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace ostBatuvel;

namespace
{
using ostBatuvelTest::kRate;

struct DownbeatDeleter
{
    // A unique_ptr calls its deleter only for a non-null pointer, so the null that destroyInstance
    // refuses does not arrive here.
    void operator() (CDownbeat* d) const { CDownbeat::destroyInstance (d); }
};
using DownbeatPtr = std::unique_ptr<CDownbeat, DownbeatDeleter>;

DownbeatPtr makeDownbeat()
{
    CDownbeat* d = nullptr;
    // EXPECT instead of ASSERT, since ASSERT returns without a value and so needs a void function.
    EXPECT_EQ (CDownbeat::createInstance (d, kRate, 1, 0), kOk);
    return DownbeatPtr (d);
}

std::vector<BeatMark> marksAt (const std::vector<double>& seconds)
{
    std::vector<BeatMark> marks;
    // Times are rounded to the nearest sample, so a mark is at most half a sample off. The other
    // mark fields are the same for every beat.
    for (const double t : seconds)
        marks.push_back (BeatMark{static_cast<int> (std::lround (t * kRate)), 0.9f, 0.0f, 0.0f});
    return marks;
}

std::vector<BeatMark> regularMarks (int count, int interval, int first)
{
    std::vector<BeatMark> marks;
    for (int i = 0; i < count; ++i)
        marks.push_back (BeatMark{first + i * interval, 0.9f, 0.0f, 0.0f});
    return marks;
}

// Feeds samples [start, start + length) in blocks of at most 1024, as the beat tracker does.
void feedRange (CDownbeat& d, const std::vector<float>& x, int start, int length)
{
    // The last block takes what is left: 2500 samples go in as 1024, 1024 and 452. x is indexed by
    // absolute position, so it must reach start + length.
    for (int done = 0; done < length; done += 1024)
    {
        const float* channels[] = {x.data() + start + done};
        ASSERT_EQ (d.process (channels, std::min (1024, length - done)), kOk);
    }
}
} // namespace

TEST (DownbeatTest, StatusCodes)
{
    CDownbeat* d = nullptr;
    EXPECT_EQ (CDownbeat::createInstance (d, 8000, 1, 0), kBadSampleRate);
    EXPECT_EQ (d, nullptr);
    EXPECT_EQ (CDownbeat::createInstance (d, kRate, 0, 0), kBadChannelCount);
    EXPECT_EQ (d, nullptr);
    // The refused creations left d null, and destroying null is an error, not a no-op.
    EXPECT_EQ (CDownbeat::destroyInstance (d), kBadArgument);

    const auto db = makeDownbeat();
    const std::vector<float> silence (50000, 0.0f);
    const float* channels[] = {silence.data()};
    DownbeatResult result;
    // Each step is refused until the one before it has succeeded: no range without beats, no audio
    // without a range, no result without an analysis.
    EXPECT_EQ (db->setRange (0, 1000), kNotYetPossible);
    EXPECT_EQ (db->process (channels, 100), kNotYetPossible);
    EXPECT_EQ (db->getResult (&result), kNotYetPossible);
    EXPECT_EQ (db->setBeats (nullptr, 3), kBadArgument);
    const auto marks = regularMarks (20, 22050, 1000);
    EXPECT_EQ (db->setBeats (marks.data(), -1), kBadArgument);
    ASSERT_EQ (db->setBeats (marks.data(), 20), kOk);
    EXPECT_EQ (db->setRange (-1, 1000), kBadArgument);
    ASSERT_EQ (db->setRange (0, 20 * 22050), kOk);
    // 40000 frames exceed kMaxBlock, which is 32768.
    EXPECT_EQ (db->process (channels, 40000), kBadArgument);
    EXPECT_EQ (db->process (nullptr, 100), kBadArgument);
    // No audio has been accepted since setRange, so the range is still incomplete.
    EXPECT_EQ (db->analyse(), kNotYetPossible);

    // A range with a single beat inside: refused preparation, audio accepted and ignored.
    EXPECT_EQ (db->setRange (0, 20000), kNotYetPossible);
    // Only the mark at 1000 lies below 20000; the next one is at 23050.
    EXPECT_EQ (db->process (channels, 1000), kOk);
    EXPECT_EQ (db->analyse(), kNotYetPossible);
}

TEST (DownbeatTest, RegularBeatsGiveTheSixteenthGridAndLagLimits)
{
    const auto db = makeDownbeat();
    const auto marks = regularMarks (40, 22050, 1000);
    ASSERT_EQ (db->setBeats (marks.data(), 40), kOk);
    ASSERT_EQ (db->setRange (0, 40 * 22050), kOk);
    // Equal intervals: no histogram, 22050 halved four times.
    EXPECT_FLOAT_EQ (db->getGridStep(), 1378.125f);
    EXPECT_EQ (db->getMinLag(), 23);
    EXPECT_EQ (db->getMaxLag(), 127);
    EXPECT_EQ (db->getFirstBeat(), 0);
    EXPECT_EQ (db->getLastBeat(), 39);
    // 39 intervals of 16 steps make 624 steps, and the closing point makes 625.
    EXPECT_EQ (db->getGridLength(), static_cast<int> (std::ceil (39 * 22050 / 1378.125) + 1));
}

TEST (DownbeatTest, SilentRangeGivesTheStatedDefaults)
{
    const auto db = makeDownbeat();
    const auto marks = regularMarks (40, 22050, 1000);
    ASSERT_EQ (db->setBeats (marks.data(), 40), kOk);
    const int length = 30 * kRate;
    // The range starts at 500, before the first mark at 1000. Positions count from the start of
    // the song, so the downbeat expected below is 1000, not 500.
    ASSERT_EQ (db->setRange (500, length), kOk);
    const std::vector<float> silence (static_cast<size_t> (length) + 500, 0.0f);
    feedRange (*db, silence, 500, length);
    ASSERT_TRUE (db->isRangeComplete());
    ASSERT_EQ (db->analyse(), kOk);
    DownbeatResult result;
    EXPECT_EQ (db->getResult (nullptr), kBadArgument);
    ASSERT_EQ (db->getResult (&result), kOk);
    // Every similarity is 1, every enhanced value 1.5: the first interior lag wins.
    EXPECT_FLOAT_EQ (result.strength, 1.5f);
    // Lag 24 times 1378.125 is 33075 samples.
    EXPECT_EQ (result.barLength, static_cast<int> ((23 + 1) * 1378.125 + 0.5));
    EXPECT_EQ (result.beatsPerBar, 1);
    EXPECT_FLOAT_EQ (result.confidence, 0.0f);
    EXPECT_EQ (result.downbeatPosition, 1000);
}

TEST (DownbeatTest, AccentedPatternsGiveTheirBarAndDownbeat)
{
    struct Case
    {
        int beatsPerBar;
        double tempo;
    };
    for (const Case c : {Case{4, 120.0}, Case{3, 100.0}, Case{4, 96.0}})
    {
        ostBatuvelTest::SongSpec spec;
        spec.beatsPerBar = c.beatsPerBar;
        spec.tempo = c.tempo;
        // Whole bars filling at most 28 seconds: 14 bars of 2 s, 15 of 1.8 s and 11 of 2.5 s for
        // the three cases.
        spec.bars = static_cast<int> (28.0 / (c.beatsPerBar * 60.0 / c.tempo));
        spec.chords = true;
        spec.beatKickLevel = 0.3;
        const auto song = ostBatuvelTest::makeSong (spec);
        const auto marks = marksAt (song.beatTimes);

        const auto db = makeDownbeat();
        ASSERT_EQ (db->setBeats (marks.data(), static_cast<int> (marks.size())), kOk);
        const int length = static_cast<int> (song.samples.size());
        ASSERT_EQ (db->setRange (0, length), kOk);
        feedRange (*db, song.samples, 0, length);
        ASSERT_EQ (db->analyse(), kOk);
        DownbeatResult result;
        ASSERT_EQ (db->getResult (&result), kOk);

        const double bar = c.beatsPerBar * 60.0 / c.tempo * kRate;
        EXPECT_NEAR (result.barLength, bar, db->getGridStep()) << c.beatsPerBar << " " << c.tempo;
        // The comb looks between the bar lag and its double, or its half when the double lies
        // beyond the 4 s lag limit: a bar of four beats may then show as two halves.
        if (c.beatsPerBar == 4)
            EXPECT_TRUE (result.beatsPerBar == 4 || result.beatsPerBar == 2)
                << result.beatsPerBar << " " << c.tempo;
        else
            EXPECT_EQ (result.beatsPerBar, c.beatsPerBar) << c.tempo;
        EXPECT_GT (result.confidence, 0.0f);
        EXPECT_LE (result.confidence, 1.0f);
        // The downbeat lies on a bar start, within two grid steps.
        const double sinceFirst = result.downbeatPosition - song.downbeatTimes[0] * kRate;
        // Adding half a bar before fmod and taking it off afterwards gives the signed distance to
        // the nearest bar start. A downbeat 10 samples before a later bar start yields -10, where
        // a plain fmod would yield almost a whole bar.
        const double offset = std::fmod (sinceFirst + 0.5 * bar, bar) - 0.5 * bar;
        EXPECT_NEAR (offset, 0.0, 2.0 * db->getGridStep()) << c.beatsPerBar << " " << c.tempo;
    }
}

TEST (DownbeatTest, RangesBeyondTheInitialArraysAreSizedForTheRange)
{
    // 40000 beats 500 samples apart: more beats and grid points than the initial arrays hold.
    const auto db = makeDownbeat();
    // The last mark is at 100 + 39999 * 500 = 19999600, still inside the range of 20000000
    // samples.
    const auto marks = regularMarks (40000, 500, 100);
    ASSERT_EQ (db->setBeats (marks.data(), 40000), kOk);
    ASSERT_EQ (db->setRange (0, 40000 * 500), kOk);
    EXPECT_GE (db->getWorkLength(), db->getGridLength());
    EXPECT_GE (db->getWorkLength(), 40000);

    // The bass path alone keeps this long feed cheap; it writes one value per beat.
    db->setBassWeight (1.0f);
    // A constant level is enough, as only completion and the status are checked, not the bar that
    // is found.
    const std::vector<float> noise (40000 * 500, 0.01f);
    feedRange (*db, noise, 0, 40000 * 500);
    EXPECT_TRUE (db->isRangeComplete());
    EXPECT_EQ (db->analyse(), kOk);
}
