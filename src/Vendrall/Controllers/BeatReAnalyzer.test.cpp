/*
 * Checks the re-analysis job at two levels. Most tests replace the operations with a recording
 * fake, which shows the inputs each mode passes on, what is delivered after success or failure,
 * and which deliveries are dropped when runs overlap or the song changes. Gates and blocked pool
 * workers fix the order of the threads, and the message loop is then served until the pool is
 * idle, so that an unwanted delivery would show up. The last test runs the real engines on a
 * generated song.
 */
#include <Vendrall/Controllers/BeatReAnalyzer.h>
#include <model/ModelTestSupport.h>
#include <Vendrall/Controllers/FileControllerTestSupport.h>

#include <dsp/batuvel/TestSongs.h>

#include <gmock/gmock.h>

#include <thread>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::testing;
namespace MT = ostrel::MusicTheory;
using ::testing::ElementsAre;
using Analyzer = EditController::BeatReAnalyzer;
using Result = Analyzer::AnalysisResult;
using Intermediate = Analyzer::IntermediateResults;

/** A gate a worker waits at until the test opens it. */
struct Gate
{
    // Manual reset: once signalled it stays open, so a second run through the same gate does not
    // block.
    juce::WaitableEvent open{true};
    // Set on the worker and polled by the test, to know that the operation has really begun before
    // the test goes on.
    std::atomic<bool> reached{false};
    void pass()
    {
        reached = true;
        open.wait (-1);
    }
};

/** Records each call with its inputs; fills a recognisable result, throws or waits when told. */
std::string text (MT::TimeSignature ts)
{
    return std::to_string (ts.getNumerator()) + "/" + std::to_string (ts.getDenominator());
}

// The calls are recorded on the pool's worker. The tests read them once the pool is idle, so the
// vector needs no lock.
class RecordingOperations : public Analyzer::Operations
{
public:
    std::vector<std::string> calls;
    bool failing = false;
    Gate* gate = nullptr;

    void changeTimeSignature (juce::ValueTree state, Intermediate& out) override
    {
        record (state, out,
                "change eighths=" + std::to_string (out.numEighthNotesPerBar) +
                    " downbeat=" + juce::String (out.firstDownbeatTime, 2).toStdString());
    }
    void shiftDownbeat (juce::ValueTree state, Intermediate& out, int shift, MT::TimeSignature ts) override
    {
        record (state, out, "shift " + std::to_string (shift) + " " + text (ts));
    }
    void correctBeatDetection (juce::ValueTree state, Intermediate& out, double start, double tempo,
                               MT::TimeSignature ts) override
    {
        record (state, out,
                "correct " + juce::String (start, 2).toStdString() + " " +
                    juce::String (tempo, 1).toStdString() + " " + text (ts));
    }
    void resetToInitialResult (juce::ValueTree state, Intermediate& out) override
    {
        record (state, out, "reset eighths=" + std::to_string (out.numEighthNotesPerBar));
    }
    void recalculateChords (juce::ValueTree state, MT::Key key, Intermediate& out) override
    {
        record (state, out, "chords " + key.toString());
    }

private:
    // The gate comes first, so a held run has neither recorded its call nor written output. When
    // failing, only the beat is written: the tempo, the chords and the state property stay
    // untouched.
    void record (juce::ValueTree state, Intermediate& out, const std::string& call)
    {
        if (gate != nullptr)
            gate->pass();
        calls.push_back (call);
        out.beats[0.5] = 1; // written before a failure too
        if (failing)
            throw std::runtime_error ("failed");
        out.tempo = 99.0;
        out.chords[1.0] = MT::Chord (MT::PitchClass::G, MT::ChordType::major);
        // This changes the run's copy only. The property appears in the document just when a
        // delivery is accepted, which is how the tests tell written-back runs from dropped ones.
        state.setProperty ("batuvelResult", juce::String (call), nullptr);
    }
};

struct BeatReAnalyzerTest : ControllerTest
{
    BeatReAnalyzerTest()
    {
        // The job translates its error keys, so the tests can compare English sentences. JUCE
        // takes ownership of the released mappings.
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        auto& analysis = model().file.getAnalysis();
        analysis.getIntermediateResults().appendChild (juce::ValueTree ("BeatsPartsAndChordsProcessor"),
                                                       nullptr);
        // The earlier beat is not a downbeat, so the search has to pass over it and find 0.75.
        analysis.beats.addBeat (0.25, 3);
        analysis.beats.addBeat (0.75, 0);
        // Differs from the 4/4 the job is constructed with, so a recorded "3/4" proves that the
        // signature came from the document.
        analysis.timeSignature.set (MT::TimeSignature (3, MT::NoteValue::quarter()));
        analysis.key.set (MT::Key (MT::PitchClass::D, MT::KeyType::major));
        // Drops what the setup itself may have recorded, so that canUndo speaks for the delivery
        // alone.
        application->getUndoManager().clearUndoHistory();
    }

    ~BeatReAnalyzerTest() override
    {
        // Destroying the analyzer waits for its run. This has to happen while the mappings, the
        // application and the delivered list still exist, as the run may translate an error and
        // pending deliveries refer to the list.
        analyzer = nullptr;
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    // Looks the state up anew on each call, so that it follows a change of song. It gives an
    // invalid tree if the state has been removed.
    juce::ValueTree storedState()
    {
        return model()
            .file.getAnalysis()
            .getTree()
            .getChildWithName ("INTERMEDIATE_RESULTS")
            .getChildWithName ("BeatsPartsAndChordsProcessor");
    }

    Analyzer::ResultCallback collect()
    {
        return [this] (Result r) { delivered.push_back (std::move (r)); };
    }

    // The number counts everything in delivered so far, not just the newest run, so a test that
    // does not clear the list passes 1, then 2, then 3.
    void waitForDeliveries (size_t n)
    {
        EXPECT_TRUE (songanalysistest::dispatchUntil ([&] { return delivered.size() >= n; }, 20000.0));
        // Until the pool is idle, so that a delivery too many would have been posted by now.
        EXPECT_TRUE (songanalysistest::dispatchUntil (
            [&] { return application->getThreadPool().getNumJobs() == 0; }, 20000.0));
        ostrel::modeltest::serveQueuedMessages();
    }

    // The analyzer takes ownership, and this pointer only looks in while the analyzer lives. It
    // must be declared before the analyzer, whose initialiser reads it.
    RecordingOperations* operations = new RecordingOperations();
    std::unique_ptr<Analyzer> analyzer =
        std::make_unique<Analyzer> (*application, std::unique_ptr<Analyzer::Operations> (operations));
    std::vector<Result> delivered;
};

TEST_F (BeatReAnalyzerTest, EachModeSetsItsInputsAndCallsItsOperation)
{
    // Each expected call contains the inputs the mode must set. For 6/8 that is 6 eighths and the
    // downbeat at 0.75, while the reset shows the default of 8 because it sets none.
    const struct
    {
        const char* call;
        std::function<void (Analyzer&, Analyzer::ResultCallback)> start;
        const char* error;
    } modes[] = {
        {"change eighths=6 downbeat=0.75",
         [] (Analyzer& a, auto cb)
         { a.changeTimeSignature (MT::TimeSignature (6, MT::NoteValue::eighth()), cb); },
         "Could not change time signature."},
        {"shift -1 3/4", [] (Analyzer& a, auto cb) { a.shiftDownbeat (-1, cb); },
         "Could not shift downbeat."},
        {"correct 1.25 96.0 3/4", [] (Analyzer& a, auto cb) { a.correctBeatDetection (1.25, 96.0, cb); },
         "Could not correct beat detection"},
        {"reset eighths=8", [] (Analyzer& a, auto cb) { a.resetToInitialResult (cb); },
         "Could not correct beat detection"},
        {"chords D:maj", [] (Analyzer& a, auto cb) { a.recalculateChords (cb); },
         "Could not recalculate chords"},
    };

    for (const bool failing : {false, true})
        for (const auto& mode : modes)
        {
            SCOPED_TRACE (std::string (mode.call) + (failing ? " failing" : ""));
            operations->calls.clear();
            operations->failing = failing;
            // Removes what the previous mode wrote back, so that the check after a failing run
            // sees only that run.
            storedState().removeProperty ("batuvelResult", nullptr);
            delivered.clear();

            mode.start (*analyzer, collect());
            waitForDeliveries (1);

            ASSERT_EQ (delivered.size(), 1u);
            EXPECT_THAT (operations->calls, ElementsAre (mode.call));
            const auto& r = delivered[0];
            // Holds for failing runs as well, since output written before the exception is still
            // delivered.
            EXPECT_EQ (r.beats, (std::map<double, int>{{0.5, 1}}));
            if (failing)
            {
                EXPECT_EQ (r.errorMessage, mode.error);
                EXPECT_FALSE (storedState().hasProperty ("batuvelResult"));
            }
            else
            {
                EXPECT_TRUE (r.errorMessage.isEmpty());
                EXPECT_DOUBLE_EQ (r.tempo, 99.0);
                EXPECT_EQ (r.chords.size(), 1u);
                // The run's update of the stored state is in the document, outside the undo history.
                EXPECT_EQ (storedState().getProperty ("batuvelResult").toString(), juce::String (mode.call));
                EXPECT_FALSE (application->getUndoManager().canUndo());
            }
        }
}

TEST_F (BeatReAnalyzerTest, UnknownModesMissingStateAndMissingDownbeat)
{
    // No case matches 9. The stored state exists, so the run gets as far as the switch and ends in
    // its default branch, without calling an operation.
    analyzer->startWithMode (9, collect());
    waitForDeliveries (1);
    ASSERT_EQ (delivered.size(), 1u);
    EXPECT_EQ (delivered[0].errorMessage, "Could not complete the operation.");
    EXPECT_TRUE (operations->calls.empty());

    // Without a downbeat the time-signature change starts at 0.
    model().file.getAnalysis().beats.getObjects()[1]->indexInRelationToDownbeat.set (2);
    analyzer->changeTimeSignature (MT::TimeSignature (4, MT::NoteValue::quarter()), collect());
    waitForDeliveries (2);
    EXPECT_THAT (operations->calls, ElementsAre ("change eighths=8 downbeat=0.00"));

    // A song without stored state fails with the mode's error.
    storedState().getParent().removeChild (storedState(), nullptr);
    analyzer->shiftDownbeat (1, collect());
    waitForDeliveries (3);
    ASSERT_EQ (delivered.size(), 3u);
    EXPECT_EQ (delivered[2].errorMessage, "Could not shift downbeat.");
    // Still the one call from the time signature change: the missing state is noticed before the
    // mode is looked at.
    EXPECT_EQ (operations->calls.size(), 1u);
}

TEST_F (BeatReAnalyzerTest, AQueuedRunReplacedByANewStartDeliversOnlyTheSecond)
{
    // Every worker of the pool is held, so the first start can only wait in the queue.
    auto& pool = application->getThreadPool();
    // Manual reset, so that one signal frees all the held workers.
    juce::WaitableEvent release{true};
    std::atomic<int> holding{0};
    for (int i = 0; i < pool.getNumThreads(); ++i)
        pool.addJob (
            [&]
            {
                ++holding;
                release.wait (-1);
            });
    // Goes on only when every worker is inside its blocking job; a free one could pick up the
    // first start.
    while (holding < pool.getNumThreads())
        juce::Thread::sleep (1);

    analyzer->shiftDownbeat (1, collect());
    // Takes the waiting job out of the queue, replaces its inputs and adds it again, so the pool
    // runs it once, with a shift of 2.
    analyzer->shiftDownbeat (2, collect());
    release.signal();
    // Also waits for the pool to be empty, which the blocking jobs need: they refer to local
    // variables of this test.
    waitForDeliveries (1);

    EXPECT_THAT (operations->calls, ElementsAre ("shift 2 3/4"));
    ASSERT_EQ (delivered.size(), 1u);
}

TEST_F (BeatReAnalyzerTest, AStartDuringARunWaitsAndBeginsFresh)
{
    Gate gate;
    operations->gate = &gate;
    analyzer->changeTimeSignature (MT::TimeSignature (6, MT::NoteValue::eighth()), collect());
    while (!gate.reached)
        juce::Thread::sleep (1);

    // The start below blocks this thread until the run has passed the gate.
    std::thread opener (
        [&]
        {
            // Gives the start below time to begin waiting. The outcome does not depend on it, as a
            // delivery posted earlier is not served before waitForDeliveries and is outdated by
            // then.
            juce::Thread::sleep (50);
            gate.open.signal();
        });
    // The first run carries number 1 and this start raises it to 2. The first run still finishes
    // and posts its delivery, which is then dropped.
    analyzer->resetToInitialResult (collect());
    opener.join();
    waitForDeliveries (1);

    // The reset began with a fresh result (8 eighths), and only its result arrived.
    EXPECT_THAT (operations->calls, ElementsAre ("change eighths=6 downbeat=0.75", "reset eighths=8"));
    ASSERT_EQ (delivered.size(), 1u);
    // The first run changed only its own copy, so the document shows the reset's value alone.
    EXPECT_EQ (storedState().getProperty ("batuvelResult").toString(), "reset eighths=8");
}

// Here the run is outdated by the analyzer's listener on the file, not by a start or a cancel, so
// nothing waits for the worker and it is still held when the song changes.
TEST_F (BeatReAnalyzerTest, ANewSongDuringARunDropsItsDelivery)
{
    Gate gate;
    operations->gate = &gate;
    analyzer->shiftDownbeat (1, collect());
    while (!gate.reached)
        juce::Thread::sleep (1);

    // Another song arrives with its own stored state.
    model().file.clear();
    model().file.getAnalysis().getIntermediateResults().appendChild (
        juce::ValueTree ("BeatsPartsAndChordsProcessor"), nullptr);
    gate.open.signal();
    // The run's delivery, if it made one, was posted before its job ended.
    EXPECT_TRUE (songanalysistest::dispatchUntil (
        [&] { return application->getThreadPool().getNumJobs() == 0; }, 20000.0));
    ostrel::modeltest::serveQueuedMessages();

    // The operation did run to its end; only its delivery was dropped. The new song's state must
    // therefore not carry the old run's property.
    EXPECT_THAT (operations->calls, ElementsAre ("shift 1 3/4"));
    EXPECT_TRUE (delivered.empty());
    EXPECT_FALSE (storedState().hasProperty ("batuvelResult"));
}

//==============================================================================
using RealSongReAnalysisTest = FileControllerTest;

TEST_F (RealSongReAnalysisTest, ChangingTheTimeSignatureOfAnAnalysedSongChangesItsBars)
{
    // The real engines this time.
    controller->setAnalysisProcessorFactory ({});
    ostBatuvelTest::SongSpec spec;
    // Twelve bars of four beats at 120 bpm last 24 seconds, enough for 16 bars of three beats.
    spec.tempo = 120.0;
    spec.bars = 12;
    spec.chords = true; // C, Am, F, G, one per bar
    spec.beatKickLevel = 0.3;
    const auto generated = ostBatuvelTest::makeSong (spec);
    juce::AudioBuffer<float> song (1, static_cast<int> (generated.samples.size()));
    song.copyFrom (0, 0, generated.samples.data(), song.getNumSamples());
    const auto songFile = dataFolder.folder.getChildFile ("clicks.wav");
    {
        // The inner scope destroys the writer, which completes and closes the file before it is
        // opened for analysis.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (songFile), spec.sampleRate, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (song, 0, song.getNumSamples());
    }
    openAndWait (songFile);
    ASSERT_EQ (file().getAnalysis().timeSignature.get(), MT::TimeSignature (4, MT::NoteValue::quarter()));
    ASSERT_EQ (file().getAnalysis().getIntermediateResults().getNumChildren(), 2);
    // A handle to the document's own node, so reading it again at the end shows what the delivery
    // wrote.
    const auto stored =
        file().getAnalysis().getIntermediateResults().getChildWithName ("BeatsPartsAndChordsProcessor");
    const auto before = stored.getProperty ("batuvelResult");

    Analyzer analyzer (*application);
    std::vector<Result> results;
    analyzer.changeTimeSignature (MT::TimeSignature (3, MT::NoteValue::quarter()),
                                  [&] (Result r) { results.push_back (std::move (r)); });
    ASSERT_TRUE (waitFor ([&] { return !results.empty(); }));
    const auto& r = results[0];
    ASSERT_TRUE (r.errorMessage.isEmpty()) << r.errorMessage;
    // Three quarters are six eighths, so the beat indices below may run from 0 to 5.
    EXPECT_EQ (r.numEighthNotesPerBar, 6);
    EXPECT_NEAR (r.tempo, 120.0, 2.0);

    // Downbeats now come every three quarters (1.5 s at 120 bpm), and no index reaches a fourth quarter.
    std::vector<double> downbeats;
    for (const auto& [time, index] : r.beats)
    {
        EXPECT_GE (index, 0);
        EXPECT_LT (index, 6);
        if (index == 0)
            downbeats.push_back (time);
    }
    ASSERT_GE (downbeats.size(), 4u);
    // A quarter lasts 0.5 s at 120 bpm, so three of them give 1.5 s. The comparison begins at the
    // second downbeat because each one is measured from the one before.
    for (size_t i = 1; i < downbeats.size(); ++i)
        EXPECT_NEAR (downbeats[i] - downbeats[i - 1], 1.5, 0.05);
    EXPECT_NE (stored.getProperty ("batuvelResult"), before);
}

} // namespace
