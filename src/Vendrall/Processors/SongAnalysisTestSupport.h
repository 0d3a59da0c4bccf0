/*
 * Replaces the key, beat, bar and chord engines with fakes that count the audio they are fed and
 * return fixed answers, so tests can check the flow of the analysis without real detection.
 * FakeEngines puts the beat, bar and chord fakes into a real BeatsSectionsAndChordsProcessor,
 * while the key fake is made separately on request. BufferProvider supplies the audio in blocks,
 * EventLog records the order of the key and beat steps across threads, and dispatchUntil keeps the
 * message loop running until a result arrives. The log and the feeds are held by reference and
 * must outlive the fakes.
 */
#pragma once

// Recording stand-ins for the analysis engines, an in-memory block provider and a message loop helper,
// for the tests of the song analysis.

#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>
#include <Vendrall/Processors/LevelProcessors.h>

#include <dsp/clavora/ClavoraIf.h>
#include <dsp/vector/StatusCodes.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ostrel::Vendrall::songanalysistest
{

/** What happened, in order, across threads. */
class EventLog
{
public:
    void add (const std::string& event)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.push_back (event);
    }
    std::vector<std::string> get() const
    {
        // Returns a copy made under the lock, so the caller can walk through it while other
        // threads go on adding.
        const std::lock_guard<std::mutex> lock (mutex);
        return events;
    }
    /** Index of the first such event, or -1. */
    int indexOf (const std::string& event) const
    {
        // Searches a copy and takes no lock itself; std::mutex is not recursive, so locking here
        // and calling get would deadlock.
        const auto all = get();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == event)
                return static_cast<int> (i);
        return -1;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> events;
};

/** Counts what each engine was fed. */
struct Feed
{
    // Atomic so that a test can read the counts while an analysis thread is still feeding the
    // engine.
    std::atomic<int> calls{0};
    std::atomic<long long> frames{0};
    void add (int n)
    {
        ++calls;
        frames += n;
    }
};

// Gives one configurable key and tuning whatever audio it gets. Tests set the public fields before
// the analysis runs, to choose the key, make the result fail or learn when the result is asked
// for.
class FakeKeyEngine : public ClavoraIf
{
public:
    FakeKeyEngine (EventLog& l, Feed& f) : log (l), feed (f) {}

    int pitchClass = 9, minor = 1; // A minor
    float tuning = 438.0f;
    bool failResult = false;
    std::atomic<bool>* enteredFinish = nullptr;

    int getBlockSize() const override { return 16384; }
    int process (const float* const*, int n) override
    {
        feed.add (n);
        return 0;
    }
    ClavoraResultIf& getResult (ClavoraResultIf& result, int) override
    {
        // The log entry and the flag come before the possible throw, so a test sees that this
        // stage was reached even when it fails.
        log.add ("key result");
        if (enteredFinish != nullptr)
            *enteredFinish = true;
        if (failResult)
            throw std::runtime_error ("key engine failed");
        ostClavora::KeyCandidateList candidates;
        // A single candidate, so there is no rival key to choose from.
        candidates.push_back (
            std::make_unique<ostClavora::KeyCandidate> (ostClavora::KeyIndex (pitchClass, minor), 1.0f));
        result.reset (new ostClavora::KeyResult (tuning, candidates));
        return result;
    }
    void reset() override {}

private:
    EventLog& log;
    Feed& feed;
};

/** Beats every quarter second, eight to a bar. Released by the test itself, never by the state. */
class FakeBeatTracker final : public CBatuvel_If
{
public:
    FakeBeatTracker (EventLog& l, Feed& f) : log (l), feed (f) {}
    ~FakeBeatTracker() = default;

    int reset() override { return 0; }
    int process (const float* const*, int n) override
    {
        feed.add (n);
        return 0;
    }
    int analyse (bool) override
    {
        log.add ("beats analysis");
        // An empty std::function throws when called, so the hook is optional. It runs on the
        // thread that does the analysis and holds up that step until it returns.
        if (onAnalyse)
            onAnalyse();
        return 0;
    }
    bool isTempoEstimateReady() const override { return true; }
    float estimateTempo() override { return 120.0f; }
    int getPreAnalysisResult (const BeatMark**, int*, const TempoHypothesis**, int*, std::int32_t*, int*,
                              int*) override
    {
        return ostf::status::notYetPossible; // nothing analysed: an empty pre-analysis is stored
    }
    int setPreAnalysisResult (const BeatMark*, int, const TempoHypothesis*, int, std::int32_t, int,
                              int) override
    {
        return 0;
    }
    float getTempo() const override { return 120.0f; }
    int setTempo (float) override { return 0; }
    int trackBeats (float, int, bool, bool) override
    {
        // Counts calls, not beats, so a test can tell whether and how often tracking was asked
        // for.
        ++beatsTracked;
        return 0;
    }
    int getNumBeats (int) const override { return numBeats; }
    float getAverageTempo (int) const override { return 120.0f; }
    int getBeatsPerBar (int) const override { return 8; }
    int getDownbeatIndex (int, int) const override { return 0; }
    int getBeat (Beat*, int, int) const override { return 0; }
    void setPreferFourBeatBars (bool) override {}
    int getResult (CBatuvelResultIf* result, int) const override
    {
        result->setTempo (120.0f);
        result->setBeatsPerBar (8);
        // Space for the beats is requested before they are filled in. With the default 16 beats
        // the times run from 0 to 3.75 s.
        result->allocateBeats (numBeats);
        for (int i = 0; i < numBeats; ++i)
            result->setBeat (i, 0.25f * static_cast<float> (i), 120.0f, 0);
        return 0;
    }

    // Not atomic, so set it before the analysis starts.
    int numBeats = 16;
    /** Called at the end of the analysis of the whole song. */
    std::function<void()> onAnalyse;
    std::atomic<int> beatsTracked{0};

private:
    EventLog& log;
    Feed& feed;
};

// Counts its input but offers no sections: analyze, getResult and restoreState return fixed
// non-zero codes, and nothing is written to the result.
class FakeBarEngine : public StavixIf
{
public:
    explicit FakeBarEngine (Feed& f) : feed (f) {}
    int process (const float* const*, int n) override
    {
        feed.add (n);
        return 0;
    }
    int finishProcessing() override { return 0; }
    int analyze (const CBatuvelResultIf*, bool, int) override { return 5; } // too little data for sections
    int getFirstDownbeatIndex() const override { return -1; }
    float getBestMatchingUnitAt (float) const override { return 0.0f; }
    float getMatchingTime (float, float) const override { return 0.0f; }
    int getResult (StavixResultIf*) const override { return 3; }
    void saveState (void*) const override {}
    int getStateSize() const override { return 0; }
    int restoreState (const void*, unsigned int) override { return 6; }

private:
    Feed& feed;
};

class FakeChordEngine : public HarvikIf
{
public:
    explicit FakeChordEngine (Feed& f) : feed (f) {}
    int setTuningFrequency (float) override { return 0; }
    int setKey (HarvikGlobals::Key key, float) override
    {
        // Keeps only the tonic, so a test can check which key reached the chord engine.
        keyTonic = key.getTonicIndex();
        return 0;
    }
    int setBassWeight (float) override { return 0; }
    int setMode (int) override { return 0; }
    int getMode() const override { return 1; }
    int setDictionary (const HarvikDictionaryIf&) override { return 0; }
    int process (const float* const*, int n) override
    {
        feed.add (n);
        return 0;
    }
    int finish() override { return 0; }
    int decode (const std::vector<float>*) override { return 0; }
    int getResult (HarvikResultIf* result, bool) override
    {
        // The cast is unchecked, so the caller must pass a HarvikResult. Each call adds one more
        // chord at time 0 to whatever the result already holds.
        static_cast<HarvikResult*> (result)->addChord (
            HarvikResult_ChordEntry (0.0f, HarvikGlobals::Chord (9, 2), 1.0f));
        return 0;
    }
    int getTuningFrequency (float& f) const override
    {
        f = 440.0f;
        return 0;
    }
    void saveState (void*) const override {}
    std::int64_t getStateSize() const override { return 0; }
    std::vector<std::uint8_t> saveState() const override { return {}; }
    int restoreState (const void*, std::uint32_t) override { return 0; }

    // Keeps its starting value of -2 until setKey is called.
    std::atomic<int> keyTonic{-2};

private:
    Feed& feed;
};

/** The three engine stand-ins inside a state; the beat tracker is taken back before the state goes. */
struct FakeEngines
{
    EventLog& log;
    Feed keyFeed, beatFeed, barFeed, chordFeed;
    // Plain pointers to the fakes inside the state, kept so that tests can set them up and read
    // them after the state has been built.
    FakeBeatTracker* tracker = nullptr;
    FakeChordEngine* chords = nullptr;
    std::shared_ptr<BeatsSectionsAndChordsProcessor> state;

    explicit FakeEngines (EventLog& l) : log (l)
    {
        auto impl = std::make_unique<BeatsSectionsAndChordsProcessor::Impl> (
            juce::ValueTree (BeatsSectionsAndChordsProcessor::Impl::treeType), false, false);
        // The fakes must be in place before the Impl is moved into the processor on the last line;
        // from then on it is reached through getState().
        tracker = new FakeBeatTracker (log, beatFeed);
        chords = new FakeChordEngine (chordFeed);
        impl->beatTracker = tracker;
        impl->barEngine = new FakeBarEngine (barFeed);
        impl->chordRecognizer = chords;
        state = std::make_shared<BeatsSectionsAndChordsProcessor> (std::move (impl));
    }

    ~FakeEngines()
    {
        // Clears the state's pointer before the tracker is deleted, since the state is shared and
        // may outlive this object. No analysis may still be using the tracker at this point.
        state->getState().beatTracker = nullptr;
        delete tracker;
    }

    // The caller takes over the new engine, which refers to the log and to keyFeed, so this object
    // has to outlive it.
    FakeKeyEngine* makeKeyEngine() { return new FakeKeyEngine (log, keyFeed); }
};

/** Blocks of a fixed size from a buffer. */
class BufferProvider : public AudioBlockProcessor::Provider
{
public:
    BufferProvider (const juce::AudioBuffer<float>& s, int size) : song (s), blockSize (size) {}

    bool getNextBlock (std::unique_ptr<juce::AudioBuffer<float>>& slot) override
    {
        // At the end of the song the slot is left as it was. An empty song returns false on the
        // first call.
        if (position >= song.getNumSamples())
            return false;
        // The last block may be shorter: 2500 samples in blocks of 1000 come as 1000, 1000 and
        // 500.
        const int n = std::min (blockSize, song.getNumSamples() - position);
        channels.resize (static_cast<size_t> (song.getNumChannels()));
        // The block refers to the song's own samples without copying them, and the cast is there
        // because AudioBuffer takes non-const pointers. Whoever receives the block must not write
        // to it, and the song must outlive it.
        for (int c = 0; c < song.getNumChannels(); ++c)
            channels[static_cast<size_t> (c)] = const_cast<float*> (song.getReadPointer (c, position));
        slot = std::make_unique<juce::AudioBuffer<float>> (channels.data(), song.getNumChannels(), n);
        position += n;
        return true;
    }

private:
    const juce::AudioBuffer<float>& song;
    const int blockSize;
    int position = 0;
    std::vector<float*> channels;
};

/** Runs the message loop on this thread until the condition holds or a generous limit passes. */
inline bool dispatchUntil (const std::function<bool()>& done, double limitMs = 120000.0)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The condition is tested first, so one that already holds returns true without dispatching
    // anything.
    while (!done())
    {
        // The limit is checked only between slices, so a long callback can overrun it. Returning
        // false lets the test fail instead of hanging.
        if (juce::Time::getMillisecondCounterHiRes() - start > limitMs)
            return false;
        // Short slices of 2 ms keep the condition checked often while messages from other threads
        // are delivered.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

} // namespace ostrel::Vendrall::songanalysistest
