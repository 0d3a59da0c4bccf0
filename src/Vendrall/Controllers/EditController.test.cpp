/*
 * Checks how corrections of the song analysis reach the document, and how a drawn bar drives
 * looping and the metronome. The correction tests replace the analysis operations with scripted
 * ones that run on the application's thread pool. A request goes through the controller to a
 * worker, the result is posted back, and the test reads the document after settling. Gates hold a
 * worker so that a test can look at the state before the result lands. The drawn-bar tests use a
 * real engine implementation instead and read the clicks it holds.
 */
#include <Vendrall/Controllers/BeatReAnalyzer.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>

#include <gmock/gmock.h>

#include <thread>

namespace
{
using namespace ostrel::Vendrall;
namespace MT = ostrel::MusicTheory;
using ::testing::ElementsAre;
using Analyzer = EditController::BeatReAnalyzer;
using Intermediate = Analyzer::IntermediateResults;

/** A gate the worker waits at until the test opens it. */
struct RunGate
{
    // Manual reset: once signalled the event stays open, so later runs that meet the same gate
    // pass straight through. A test that needs to hold another run takes a new gate.
    juce::WaitableEvent open{true};
    // Set on the worker and polled from the test thread, hence atomic. It turns true just before
    // the wait, so a test that sees it knows the run has started and its result is still
    // outstanding.
    std::atomic<bool> reached{false};
};

/** Hands back the same scripted result for every mode, or throws; can hold a run until its gate opens. */
class ScriptedOperations : public Analyzer::Operations
{
public:
    // Copied by the worker without a lock, so change it only while no run is in progress.
    Intermediate script;
    std::atomic<bool> failing{false};
    // Not owned. It points at a gate local to a test, so the run has to be finished before that
    // gate goes out of scope.
    RunGate* gate = nullptr;
    /** Only this call waits at the gate; empty: every call. */
    std::string gatedCall;
    // Written on the worker without a lock; read it only after the pool is idle, as settle()
    // ensures.
    std::vector<std::string> calls;
    std::atomic<int> numCalls{0};

    // The five overrides drop their arguments and differ just in the name they log. The tests
    // compare these names as text, so renaming one means changing the expectations too.
    void changeTimeSignature (juce::ValueTree, Intermediate& out) override { run ("change", out); }
    void shiftDownbeat (juce::ValueTree, Intermediate& out, int, MT::TimeSignature) override
    {
        run ("shift", out);
    }
    void correctBeatDetection (juce::ValueTree, Intermediate& out, double, double, MT::TimeSignature) override
    {
        run ("correct", out);
    }
    void resetToInitialResult (juce::ValueTree, Intermediate& out) override { run ("reset", out); }
    void recalculateChords (juce::ValueTree, MT::Key, Intermediate& out) override { run ("chords", out); }

private:
    // Order matters here: wait, log, then fail or deliver. A held call is not in the log yet, a
    // failing call is logged, and after a failure the output is left untouched.
    void run (const std::string& name, Intermediate& out)
    {
        if (auto* g = gate; g != nullptr && (gatedCall.empty() || gatedCall == name))
        {
            g->reached = true;
            // -1 waits without a timeout, so the gate must be signalled before anything waits for
            // the pool to become idle.
            g->open.wait (-1);
        }
        calls.push_back (name);
        ++numCalls;
        // The exception text differs from the messages the error test expects, which shows that
        // the user sees the controller's own wording and not the exception's.
        if (failing)
            throw std::runtime_error ("scripted failure");
        out = script;
    }
};

/** Shows a real (plain) overlay container over a component of the test and records the titles. */
struct RecordingProgressOverlays
{
    juce::Component anchor;
    std::vector<juce::String> titles;
    // Kept after the controller is done with its own copies, so that a test can still ask whether
    // an overlay has gone.
    std::vector<ostrel::OverlayPlacer::HideToken> tokens;

    // The anchor needs a real size: the panel's fixed rectangle, 100 by 40 at (10, 10), lies
    // inside these 400 by 300.
    RecordingProgressOverlays() { anchor.setSize (400, 300); }

    EditController::ProgressOverlayShower shower()
    {
        // The lambda captures this object by pointer, so the recorder must outlive the controller
        // that holds the function.
        return [this] (const juce::String& title)
        {
            titles.push_back (title);
            std::unique_ptr<juce::Component> panel = std::make_unique<juce::Component>();
            ostrel::OverlayPlacer::Options options;
            options.coordinates = [] (const juce::Component&) {
                return ostrel::OverlayPlacer::Coordinates ({10, 10, 100, 40});
            };
            // One copy of the token is kept for the test and one goes to the controller, which
            // uses it to hide the overlay.
            tokens.push_back (ostrel::OverlayPlacer::show (panel, &anchor, options));
            return tokens.back();
        };
    }

    static bool isShowing (const ostrel::OverlayPlacer::HideToken& token)
    {
        // The empty check comes first so that the container is not asked for through an empty
        // token. An overlay that has begun to close already counts as gone.
        return !token.isEmpty() && !token.getContainer()->isClosing();
    }
};

/**
    A 3/4 song of 6 s at 100 bpm with beats every 0.6 s, sections at 0 and 2.13 s, chords at 0.61, 1.33
    and 2.95 s, C major, analysed. The script: 150 bpm, beats every 0.4 s from 0.2 s (4/4 indices), two
    other sections, two other chords, bars of 8 eighths.
*/
struct EditCorrectionTest : ostrel::Vendrall::testing::ControllerTest
{
    EditCorrectionTest()
    {
        // JUCE takes ownership of the mappings, hence the release. The English text has to be
        // installed because the tests compare messages and overlay titles literally.
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        model().file.getAnalysis().getIntermediateResults().appendChild (
            juce::ValueTree ("BeatsPartsAndChordsProcessor"), nullptr);

        // Eleven beats, from 0.2 s to 4.2 s, against ten in the document, so the beat count alone
        // tells whether a result was applied. The step of 0.4 s matches the scripted tempo: 60 /
        // 0.4 = 150.
        for (int i = 0; i <= 10; ++i)
            operations->script.beats[0.2 + 0.4 * i] = i % 4;
        operations->script.tempo = 150.0;
        operations->script.numEighthNotesPerBar = 8;
        operations->script.sections[0.0] = {3, "Intro"};
        operations->script.sections[2.6] = {4, "Verse"};
        operations->script.chords[0.2] = MT::Chord (MT::PitchClass::A, MT::ChordType::minor);
        operations->script.chords[3.4] = MT::Chord (MT::PitchClass::D, MT::ChordType::minor);

        fillDocument (false);
        controller->setProgressOverlayShower (overlays.shower());
    }

    ~EditCorrectionTest() override
    {
        // The controller is destroyed here, before the mappings are removed, so it does not
        // outlive the texts it was using. This also destroys the scripted operations, after which
        // the raw pointer to them is dangling.
        controller = nullptr;
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    // Brings the document back to the same starting point, so tests can call it between cases. The
    // flag says whether the sections count as edited by the user, which decides if a beat grid
    // correction keeps or replaces them.
    void fillDocument (bool sectionsModified)
    {
        auto& file = model().file;
        auto& analysis = file.getAnalysis();
        // Not analysed while it is filled, so that the key does not start a recalculation.
        file.setState (Model::File::audioLoaded);
        // The lists are emptied first because the lines below append; a second call would
        // otherwise double the beats, sections and chords.
        analysis.beats.removeAll();
        analysis.sections.removeAll();
        analysis.chords.removeAll();
        file.length.set (juce::RelativeTime (6.0));
        analysis.timeSignature.set (MT::TimeSignature (3, MT::NoteValue::quarter()));
        analysis.tempo.set (Model::Tempo (100.0));
        file.getEngineState().tempo.set (Model::Tempo (100.0));
        analysis.key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        for (int i = 0; i < 10; ++i)
            analysis.beats.addBeat (0.6 * i, i % 3);
        analysis.sections.addSection (0.0, 0, "A");
        analysis.sections.addSection (2.13, 1, "B");
        // Set after the sections are added, so the requested value is the last one written.
        analysis.sections.wasModified.set (sectionsModified);
        analysis.chords.addChord (0.61, MT::Chord (MT::PitchClass::C, MT::ChordType::major));
        analysis.chords.addChord (1.33, MT::Chord (MT::PitchClass::F, MT::ChordType::major));
        analysis.chords.addChord (2.95, MT::Chord (MT::PitchClass::G, MT::ChordType::major));
        // The grids are updated once beats, length and time signature are in place, and before the
        // state says that the song is analysed.
        file.updateGrids();
        file.setState (Model::File::analysed);
        errorMessages.clear();
    }

    /** Until the pool is idle and the posted deliveries have been served. */
    void settle()
    {
        // The order matters: a job posts its result before it leaves the pool, so pumping after
        // the pool is idle serves that delivery. A timeout is reported as a failure, but the test
        // goes on.
        EXPECT_TRUE (
            ostrel::uitest::pumpUntil ([this] { return application->getThreadPool().getNumJobs() == 0; }));
        ostrel::uitest::pump();
    }

    Model::Analysis& analysis() { return model().file.getAnalysis(); }

    std::vector<double> times (const Model::Beats& beats)
    {
        std::vector<double> t;
        for (auto* beat : beats)
            t.push_back (beat->timestamp.get().inSeconds());
        return t;
    }

    std::vector<std::pair<double, std::string>> sections()
    {
        std::vector<std::pair<double, std::string>> s;
        // Rounding to milliseconds lets the tests compare times with ==. A snapped time computed
        // as 2.2000000000000002 becomes 2200 / 1000, the same double as the literal 2.2.
        for (auto* section : analysis().sections)
            s.emplace_back (std::round (section->timestamp.get().inSeconds() * 1000.0) / 1000.0,
                            section->label.get().toStdString());
        return s;
    }

    std::vector<std::pair<double, std::string>> chords()
    {
        std::vector<std::pair<double, std::string>> c;
        for (auto* chord : analysis().chords)
            c.emplace_back (std::round (chord->timestamp.get().inSeconds() * 1000.0) / 1000.0,
                            chord->chord.get().toString());
        return c;
    }

    // The whole file tree as text, so comparing two snapshots catches a change to a property the
    // test does not name.
    juce::String documentText() { return model().file.getTree().toXmlString(); }

    // The analyzer created below takes ownership; this pointer just lets tests script and inspect
    // the operations. It must be declared before the controller, whose initialiser uses it.
    ScriptedOperations* operations = new ScriptedOperations();
    // Declared before the controller so that it is destroyed after it; the installed shower points
    // back here.
    RecordingProgressOverlays overlays;
    std::unique_ptr<EditController> controller = std::make_unique<EditController> (
        *application,
        std::make_unique<Analyzer> (*application, std::unique_ptr<Analyzer::Operations> (operations)));
};

using Pair = std::pair<double, std::string>;

TEST_F (EditCorrectionTest, BeatGridCorrectionsWriteTheirResultsAndKeepTheUsersSections)
{
    // The script's eighth-note grid runs in steps of 0.2 s from 0.2 s to 4.2 s, then the song's end.
    const std::vector<Pair> snappedChords{{0.6, "C:maj"}, {1.4, "F:maj"}, {3.0, "G:maj"}};
    // 1.33 s lies between the grid places 1.2 and 1.4 and goes to the nearer 1.4. In the same way
    // 0.61 goes to 0.6 and 2.95 to 3.0.
    const std::vector<Pair> unsnappedChords{{0.61, "C:maj"}, {1.33, "F:maj"}, {2.95, "G:maj"}};
    // A downbeat shift keeps tempo, time signature and chord times, although the script carries
    // 150 bpm and 8 eighths. A corrected bar takes the scripted tempo but keeps 3/4. A new time
    // signature takes the tempo and becomes 4/4.
    const struct
    {
        const char* name;
        std::function<void (EditController&)> request;
        double tempo, playbackTempo;
        int numerator;
        bool chordsSnapped;
    } cases[] = {
        {"change", [] (EditController& c) { c.changeTimeSignature (MT::TimeSignature::fourFour()); }, 150.0,
         150.0, 4, true},
        {"shift", [] (EditController& c) { c.shiftDownbeat (1); }, 100.0, 100.0, 3, false},
        {"correct", [] (EditController& c) { c.correctBeatDetection (0.2, 150.0); }, 150.0, 150.0, 3, true},
    };

    for (const auto& c : cases)
        for (const bool modified : {false, true})
        {
            SCOPED_TRACE (std::string (c.name) + (modified ? " modified" : " analysed"));
            fillDocument (modified);
            // Steps back from the analysed state that filling has set, so the later check for that
            // state proves that applying the result sets it.
            model().file.setState (Model::File::audioLoaded);
            RunGate gate;
            operations->gate = &gate;

            c.request (*controller);
            // The result comes late: until then the document holds the old grid.
            ASSERT_TRUE (ostrel::uitest::pumpUntil ([&] { return gate.reached.load(); }));
            EXPECT_EQ (analysis().beats.size(), 10);
            gate.open.signal();
            settle();
            // Cleared before the local gate is destroyed at the end of this pass; the operations
            // object lives on into the next one.
            operations->gate = nullptr;

            EXPECT_TRUE (errorMessages.empty());
            // Just the last entry is compared, because the log grows over the passes.
            EXPECT_EQ (operations->calls.back(), c.name);
            EXPECT_EQ (analysis().beats.size(), 11);
            EXPECT_NEAR (times (analysis().beats).front(), 0.2, 1e-9);
            EXPECT_EQ (analysis().beats[1]->indexInRelationToDownbeat.get(), 1);
            EXPECT_DOUBLE_EQ (analysis().tempo.get().getBeatsPerMinute(), c.tempo);
            EXPECT_DOUBLE_EQ (model().file.getEngineState().tempo.get().getBeatsPerMinute(), c.playbackTempo);
            EXPECT_EQ (analysis().timeSignature.get().getNumerator(), c.numerator);
            EXPECT_EQ (model().file.getState(), Model::File::analysed);
            EXPECT_EQ (chords(), c.chordsSnapped ? snappedChords : unsnappedChords);
            // Sections edited by the user stay and move to the new grid, 2.13 to 2.2, even for the
            // shift, which leaves the chords unsnapped. Unedited sections are replaced by the
            // scripted ones.
            if (modified)
                EXPECT_EQ (sections(), (std::vector<Pair>{{0.0, "A"}, {2.2, "B"}}));
            else
                EXPECT_EQ (sections(), (std::vector<Pair>{{0.0, "Intro"}, {2.6, "Verse"}}));
            EXPECT_EQ (analysis().sections.wasModified.get(), modified);
        }
}

TEST_F (EditCorrectionTest, EachErrorIsShownAndTheDocumentStaysAsItWas)
{
    // The reset goes back to the key the song has, so that the document must not change at all.
    analysis().getIntermediateResults().appendChild (
        juce::ValueTree ("ClavoraProcessor").setProperty ("initialKey", "C|maj", nullptr), nullptr);
    operations->failing = true;

    // The texts are compared exactly, including the full stop that just the first two have.
    // Correcting the beats and resetting share one message.
    const struct
    {
        std::function<void (EditController&)> request;
        const char* message;
    } cases[] = {
        {[] (EditController& c) { c.changeTimeSignature (MT::TimeSignature::fourFour()); },
         "Could not change time signature."},
        {[] (EditController& c) { c.shiftDownbeat (-1); }, "Could not shift downbeat."},
        {[] (EditController& c) { c.correctBeatDetection (1.0, 90.0); }, "Could not correct beat detection"},
        {[] (EditController& c) { c.resetKeyAndTime(); }, "Could not correct beat detection"},
        {[] (EditController& c) { c.recalculateChords(); }, "Could not recalculate chords"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        errorMessages.clear();
        // Taken after the previous case has settled, so a difference can come only from this
        // request.
        const auto before = documentText();
        c.request (*controller);
        settle();
        // Asserted rather than expected, because the next line reads the first entry. One failure
        // must give exactly one message.
        ASSERT_EQ (errorMessages.size(), 1u);
        EXPECT_EQ (errorMessages[0].second, c.message);
        EXPECT_EQ (documentText(), before);
    }

    // The reset's overlay went away with its error.
    ASSERT_EQ (overlays.tokens.size(), 1u);
    EXPECT_FALSE (RecordingProgressOverlays::isShowing (overlays.tokens[0]));
}

TEST_F (EditCorrectionTest, ResetGoesBackToTheFirstKeyAndResultBehindAnOverlay)
{
    analysis().getIntermediateResults().appendChild (
        juce::ValueTree ("ClavoraProcessor").setProperty ("initialKey", "A|min", nullptr), nullptr);

    // An even number of eighths per bar gives quarter-note beats and an odd number gives eighths:
    // 6 becomes 3/4 and 12 becomes 6/4, while 7 becomes 7/8 and 9 becomes 9/8. The last column is
    // the length of one beat in eighths.
    const struct
    {
        int eighths;
        int numerator, denominatorEighths;
    } cases[] = {{6, 3, 2}, {8, 4, 2}, {7, 7, 1}, {9, 9, 1}, {12, 6, 2}, {4, 2, 2}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.eighths);
        fillDocument (false);
        operations->script.numEighthNotesPerBar = c.eighths;
        RunGate gate;
        operations->gate = &gate;
        // Changing the key of an analysed song can start a chord run too. With just the reset
        // gated, such a run passes; held at the closed gate, it would block a request that waits
        // for it.
        operations->gatedCall = "reset";

        controller->resetKeyAndTime();
        // The key and the overlay are checked while the worker is still held: both must be in
        // place when the request returns, before there is a result.
        EXPECT_EQ (analysis().key.get(), MT::Key (MT::PitchClass::A, MT::KeyType::minor));
        ASSERT_FALSE (overlays.tokens.empty());
        EXPECT_TRUE (RecordingProgressOverlays::isShowing (overlays.tokens.back()));
        EXPECT_EQ (overlays.titles.back(), "Resetting key and time...");

        gate.open.signal();
        settle();
        operations->gate = nullptr;

        EXPECT_FALSE (RecordingProgressOverlays::isShowing (overlays.tokens.back()));
        EXPECT_EQ (operations->calls.back(), "reset");
        const auto signature = analysis().timeSignature.get();
        // Both checks are needed to pin the signature down. 3/4 and 6/8 both have 6 eighths per
        // bar and differ in the numerator; 3/4 and 3/8 share the numerator and differ in the
        // eighths.
        EXPECT_EQ (signature.getNumerator(), c.numerator);
        EXPECT_EQ (signature.getNumEighthNotesPerBar(), c.numerator * c.denominatorEighths);
        EXPECT_DOUBLE_EQ (analysis().tempo.get().getBeatsPerMinute(), 150.0);
        EXPECT_DOUBLE_EQ (model().file.getEngineState().tempo.get().getBeatsPerMinute(), 150.0);
        EXPECT_EQ (analysis().beats.size(), 11);
        // The sections stay and move to the new grid; the chords are the result's.
        EXPECT_EQ (sections(), (std::vector<Pair>{{0.0, "A"}, {2.2, "B"}}));
        EXPECT_EQ (chords(), (std::vector<Pair>{{0.2, "A:min"}, {3.4, "D:min"}}));
        EXPECT_TRUE (errorMessages.empty());
    }
}

TEST_F (EditCorrectionTest, ASecondRequestCancelsTheFirstWhoseResultNeverLands)
{
    RunGate gate;
    operations->gate = &gate;
    controller->shiftDownbeat (1);
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([&] { return gate.reached.load(); }));

    // The second request waits for the running one, which the helper lets go a little later.
    std::thread opener (
        [&gate]
        {
            juce::Thread::sleep (50);
            gate.open.signal();
        });
    controller->recalculateChords();
    // Joined before the gate goes out of scope, since the helper holds a reference to it.
    opener.join();
    settle();

    // The scripted shift ignores cancellation and runs to its end, so it is in the log. Its result
    // must still be dropped: ten beats and a section at 2.13 s show the old grid, while the chords
    // come from the second request.
    EXPECT_THAT (operations->calls, ElementsAre ("shift", "chords"));
    EXPECT_EQ (analysis().beats.size(), 10);
    EXPECT_EQ (sections(), (std::vector<Pair>{{0.0, "A"}, {2.13, "B"}}));
    EXPECT_EQ (chords(), (std::vector<Pair>{{0.2, "A:min"}, {3.4, "D:min"}}));
}

TEST_F (EditCorrectionTest, KeyChangesRecalculateChordsOnlyOnceTheAnalysisIsApplied)
{
    model().file.setState (Model::File::audioLoaded);
    analysis().key.set (MT::Key (MT::PitchClass::G, MT::KeyType::major));
    settle();
    EXPECT_TRUE (operations->calls.empty());
    EXPECT_EQ (analysis().chords.size(), 3);

    // The time signature it already has starts nothing either.
    model().file.setState (Model::File::analysed);
    controller->changeTimeSignature (MT::TimeSignature (3, MT::NoteValue::quarter()));
    settle();
    EXPECT_TRUE (operations->calls.empty());

    // No method of the controller is called here; setting the key in the document is enough to
    // start the recalculation, and it must start exactly once.
    analysis().key.set (MT::Key (MT::PitchClass::D, MT::KeyType::major));
    settle();
    EXPECT_THAT (operations->calls, ElementsAre ("chords"));
    EXPECT_EQ (chords(), (std::vector<Pair>{{0.2, "A:min"}, {3.4, "D:min"}}));
}

//==============================================================================
/** A 20 s song with a beat every 0.5 s, looped over the loop view's 4 to 8 s, the engine on the document
    and the transport controller beside the edit controller. */
struct DrawnBarTest : ostrel::Vendrall::testing::ControllerTest
{
    // The application owns both controllers and these are references to them. They are registered
    // in declaration order, before the constructor body fills the document.
    EngineStateController& transport =
        application->addController (std::make_unique<EngineStateController> (*application));
    EditController& edit = application->addController (std::make_unique<EditController> (*application));

    DrawnBarTest()
    {
        // Has to come before clicks() is used, which goes through the implementation pointer
        // without checking it.
        application->getEngine().createImplementation (*application);
        auto& file = model().file;
        file.setState (Model::File::audioLoaded);
        file.length.set (juce::RelativeTime (20.0));
        file.getAnalysis().tempo.set (Model::Tempo (120.0));
        for (int i = 0; i < 40; ++i)
            file.getAnalysis().beats.addBeat (0.5 * i, i % 4);
        file.updateGrids();
        file.setState (Model::File::analysed);
        file.getEngineState().isLooping.set (true);
        // The region that looping must return to when the drawn bar is cleared.
        file.getViewState().zoomBounds.set ({4.0, 8.0});
    }

    /** The engine's metronome clicks: time and kind. */
    std::vector<std::pair<double, int>> clicks()
    {
        std::vector<std::pair<double, int>> result;
        for (const auto& click : application->getEngine().getImpl()->engineProcessor.getMetronomeClicks())
            result.emplace_back (click.time, click.type);
        return result;
    }

    static juce::Range<juce::RelativeTime> times (double a, double b)
    {
        return {juce::RelativeTime (a), juce::RelativeTime (b)};
    }
};

TEST_F (DrawnBarTest, ADrawnBarLoopsWithItsClicksAndClearingItRestoresTheViewsLoopAndMetronome)
{
    auto& engineState = model().file.getEngineState();
    auto& view = model().file.getViewState();
    struct Case
    {
        MT::TimeSignature timeSignature;
        // The bar's 1.5 s are divided by the numerator, whatever the song's tempo: 0.5 s apart in
        // 3/4, 0.25 s in 6/8 and 0.375 s in 4/4. No click falls on the end at 11.5 s, where the
        // loop starts over.
        std::vector<std::pair<double, int>> barClicks; // for the bar from 10 to 11.5 s
    };
    const Case cases[] = {
        {MT::TimeSignature (3, MT::NoteValue::quarter()), {{10.0, 1}, {10.5, 2}, {11.0, 2}}},
        {MT::TimeSignature (6, MT::NoteValue::eighth()),
         {{10.0, 1}, {10.25, 3}, {10.5, 3}, {10.75, 3}, {11.0, 3}, {11.25, 3}}},
        {MT::TimeSignature::fourFour(), {{10.0, 1}, {10.375, 2}, {10.75, 2}, {11.125, 2}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.timeSignature.getNumerator());
        model().file.getAnalysis().timeSignature.set (c.timeSignature);
        application->getEngine().updateMetronomeSequence(); // the song's clicks in this time signature
        const auto songClicks = clicks();
        // More than 40 clicks for the song against six at most for the bar, so the two sequences
        // cannot be mistaken for each other.
        ASSERT_GT (songClicks.size(), 40u);

        edit.setDrawnBar ({10.0, 11.5});
        EXPECT_EQ (engineState.loopBounds.get(), times (10.0, 11.5));
        EXPECT_DOUBLE_EQ (engineState.startPosition.get().inSeconds(), 10.0);
        EXPECT_DOUBLE_EQ (engineState.getPlayPosition(), 10.0);
        const auto bar = clicks();
        ASSERT_EQ (bar.size(), c.barClicks.size());
        for (size_t i = 0; i < bar.size(); ++i)
        {
            EXPECT_NEAR (bar[i].first, c.barClicks[i].first, 1.0e-12) << i;
            EXPECT_EQ (bar[i].second, c.barClicks[i].second) << i;
        }
        ASSERT_TRUE (view.selectedLoopBounds.get().hasValue());
        EXPECT_EQ (view.selectedLoopBounds.get().value(), times (10.0, 11.5));

        // Cleared: the loop view's region again, started on its beat, with the song's own clicks.
        edit.setDrawnBar ({});
        EXPECT_EQ (engineState.loopBounds.get(), times (4.0, 8.0));
        EXPECT_DOUBLE_EQ (engineState.startPosition.get().inSeconds(), 4.0);
        // Compared without a tolerance: clearing must bring back the very sequence the song had
        // before the bar was drawn.
        EXPECT_EQ (clicks(), songClicks);
        ASSERT_TRUE (view.selectedLoopBounds.get().hasValue());
        // A cleared selection is a present but empty range, not a missing value.
        EXPECT_TRUE (view.selectedLoopBounds.get().value().isEmpty());
    }

    // A bar drawn off the beat loops exactly as drawn; playback starts on the nearest beat.
    edit.setDrawnBar ({12.1, 14.1});
    EXPECT_EQ (engineState.loopBounds.get(), times (12.1, 14.1));
    // Beats lie 0.5 s apart, so 12.1 is nearest to 12.0. Playback therefore starts slightly before
    // the loop, while the first click stays on the drawn start at 12.1.
    EXPECT_DOUBLE_EQ (engineState.startPosition.get().inSeconds(), 12.0);
    EXPECT_NEAR (clicks().front().first, 12.1, 1.0e-12);
}
} // namespace
