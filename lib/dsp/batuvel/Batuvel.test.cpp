/*
 * Tests both beat-tracking engines through the public interface and, where window counts or
 * concurrency matter, through the CBatuvel3 behind engine 1. The usual path makes a click song of
 * known tempo and bar length, feeds it in blocks, runs analyse, trackBeats and getResult, and
 * compares the beats with the song's own times. Other tests pass a pre-analysis from one engine to
 * another, damage it, reset an engine or stop it midway. Accuracy is checked with tolerances,
 * repeatability by exact equality. An ASSERT that fails inside a helper leaves only that helper,
 * so the calling test runs on.
 */
#include <dsp/batuvel/Batuvel.h>
#include <dsp/batuvel/BatuvelEngines.h>
#include <dsp/batuvel/TestRate.h>
#include <dsp/batuvel/TestSongs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace ostBatuvel;

namespace
{
using ostBatuvelTest::kRate;

// The interface's destructor is protected, so a plain delete would not compile and the smart
// pointer has to go through destroyInstance. That call clears the pointer it is given, which here
// is only the deleter's own copy.
struct EngineDeleter
{
    void operator() (CBatuvel_If* e) const { CBatuvel_If::destroyInstance (e); }
};
using EnginePtr = std::unique_ptr<CBatuvel_If, EngineDeleter>;

// Results, too, may be released only through their destroyInstance, even though their destructor
// is public.
struct ResultDeleter
{
    void operator() (CBatuvelResultIf* r) const { CBatuvelResultIf::destroyInstance (r); }
};
using ResultPtr = std::unique_ptr<CBatuvelResultIf, ResultDeleter>;

EnginePtr makeEngine (int engine, int channels = 2)
{
    CBatuvel_If* e = nullptr;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so cannot be
    // used in a function that returns something.
    EXPECT_EQ (CBatuvel_If::createInstance (e, kRate, channels, engine, 30.0f), kOk);
    return EnginePtr (e);
}

ResultPtr makeResult()
{
    CBatuvelResultIf* r = nullptr;
    EXPECT_TRUE (CBatuvelResultIf::createInstance (r));
    return ResultPtr (r);
}

// Feeds a mono song, up to its sample `end`, as identical channels in blocks (decoder-sized unless given).
void feed (CBatuvel_If& engine, const std::vector<float>& mono, int channels = 2, int block = 4096,
           size_t end = std::numeric_limits<size_t>::max())
{
    // The default end is the largest size_t, so this clamp turns it into the whole song. With
    // 10000 samples and blocks of 4096 the engine gets 4096, 4096 and then 1808.
    end = std::min (end, mono.size());
    std::vector<const float*> pointers (static_cast<size_t> (channels));
    for (size_t start = 0; start < end; start += static_cast<size_t> (block))
    {
        for (auto& p : pointers)
            p = mono.data() + start;
        ASSERT_EQ (engine.process (pointers.data(), static_cast<int> (std::min<size_t> (
                                                        static_cast<size_t> (block), end - start))),
                   kOk);
    }
}

// The application's first analysis: analyse, track, read, set the downbeat again.
void analyseLikeTheApplication (CBatuvel_If& engine, CBatuvelResultIf& result)
{
    ASSERT_EQ (engine.analyse (true), kOk);
    ASSERT_EQ (engine.trackBeats (0.0f, 0, false, false), kOk);
    ASSERT_EQ (engine.getResult (&result, 0), kOk);
    // The downbeat index depends on the bar length it is asked for, so it is fetched with the
    // beats per bar that getResult has just stored.
    ASSERT_TRUE (result.setDownbeatIndex (engine.getDownbeatIndex (result.getBeatsPerBar(), 0)));
}

ostBatuvelTest::Song clickSong (double tempo, int beatsPerBar, double seconds)
{
    ostBatuvelTest::SongSpec spec;
    spec.tempo = tempo;
    spec.beatsPerBar = beatsPerBar;
    // Rounded down to whole bars, so a song can be shorter than asked for: 20 s at 120 in four
    // gives 10 bars of 2 s, but 25 s at 104 in three gives 14 bars, about 24.2 s.
    spec.bars = static_cast<int> (seconds / (beatsPerBar * 60.0 / tempo));
    spec.chords = true;
    spec.beatKickLevel = 0.3;
    return ostBatuvelTest::makeSong (spec);
}

// Distance in seconds from t to the nearest time of a regular grid starting at `first`.
double offGrid (double t, double first, double period)
{
    // fmod keeps the sign of its first argument, so times before the first grid point come out
    // negative and need the fabs. The second term measures to the next grid point: 0.99 s on a
    // grid of 0.25 s from 0 leaves 0.24, and the answer is 0.01.
    const double x = std::fmod (t - first, period);
    return std::min (std::fabs (x), std::fabs (period - std::fabs (x)));
}
} // namespace

TEST (BatuvelResultTest, StoredResultReadsBackFieldByField)
{
    auto result = makeResult();
    EXPECT_EQ (result->getNumBeats(), 0);
    EXPECT_FLOAT_EQ (result->getTempo(), 0.0f);
    // Until beats are allocated there is no entry 0 to write, so even the first index is refused.
    EXPECT_FALSE (result->setBeat (0, 1.0f, 120.0f, 0));
    EXPECT_FALSE (result->allocateBeats (0));

    struct Beat
    {
        float time, tempo;
        std::int32_t confidence;
    };
    // The last confidence is a NaN bit pattern: carried as four bytes, not as a number.
    const Beat beats[] = {{0.25f, 119.5f, batuvelConfidenceBits (0.75f)},
                          {0.5f, 120.25f, batuvelConfidenceBits (0.0f)},
                          {0.75f, 121.0f, 0x7FC01234}};
    ASSERT_TRUE (result->setDownbeatIndex (1));
    ASSERT_TRUE (result->setTempo (120.5f));
    ASSERT_TRUE (result->setBeatsPerBar (8));
    ASSERT_TRUE (result->allocateBeats (3));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (result->setBeat (i, beats[i].time, beats[i].tempo, beats[i].confidence));

    EXPECT_EQ (result->getDownbeatIndex(), 1);
    EXPECT_FLOAT_EQ (result->getTempo(), 120.5f);
    EXPECT_EQ (result->getBeatsPerBar(), 8);
    ASSERT_EQ (result->getNumBeats(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // Compared exactly, as the values are stored and handed back without any arithmetic.
        EXPECT_EQ (result->getBeatValue (i, CBatuvelResultIf::kTime), beats[i].time);
        EXPECT_EQ (result->getBeatValue (i, CBatuvelResultIf::kTempo), beats[i].tempo);
        const float confidence = result->getBeatValue (i, CBatuvelResultIf::kConfidence);
        std::int32_t bits = 0;
        // Compared as bits, since a NaN is unequal to itself and a float comparison would fail on
        // the third beat even when its bytes came back intact.
        std::memcpy (&bits, &confidence, 4);
        EXPECT_EQ (bits, beats[i].confidence) << i;
    }
    // Just outside the valid range on each side: beats run from 0 to 2 and components from 0 to 2,
    // and a bad index reads as 0.
    EXPECT_EQ (result->getBeatValue (3, 0), 0.0f);
    EXPECT_EQ (result->getBeatValue (-1, 0), 0.0f);
    EXPECT_EQ (result->getBeatValue (0, 3), 0.0f);

    // Refused values leave the fields as they were.
    EXPECT_FALSE (result->setTempo (0.0f));
    EXPECT_FALSE (result->setTempo (-3.0f));
    EXPECT_FALSE (result->setDownbeatIndex (-1));
    EXPECT_FALSE (result->setBeatsPerBar (-1));
    EXPECT_FALSE (result->allocateBeats (-2));
    EXPECT_FALSE (result->setBeat (3, 0, 0, 0));
    EXPECT_FLOAT_EQ (result->getTempo(), 120.5f);
    EXPECT_EQ (result->getDownbeatIndex(), 1);
    EXPECT_EQ (result->getBeatsPerBar(), 8);
    EXPECT_EQ (result->getNumBeats(), 3);

    EXPECT_TRUE (result->reset());
    EXPECT_EQ (result->getNumBeats(), 0);
    EXPECT_EQ (result->getBeatsPerBar(), 0);

    CBatuvelResultIf* empty = nullptr;
    EXPECT_FALSE (CBatuvelResultIf::destroyInstance (empty));
}

TEST (BatuvelTest, FactoryStatusCodes)
{
    CBatuvel_If* e = nullptr;
    // Engines 0 and 1 exist, so 2 and -1 are the nearest unknown numbers. An unknown engine is a
    // bad argument, whereas the unusable rate, channel count and window length below are reported
    // as a failed creation.
    EXPECT_EQ (CBatuvel_If::createInstance (e, kRate, 2, 2, 30.0f), kBadArgument);
    EXPECT_EQ (e, nullptr);
    EXPECT_EQ (CBatuvel_If::createInstance (e, kRate, 2, -1, 30.0f), kBadArgument);
    EXPECT_EQ (CBatuvel_If::createInstance (e, 8000, 2, 1, 30.0f), kNoMemory);
    EXPECT_EQ (e, nullptr);
    EXPECT_EQ (CBatuvel_If::createInstance (e, kRate, 0, 0, 30.0f), kNoMemory);
    EXPECT_EQ (CBatuvel_If::createInstance (e, kRate, 1, 1, 0.0f), kNoMemory);
    // None of the attempts above left an instance behind, so this destroys a null reference, which
    // is refused.
    EXPECT_EQ (CBatuvel_If::destroyInstance (e), kBadArgument);

    for (const int engine : {0, 1})
    {
        // The pointer is reused on the second round, which works because destroyInstance has set
        // it back to null.
        ASSERT_EQ (CBatuvel_If::createInstance (e, 48000, 1, engine, 30.0f), kOk);
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (CBatuvel_If::destroyInstance (e), kOk);
        EXPECT_EQ (e, nullptr);
    }
    // Both are compared with fixed text, so a build date taken from the compiler's clock would
    // fail here.
    EXPECT_STREQ (CBatuvel_If::getVersion(), "3.2.10+4b88184");
    EXPECT_STREQ (CBatuvel_If::getBuildDate(), "Oct 17 2023");
}

TEST (BatuvelTest, NothingBeforeAnalysis)
{
    for (const int engine : {0, 1})
    {
        auto e = makeEngine (engine);
        const BeatMark* marks = nullptr;
        const TempoHypothesis* hypotheses = nullptr;
        int numMarks = 0, numHypotheses = 0;
        std::int32_t exponent = 0;
        EXPECT_EQ (e->getPreAnalysisResult (&marks, &numMarks, &hypotheses, &numHypotheses, &exponent,
                                            nullptr, nullptr),
                   kNotYetPossible);
        // Tracking without any onsets is not an error: it succeeds and leaves an empty track, so
        // callers have to look at the number of beats and not just at the status.
        EXPECT_EQ (e->trackBeats (0.0f, 0, false, false), kOk);
        EXPECT_EQ (e->getNumBeats (0), 0);
        CBatuvel_If::Beat beat;
        EXPECT_EQ (e->getBeat (&beat, 0, 0), kBadArgument);
        // The engines differ when empty. Engine 0 answers -1 for the downbeat and its constant 8
        // pulses per bar, engine 1 answers 0 for both, so neither value shows on its own that a
        // track exists.
        EXPECT_EQ (e->getDownbeatIndex (8, 0), engine == 0 ? -1 : 0);
        EXPECT_EQ (e->getBeatsPerBar (0), engine == 0 ? 8 : 0);
    }
}

TEST (BatuvelTest, AccentedClickTrackGivesTempoBarsAndDownbeat)
{
    // 20 s: shorter than one window, so the whole song is the only window. 70 s: the window at 0 s
    // while feeding (the buffer reaches 45 s), the one at 29.7 s in analyse.
    for (const double seconds : {20.0, 70.0})
    {
        const auto song = clickSong (120.0, 4, seconds);
        auto e = makeEngine (1);
        e->setPreferFourBeatBars (true);
        feed (*e, song.samples);
        auto result = makeResult();
        analyseLikeTheApplication (*e, *result);

        // This cast is valid only because makeEngine was given engine 1, which builds a CBatuvel3.
        auto& engine = static_cast<CBatuvel3&> (*e);
        EXPECT_EQ (engine.getWindowsAnalysed(), seconds < 30.0 ? 1 : 2) << seconds;
        EXPECT_NEAR (result->getTempo(), 120.0f, 1.0f) << seconds;
        // Eighth-note pulses: eight to a 4/4 bar, a quarter second apart.
        EXPECT_EQ (result->getBeatsPerBar(), 8) << seconds;
        const int n = result->getNumBeats();
        // Four pulses a second are expected at 120, so 20 s hold about 80 and must give more than
        // 70. The slack allows for pulses missing at the ends of the song.
        ASSERT_GT (n, static_cast<int> (seconds * 3.5)) << seconds;
        for (int i = 1; i < n; ++i)
            EXPECT_NEAR (result->getBeatValue (i, 0) - result->getBeatValue (i - 1, 0), 0.25, 0.01) << i;
        // Every downbeat of the result lies on an accented beat of the song.
        for (int i = result->getDownbeatIndex(); i < n; i += result->getBeatsPerBar())
            EXPECT_LT (offGrid (result->getBeatValue (i, 0), song.downbeatTimes[0], 2.0), 0.03)
                << seconds << " " << i;

        // The constant-tempo grid: equal steps at the grid tempo.
        ASSERT_GT (e->getNumBeats (1), 10);
        // Track 0 follows the playing and track 1 is the even grid, so its tempo is held to half a
        // unit instead of one.
        EXPECT_NEAR (e->getAverageTempo (1), 120.0f, 0.5f);
        CBatuvel_If::Beat a, b;
        for (int i = 1; i < e->getNumBeats (1); ++i)
        {
            e->getBeat (&a, i - 1, 1);
            e->getBeat (&b, i, 1);
            // At 120 the step is 30 x 44100 / 120 = 11025 samples. Positions are whole samples, so
            // a step may differ from the exact period by up to one.
            EXPECT_NEAR (b.position - a.position, 30.0 * kRate / e->getAverageTempo (1), 1.0) << i;
        }
        // The index equal to the count is the first one past the end and must be refused.
        EXPECT_EQ (e->getBeat (&a, e->getNumBeats (1), 1), kBadArgument);
    }
}

TEST (BatuvelTest, RestoredPreAnalysisTracksTheSameBeats)
{
    const auto song = clickSong (104.0, 3, 25.0);
    for (const int engineType : {0, 1})
    {
        auto first = makeEngine (engineType);
        feed (*first, song.samples);
        auto original = makeResult();
        analyseLikeTheApplication (*first, *original);
        ASSERT_GT (original->getNumBeats(), 20);

        const BeatMark* marks = nullptr;
        const TempoHypothesis* hypotheses = nullptr;
        // Starting from -1 keeps an unset downbeat or bar length from looking like a real 0.
        int numMarks = 0, numHypotheses = 0, downbeat = -1, bar = -1;
        std::int32_t exponent = 0;
        ASSERT_EQ (first->getPreAnalysisResult (&marks, &numMarks, &hypotheses, &numHypotheses, &exponent,
                                                &downbeat, &bar),
                   kOk);
        EXPECT_EQ (numHypotheses, 7);
        // What the application stores: copies of the records.
        const std::vector<BeatMark> storedMarks (marks, marks + numMarks);
        const std::vector<TempoHypothesis> storedHypotheses (hypotheses, hypotheses + numHypotheses);

        // This engine is never fed any audio, so whatever it tracks comes from the restored record
        // and the tempo set below.
        auto second = makeEngine (engineType);
        ASSERT_EQ (second->setPreAnalysisResult (storedMarks.data(), numMarks, storedHypotheses.data(), 7,
                                                 exponent, downbeat, bar),
                   kOk);
        // The pre-analysis record has no field for the tempo, so it has to be carried over
        // separately before tracking.
        ASSERT_EQ (second->setTempo (first->getTempo()), kOk);
        ASSERT_EQ (second->trackBeats (0.0f, 0, false, false), kOk);
        auto restored = makeResult();
        ASSERT_EQ (second->getResult (restored.get(), 0), kOk);

        // Must hold before the loop, which reads both results by the same index. The times are
        // then compared without tolerance, as the second pass has the same input in both engines.
        ASSERT_EQ (restored->getNumBeats(), original->getNumBeats()) << engineType;
        for (int i = 0; i < original->getNumBeats(); ++i)
            EXPECT_EQ (restored->getBeatValue (i, 0), original->getBeatValue (i, 0))
                << engineType << " " << i;
        EXPECT_EQ (restored->getBeatsPerBar(), original->getBeatsPerBar());
    }
}

// A stored pre-analysis comes back from a project file and may be damaged: onsets out of order or
// before the start and non-finite values are refused (out-of-order onsets overflowed the
// tracker's distances), and the engine then takes the intact record as before.
TEST (BatuvelTest, DamagedPreAnalysisIsRefused)
{
    const auto song = clickSong (104.0, 3, 12.0);
    auto first = makeEngine (1);
    feed (*first, song.samples);
    auto original = makeResult();
    analyseLikeTheApplication (*first, *original);
    const BeatMark* marks = nullptr;
    const TempoHypothesis* hypotheses = nullptr;
    int numMarks = 0, numHypotheses = 0, downbeat = -1, bar = -1;
    std::int32_t exponent = 0;
    ASSERT_EQ (first->getPreAnalysisResult (&marks, &numMarks, &hypotheses, &numHypotheses, &exponent,
                                            &downbeat, &bar),
               kOk);
    // The damages below write to the marks 0, 1 and 2, so a shorter list would be indexed past its
    // end.
    ASSERT_GT (numMarks, 3);
    const std::vector<BeatMark> intactMarks (marks, marks + numMarks);
    const std::vector<TempoHypothesis> intactHypotheses (hypotheses, hypotheses + numHypotheses);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // One way of spoiling a record. The function changes the marks, the hypotheses or the
    // sharpness bits it is handed, which are copies made anew for each row.
    struct Damage
    {
        const char* what;
        std::function<void (std::vector<BeatMark>&, std::vector<TempoHypothesis>&, std::int32_t&)> apply;
    };
    const Damage damages[] = {
        {"onsets out of order",
         [] (auto& m, auto&, auto&)
         {
             // These two positions are 3572432794 samples apart, more than the 2147483647 a 32-bit
             // integer can hold, so subtracting them as such overflows.
             m[1].position = -2046869658;
             m[2].position = 1525563136;
         }},
        {"onset before the start", [] (auto& m, auto&, auto&) { m[0].position = -1; }},
        {"onset a little out of order",
         [] (auto& m, auto&, auto&) { std::swap (m[1].position, m[2].position); }},
        {"NaN strength", [nan] (auto& m, auto&, auto&) { m[2].strength = nan; }},
        {"infinite period", [inf] (auto&, auto& h, auto&) { h[3].period = inf; }},
        {"NaN tempo", [nan] (auto&, auto& h, auto&) { h[0].tempo = nan; }},
        {"NaN sharpness", [nan] (auto&, auto&, auto& e) { e = batuvelConfidenceBits (nan); }},
        {"factor not the tracker's", [] (auto&, auto& h, auto&) { h[2].factor = -6.6e27f; }},
        {"period beyond any song", [] (auto&, auto& h, auto&) { h[1].period = 1e12f; }},
        {"negative period", [] (auto&, auto& h, auto&) { h[1].period = -100.0f; }},
        {"tempo beyond the tracker's", [] (auto&, auto& h, auto&) { h[4].tempo = 0.001f; }},
    };
    for (int engineType : {0, 1})
    {
        // One engine takes all the damaged records in turn and then the intact one, so a refusal
        // that left something behind could show up in a later step.
        auto second = makeEngine (engineType);
        for (const Damage& d : damages)
        {
            // Copied afresh for each row, so that a refusal can be put down to this row's damage
            // and not to an earlier one's.
            auto m = intactMarks;
            auto h = intactHypotheses;
            auto e = exponent;
            d.apply (m, h, e);
            EXPECT_EQ (second->setPreAnalysisResult (m.data(), numMarks, h.data(), 7, e, downbeat, bar),
                       kBadArgument)
                << engineType << ": " << d.what;
        }
        ASSERT_EQ (second->setPreAnalysisResult (intactMarks.data(), numMarks, intactHypotheses.data(), 7,
                                                 exponent, downbeat, bar),
                   kOk);
        ASSERT_EQ (second->setTempo (first->getTempo()), kOk);
        // A successful status from setPreAnalysisResult is not enough: the engine must also be
        // able to track from the record after the refusals.
        EXPECT_EQ (second->trackBeats (0.0f, 0, false, false), kOk);
    }
}

TEST (BatuvelTest, BeatsPerBarFoldsPulsesPerBar)
{
    // Onsets every quarter note at 120 (pulses of 11025 samples), restored with chosen bar lengths.
    std::vector<BeatMark> onsets;
    // 200 onsets half a second apart, the last at sample 4410000 or 100 s. With two pulses to an
    // onset that makes about 400 pulses, well above the 300 asked for below.
    for (int i = 0; i < 200; ++i)
        onsets.push_back (BeatMark{22050 + i * 22050, 0.9f, 0.0f, 0.0f});
    CBeatMarks onsetList, beats;
    onsetList.setMarks (onsets.data(), 200);
    beats.allocate (1024);
    // The hypotheses are learnt directly from the onsets, without audio or an engine.
    // getHypotheses hands out a pointer, not copies, so the learner stays in scope until the last
    // case has used it.
    CBeatTrack learner (&onsetList, &beats, 120.0f, kRate);
    learner.learnHypotheses();
    learner.learnHypotheses();
    const TempoHypothesis* hypotheses = nullptr;
    float sharpness = 1.0f;
    learner.getHypotheses (&hypotheses, &sharpness);

    struct Case
    {
        int pulses, expected;
    };
    // Expected folding: 24 and 12 pulses are divided by three, 18 and 16 by two, while 8 and 6
    // stay as they are.
    for (const Case c : {Case{24, 8}, Case{12, 4}, Case{18, 9}, Case{8, 8}, Case{6, 6}, Case{16, 8}})
    {
        auto e = makeEngine (1);
        // The downbeat is placed at sample 110250, which is the fifth onset (22050 + 4 x 22050).
        // The bar length is passed in samples, so 24 pulses become 264600.
        ASSERT_EQ (e->setPreAnalysisResult (onsets.data(), 200, hypotheses, 7,
                                            batuvelConfidenceBits (sharpness), 22050 * 5, c.pulses * 11025),
                   kOk);
        e->setTempo (120.0f);
        ASSERT_EQ (e->trackBeats (0.0f, 0, false, false), kOk);
        ASSERT_GT (e->getNumBeats (0), 300);
        EXPECT_EQ (e->getBeatsPerBar (0), c.expected) << c.pulses;
        // The downbeat index points at the pulse on the given downbeat position.
        CBatuvel_If::Beat beat;
        const int index = e->getDownbeatIndex (c.expected, 0);
        ASSERT_GE (index, 0);
        // The index lies within the first folded bar, so it counts from the start of the track and
        // stays below the beats per bar.
        ASSERT_LT (index, c.expected);
        e->getBeat (&beat, index, 0);
        // The distance to the given downbeat must be a whole number of folded bars. With 8 pulses
        // a bar is 88200 samples, so a pulse at 22050 is exactly 1 bar away, while its neighbour
        // would be off by 0.125, far outside the tolerance of 0.01.
        const double bars = (22050.0 * 5 - beat.position) / (c.expected * 11025.0);
        EXPECT_NEAR (bars, std::round (bars), 0.01) << c.pulses;
    }
}

TEST (BatuvelTest, FirstEngineCountsEightPulsesAndFindsTheTempo)
{
    const auto song = clickSong (120.0, 4, 30.0);
    auto e = makeEngine (0);
    feed (*e, song.samples);
    // Asked before analyse: 30 s of fed audio must already be enough for a tempo estimate.
    EXPECT_TRUE (e->isTempoEstimateReady());
    auto result = makeResult();
    analyseLikeTheApplication (*e, *result);
    EXPECT_NEAR (e->getTempo(), 120.0f, 2.0f);
    EXPECT_NEAR (result->getTempo(), 120.0f, 2.0f);
    EXPECT_EQ (result->getBeatsPerBar(), 8);
    // 30 s at four pulses a second hold about 120, so this allows some to be missing at the ends.
    ASSERT_GT (result->getNumBeats(), 100);
    // The grid has the eighth-note period of 0.25 s, so a time can be at most 0.125 s off it and
    // 0.03 s is a real restriction. It does not tell beats on the quarter note from those between.
    for (int i = 0; i < result->getNumBeats(); i += 2)
        EXPECT_LT (offGrid (result->getBeatValue (i, 0), song.beatTimes[0], 0.25), 0.03) << i;
}

TEST (BatuvelTest, ResetReturnsToTheCreatedState)
{
    const auto song = clickSong (120.0, 4, 12.0);
    for (const int engine : {0, 1})
    {
        auto e = makeEngine (engine);
        feed (*e, song.samples);
        // The result is an object of its own and outlives the reset below, which is what lets the
        // second run be compared with it.
        auto result = makeResult();
        analyseLikeTheApplication (*e, *result);
        ASSERT_GT (e->getNumBeats (0), 0);
        ASSERT_EQ (e->reset(), kOk);
        EXPECT_EQ (e->getNumBeats (0), 0);
        EXPECT_FLOAT_EQ (e->getTempo(), 0.0f);
        // With no pre-analysis the status must come back before anything is written, as all the
        // output pointers are null.
        EXPECT_EQ (e->getPreAnalysisResult (nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                   kNotYetPossible);
        // The same song again gives the same beats.
        feed (*e, song.samples);
        auto again = makeResult();
        analyseLikeTheApplication (*e, *again);
        ASSERT_EQ (again->getNumBeats(), result->getNumBeats()) << engine;
        for (int i = 0; i < result->getNumBeats(); ++i)
            EXPECT_EQ (again->getBeatValue (i, 0), result->getBeatValue (i, 0)) << engine << " " << i;
    }
}

namespace
{
// Everything the application reads and stores of a first analysis, compared bit for bit.
struct AnalysisRecord
{
    // Held by value, because getPreAnalysisResult gives pointers into the engine's memory and the
    // engine is destroyed before the record is used.
    std::vector<BeatMark> marks;
    std::vector<TempoHypothesis> hypotheses;
    std::int32_t exponent = 0;
    int downbeatPosition = 0, barLength = 0;
    DownbeatResult bestWindow;
    int windows = 0;
    float tempo = 0.0f;
    // Three floats per beat, in the order time, tempo, confidence: beat i starts at index 3 x i,
    // so the confidence of beat 4 is at 14.
    std::vector<float> beatValues;
    int beatsPerBar = 0, downbeatIndex = 0;
};

AnalysisRecord analyseInBlocks (const std::vector<float>& mono, int blockSize, bool concurrentWindows)
{
    AnalysisRecord r;
    auto e = makeEngine (1);
    auto& engine = static_cast<CBatuvel3&> (*e);
    engine.setPreferFourBeatBars (true);
    // Chosen before the first block is fed, since windows are already analysed while feeding.
    engine.setConcurrentAnalysis (concurrentWindows);
    feed (engine, mono, 2, blockSize);
    auto result = makeResult();
    analyseLikeTheApplication (engine, *result);

    const BeatMark* marks = nullptr;
    const TempoHypothesis* hypotheses = nullptr;
    int numMarks = 0, numHypotheses = 0;
    EXPECT_EQ (engine.getPreAnalysisResult (&marks, &numMarks, &hypotheses, &numHypotheses, &r.exponent,
                                            &r.downbeatPosition, &r.barLength),
               kOk);
    // Copied while the engine is still alive: it is released when this function returns.
    r.marks.assign (marks, marks + numMarks);
    r.hypotheses.assign (hypotheses, hypotheses + numHypotheses);
    r.bestWindow = engine.getBestWindow();
    r.windows = engine.getWindowsAnalysed();
    r.tempo = engine.getTempo();
    for (int i = 0; i < result->getNumBeats(); ++i)
        for (int field = 0; field < 3; ++field)
            r.beatValues.push_back (result->getBeatValue (i, field));
    r.beatsPerBar = result->getBeatsPerBar();
    r.downbeatIndex = result->getDownbeatIndex();
    return r;
}

template <typename T> bool sameBits (const std::vector<T>& a, const std::vector<T>& b)
{
    // Bytes are compared so that equal NaNs match and 0 differs from -0. The check for empty comes
    // first because data() of an empty vector may be null, which memcmp must not be given.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (T)) == 0);
}

void expectSameBits (const AnalysisRecord& a, const AnalysisRecord& b, const std::string& what)
{
    EXPECT_TRUE (sameBits (a.marks, b.marks)) << what;
    EXPECT_TRUE (sameBits (a.hypotheses, b.hypotheses)) << what;
    EXPECT_EQ (a.exponent, b.exponent) << what;
    EXPECT_EQ (a.downbeatPosition, b.downbeatPosition) << what;
    EXPECT_EQ (a.barLength, b.barLength) << what;
    EXPECT_EQ (std::memcmp (&a.bestWindow, &b.bestWindow, sizeof (DownbeatResult)), 0) << what;
    EXPECT_EQ (a.windows, b.windows) << what;
    EXPECT_EQ (std::memcmp (&a.tempo, &b.tempo, sizeof (float)), 0) << what;
    EXPECT_TRUE (sameBits (a.beatValues, b.beatValues)) << what;
    EXPECT_EQ (a.beatsPerBar, b.beatsPerBar) << what;
    EXPECT_EQ (a.downbeatIndex, b.downbeatIndex) << what;
}
} // namespace

// The downbeat analysis of a window runs beside the feeding of the next blocks; it must see the
// onsets of the block that completed the window and its result must be weighed in window order,
// so the whole analysis stays the same to the bit as when every window is analysed in place.
TEST (BatuvelTest, WindowsAnalysedBesideTheFeedGiveTheSameAnalysis)
{
    struct Case
    {
        double tempo;
        int beatsPerBar;
        double seconds;
    };
    for (const auto& c : {Case{120.0, 4, 100.0}, Case{97.0, 3, 75.0}, Case{142.0, 4, 130.0}})
    {
        const auto song = clickSong (c.tempo, c.beatsPerBar, c.seconds);
        const auto inPlace = analyseInBlocks (song.samples, 1024, false);
        // With a single window there would be no order of results to get wrong, so each song has
        // to reach at least two.
        ASSERT_GE (inPlace.windows, 2) << c.seconds;
        // 1024 repeats the block size of the reference, so only the concurrency differs. 4096 and
        // 777 also move the block ends, so a window is completed at another point within a block.
        for (const int block : {1024, 4096, 777})
            expectSameBits (analyseInBlocks (song.samples, block, true), inPlace,
                            std::to_string (c.tempo) + " bpm, blocks of " + std::to_string (block));
    }
}

// An engine given up (a new song) or reset while a window is being analysed waits for it and
// keeps nothing of it: a reset engine fed the song again gives what a new engine gives.
TEST (BatuvelTest, WindowInFlightIsAbandonedByResetAndDestruction)
{
    const auto song = clickSong (120.0, 4, 70.0);
    const auto fresh = analyseInBlocks (song.samples, 1024, true);

    // 46 s: the first window's analysis starts with the block that passes 45 s.
    const auto fed = static_cast<size_t> (46.0 * kRate);
    {
        auto givenUp = makeEngine (1);
        feed (*givenUp, song.samples, 2, 1024, fed);
        // Shows that the feed got as far as the first window; otherwise the destruction below
        // would have nothing to wait for.
        EXPECT_EQ (static_cast<CBatuvel3&> (*givenUp).getWindowsAnalysed(), 1);
    } // destroyed with the window in flight

    auto e = makeEngine (1);
    auto& engine = static_cast<CBatuvel3&> (*e);
    // Set once, before the reset and not again after it. The run it is compared with had the same
    // preference.
    engine.setPreferFourBeatBars (true);
    feed (engine, song.samples, 2, 1024, fed);
    ASSERT_EQ (engine.reset(), kOk);
    // The whole song from its first sample, not the rest of it: the 46 s fed before the reset must
    // not count.
    feed (engine, song.samples, 2, 1024);
    auto result = makeResult();
    analyseLikeTheApplication (engine, *result);
    // The record holds three floats per beat, so the beat count is multiplied by 3 to match its
    // size, and index 3 x i below picks the time.
    ASSERT_EQ (result->getNumBeats() * 3, static_cast<int> (fresh.beatValues.size()));
    for (int i = 0; i < result->getNumBeats(); ++i)
        EXPECT_EQ (result->getBeatValue (i, 0), fresh.beatValues[static_cast<size_t> (i) * 3]) << i;
    EXPECT_EQ (std::memcmp (&engine.getBestWindow(), &fresh.bestWindow, sizeof (DownbeatResult)), 0);
}

// On a long song the passes after the last block (the hypotheses learnt in analyse, the beats tracked
// backward and forward, the grid fitted) took seconds, and a quit or another song waited for them. With
// the caller's stop request set, each step returns "stopped" and hands out no beats; the beats the
// engine had tracked before are gone with it.
TEST (BatuvelTest, AStopRequestEndsAnalyseAndTheTrackingWithoutBeats)
{
    const auto song = clickSong (120.0, 4, 40.0);
    for (const bool stopTheAnalysis : {true, false})
    {
        SCOPED_TRACE (stopTheAnalysis ? "analyse" : "trackBeats");
        // Declared before the engine and so destroyed after it, because the stop request is given
        // the flag's address and the engine keeps the request.
        std::atomic<bool> stop{false};
        auto e = makeEngine (1);
        e->setStopRequest (ostf::StopRequest (&stop));
        feed (*e, song.samples);
        if (stopTheAnalysis)
        {
            // Raised only once the song is fed, so analyse is the first call to find it set.
            stop = true;
            EXPECT_EQ (e->analyse (true), kStopped);
        }
        else
        {
            ASSERT_EQ (e->analyse (true), kOk);
            ASSERT_EQ (e->trackBeats (0.0f, 0, false, false), kOk);
            // Shows that there are beats to lose; without it the empty tracks below would prove
            // nothing about a stopped second tracking.
            ASSERT_GT (e->getNumBeats (0), 0);
            stop = true;
            EXPECT_EQ (e->trackBeats (0.0f, 0, false, false), kStopped);
        }
        // Both tracks must be empty, the one that follows the playing and the constant-tempo grid,
        // whichever step was stopped.
        EXPECT_EQ (e->getNumBeats (0), 0);
        EXPECT_EQ (e->getNumBeats (1), 0);
    }
}
