/*
 * Checks the beat, section and chord derivation of the processor on two levels. The derivation
 * tests build an Impl over a small hand-made tree without engines, or with a fake recognizer, and
 * compare the resulting maps with values worked out by hand. The analysis tests feed a generated
 * click-and-chord song to the real engines, cache the stored tree and its results in static
 * members, and run the re-analysis operations on copies of that tree. Since storing happens on the
 * message thread, tests that use a worker keep dispatching messages until it is done.
 */
#include <Vendrall/Model/BeatResultTestSupport.h>
#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>

#include <dsp/batuvel/TestSongs.h>
#include <dsp/musictheory/Interval.h>
#include <dsp/vector/StatusCodes.h>
#include <model/ReadingDoor.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <utility>

namespace
{
using Processor = ostrel::Vendrall::BeatsSectionsAndChordsProcessor;
using ostrel::Vendrall::Model::modeltest::readBlock;
using Impl = Processor::Impl;
using Results = Processor::IntermediateResults;
namespace MT = ostrel::MusicTheory;

// The song: clicks with kicks at 120 quarter notes per minute in 4/4, one held chord per bar cycling C, Am,
// F, G.
constexpr int songRate = 44100;
constexpr double songTempo = 120.0;
// 60 / 120 gives 0.5 s per quarter note, so a 4/4 bar lasts 2 s and an eighth-note pulse 0.25 s,
// which is also the default spacing of evenBeats.
constexpr double beatSeconds = 60.0 / songTempo;
constexpr int songBars = 16;

/** The tracker places eighth-note pulses: one on every click and one halfway. */
constexpr double pulseSeconds = beatSeconds / 2.0;

//==============================================================================
class FakeBars : public StavixResultIf
{
public:
    // Filled directly by the test. getSection indexes it unchecked, so callers must stay below
    // getNumSections.
    std::vector<Section> sections;
    int getNumSections() const override { return static_cast<int> (sections.size()); }
    Section getSection (int i) const override { return sections[static_cast<size_t> (i)]; }
};

/** A chord recognizer that only hands out a prepared list of chords. */
class FakeChordRecognizer : public HarvikIf
{
public:
    std::vector<HarvikResult_ChordEntry> entries;
    // Counts the decode calls, so a test can prove that building the chords decodes once and not
    // once per chord.
    int decodes = 0;

    int setTuningFrequency (float) override { return 0; }
    int setKey (HarvikGlobals::Key, float) override { return 0; }
    int setBassWeight (float) override { return 0; }
    int setMode (int) override { return 0; }
    int getMode() const override { return 1; }
    int setDictionary (const HarvikDictionaryIf&) override { return 0; }
    int process (const float* const*, int) override { return 0; }
    int finish() override { return 0; }
    int decode (const std::vector<float>*) override
    {
        ++decodes;
        return 0;
    }
    // Appends the prepared entries in their given order, duplicates included, so that filtering is
    // left to the code under test. The cast requires the caller to pass a real HarvikResult,
    // because addChord is called on that type.
    int getResult (HarvikResultIf* result, bool) override
    {
        for (const auto& e : entries)
            static_cast<HarvikResult*> (result)->addChord (e);
        return 0;
    }
    // The fake has a fixed tuning and reports success, so code that asks for the tuning before
    // decoding can go on.
    int getTuningFrequency (float& f) const override
    {
        f = 440.0f;
        return 0;
    }
    void saveState (void*) const override {}
    std::int64_t getStateSize() const override { return 0; }
    std::vector<std::uint8_t> saveState() const override { return {}; }
    int restoreState (const void*, std::uint32_t) override { return 0; }
};

// Builds a grid whose beat i lies at i * spacing seconds: with the default spacing, 4 beats fall
// on 0, 0.25, 0.5 and 0.75, values a float holds exactly. A count of 0 skips the allocation and
// leaves a result without beats. beatsPerBar may be 0 to stand for an unknown bar length.
Processor::BeatResultPtr evenBeats (int count, int beatsPerBar, double spacing = 0.25)
{
    auto result = Processor::makeBeatResult();
    result->setBeatsPerBar (beatsPerBar);
    if (count > 0)
        result->allocateBeats (count);
    for (int i = 0; i < count; ++i)
        result->setBeat (i, static_cast<float> (i * spacing), 120.0f, 0);
    return result;
}

// The map is ordered by time, so the indices come out in playing order whatever order they were
// inserted in.
std::vector<int> indicesOf (const Results& r)
{
    std::vector<int> indices;
    for (const auto& [time, index] : r.beats)
        indices.push_back (index);
    return indices;
}

//==============================================================================
TEST (BeatsSectionsAndChordsDerivation, BeatIndicesCountFromTheFirstDownbeat)
{
    // Neither engines nor a recognizer are made: buildBeats needs just the downbeat index of the
    // state and the grid passed in.
    Impl state (juce::ValueTree (Impl::treeType), false, false);
    Results out;

    // A beat's index is its distance from the first downbeat, wrapped into the bar without going
    // negative. With the downbeat at 3 and 8 eighths, beat 0 gives 0 - 3 = -3, which wraps to 5,
    // and beat 3 gives 0.
    state.firstDownBeatIndex.set (3);
    state.buildBeats (*evenBeats (5, 8), out);
    EXPECT_EQ (indicesOf (out), (std::vector<int>{5, 6, 7, 0, 1}));

    // No bar length: eighths of 4/4 are assumed.
    state.firstDownBeatIndex.set (0);
    state.buildBeats (*evenBeats (10, 0), out);
    EXPECT_EQ (indicesOf (out), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));

    // 6/8 with the downbeat past the first bar.
    state.firstDownBeatIndex.set (8);
    // Beat 0 lies 8 before the downbeat; -8 wrapped by 6 is 4, so the row starts with 4, 5 and
    // then a bar start. This call passes 4 beats after the previous one left 10 in the same
    // results, so it also shows that buildBeats replaces the old beats instead of adding to them.
    state.buildBeats (*evenBeats (4, 6), out);
    EXPECT_EQ (indicesOf (out), (std::vector<int>{4, 5, 0, 1}));
    EXPECT_EQ (out.beats.begin()->first, 0.0);
    EXPECT_EQ (out.beats.rbegin()->first, 0.75);
}

TEST (BeatsSectionsAndChordsDerivation, SectionLabelsFollowTheClassesInOrderOfAppearance)
{
    FakeBars bars;
    // The first section starts at 1.7 s on purpose: the expected map has it at 0.0, so the song's
    // opening belongs to a section. Class numbers 3, 5 and 7 get letters by first appearance, not
    // by value, and a returning class gets its letter with a running count, so the second 3
    // becomes A2 and the second 5 becomes B2.
    bars.sections = {{1.7f, 3}, {10.0f, 5}, {20.5f, 3}, {30.0f, 7}, {40.0f, 5}};
    Results out;
    Impl::buildSections (bars, out);

    const std::map<double, Processor::SectionLabel> expected{{0.0, {3, "A"}},
                                                             {10.0, {5, "B"}},
                                                             {static_cast<double> (20.5f), {3, "A2"}},
                                                             {30.0, {7, "C"}},
                                                             {40.0, {5, "B2"}}};
    EXPECT_EQ (out.sections, expected);

    // Without sections the whole song still becomes one section at 0 with class 0, so callers can
    // rely on the map not being empty. The old entries must be gone as well, as the same results
    // are used again.
    bars.sections.clear();
    Impl::buildSections (bars, out);
    EXPECT_EQ (out.sections, (std::map<double, Processor::SectionLabel>{{0.0, {0, "A"}}}));
}

TEST (BeatsSectionsAndChordsDerivation, ChordsAreReducedToFourNotesAndTheFirstAtATimeWins)
{
    Impl state (juce::ValueTree (Impl::treeType), false, false);
    auto* recognizer = new FakeChordRecognizer();
    // The fake takes the place of the real recognizer through the public pointer. The local
    // pointer stays in use to fill the entries and to read the decode count; the test itself does
    // not delete the object.
    state.chordRecognizer = recognizer;

    // Chord-type indices of the recognizer: 1 maj, 2 min, 5 maj7, 6 min7, 7 dominant 7, 0 none.
    recognizer->entries = {
        HarvikResult_ChordEntry (0.0f, HarvikGlobals::Chord (0, 5), 1.0f), // Cmaj7 -> C
        HarvikResult_ChordEntry (0.0f, HarvikGlobals::Chord (2, 2), 1.0f), // same time: dropped
        HarvikResult_ChordEntry (1.5f, HarvikGlobals::Chord(), 1.0f),      // no chord: dropped
        HarvikResult_ChordEntry (2.0f, HarvikGlobals::Chord (9, 6), 1.0f), // Amin7 -> Am
        HarvikResult_ChordEntry (3.0f, HarvikGlobals::Chord (7, 7), 1.0f), // G7 -> G
        HarvikResult_ChordEntry (4.0f, HarvikGlobals::Chord (4, 2), 1.0f), // Em stays
    };

    Results out;
    state.buildChords (*evenBeats (4, 8), out);
    EXPECT_EQ (recognizer->decodes, 1);

    const MT::ChordType majorTriad ("maj",
                                    std::vector<MT::Interval>{MT::Interval::unison, MT::Interval::majorThird,
                                                              MT::Interval::perfectFifth});
    const MT::ChordType minorTriad ("min",
                                    std::vector<MT::Interval>{MT::Interval::unison, MT::Interval::minorThird,
                                                              MT::Interval::perfectFifth});
    // Six entries leave four chords. The root number counts semitones from C, so 9 is A, 7 is G
    // and 4 is E. The second entry, D minor at 0.0, loses to the C before it, and the entry
    // without a chord at 1.5 leaves no gap marker in the map.
    const std::map<double, MT::Chord> expected{{0.0, MT::Chord (MT::PitchClass ("C"), majorTriad)},
                                               {2.0, MT::Chord (MT::PitchClass ("A"), minorTriad)},
                                               {3.0, MT::Chord (MT::PitchClass ("G"), majorTriad)},
                                               {4.0, MT::Chord (MT::PitchClass ("E"), minorTriad)}};
    EXPECT_EQ (out.chords, expected);
    // Reduced chords take the table's own type, names included.
    EXPECT_EQ (out.chords.at (0.0).getType().getName(), "maj");
}

TEST (BeatsSectionsAndChordsDerivation, StateCopiesIntoTheDocumentsTree)
{
    // ValueTree is a handle to shared data, so the state and this variable refer to the same tree.
    // That makes the later copy onto `own` a copy of the tree onto itself.
    juce::ValueTree own (Impl::treeType);
    own.setProperty (Impl::sampleRateId, 48000.0, nullptr);
    own.setProperty (Impl::batuvelResultId, juce::MemoryBlock ("abc", 3), nullptr);
    Impl state (own, false, false);

    juce::ValueTree destination ("BeatsPartsAndChordsProcessor");
    // A property that the state doesn't have. It must survive a normal copy, which merges property
    // by property, but not the copy from an invalid tree, which clears the destination.
    destination.setProperty ("kept", 1, nullptr);
    state.copyStateTo (destination);
    EXPECT_EQ (static_cast<double> (destination.getProperty (Impl::sampleRateId)), 48000.0);
    EXPECT_EQ (*destination.getProperty (Impl::batuvelResultId).getBinaryData(),
               juce::MemoryBlock ("abc", 3));
    EXPECT_TRUE (destination.hasProperty ("kept"));

    state.copyStateTo (own); // onto itself: nothing changes
    // Still the two properties set above: neither building the state nor copying it onto itself
    // may add or drop any.
    EXPECT_EQ (own.getNumProperties(), 2);

    Impl invalid (juce::ValueTree(), false, false);
    invalid.copyStateTo (destination);
    EXPECT_EQ (destination.getNumProperties(), 0);
}

TEST (BeatsSectionsAndChordsDerivation, EnginesThatCannotBeMadeEndTheOperation)
{
    // A stored state without sample rate and channels gives engines nothing to work with.
    juce::ValueTree stored (Impl::treeType);
    EXPECT_THROW (Impl (stored, true), std::exception);

    stored.setProperty (Impl::sampleRateId, 44100.0, nullptr);
    stored.setProperty (Impl::numChannelsId, 2, nullptr);
    // Sample rate and channel count are enough for the beat tracker and the bar engine, so jobs
    // that don't touch chords can run on such a state.
    EXPECT_NO_THROW (Impl (stored, false));
    // The chord recognizer needs the song's length as well.
    EXPECT_THROW (Impl (stored, true), std::exception);
}

//==============================================================================
/** The first analysis of the generated song, made once for all tests. */
class BeatsSectionsAndChordsAnalysis : public ::testing::Test
{
protected:
    // GoogleTest calls this once before the first test of the suite, so the song is generated a
    // single time and shared through the static pointer until TearDownTestSuite deletes it.
    static void SetUpTestSuite()
    {
        ostBatuvelTest::SongSpec spec;
        spec.sampleRate = songRate;
        spec.tempo = songTempo;
        spec.bars = songBars;
        spec.chords = true;
        spec.beatKickLevel = 0.3; // a kick on every click, as in the tracker's own tests
        song = new ostBatuvelTest::Song (ostBatuvelTest::makeSong (spec));
    }

    static void TearDownTestSuite()
    {
        delete song;
        song = nullptr;
    }

    /** Feeds the song in blocks to the state's engines and finishes the analysis on this thread. */
    static juce::ValueTree analyse (Results& out)
    {
        const auto length = static_cast<int> (song->samples.size());
        // The length is given up front because the recognizer can't be made without it.
        Impl state (songRate, 1, length);
        constexpr int blockSize = 4096;
        for (int start = 0; start < length; start += blockSize)
        {
            const float* channels[] = {song->samples.data() + start};
            // The last block is shorter whenever the length is no multiple of 4096; without the
            // minimum the engines would read past the end of the samples.
            const int n = std::min (blockSize, length - start);
            EXPECT_EQ (state.beatTracker->process (channels, n), 0);
            EXPECT_EQ (state.barEngine->process (channels, n), 0);
            EXPECT_EQ (state.chordRecognizer->process (channels, n), 0);
        }
        // Called on the message thread, which the fixture's initialiser sets up, so storing needs
        // no other thread to dispatch messages.
        state.finishAnalysis (out, MT::Frequency::fromHz (440.0),
                              MT::Key (MT::PitchClass ("C"), MT::KeyType::major));
        // The returned handle keeps the tree's shared data alive after the local state and its
        // engines are gone.
        return state.getTree();
    }

    /** The stored state of the first analysis and its results (computed on first use). */
    static const juce::ValueTree& storedState()
    {
        // The first test that asks pays for the analysis, so the tests work in any order and
        // alone. The tree returned is shared by all of them: a test that changes the state must
        // work on createCopy(), or later tests would compare against altered data.
        if (!firstStored.isValid())
            firstStored = analyse (firstResults);
        return firstStored;
    }

    static bool isNear (double a, double b, double tolerance) { return std::abs (a - b) <= tolerance; }

    /** Whether some click of the song lies within the tolerance of the time. */
    static bool isOnClick (double time, double tolerance)
    {
        for (double click : song->beatTimes)
            if (isNear (click, time, tolerance))
                return true;
        return false;
    }

    /** Clicks and the pulses halfway between them. */
    static bool isOnPulse (double time, double tolerance)
    {
        // A pulse is matched by moving it back half a beat: with a click at 4.0 s, a beat at 4.25
        // s becomes 4.0 s and fits. It follows that the pulse after the last click is accepted,
        // while one half a beat before the first click is not.
        return isOnClick (time, tolerance) || isOnClick (time - pulseSeconds, tolerance);
    }

    // Returns a copy, or an empty block when the property is missing or holds no binary data. Two
    // missing properties therefore compare equal, so a test that compares blocks needs some other
    // check that they exist.
    static juce::MemoryBlock blockOf (const juce::ValueTree& tree, const juce::Identifier& key)
    {
        const auto* block = tree.getProperty (key).getBinaryData();
        return block != nullptr ? *block : juce::MemoryBlock();
    }

    // Static, because GoogleTest makes a new fixture object for each test and the song and its
    // analysis have to outlast it.
    static inline ostBatuvelTest::Song* song = nullptr;
    static inline juce::ValueTree firstStored;
    static inline Results firstResults;

    // Makes the test's thread the message thread for the time of the test, which the storing steps
    // and the dispatch loops below depend on.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

// A beat within 35 ms of a click: about three analysis frames of the tracker.
constexpr double clickTolerance = 0.035;

TEST_F (BeatsSectionsAndChordsAnalysis, FirstAnalysisFindsTempoBarsBeatsAndChords)
{
    const auto& stored = storedState();
    const auto& r = firstResults;

    EXPECT_NEAR (r.tempo, songTempo, 2.0);
    EXPECT_EQ (r.numEighthNotesPerBar, 8);

    // 16 bars of 8 eighths are 128 pulses; more than three quarters of them, 96, must be found,
    // which leaves room for a weak start or end.
    ASSERT_GT (r.beats.size(), static_cast<size_t> (songBars * 8 * 3 / 4));
    int downbeatsOnBars = 0, downbeats = 0;
    for (const auto& [time, index] : r.beats)
    {
        // The grid may reach beyond the clicks, where there is nothing to compare it with, so such
        // beats aren't judged.
        if (time < song->beatTimes.front() - clickTolerance || time > song->beatTimes.back() + clickTolerance)
            continue;
        EXPECT_TRUE (isOnPulse (time, clickTolerance)) << time;
        if (index == 0)
        {
            ++downbeats;
            // Bar starts lie 2 s apart and the tolerance is 35 ms, so a beat can match one of them
            // at most. Equal counts at the end therefore mean that each judged downbeat sits on a
            // real bar start.
            for (double d : song->downbeatTimes)
                downbeatsOnBars += isNear (d, time, clickTolerance) ? 1 : 0;
        }
        // Even indices are the quarter-note clicks.
        if (index % 2 == 0)
        {
            EXPECT_TRUE (isOnClick (time, clickTolerance)) << time << " index " << index;
        }
    }
    // Two of the 16 bar starts may be missed, such as those at the edges of the song.
    EXPECT_GE (downbeats, songBars - 2);
    EXPECT_EQ (downbeatsOnBars, downbeats);

    ASSERT_FALSE (r.sections.empty());
    EXPECT_EQ (r.sections.begin()->first, 0.0);
    EXPECT_EQ (r.sections.begin()->second.label, "A");

    // The four chords of the song, each with its root and a major or minor third.
    const std::set<std::string> expectedChords{"C maj", "A min", "F maj", "G maj"};
    std::set<std::string> found;
    for (const auto& [time, chord] : r.chords)
        found.insert (chord.getRoot().getName() + " " + chord.getType().getName());
    // A check for presence only: further chords found at the transitions don't fail the test, but
    // a missing one of the four does.
    for (const auto& chord : expectedChords)
        EXPECT_EQ (found.count (chord), 1u) << chord;

    EXPECT_EQ (stored.getProperty (Impl::sampleRateId), juce::var (static_cast<double> (songRate)));
    EXPECT_EQ (static_cast<int> (stored.getProperty (Impl::numChannelsId)), 1);
    EXPECT_EQ (static_cast<juce::int64> (stored.getProperty (Impl::fileSizeInSamplesId)),
               static_cast<juce::int64> (song->samples.size()));
    EXPECT_EQ (static_cast<double> (stored.getProperty (Impl::tuningFrequencyId)), 440.0);
    // No correction has been made yet, so the current grid and the one kept for the way back must
    // be the same bytes.
    EXPECT_EQ (blockOf (stored, Impl::batuvelResultId), blockOf (stored, Impl::initialBatuvelResultId));
    EXPECT_EQ (stored.getProperty (Impl::batuvelVersionId).toString(),
               juce::String (CBatuvel_If::getVersion()));
    EXPECT_GT (blockOf (stored, Impl::stavixDataChunkId).getSize(), 0u);
    EXPECT_GT (blockOf (stored, Impl::harvikDataChunkId).getSize(), 0u);

    // The stored beat grid is the one the results came from.
    const auto grid = readBlock (blockOf (stored, Impl::batuvelResultId));
    EXPECT_EQ (grid->getNumBeats(), static_cast<int> (r.beats.size()));
    // The grid is compared in float precision because the results hold the tempo as a double.
    EXPECT_FLOAT_EQ (grid->getTempo(), static_cast<float> (r.tempo));
}

// A 45-minute song's project was refused by its own store: the chord recogniser's state grows with the
// song, and the project's bound left no room for it.
TEST_F (BeatsSectionsAndChordsAnalysis, TheStatesOfTheLongestSongFitWhatAProjectHolds)
{
    const auto& stored = storedState();
    // The longest song the program opens, and its fastest beat grid (eighths at 250 beats a minute) against
    // this song's eighths at 120: the trackers' records grow with the beats, the chord series with time.
    constexpr double longestSongSeconds = 45.0 * 60.0;
    // 250 / 120 is about 2.08: the same time holds that many more beats at the fastest tempo, and
    // the records that grow with the beats are enlarged by it.
    constexpr double beatsScale = 250.0 / songTempo;
    const double seconds = static_cast<double> (song->samples.size()) / songRate;
    double longest = 0.0;
    for (const auto& [key, scale] :
         {std::pair{Impl::batuvelPreAnalysisResultId, beatsScale},
          std::pair{Impl::initialBatuvelResultId, beatsScale}, std::pair{Impl::batuvelResultId, beatsScale},
          std::pair{Impl::stavixDataChunkId, beatsScale}, std::pair{Impl::harvikDataChunkId, 1.0}})
    {
        const auto size = static_cast<double> (blockOf (stored, key).getSize());
        // A missing block would add nothing to the sum and let the bound pass for the wrong
        // reason.
        EXPECT_GT (size, 0.0) << key.toString();
        // Bytes per second of this song, stretched to 2700 s and to the faster grid. A record of
        // 3200 bytes from 32 s is 100 bytes a second, so 270000 bytes for the longest song, and
        // 562500 with the beat scale. A part of fixed size is stretched too, which puts the
        // estimate on the high side.
        longest += size / seconds * longestSongSeconds * scale;
    }
    EXPECT_LE (longest, static_cast<double> (ostrel::ReadingDoor::maxAnalysisStateBytes));
}

TEST_F (BeatsSectionsAndChordsAnalysis, StateIsStoredInItsOrderOnTheMessageThread)
{
    Results out;
    std::unique_ptr<Impl> state;
    {
        const auto length = static_cast<int> (song->samples.size());
        state = std::make_unique<Impl> (songRate, 1, length);
        const float* channels[] = {song->samples.data()};
        ASSERT_EQ (state->beatTracker->process (channels, length), 0);
        ASSERT_EQ (state->barEngine->process (channels, length), 0);
        for (int start = 0; start < length; start += 16384)
        {
            const float* block[] = {song->samples.data() + start};
            ASSERT_EQ (state->chordRecognizer->process (block, std::min (16384, length - start)), 0);
        }
    }

    struct Recorder : ostrel::ValueTreeListenerHelper
    {
        std::vector<juce::String> keys;
        std::atomic<int> offThread{0};
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& key) override
        {
            keys.push_back (key.toString());
            // The downbeat index belongs to the worker's own steps, on the state's private tree.
            if (key != Impl::firstDownBeatIndexId && !juce::MessageManager::existsAndIsCurrentThread())
                ++offThread;
        }
    } recorder;
    // Added after construction, so the sample rate, channel count and length set by the
    // constructor aren't recorded. JUCE ties a listener to the ValueTree object it was added to,
    // not to the shared data, so getTree must give the same object here and at the removal.
    state->getTree().addListener (&recorder);

    std::atomic<bool> done{false}, failed{false};
    std::thread worker (
        [&]
        {
            // An exception that leaves a std::thread ends the whole program, so a failure is
            // turned into a flag and checked after the join.
            try
            {
                state->finishAnalysis (out, MT::Frequency::fromHz (441.0),
                                       MT::Key (MT::PitchClass ("A"), MT::KeyType::minor));
            }
            catch (...)
            {
                failed = true;
            }
            // Set on success and on failure alike, otherwise the loop below would run to its time
            // limit after an exception.
            done = true;
        });
    const auto start = juce::Time::getMillisecondCounter();
    // finishAnalysis waits on the worker until the message thread has run the store, so this
    // thread must dispatch messages before it joins. The unsigned difference stays right even if
    // the millisecond counter wraps.
    while (!done && juce::Time::getMillisecondCounter() - start < 120000)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    worker.join();
    state->getTree().removeListener (&recorder);

    ASSERT_FALSE (failed);
    EXPECT_EQ (recorder.offThread.load(), 0);
    const std::vector<juce::String> storedOrder{
        "batuvelVersion", "batuvelPreAnalysisResult", "initialBatuvelResult", "batuvelResult",
        "stavixVersion",  "stavixDataChunk",          "harvikVersion",        "harvikDataChunk",
        "tuningFrequency"};
    auto keys = recorder.keys;
    // The downbeat index is written by the analysis steps and may change at moments of its own;
    // the fixed order applies to the remaining keys.
    keys.erase (std::remove (keys.begin(), keys.end(), "firstDownBeatIndex"), keys.end());
    EXPECT_EQ (keys, storedOrder);

    std::vector<juce::String> allKeys;
    for (int i = 0; i < state->getTree().getNumProperties(); ++i)
        allKeys.push_back (state->getTree().getPropertyName (i).toString());
    // A ValueTree lists its properties in the order they were first set, so this also shows that
    // the downbeat index was there before the engines' records.
    std::vector<juce::String> expectedAll{"sampleRate", "numChannels", "fileSizeInSamples",
                                          "firstDownBeatIndex"};
    expectedAll.insert (expectedAll.end(), storedOrder.begin(), storedOrder.end());
    EXPECT_EQ (allKeys, expectedAll);
    EXPECT_EQ (static_cast<double> (state->getTree().getProperty (Impl::tuningFrequencyId)), 441.0);
}

// After the last block each engine goes through the whole song once more, which took seconds on a long
// song, and a cancel (a quit, another song) was seen only between those steps. The cancel now reaches the
// engines' steps themselves: the beat tracker stops in its learning pass, and nothing is stored.
TEST_F (BeatsSectionsAndChordsAnalysis, ACancelReachesTheEnginesStepsAndNothingIsStored)
{
    const auto length = static_cast<int> (song->samples.size());
    Impl state (songRate, 1, length);
    for (int start = 0; start < length; start += 16384)
    {
        const float* channels[] = {song->samples.data() + start};
        const int n = std::min (16384, length - start);
        ASSERT_EQ (state.beatTracker->process (channels, n), 0);
        ASSERT_EQ (state.barEngine->process (channels, n), 0);
        ASSERT_EQ (state.chordRecognizer->process (channels, n), 0);
    }
    ostrel::CancellationTokenSource source;
    const auto token = source.createToken();
    source.cancel();
    // The state holds a bare pointer, so the token must live until finishAnalysis has returned.
    // The source is already cancelled here, so the first step that looks at it has to stop.
    state.cancellation = &token;

    Results out;
    EXPECT_THROW (state.finishAnalysis (out, MT::Frequency::fromHz (440.0),
                                        MT::Key (MT::PitchClass ("C"), MT::KeyType::major)),
                  std::exception);
    // The null pointers ask for no data, just for the status: notYetPossible tells that the
    // learning pass didn't complete.
    EXPECT_EQ (state.beatTracker->getPreAnalysisResult (nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr),
               ostf::status::notYetPossible)
        << "the beat tracker learnt the whole song";
    // The tracker's version is the first record to be stored, so its absence shows that storing
    // did not begin.
    EXPECT_FALSE (state.getTree().hasProperty (Impl::batuvelVersionId));
    EXPECT_TRUE (out.beats.empty());
}

TEST_F (BeatsSectionsAndChordsAnalysis, TimeSignatureChangeStartsTheNewBarsAtTheFirstBeat)
{
    auto stored = storedState().createCopy();
    Results out;
    // Input as well as output: changeTimeSignature has no parameter for the new bar length and
    // reads it from the results.
    out.numEighthNotesPerBar = 6;
    Processor::changeTimeSignature (stored, out);

    EXPECT_EQ (out.numEighthNotesPerBar, 6);
    EXPECT_FLOAT_EQ (static_cast<float> (out.tempo), static_cast<float> (firstResults.tempo));
    EXPECT_EQ (static_cast<int> (stored.getProperty (Impl::firstDownBeatIndexId)), 0);

    // The same beat grid, counted in bars of six eighths from the first beat.
    ASSERT_EQ (out.beats.size(), firstResults.beats.size());
    auto before = firstResults.beats.begin();
    int i = 0;
    for (const auto& [time, index] : out.beats)
    {
        // Exact equality is intended, since a new time signature recounts the beats and must not
        // move them.
        EXPECT_EQ (time, (before++)->first);
        EXPECT_EQ (index, i++ % 6);
    }

    const auto grid = readBlock (blockOf (stored, Impl::batuvelResultId));
    EXPECT_EQ (grid->getBeatsPerBar(), 6);
    EXPECT_EQ (grid->getDownbeatIndex(), 0);
    // The first analysis must survive corrections unchanged, because resetToInitialResult returns
    // to it.
    EXPECT_EQ (blockOf (stored, Impl::initialBatuvelResultId),
               blockOf (storedState(), Impl::initialBatuvelResultId));
}

TEST_F (BeatsSectionsAndChordsAnalysis, ShiftedDownbeatMovesTheBarGrid)
{
    const struct
    {
        // The expected index is first + shift, wrapped into the bar of the new signature: 0 - 1
        // gives 7 of 8, 2 + 9 = 11 gives 5 of 6, and 1 - 9 = -8 gives 4 of 6, as 3/4 also has six
        // eighths.
        int first, shift;
        MT::TimeSignature signature;
        int expected;
    } cases[] = {
        {0, -1, MT::TimeSignature::fourFour(), 7},
        {2, 9, MT::TimeSignature::sixEight(), 5},
        {3, 2, MT::TimeSignature::fourFour(), 5},
        {1, -9, MT::TimeSignature::threeFour(), 4},
    };
    for (const auto& c : cases)
    {
        auto stored = storedState().createCopy();
        // Set by hand, so that a case doesn't depend on where the analysis found the downbeat.
        stored.setProperty (Impl::firstDownBeatIndexId, c.first, nullptr);
        Results out;
        Processor::shiftDownbeat (stored, c.shift, c.signature, out);

        const int eighths = c.signature.getNumEighthNotesPerBar();
        EXPECT_EQ (out.numEighthNotesPerBar, eighths);
        const auto grid = readBlock (blockOf (stored, Impl::batuvelResultId));
        EXPECT_EQ (grid->getDownbeatIndex(), c.expected) << c.first << " " << c.shift;
        EXPECT_EQ (static_cast<int> (stored.getProperty (Impl::firstDownBeatIndexId)), c.expected);

        // The beat at the new downbeat index starts a bar.
        auto beat = out.beats.begin();
        std::advance (beat, c.expected);
        EXPECT_EQ (beat->second, 0);
        // Beats before the downbeat form the end of a bar: with the downbeat at 7 of 8 the first
        // beat has index 1, and at 4 of 6 index 2. The outer remainder turns a full bar into 0.
        EXPECT_EQ (out.beats.begin()->second, (eighths - c.expected) % eighths);
    }
}

TEST_F (BeatsSectionsAndChordsAnalysis, DrawnBarPutsItsDownbeatOnTheNearestBeat)
{
    // A bar drawn from the second click of bar 5, two seconds long: 8 eighths x 30 / 2 s = 120.
    const double drawnStart = song->downbeatTimes[4] + beatSeconds;
    double barStart = drawnStart;
    auto stored = storedState().createCopy();
    Results out;
    // An eighth lasts 30 / tempo seconds, so a bar of n eighths that lasts s seconds has the tempo
    // n * 30 / s.
    Processor::correctBeatDetection (stored, barStart, 8 * 30.0 / 2.0, MT::TimeSignature::fourFour(), out);

    EXPECT_EQ (out.numEighthNotesPerBar, 8);
    EXPECT_NEAR (out.tempo, songTempo, 2.0);
    ASSERT_FALSE (out.beats.empty());

    // The drawn time needn't match a beat exactly, so the test looks up the closest one and
    // expects the bar start there, a quarter note later than in the song.
    const auto nearest =
        std::min_element (out.beats.begin(), out.beats.end(),
                          [&] (const auto& a, const auto& b)
                          { return std::abs (a.first - drawnStart) < std::abs (b.first - drawnStart); });
    EXPECT_NEAR (nearest->first, drawnStart, clickTolerance);
    EXPECT_EQ (nearest->second, 0);
    for (const auto& [time, index] : out.beats)
        if (time > song->beatTimes.front() && time < song->beatTimes.back())
        {
            EXPECT_TRUE (isOnPulse (time, clickTolerance)) << time;
        }

    // Chords are not this job's business; the stored grid is the corrected one.
    EXPECT_TRUE (out.chords.empty());
    const auto grid = readBlock (blockOf (stored, Impl::batuvelResultId));
    EXPECT_EQ (grid->getNumBeats(), static_cast<int> (out.beats.size()));
    EXPECT_EQ (blockOf (stored, Impl::initialBatuvelResultId),
               blockOf (storedState(), Impl::initialBatuvelResultId));
}

TEST_F (BeatsSectionsAndChordsAnalysis, ReturnToTheFirstAnalysisRestoresEverything)
{
    auto stored = storedState().createCopy();
    Results shifted;
    Processor::shiftDownbeat (stored, 3, MT::TimeSignature::fourFour(), shifted);
    // Makes sure that the shift really changed the stored grid; without it the comparison after
    // the reset would prove nothing.
    ASSERT_NE (blockOf (stored, Impl::batuvelResultId), blockOf (stored, Impl::initialBatuvelResultId));

    Results out;
    Processor::resetToInitialResult (stored, out);
    EXPECT_EQ (blockOf (stored, Impl::batuvelResultId), blockOf (stored, Impl::initialBatuvelResultId));
    EXPECT_EQ (out.tempo, firstResults.tempo);
    EXPECT_EQ (out.numEighthNotesPerBar, firstResults.numEighthNotesPerBar);
    EXPECT_EQ (out.beats, firstResults.beats);
    EXPECT_EQ (out.sections, firstResults.sections);
    // Compares the whole tree, so the downbeat index has to be back too, not just the grid.
    EXPECT_TRUE (stored.isEquivalentTo (storedState()));

    // The chords are those of the first beat grid, decoded without a key (this job gives none).
    Results withoutKey;
    Processor::recalculateChords (stored, MT::Key (MT::PitchClass::none, MT::KeyType::major), withoutKey);
    ASSERT_FALSE (withoutKey.chords.empty());
    // The chords can't be compared with the first results, which were decoded in C major.
    EXPECT_EQ (out.chords, withoutKey.chords);
}

TEST_F (BeatsSectionsAndChordsAnalysis, NewKeyRecalculatesOnlyTheChords)
{
    auto stored = storedState().createCopy();
    Results sameKey;
    Processor::recalculateChords (stored, MT::Key (MT::PitchClass ("C"), MT::KeyType::major), sameKey);
    EXPECT_EQ (sameKey.chords, firstResults.chords);
    // The results hold what the job computed and nothing else, so a caller must not take the empty
    // beats as the song's grid.
    EXPECT_TRUE (sameKey.beats.empty());
    EXPECT_TRUE (stored.isEquivalentTo (storedState()));

    // Decoding stays on the first beat grid, whatever corrections followed.
    Processor::shiftDownbeat (stored, 1, MT::TimeSignature::fourFour(), sameKey);
    Results afterShift;
    Processor::recalculateChords (stored, MT::Key (MT::PitchClass ("C"), MT::KeyType::major), afterShift);
    EXPECT_EQ (afterShift.chords, firstResults.chords);

    Results otherKey;
    Processor::recalculateChords (stored, MT::Key (MT::PitchClass ("F#"), MT::KeyType::minor), otherKey);
    // Which chords a distant key yields is up to the recognizer, so the test asks just for some
    // result.
    EXPECT_FALSE (otherKey.chords.empty());
}

TEST_F (BeatsSectionsAndChordsAnalysis, MissingStoredBlocks)
{
    // Without the chord block the chord jobs fail and leave the stored state alone; the others work.
    auto noChords = storedState().createCopy();
    noChords.removeProperty (Impl::harvikDataChunkId, nullptr);
    // Gives the reset an index to overwrite, so a write made before the failure would show in the
    // comparison with `before`.
    noChords.setProperty (Impl::firstDownBeatIndexId, 5, nullptr);
    const auto before = noChords.createCopy();
    Results out;
    EXPECT_THROW (Processor::resetToInitialResult (noChords, out), std::exception);
    EXPECT_TRUE (noChords.isEquivalentTo (before));
    EXPECT_THROW (
        Processor::recalculateChords (noChords, MT::Key (MT::PitchClass ("C"), MT::KeyType::major), out),
        std::exception);
    out.numEighthNotesPerBar = 8;
    EXPECT_NO_THROW (Processor::changeTimeSignature (noChords, out));
    EXPECT_NO_THROW (Processor::shiftDownbeat (noChords, 1, MT::TimeSignature::fourFour(), out));
    double barStart = 4.0;
    EXPECT_NO_THROW (
        Processor::correctBeatDetection (noChords, barStart, 120.0, MT::TimeSignature::fourFour(), out));

    // Without the bar block there is one section, and the downbeat comes from the beat grid.
    auto noBars = storedState().createCopy();
    noBars.removeProperty (Impl::stavixDataChunkId, nullptr);
    Results shifted;
    Processor::shiftDownbeat (noBars, 2, MT::TimeSignature::fourFour(), shifted);
    EXPECT_EQ (shifted.sections, (std::map<double, Processor::SectionLabel>{{0.0, {0, "A"}}}));
    // The shift still counts from the stored index: a downbeat at 7 would move to (7 + 2) % 8 = 1.
    EXPECT_EQ (static_cast<int> (noBars.getProperty (Impl::firstDownBeatIndexId)),
               (static_cast<int> (storedState().getProperty (Impl::firstDownBeatIndexId)) + 2) % 8);

    // Without any beat records the grid is empty and nothing fails.
    auto noRecords = storedState().createCopy();
    // The initial result stays in the tree, so the empty beats below also show that the time
    // signature change doesn't fall back on it.
    for (const auto& key : {Impl::batuvelResultId, Impl::batuvelPreAnalysisResultId})
        noRecords.removeProperty (key, nullptr);
    Results empty;
    empty.numEighthNotesPerBar = 8;
    EXPECT_NO_THROW (Processor::changeTimeSignature (noRecords, empty));
    EXPECT_TRUE (empty.beats.empty());
    barStart = 4.0;
    EXPECT_NO_THROW (
        Processor::correctBeatDetection (noRecords, barStart, 120.0, MT::TimeSignature::fourFour(), empty));
    EXPECT_TRUE (empty.beats.empty());
}

TEST_F (BeatsSectionsAndChordsAnalysis, ReanalysisFromAWorkerWritesTheDocumentOnTheMessageThread)
{
    auto stored = storedState().createCopy();

    struct Recorder : ostrel::ValueTreeListenerHelper
    {
        std::vector<juce::String> keys;
        std::atomic<int> offThread{0};
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& key) override
        {
            // Unlike in the first analysis, no key is exempt from the thread check: the job works
            // on a copy, and both writes to the document belong on the message thread.
            keys.push_back (key.toString());
            if (!juce::MessageManager::existsAndIsCurrentThread())
                ++offThread;
        }
    } recorder;
    // The job gets its own handle to this tree, but changes to the shared data reach listeners on
    // other handles too.
    stored.addListener (&recorder);

    Results out;
    std::atomic<bool> done{false}, failed{false};
    std::thread worker (
        [&]
        {
            try
            {
                Processor::shiftDownbeat (stored, 1, MT::TimeSignature::fourFour(), out);
            }
            catch (...)
            {
                failed = true;
            }
            done = true;
        });
    const auto start = juce::Time::getMillisecondCounter();
    while (!done && juce::Time::getMillisecondCounter() - start < 60000)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    worker.join();
    stored.removeListener (&recorder);

    ASSERT_FALSE (failed);
    EXPECT_EQ (recorder.offThread.load(), 0);
    // The full list of writes, downbeat index before grid. JUCE reports a property just when its
    // value changes, and a shift by one changes both.
    EXPECT_EQ (recorder.keys, (std::vector<juce::String>{"firstDownBeatIndex", "batuvelResult"}));
    EXPECT_FALSE (out.beats.empty());
}

} // namespace
