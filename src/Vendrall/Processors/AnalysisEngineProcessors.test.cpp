/*
 * Runs the key and the beats/sections/chords processors together in one AudioBlockProcessor pass
 * over fake engines. The pass runs on a worker thread while the test thread acts as the message
 * thread and serves its calls. Fake engines and results tree write into one event log, so tests
 * can compare positions in it to prove an order. The cases cover the hand-over of the key, the
 * feeding of blocks, failures in different steps and a cancel.
 */
#include <Vendrall/Processors/AnalysisEngineProcessors.h>
#include <Vendrall/Processors/SongAnalysisTestSupport.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::songanalysistest;
namespace MT = ostrel::MusicTheory;

constexpr int songLength = 10000, passBlockSize = 1024;
// Rounds up so that the short last block counts: (10000 + 1023) / 1024 = 10, which is nine blocks
// of 1024 and one of 784.
constexpr int numBlocks = (songLength + passBlockSize - 1) / passBlockSize;

struct KeyAndBeatsPass
{
    juce::AudioBuffer<float> song{2, songLength};
    EventLog log;
    FakeEngines engines{log};
    ostrel::CancellationTokenSource source;
    ostrel::CancellationToken token = source.createToken();
    MT::Frequency tuning;
    // Starts without a tonic, so a test can tell that the key was never written.
    MT::Key key{MT::PitchClass::none, MT::KeyType::major};
    BeatsSectionsAndChordsProcessor::IntermediateResults analysis;
    juce::WaitableEvent keyReady;
    juce::ValueTree results{"intermediateResults"};
    // A raw pointer that run() gives away to the key processor, which destroys the engine. Set its
    // switches before run(), and call run() once per fixture.
    FakeKeyEngine* keyEngine = engines.makeKeyEngine();

    // Logs each property change as "type.property", for instance "ClavoraProcessor.initialKey".
    // Listening on the root is enough, since a ValueTree also reports changes in its children.
    struct TreeLog : ostrel::ValueTreeListenerHelper
    {
        EventLog& log;
        explicit TreeLog (EventLog& l) : log (l) {}
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key) override
        {
            log.add (tree.getType().toString().toStdString() + "." + key.toString().toStdString());
        }
    } treeLog{log};

    KeyAndBeatsPass()
    {
        song.clear();
        results.addListener (&treeLog);
    }

    /** Runs the pass on a worker while this (the message) thread serves its calls. */
    bool run()
    {
        AudioBlockProcessor pass (std::make_unique<BufferProvider> (song, passBlockSize), {});
        // Both processors hold references to the same key, tuning and event: this one writes and
        // signals, the next one waits and then reads.
        pass.addProcessor (
            std::make_unique<Processors::Clavora> (keyEngine, tuning, key, keyReady, results, token));
        pass.addProcessor (std::make_unique<Processors::BeatsSectionsAndChords> (
            engines.state, analysis, keyReady, results, tuning, key, token));
        // From here the state's engines are fed by these processors and no longer through the
        // state's own process(), so no block reaches an engine twice.
        for (auto& p : engines.state->splitIntoProcessors())
            pass.addProcessor (std::move (p));

        std::atomic<bool> done{false}, completed{false};
        std::thread worker (
            [&]
            {
                completed = pass.run (token);
                // Set after the result, so whoever sees done also finds completed written.
                done = true;
            });
        // The finish steps block until the message thread has run their callbacks. Joining without
        // dispatching first would leave both threads waiting for each other.
        EXPECT_TRUE (dispatchUntil ([&] { return done.load(); }));
        worker.join();
        return completed;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

TEST (KeyAndBeatsProcessors, KeyIsPublishedBeforeTheBeatsAnalysisStarts)
{
    KeyAndBeatsPass p;
    ASSERT_TRUE (p.run());

    const auto published = p.log.indexOf ("ClavoraProcessor.initialKey");
    const auto beatsStart = p.log.indexOf ("beats analysis");
    // indexOf gives -1 for a missing entry, which would pass the comparison below unnoticed.
    ASSERT_GE (published, 0);
    ASSERT_GE (beatsStart, 0);
    EXPECT_LT (published, beatsStart);

    EXPECT_EQ (p.results.getChildWithName ("ClavoraProcessor").getProperty ("initialKey").toString(),
               "A|min");
    EXPECT_EQ (p.key.getTonic().getName(), "A");
    EXPECT_TRUE (p.key.getType() == MT::KeyType::minor);
    EXPECT_DOUBLE_EQ (p.tuning.getHz(), 438.0);
    EXPECT_EQ (p.engines.chords->keyTonic.load(), 9); // the chord engine was steered by A

    // The analysis ran and its state went into the results tree.
    EXPECT_EQ (p.analysis.beats.size(), 16u);
    EXPECT_EQ (p.analysis.numEighthNotesPerBar, 8);
    const auto stored = p.results.getChildWithName ("BeatsPartsAndChordsProcessor");
    ASSERT_TRUE (stored.isValid());
    EXPECT_TRUE (stored.hasProperty ("batuvelResult"));
    // Compared by content, because the results hold their own child next to the state's tree.
    EXPECT_TRUE (stored.isEquivalentTo (p.engines.state->getState().getTree()));
}

TEST (KeyAndBeatsProcessors, EachEngineSeesEveryBlockOnceThroughItsOwnProcessor)
{
    KeyAndBeatsPass p;
    ASSERT_TRUE (p.run());
    for (auto* feed : {&p.engines.keyFeed, &p.engines.beatFeed, &p.engines.barFeed, &p.engines.chordFeed})
    {
        // Ten calls and 10000 frames: the call count shows that no block was skipped or repeated,
        // the frame count that the last one was passed with its true length of 784.
        EXPECT_EQ (feed->calls.load(), numBlocks);
        EXPECT_EQ (feed->frames.load(), songLength);
    }

    // Once split, the state's own entry point feeds nothing.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    p.engines.state->process (block);
    EXPECT_EQ (p.engines.beatFeed.calls.load(), numBlocks);
    EXPECT_EQ (p.engines.chordFeed.calls.load(), numBlocks);
}

TEST (KeyAndBeatsProcessors, UnsplitStateFeedsAllThreeEngines)
{
    EventLog log;
    FakeEngines engines (log);
    juce::AudioBuffer<float> block (1, 20000); // more than the chord engine takes at once
    block.clear();
    engines.state->process (block);
    EXPECT_EQ (engines.beatFeed.frames.load(), 20000);
    EXPECT_EQ (engines.barFeed.frames.load(), 20000);
    EXPECT_EQ (engines.chordFeed.frames.load(), 20000);
    // The 20000 frames arrive in two calls whose lengths still add up to the whole block.
    EXPECT_EQ (engines.chordFeed.calls.load(), 2);
}

TEST (KeyAndBeatsProcessors, AFailingKeyEngineStillLetsTheBeatsAnalysisRun)
{
    KeyAndBeatsPass p;
    // Fails in the finish step, after all blocks were taken. The key-ready event is still
    // signalled on the way out, so the beats step wakes up and runs with the key's starting value.
    p.keyEngine->failResult = true;
    EXPECT_FALSE (p.run()); // the key processor failed: the pass is not complete

    EXPECT_GE (p.log.indexOf ("beats analysis"), 0);
    EXPECT_LT (p.log.indexOf ("key result"), p.log.indexOf ("beats analysis"));
    EXPECT_FALSE (p.results.getChildWithName ("ClavoraProcessor").isValid());
    EXPECT_EQ (p.key.getTonic(), MT::PitchClass::none);
}

TEST (KeyAndBeatsProcessors, AFailingEngineStopsThePassWithoutFinishing)
{
    struct FailingBars : FakeBarEngine
    {
        using FakeBarEngine::FakeBarEngine;
        // Any result but 0 counts as a failure, here during the blocks and so before any finish
        // step.
        int process (const float* const*, int) override { return 2; }
    };
    KeyAndBeatsPass p;
    auto& impl = p.engines.state->getState();
    // The state holds a plain pointer, so the old engine has to be released before the pointer is
    // replaced.
    delete impl.barEngine;
    impl.barEngine = new FailingBars (p.engines.barFeed);

    EXPECT_FALSE (p.run());
    // -1 means that the entry was never logged: neither finish step got as far as its engine.
    EXPECT_EQ (p.log.indexOf ("key result"), -1);
    EXPECT_EQ (p.log.indexOf ("beats analysis"), -1);
    EXPECT_TRUE (p.analysis.beats.empty());
}

// The chord step runs from the engines' tails to the chords beside the beat tracking, which hands it
// the beats: a failure on either side of the hand-over ends the analysis unstored, and nothing waits.
TEST (KeyAndBeatsProcessors, AFailingChordStepEndsTheAnalysisUnstored)
{
    struct FailingChords : FakeChordEngine
    {
        FailingChords (Feed& f, bool inFinish) : FakeChordEngine (f), failFinish (inFinish) {}
        // Only one of the two steps fails per run, and the other returns 0, so each side of the
        // hand-over is tested alone.
        int finish() override { return failFinish ? 2 : 0; }
        int decode (const std::vector<float>*) override { return failFinish ? 0 : 6; }
        bool failFinish;
    };
    for (const bool inFinish : {true, false})
    {
        SCOPED_TRACE (inFinish ? "finish fails" : "decode fails");
        KeyAndBeatsPass p;
        auto& impl = p.engines.state->getState();
        HarvikIf::destroyInstance (impl.chordRecognizer);
        impl.chordRecognizer = new FailingChords (p.engines.chordFeed, inFinish);

        EXPECT_FALSE (p.run());
        EXPECT_GE (p.log.indexOf ("beats analysis"), 0);
        EXPECT_TRUE (p.analysis.chords.empty());
        // The child is created by the callback that runs with the store, so its absence shows that
        // nothing was stored.
        EXPECT_FALSE (p.results.getChildWithName ("BeatsPartsAndChordsProcessor").isValid());
    }
}

// The engines' steps after the last block take seconds on a long song, and a quit waits for the job:
// a cancel during one of them stops the analysis before the next.
TEST (KeyAndBeatsProcessors, ACancelDuringTheEnginesStepsStopsBeforeTheNextOne)
{
    KeyAndBeatsPass p;
    // Cancels from inside the tracker's step, on the thread that runs the analysis, so the moment
    // of the cancel does not depend on timing.
    p.engines.tracker->onAnalyse = [&p] { p.source.cancel(); };
    EXPECT_FALSE (p.run());

    EXPECT_GE (p.log.indexOf ("beats analysis"), 0);
    // The step after the cancelled one was not entered.
    EXPECT_EQ (p.engines.tracker->beatsTracked.load(), 0);
    EXPECT_TRUE (p.analysis.beats.empty());
    EXPECT_FALSE (p.results.getChildWithName ("BeatsPartsAndChordsProcessor").isValid());
}

} // namespace
