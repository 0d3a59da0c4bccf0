/*
 * Drives the sidebar's edit page and its correction overlay with key and mouse events sent through
 * the main window's peer, then checks the document, the components on screen and the requests that
 * reached the re-analysis. A fixture assembles the controllers, an analysed song and the window,
 * and puts a scripted set of operations behind the real edit controller. Those operations run on
 * the thread pool and share a gate and a call list with the test thread. A test that looks at a
 * running job closes the gate, clicks, checks, opens the gate, settles and then compares the
 * recorded calls. The last test needs neither window nor fixture, since it steps the pulse's clock
 * by hand.
 */
#include "CorrectionOverlay.h"
#include <Vendrall/Features/MainView/Feature.h>
#include "ProjectSidebar.h"
#include "ProjectSidebarEditPage.h"

#include <Vendrall/Controllers/BeatReAnalyzer.h>
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/SectionController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Features/MainView/MainViewTestSupport.h>
#include <Vendrall/Overlays/MessageOverlay.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <atomic>
#include <mutex>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;
using MusicTheory::Key;
using MusicTheory::KeyType;
using MusicTheory::NoteValue;
using MusicTheory::PitchClass;
using MusicTheory::TimeSignature;
using Analyzer = EditController::BeatReAnalyzer;
using Intermediate = Analyzer::IntermediateResults;

/**
    The re-analysis as a script: records each call with its arguments and hands back the same result, a
    4/4 grid of eighths at 120 bpm; while the gate is closed every run waits at it, so that a test sees the
    job running.
*/
class ScriptedOperations : public Analyzer::Operations
{
public:
    // The 480 eighths lie 0.25 s apart, from 0 to 119.75 s, each stored under its time with its
    // place in the bar. Place 0 comes back every eighth entry, so bars start at 0, 2, 4 s and so
    // on, which is 4/4 at 120 bpm.
    ScriptedOperations()
    {
        for (int i = 0; i < 480; ++i)
            script.beats[0.25 * i] = i % 8;
        script.tempo = 120.0;
        script.numEighthNotesPerBar = 8;
        // A new event is unsignalled and run() waits without a timeout, so without this the first
        // job would hang.
        gate.signal();
    }

    // The arguments that the scripted calls leave out of the recorded text (the tree, a time
    // signature, a key) cannot be checked through takeCalls(). Here the new time signature is no
    // argument at all, so the record is just "change".
    void changeTimeSignature (juce::ValueTree, Intermediate& out) override { run ("change", out); }
    // The sign of the shift is part of the text: an earlier downbeat reads "shift -1", a later one
    // "shift 1".
    void shiftDownbeat (juce::ValueTree, Intermediate& out, int shift, TimeSignature) override
    {
        run ("shift " + std::to_string (shift), out);
    }
    // Start and tempo are written with three decimals, so a bar from 1 s at 60 bpm is recorded as
    // "correct 1.000 60.000". A test that expects this call has to format its numbers the same
    // way, or equal values compare as different strings.
    void correctBeatDetection (juce::ValueTree, Intermediate& out, double barStart, double tempo,
                               TimeSignature) override
    {
        run ("correct " + juce::String (barStart, 3).toStdString() + " " +
                 juce::String (tempo, 3).toStdString(),
             out);
    }
    void resetToInitialResult (juce::ValueTree, Intermediate& out) override { run ("reset", out); }
    void recalculateChords (juce::ValueTree, Key, Intermediate& out) override { run ("chords", out); }

    // Hands over the calls recorded so far and leaves the list empty, so each call is reported
    // once. Tests also use it, with the result ignored, to forget what their preparation caused.
    std::vector<std::string> takeCalls()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (calls, {});
    }

    // Copied by run() on the pool's thread outside the lock. It is filled in the constructor and
    // may not be changed while a job could be running.
    Intermediate script;
    /** Manual reset: open from construction until a test resets it. */
    juce::WaitableEvent gate{true};
    /** Only this call waits at the gate; empty: every call. */
    std::string gatedCall;

private:
    // Runs on the pool's thread. The wait comes before the recording, so a call held at the gate
    // is not in the list yet, and takeCalls() shows it only after the gate has opened and the job
    // has gone on.
    void run (const std::string& name, Intermediate& out)
    {
        // The name is read without the lock, so a test sets gatedCall while no job is running. The
        // wait has no timeout: whoever closes the gate must open it again.
        if (gatedCall.empty() || name == gatedCall)
            gate.wait (-1);
        {
            // The lock covers the list alone and is taken after the wait. If it were held at the
            // gate, takeCalls() on the test's thread would block for as long as the gate is
            // closed.
            std::lock_guard<std::mutex> lock (mutex);
            calls.push_back (name);
        }
        out = script;
    }

    std::mutex mutex;
    std::vector<std::string> calls;
};

/** The loop view's content: a plain fill, so that the dimming shows around it. */
struct LoopContent : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3060a0)); }
};

/**
    The main view as the builder makes it, in the real main window (at {60, 40, 1200, 800} of the screen, tall
   enough for the page's blocks), with the real edit controller over a scripted re-analysis, over an analysed
   60-second song in 4/4 at 120 bpm in A minor, showing 0 to 16 s in a loop view of its own. Alt+E through the
   window's peer opens the sidebar on the edit page.
*/
struct EditPageTest : Vendrall::testing::ViewTest, ViewStateController::MainViewHooks
{
    // Google Test builds a new fixture for each test, so gate, gated call, song and window start
    // afresh every time. The order matters: controllers first, then the analysed song, then the
    // window, and the feature's view last.
    EditPageTest()
    {
        application->addController (std::make_unique<EngineStateController> (*application));
        // The view state controller reaches the main view through these hooks, which this object
        // implements. They hold a plain pointer, so the destructor takes them out again.
        application->addController (std::make_unique<ViewStateController> (*application))
            .setMainViewHooks (this);
        application->addController (std::make_unique<BookmarkController> (*application));
        application->addController (std::make_unique<SectionController> (*application));
        // The analyzer takes ownership of the scripted operations here. The member pointer stays
        // usable as long as the edit controller lives, and must not be deleted by the fixture.
        application->addController (std::make_unique<EditController> (
            *application,
            std::make_unique<Analyzer> (*application, std::unique_ptr<Analyzer::Operations> (operations))));

        auto& analysis = file().getAnalysis();
        analysis.getIntermediateResults().appendChild (juce::ValueTree ("BeatsPartsAndChordsProcessor"),
                                                       nullptr);
        analysis.tempo.set (Model::Tempo (120.0));
        analysis.key.set (Key (PitchClass::A, KeyType::minor));
        // The same grid as the scripted result, so a finished re-analysis hands back the beats
        // that the song already has.
        for (int i = 0; i < 480; ++i)
            analysis.beats.addBeat (0.25 * i, i % 8);
        file().length.set (juce::RelativeTime (60.0));
        file().updateGrids();
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);
        // Range and preview are set to the same values, because drawBar() takes the view as at
        // rest when the two are equal. These 16 seconds are also the loop that the tests expect
        // when no bar is drawn.
        viewState().zoomBounds.set ({0.0, 16.0});
        viewState().zoomBoundsPreview.set ({0.0, 16.0});

        bar =
            ostrel::Vendrall::Features::MainView::testing::openMainWindow (*application, {60, 40, 1200, 800});
        application->addFeature (std::make_unique<Feature> (*application));
        feature = application->getFeature<Feature>();
        feature->initialise();
        // The view is selected after the feature has been initialised, and the loop content is
        // handed over after that.
        viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
        feature->setLoopViewContent (&loopContent);
        ostrel::Vendrall::Features::MainView::testing::bringMainWindowToFront (*application);
        // Setting up the song may itself have started a re-analysis. It is allowed to finish and
        // its calls are thrown away, so that a test's first takeCalls() holds just what the test
        // caused.
        settle();
        operations->takeCalls();
    }

    // The gate opens first: a test that stopped at a failed assertion may have left a job waiting
    // there without a timeout, and the pool could not finish it. The hooks go next, since the
    // application belongs to the base and outlives this part of the object.
    ~EditPageTest() override
    {
        operations->gate.signal();
        application->getController<ViewStateController>()->setMainViewHooks (nullptr);
        ostrel::Vendrall::Features::MainView::testing::closeMainWindow (*application, bar);
    }

    void showMainMenu() override {}
    // Needs the feature, which is null until the constructor has fetched it, so nothing may ask
    // for the sidebar earlier in the set-up.
    void showProjectSidebar() override { feature->showProjectSidebar(); }
    void setLoopViewContent (juce::Component* c) override { feature->setLoopViewContent (c); }

    // Walks the whole component tree of the window and returns every sidebar in it. A list rather
    // than one pointer lets callers tell "none" (closed) from "exactly one" (open).
    std::vector<ProjectSidebar*> sidebars()
    {
        std::vector<ProjectSidebar*> found;
        // A std::function because the lambda calls itself, which it does through the captured
        // reference.
        std::function<void (juce::Component&)> search = [&] (juce::Component& c)
        {
            if (auto* s = dynamic_cast<ProjectSidebar*> (&c))
                found.push_back (s);
            for (auto* child : c.getChildren())
                search (*child);
        };
        search (window());
        return found;
    }

    /** Opens the sidebar on the edit page with Alt+E and returns the page, its cover decoded (on the
        pool); null when that failed. */
    ProjectSidebarEditPage::Impl* openEditPage()
    {
        uitest::pressKey (peer(), juce::KeyPress ('e', juce::ModifierKeys::altModifier, 0));
        // The result of the wait is not used: after a timeout the checks below turn a sidebar that
        // did not come, or a page that is not visible, into null.
        uitest::pumpUntil (
            [this]
            { return sidebars().size() == 1 && sidebars().front()->getImpl().cover.getImage().isValid(); });
        const auto found = sidebars();
        if (found.size() != 1 || !found.front()->getImpl().editPage.isVisible())
            return nullptr;
        // The page belongs to its sidebar, so the pointer is good until that sidebar is closed. A
        // test that closes and reopens it has to call this again.
        return &found.front()->getImpl().editPage.getImpl();
    }

    // Converts to the window's coordinates, which are the ones the peer's mouse events are given
    // in.
    juce::Rectangle<int> inWindow (juce::Component& c)
    {
        return window().getLocalArea (&c, c.getLocalBounds());
    }

    // The click goes to a position, not to the component: whatever lies on top there receives it.
    // Tests with the overlay up rely on this to see whether a click gets through. The short pump
    // serves messages that the click has posted.
    void clickOn (juce::Component& c)
    {
        uitest::click (peer(), inWindow (c).getCentre().toFloat());
        uitest::pump (20);
    }

    void clickAt (juce::Point<int> p)
    {
        uitest::click (peer(), p.toFloat());
        uitest::pump (20);
    }

    /** A press at one time on the bar layer, a drag to the other and the release, through the peer. */
    void drawBar (CorrectionOverlay& overlay, double from, double to)
    {
        // The view follows a looped bar with an animation: positions are taken once it has arrived, or
        // the press lands on other times than meant (on the last bar's end, which it then drags).
        EXPECT_TRUE (uitest::pumpUntil (
            [this] { return viewState().zoomBoundsPreview.get() == viewState().zoomBounds.get(); }));
        auto& layer = overlay.getBarLayer();
        // Worked out anew for each event from the layer's current place, as the layer's x for a
        // time is relative to the layer and not to the window.
        const auto at = [&] (double t)
        {
            const auto origin = inWindow (layer).getPosition();
            return juce::Point<float> ((float)(origin.x + layer.getXForTime (t)),
                                       (float)inWindow (layer).getCentreY());
        };
        // A move without buttons brings the pointer to the start before the press. The drag then
        // passes the middle, so a bar from 2 to 4 s goes through 3 s. With equal times the pointer
        // stays in place and the sequence amounts to a click.
        uitest::mouseEvent (peer(), at (from), {});
        uitest::mouseEvent (peer(), at (from), juce::ModifierKeys::leftButtonModifier);
        uitest::mouseEvent (peer(), at ((from + to) / 2), juce::ModifierKeys::leftButtonModifier);
        uitest::mouseEvent (peer(), at (to), juce::ModifierKeys::leftButtonModifier);
        uitest::mouseEvent (peer(), at (to), {});
        uitest::pump (20);
    }

    /** Until the pool is idle and the deliveries have been served. */
    void settle()
    {
        // A finished job is not yet a changed document: the result still has to arrive through the
        // message loop, hence the pump after the wait. With the gate closed on a waiting job this
        // runs into its timeout and fails, so the gate must be opened first.
        EXPECT_TRUE (uitest::pumpUntil ([this] { return !reAnalysisRunning(); }));
        uitest::pump (20);
    }

    /** Whether the re-analysis job is queued or running (other jobs of the pool do not count). */
    bool reAnalysisRunning()
    {
        auto* controller = application->getController<EditController>();
        // The analyzer is itself the pool's job, so asking the pool for its address is enough.
        return application->getThreadPool().contains (&controller->getBeatReAnalyzer());
    }

    juce::Component* content() { return window().getContentComponent(); }

    // The overlay is a member of the page and exists while correction mode is off, so its
    // existence proves nothing. Being a child of the window's content and visible is what counts
    // as shown.
    bool overlayAttached (CorrectionOverlay& overlay)
    {
        return overlay.getParentComponent() == content() && overlay.isVisible();
    }

    // What the engine loops, in seconds. This is separate from the view state's
    // selectedLoopBounds, which holds the chosen loop and can be without a value.
    juce::Range<double> loopBounds()
    {
        const auto loop = engineState().loopBounds.get();
        return {loop.getStart().inSeconds(), loop.getEnd().inSeconds()};
    }

    // A button counts as offered when it is a child of the overlay; buttons that do not apply are
    // taken out of it.
    bool offered (CorrectionOverlay& overlay, juce::Button& button)
    {
        return button.getParentComponent() == &overlay;
    }

    // Valid from the point in the constructor where the main window is opened until the destructor
    // closes it; peer() below depends on the same span.
    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::File& file() { return model().file; }
    Model::ViewState& viewState() { return file().getViewState(); }
    Model::EngineState& engineState() { return file().getEngineState(); }
    ModelProperty<bool>& correcting() { return file().getEditState().isInCorrectionMode; }

    // Created before the constructor's body runs, which passes it on to the analyzer that then
    // owns it.
    ScriptedOperations* operations = new ScriptedOperations();
    LoopContent loopContent;
    std::unique_ptr<Views::TopBar> bar;
    Feature* feature = nullptr;
};

//==============================================================================
TEST_F (EditPageTest, TheEditorsArrowsSetTheKeyOrStartTheReAnalysisAndTheLabelsFollowALoopTurnLater)
{
    // The clicks and keys go through a real window peer, so without a display there is nothing to
    // test and the test stops here.
    ASSERT_TRUE (hasDisplay);
    auto* page = openEditPage();
    ASSERT_NE (page, nullptr);
    auto& analysis = file().getAnalysis();

    enum Arrow
    {
        tonicUp,
        tonicDown,
        modeUp,
        modeDown,
        numeratorUp,
        numeratorDown,
        denominatorUp,
        denominatorDown,
        shiftLeft,
        shiftRight
    };
    // Maps the table's plain enum to a click on the real button, so that the cases need not know
    // the page's members.
    const auto press = [&] (Arrow arrow)
    {
        switch (arrow)
        {
        case tonicUp:
            return clickOn (page->tonicEditor.getUpButton());
        case tonicDown:
            return clickOn (page->tonicEditor.getDownButton());
        case modeUp:
            return clickOn (page->modeEditor.getUpButton());
        case modeDown:
            return clickOn (page->modeEditor.getDownButton());
        case numeratorUp:
            return clickOn (page->numeratorEditor.getUpButton());
        case numeratorDown:
            return clickOn (page->numeratorEditor.getDownButton());
        case denominatorUp:
            return clickOn (page->denominatorEditor.getUpButton());
        case denominatorDown:
            return clickOn (page->denominatorEditor.getDownButton());
        case shiftLeft:
            return clickOn (page->shiftLeftButton);
        case shiftRight:
            return clickOn (page->shiftRightButton);
        }
    };

    // A key without a tonic: an arrow has nothing to step from, so the key must stay as it is and
    // no chords may be asked for.
    const Key none (PitchClass::none, KeyType::major);
    const TimeSignature fourFour (4, NoteValue::quarter());
    // One click on one arrow, from a given state to an expected one. An empty job means that no
    // request at all may be made. Null texts mean that the key labels are not compared, which the
    // case without a key uses.
    struct Case
    {
        const char* name;
        Key key;
        TimeSignature timeSignature;
        Arrow arrow;
        Key expectedKey;
        TimeSignature expectedTimeSignature; // as written by the re-analysis
        std::vector<std::string> job;        // what the re-analysis was asked for
        const char* tonicText;
        const char* modeText;
    };
    // The tonic steps through the twelve pitch classes and wraps at either end: B up gives C, C
    // down gives B. For the numerator, 4/4 up asks for one "change" and ends as 5/4, while 16/4 up
    // and 2/4 down ask for nothing and stay.
    const Case cases[] = {
        // The tonic is respelled as the tonic of a key between 5 flats and 6 sharps; a key edit
        // recalculates the chords.
        {"E major up",
         Key (PitchClass::E, KeyType::major),
         fourFour,
         tonicUp,
         Key (PitchClass::F, KeyType::major),
         fourFour,
         {"chords"},
         "F",
         "maj"},
        {"B major up",
         Key (PitchClass::B, KeyType::major),
         fourFour,
         tonicUp,
         Key (PitchClass::C, KeyType::major),
         fourFour,
         {"chords"},
         "C",
         "maj"},
        {"A minor up",
         Key (PitchClass::A, KeyType::minor),
         fourFour,
         tonicUp,
         Key (PitchClass::BFlat, KeyType::minor),
         fourFour,
         {"chords"},
         "Bb",
         "min"},
        {"C major down",
         Key (PitchClass::C, KeyType::major),
         fourFour,
         tonicDown,
         Key (PitchClass::B, KeyType::major),
         fourFour,
         {"chords"},
         "B",
         "maj"},
        {"F# minor down",
         Key (PitchClass::FSharp, KeyType::minor),
         fourFour,
         tonicDown,
         Key (PitchClass::F, KeyType::minor),
         fourFour,
         {"chords"},
         "F",
         "min"},
        {"no key up", none, fourFour, tonicUp, none, fourFour, {}, nullptr, nullptr},
        // Both arrows of the mode toggle it; the tonic stays.
        {"mode up",
         Key (PitchClass::A, KeyType::minor),
         fourFour,
         modeUp,
         Key (PitchClass::A, KeyType::major),
         fourFour,
         {"chords"},
         "A",
         "maj"},
        {"mode down",
         Key (PitchClass::A, KeyType::major),
         fourFour,
         modeDown,
         Key (PitchClass::A, KeyType::minor),
         fourFour,
         {"chords"},
         "A",
         "min"},
        {"mode up again",
         Key (PitchClass::EFlat, KeyType::major),
         fourFour,
         modeUp,
         Key (PitchClass::EFlat, KeyType::minor),
         fourFour,
         {"chords"},
         "Eb",
         "min"},
        // The numerator runs from 2 to 16; the limits start no job.
        {"numerator up",
         Key (PitchClass::C, KeyType::major),
         fourFour,
         numeratorUp,
         Key (PitchClass::C, KeyType::major),
         {5, NoteValue::quarter()},
         {"change"},
         "C",
         "maj"},
        {"numerator down",
         Key (PitchClass::C, KeyType::major),
         {6, NoteValue::eighth()},
         numeratorDown,
         Key (PitchClass::C, KeyType::major),
         {5, NoteValue::eighth()},
         {"change"},
         "C",
         "maj"},
        {"numerator up at 16",
         Key (PitchClass::C, KeyType::major),
         {16, NoteValue::quarter()},
         numeratorUp,
         Key (PitchClass::C, KeyType::major),
         {16, NoteValue::quarter()},
         {},
         "C",
         "maj"},
        {"numerator down at 2",
         Key (PitchClass::C, KeyType::major),
         {2, NoteValue::quarter()},
         numeratorDown,
         Key (PitchClass::C, KeyType::major),
         {2, NoteValue::quarter()},
         {},
         "C",
         "maj"},
        // The note value: up is eighths, down quarters.
        {"denominator up",
         Key (PitchClass::C, KeyType::major),
         {3, NoteValue::quarter()},
         denominatorUp,
         Key (PitchClass::C, KeyType::major),
         {3, NoteValue::eighth()},
         {"change"},
         "C",
         "maj"},
        {"denominator down",
         Key (PitchClass::C, KeyType::major),
         {6, NoteValue::eighth()},
         denominatorDown,
         Key (PitchClass::C, KeyType::major),
         {6, NoteValue::quarter()},
         {"change"},
         "C",
         "maj"},
        {"denominator up on 6/8",
         Key (PitchClass::C, KeyType::major),
         {6, NoteValue::eighth()},
         denominatorUp,
         Key (PitchClass::C, KeyType::major),
         {6, NoteValue::eighth()},
         {},
         "C",
         "maj"},
        {"denominator down on 3/4",
         Key (PitchClass::C, KeyType::major),
         {3, NoteValue::quarter()},
         denominatorDown,
         Key (PitchClass::C, KeyType::major),
         {3, NoteValue::quarter()},
         {},
         "C",
         "maj"},
        {"shift left",
         Key (PitchClass::C, KeyType::major),
         fourFour,
         shiftLeft,
         Key (PitchClass::C, KeyType::major),
         fourFour,
         {"shift -1"},
         "C",
         "maj"},
        {"shift right",
         Key (PitchClass::C, KeyType::major),
         fourFour,
         shiftRight,
         Key (PitchClass::C, KeyType::major),
         fourFour,
         {"shift 1"},
         "C",
         "maj"},
    };
    for (const auto& c : cases)
    {
        // Writing the key or the time signature may start a job of its own. Settling and dropping
        // the calls leaves the click as the one source of what is compared below.
        analysis.key.set (c.key);
        analysis.timeSignature.set (c.timeSignature);
        settle();
        operations->takeCalls();

        // The re-analysis is slow: the click leaves it running and the document as it was.
        operations->gate.reset();
        press (c.arrow);
        // Cases at a limit have no job to find running, and key edits are checked after settling
        // alone. For the rest the old time signature must still stand: 4/4 up reads 4/4 until the
        // gate opens and 5/4 after the result has arrived.
        if (!c.job.empty() && c.job.front() != "chords")
        {
            EXPECT_TRUE (reAnalysisRunning()) << c.name;
            EXPECT_EQ (analysis.timeSignature.get(), c.timeSignature) << c.name;
        }
        // Must come before settle(), which waits for the job that is standing at the gate.
        operations->gate.signal();
        settle();

        // The whole list is compared, so a second request for the same click fails as well as a
        // wrong one.
        EXPECT_EQ (operations->takeCalls(), c.job) << c.name;
        EXPECT_EQ (analysis.key.get(), c.expectedKey) << c.name;
        EXPECT_EQ (analysis.timeSignature.get(), c.expectedTimeSignature) << c.name;
        if (c.tonicText != nullptr)
        {
            EXPECT_EQ (page->tonicEditor.getLabel().getText(), c.tonicText) << c.name;
            EXPECT_EQ (page->modeEditor.getLabel().getText(), c.modeText) << c.name;
        }
        EXPECT_EQ (page->numeratorEditor.getLabel().getText(),
                   juce::String (c.expectedTimeSignature.getNumerator()))
            << c.name;
        EXPECT_EQ (page->denominatorEditor.getLabel().getText(),
                   juce::String (c.expectedTimeSignature.getDenominator()))
            << c.name;
    }

    // The labels follow the document on a later turn of the message loop.
    analysis.key.set (Key (PitchClass::D, KeyType::minor));
    uitest::pump (20);
    EXPECT_EQ (page->tonicEditor.getLabel().getText(), "D");
    EXPECT_EQ (page->modeEditor.getLabel().getText(), "min");
}

TEST_F (EditPageTest, TheTempoRoundsHalvesToEvenAndTheLabelsAndRegionsAreTheirs)
{
    ASSERT_TRUE (hasDisplay);
    auto* page = openEditPage();
    ASSERT_NE (page, nullptr);
    // The tempo is read back from the characters of its glyphs, so this checks the text as it is
    // laid out for drawing.
    const auto tempoText = [&]
    {
        juce::String text;
        auto glyphs = page->tempoValue.getGlyphs();
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            text << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        return text;
    };
    // 119.5 and 120.5 both give 120, where rounding halves up would make the second 121. 121.5
    // goes to the even 122. Just beside a half the nearer number wins: 59.49 gives 59 and 60.51
    // gives 61.
    const std::pair<double, const char*> tempos[] = {
        {119.5, "120 BPM"}, {120.5, "120 BPM"}, {121.5, "122 BPM"}, {59.49, "59 BPM"}, {60.51, "61 BPM"}};
    for (const auto& [tempo, text] : tempos)
    {
        file().getAnalysis().tempo.set (Model::Tempo (tempo));
        // Compared without a pump in between: the tempo value has to follow the document at once,
        // unlike the key labels, which may take a turn of the message loop.
        EXPECT_EQ (tempoText(), text) << tempo;
    }

    EXPECT_EQ (page->keyLabel.getText(), "Key");
    EXPECT_EQ (page->timeLabel.getText(), "Time");
    EXPECT_EQ (page->downbeatLabel.getText(), "Downbeat");
    EXPECT_EQ (page->beatLabel.getText(), "Beat");
    EXPECT_EQ (page->tempoLabel.getText(), "Tempo");
    EXPECT_EQ (page->editBeatGridButton.getButtonText(), "Edit beat grid");
    EXPECT_EQ (page->resetButton.getButtonText(), "Reset key & time");

    // Four rows of 47 over the 238 px page, a 4 px margin right of the grid; the buttons 44 high, 20 in
    // from either side, in the middle of their 89.3 px blocks.
    const int w = page->owner.getWidth();
    // The pixel values below hold for this width, so another width stops the test here instead of
    // failing line by line.
    ASSERT_EQ (w, 238);
    // 188 is the four rows of 47, and 22 is (89.3 - 44) / 2 = 22.65 without its fraction. The
    // reset button's block starts at 188 + 89.3, which gives 277.
    EXPECT_EQ (page->editBeatGridButton.getBounds(), juce::Rectangle<int> (20, 188 + 22, w - 40, 44));
    EXPECT_EQ (page->resetButton.getBounds(), juce::Rectangle<int> (20, 277 + 22, w - 40, 44));
    EXPECT_EQ (page->separators[4].getBounds(), juce::Rectangle<int> (4, 277, w - 8, 3));
    EXPECT_EQ (page->buttonAreaShade.getBounds(), juce::Rectangle<int> (0, 188, w, 6));
    // A separator lies 2 px above the end of its row: 47 - 4 + 2 = 45 for the first row, 141 - 4 +
    // 2 = 139 for the third.
    EXPECT_EQ (page->separators[1].getY(), 47 - 4 + 2);
    EXPECT_EQ (page->separators[3].getY(), 3 * 47 - 4 + 2);
    EXPECT_EQ (page->shiftLeftButton.getWidth(), 40);
    EXPECT_EQ (page->shiftRightButton.getWidth(), 40);
    for (auto* region : {&page->keyAndTimeTooltipRegion, &page->downbeatTooltipRegion,
                         &page->editBeatGridTooltipRegion, &page->resetTooltipRegion})
    {
        // Both flags start as true so that the region has to report false for each. The regions
        // lie over the controls they explain, two of them exactly over a button, and a region that
        // took clicks would keep them from it.
        bool self = true, children = true;
        region->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
    }
    EXPECT_EQ (page->editBeatGridTooltipRegion.getBounds(), page->editBeatGridButton.getBounds());
    EXPECT_EQ (page->resetTooltipRegion.getBounds(), page->resetButton.getBounds());
    EXPECT_EQ (Features::HelpOverlays::getTooltipId (page->downbeatTooltipRegion), "tooltipDownbeatEditor");
    // The key-and-time region reaches from the key label's cell over the time row.
    const auto keyAndTime = page->keyAndTimeTooltipRegion.getBounds();
    EXPECT_EQ (keyAndTime.getPosition(), juce::Point<int> (0, 2));
    // The region ends with the second row, at 2 * 47 - 4 + 2 = 92.
    EXPECT_EQ (keyAndTime.getBottom(), 2 * 47 - 4 + 2);
    Vendrall::testing::keepScreenshot (uitest::render (page->owner), "project-sidebar-edit-page-content.png");
}

TEST_F (EditPageTest, ResetAsksFirstCancelChangesNothingAndOkHidesTheQuestionBeforeTheResetRuns)
{
    ASSERT_TRUE (hasDisplay);
    auto* page = openEditPage();
    ASSERT_NE (page, nullptr);
    // Looks through the window's tree and returns the first message overlay, or null when none is
    // there. Called anew for every check, since a pointer kept from before may outlive its
    // overlay.
    const auto question = [this]() -> MessageOverlay*
    {
        std::function<MessageOverlay*(juce::Component&)> search = [&] (juce::Component& c) -> MessageOverlay*
        {
            if (auto* m = dynamic_cast<MessageOverlay*> (&c))
                return m;
            for (auto* child : c.getChildren())
                if (auto* m = search (*child))
                    return m;
            return nullptr;
        };
        return search (window());
    };
    const auto before = file().getAnalysis().key.get();

    clickOn (page->resetButton);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return question() != nullptr; }));
    auto* shown = question();
    EXPECT_EQ (shown->getOptions().type, MessageOverlay::Options::warning);
    EXPECT_EQ (shown->getOptions().buttons, MessageOverlay::Options::okAndCancel);
    EXPECT_EQ (shown->getTitleLabel().getText(), "Reset key & time");
    EXPECT_EQ (shown->getMessageLabel().getText(), "This will reset all your changes to the song key, the "
                                                   "beat grid, the chords and the time signature.");
    clickOn (shown->getCancelButton());
    EXPECT_TRUE (uitest::pumpUntil ([&] { return question() == nullptr; }));
    // Gives a wrongly started job the time to run and be recorded; without it the empty list below
    // would prove little.
    settle();
    EXPECT_TRUE (operations->takeCalls().empty());
    EXPECT_EQ (file().getAnalysis().key.get(), before);

    // OK: the question is on its way out while the (slow) reset runs. The reset sets the first key,
    // whose chord recalculation runs first and must not wait.
    operations->gatedCall = "reset";
    operations->gate.reset();
    clickOn (page->resetButton);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return question() != nullptr; }));
    shown = question();
    clickOn (shown->getOkButton());
    // The reset is held at the gate, so the job is still there after the click's pump, and the
    // state of the question can be compared with it.
    EXPECT_TRUE (reAnalysisRunning());
    // Any of three states counts as on its way out: already gone, no longer in a container, or in
    // a container that is closing. The order matters, as each test guards the pointer that the
    // next one uses.
    EXPECT_TRUE (question() == nullptr || question()->getHideToken().getContainer() == nullptr ||
                 question()->getHideToken().getContainer()->isClosing());
    operations->gate.signal();
    settle();
    // The first key's chord recalculation may have run before the reset or been taken out by it.
    auto calls = operations->takeCalls();
    // Whether the chord calculation gets to run depends on timing, so its entries are removed.
    // What is left must be exactly one reset.
    calls.erase (std::remove (calls.begin(), calls.end(), "chords"), calls.end());
    EXPECT_EQ (calls, std::vector<std::string> ({"reset"}));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return question() == nullptr; }));
}

TEST_F (EditPageTest, CorrectionModeFromAnywhereCoversTheContentFollowsItsSizeAndOffRemovesIt)
{
    ASSERT_TRUE (hasDisplay);
    auto* page = openEditPage();
    ASSERT_NE (page, nullptr);
    auto& overlay = page->correctionOverlay;
    EXPECT_FALSE (overlayAttached (overlay));

    // The edit state from elsewhere, as a command would.
    correcting().set (true);
    // No pump comes before this: the overlay has to appear within the change of the edit state
    // itself.
    ASSERT_TRUE (overlayAttached (overlay));
    EXPECT_EQ (overlay.getBounds(), content()->getLocalBounds());
    // On top of the top bar and the main view (the drag-and-drop layer keeps its own place above all).
    const int overlayIndex = content()->getIndexOfChildComponent (&overlay);
    // The main view may sit in the content directly or inside a wrapper, so a child that contains
    // it counts too.
    for (auto* child : content()->getChildren())
        if (child == bar.get() || child == &feature->getContent() ||
            child->isParentOf (&feature->getContent()))
        {
            // Children with a higher index are drawn in front, so the overlay's index must be the
            // greater one.
            EXPECT_LT (content()->getIndexOfChildComponent (child), overlayIndex);
        }
    EXPECT_TRUE (page->editBeatGridButton.getToggleState());
    EXPECT_EQ (overlay.getPrompt().getText(), "Draw a bar...");
    // The bar layer and the prompt lie over the loop view.
    const auto loop = overlay.getLocalArea (&loopContent, loopContent.getLocalBounds());
    EXPECT_EQ (overlay.getBarLayer().getBounds(), loop);
    // The prompt is a strip as wide as the loop view, 30 high and starting 18 below its top.
    EXPECT_EQ (overlay.getPrompt().getBounds(),
               juce::Rectangle<int> (loop.getX(), loop.getY() + 18, loop.getWidth(), 30));
    // The pulse over the play button, 5 wider on either side and 5 in from top and bottom.
    const auto play = overlay.getPlayButtonArea();
    EXPECT_EQ (
        overlay.getPulse().getBounds(),
        juce::Rectangle<int> (play.getX() - 5, play.getY() + 5, play.getWidth() + 10, play.getHeight() - 10));

    correcting().set (false);
    EXPECT_EQ (overlay.getParentComponent(), nullptr);
    EXPECT_FALSE (page->editBeatGridButton.getToggleState());

    // The page's own button switches it on and, clicked through the overlay, off again.
    clickOn (page->editBeatGridButton);
    EXPECT_TRUE (correcting().get());
    EXPECT_TRUE (overlayAttached (overlay));
    clickOn (page->editBeatGridButton);
    EXPECT_FALSE (correcting().get());
    EXPECT_FALSE (overlayAttached (overlay));

    // A resize of the window is followed.
    correcting().set (true);
    // Wider and lower than the 1200 by 800 it was opened with, so growing and shrinking are both
    // followed.
    window().setSize (1300, 760);
    uitest::pump (20);
    EXPECT_EQ (overlay.getBounds(), content()->getLocalBounds());
    EXPECT_EQ (overlay.getWidth(), 1300);
    // The holes depend on where the loop view has moved to, so the bar layer is compared with its
    // new place and not just with the new size.
    EXPECT_EQ (overlay.getBarLayer().getBounds(),
               overlay.getLocalArea (&loopContent, loopContent.getLocalBounds()));
}

TEST_F (EditPageTest, TheDrawnBarSetsPromptButtonsLoopAndPulseAndAcceptStartsTheCorrection)
{
    ASSERT_TRUE (hasDisplay);
    auto* page = openEditPage();
    ASSERT_NE (page, nullptr);
    auto& overlay = page->correctionOverlay;
    correcting().set (true);
    ASSERT_TRUE (overlayAttached (overlay));
    // The loop without a drawn bar is the visible range. Each case that draws no valid bar, and
    // each way back, is held against it.
    const auto normalLoop = viewState().zoomBounds.get();

    // A bar outside the tempo range can be cancelled but not accepted, and it is not looped. The
    // last flag stands for the engine's loop and the pulse together.
    struct Case
    {
        const char* name;
        double from, to;
        const char* prompt;
        bool accept, cancel, loops;
    };
    // 2 s in 4/4 is 120 bpm; 0.5 s 480 (above 180), 13 s about 18 (below 40). A click draws nothing. Each
    // bar starts away from the last one's ends, which a press would take hold of.
    const Case cases[] = {
        {"valid", 2.0, 4.0, "Press play to hear the bar looped.", true, true, true},
        {"too short", 9.0, 9.5, "Too short!", false, true, false},
        {"too long", 1.0, 14.0, "Too long!", false, true, false},
        {"valid again", 3.5, 5.5, "Press play to hear the bar looped.", true, true, true},
        {"a click", 8.0, 8.0, "Draw a bar...", false, false, false},
    };
    for (const auto& c : cases)
    {
        drawBar (overlay, c.from, c.to);
        EXPECT_EQ (overlay.getPrompt().getText(), c.prompt) << c.name;
        EXPECT_EQ (offered (overlay, overlay.getAcceptButton()), c.accept) << c.name;
        EXPECT_EQ (offered (overlay, overlay.getCancelButton()), c.cancel) << c.name;
        EXPECT_EQ (overlay.getPulse().isPulsing(), c.loops) << c.name;
        // The bar as it was really drawn. The engine's loop must equal it almost exactly, while
        // its length is held to the requested one within 0.05 s, because the pointer moves in
        // whole pixels.
        const auto bar = overlay.getBarLayer().getSelection();
        if (c.loops)
        {
            EXPECT_NEAR (loopBounds().getStart(), bar.getStart().inSeconds(), 1e-9) << c.name;
            EXPECT_NEAR (loopBounds().getEnd(), bar.getEnd().inSeconds(), 1e-9) << c.name;
            EXPECT_NEAR (bar.getLength().inSeconds(), c.to - c.from, 0.05) << c.name;
        }
        else
        {
            EXPECT_EQ (loopBounds(), normalLoop) << c.name;
        }
        if (c.cancel)
        {
            // Right-aligned to the bar's right end (or centred on a narrow bar), just above the loop view.
            const auto cancel = overlay.getCancelButton().getBounds();
            EXPECT_EQ (cancel.getBottom(), overlay.getBarLayer().getY()) << c.name;
            EXPECT_EQ (cancel.getWidth(), 30) << c.name;
            // The layer gives positions relative to itself, so its own x is added to get the bar's
            // right end in the overlay, where the buttons have their bounds.
            const int right = overlay.getBarLayer().getX() +
                              juce::roundToInt (overlay.getBarLayer().getXForTime (bar.getEnd()));
            // The room the buttons need: 30 for cancel alone, or 30 + 15 + 30 = 75 with accept
            // beside it.
            const int width = c.accept ? 75 : 30;
            const int barWidth = right - overlay.getBarLayer().getX() -
                                 juce::roundToInt (overlay.getBarLayer().getXForTime (bar.getStart()));
            // A bar narrower than its buttons has them centred instead, and their exact x is not
            // checked then.
            if (barWidth >= width)
            {
                EXPECT_EQ (cancel.getRight(), right) << c.name;
            }
            if (c.accept)
            {
                // Same size and height as cancel, 45 to the left: its width of 30 and a gap of 15.
                EXPECT_EQ (overlay.getAcceptButton().getBounds(), cancel.translated (-45, 0)) << c.name;
            }
        }
    }

    // A valid bar again; a press while playing keeps its loop and the pulse, while stopped it clears them.
    drawBar (overlay, 2.0, 4.0);
    ASSERT_TRUE (overlay.getPulse().isPulsing());
    // A copy, so that the comparison after the press is between the old loop and the present one.
    const auto looped = viewState().selectedLoopBounds.get();
    ASSERT_TRUE (looped.hasValue());
    engineState().setPlaying (true);
    auto& layer = overlay.getBarLayer();
    // At 10 s, well away from the bar from 2 to 4 s, so that the press starts a new bar and does
    // not take hold of an end.
    const auto pressAt = inWindow (layer).getPosition().toFloat() +
                         juce::Point<float> ((float)layer.getXForTime (10.0), layer.getHeight() / 2.0f);
    uitest::mouseEvent (peer(), pressAt, {});
    uitest::mouseEvent (peer(), pressAt, juce::ModifierKeys::leftButtonModifier);
    // Looked at between press and release: the press alone takes the buttons away and, depending
    // on whether the song plays, keeps or clears the loop.
    EXPECT_TRUE (viewState().selectedLoopBounds.get() == looped);
    EXPECT_TRUE (overlay.getPulse().isPulsing());
    EXPECT_FALSE (offered (overlay, overlay.getCancelButton()));
    uitest::mouseEvent (peer(), pressAt, {});
    engineState().setPlaying (false);
    uitest::mouseEvent (peer(), pressAt, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (viewState().selectedLoopBounds.get().hasValue());
    EXPECT_FALSE (overlay.getPulse().isPulsing());
    uitest::mouseEvent (peer(), pressAt, {});
    uitest::pump (20);

    // Cancel: back to drawing, stopped, normal looping.
    drawBar (overlay, 2.0, 4.0);
    ASSERT_TRUE (overlay.getPulse().isPulsing());
    engineState().setPlaying (true);
    // Cancel drops the bar, its loop and the playback, but correction mode stays on for another
    // try.
    clickOn (overlay.getCancelButton());
    EXPECT_EQ (overlay.getPrompt().getText(), "Draw a bar...");
    EXPECT_FALSE (offered (overlay, overlay.getCancelButton()));
    EXPECT_FALSE (offered (overlay, overlay.getAcceptButton()));
    EXPECT_FALSE (overlay.getBarLayer().hasSelection());
    EXPECT_FALSE (overlay.getPulse().isPulsing());
    EXPECT_FALSE (engineState().isPlaying());
    EXPECT_EQ (loopBounds(), normalLoop);
    EXPECT_TRUE (correcting().get());

    // Accept: a 3-second bar of 6/8 is 60 quarters a minute; the mode ends and the overlay goes.
    file().getAnalysis().timeSignature.set ({6, NoteValue::eighth()});
    settle();
    operations->takeCalls();
    drawBar (overlay, 1.0, 4.0);
    ASSERT_TRUE (offered (overlay, overlay.getAcceptButton()));
    // Read before the click, because accepting ends the mode and with it the drawn bar.
    const double start = overlay.getBarLayer().getSelection().getStart().inSeconds();
    const double length = overlay.getBarLayer().getSelection().getLength().inSeconds();
    operations->gate.reset();
    clickOn (overlay.getAcceptButton());
    // The gate is still closed here: mode, overlay and loop must be back to normal while the
    // correction is running, not once it is done.
    EXPECT_FALSE (correcting().get());
    EXPECT_FALSE (overlayAttached (overlay));
    EXPECT_EQ (loopBounds(), normalLoop);
    EXPECT_TRUE (reAnalysisRunning());
    operations->gate.signal();
    settle();
    // Six eighths are three quarters, hence the factor 2: a length of 3 s gives 6 / (3 * 2 / 60) =
    // 60. The value is worked out from the bar as drawn, so the text compared below matches to
    // three decimals even when the drag ended a pixel off.
    const double tempo = 6.0 / (length * 2.0 / 60.0);
    EXPECT_NEAR (tempo, 60.0, 1.5); // the drag lands on whole pixels
    EXPECT_EQ (operations->takeCalls(),
               std::vector<std::string> ({"correct " + juce::String (start, 3).toStdString() + " " +
                                          juce::String (tempo, 3).toStdString()}));
}

TEST_F (EditPageTest, LeavingCorrectionModeOtherwiseThanByAcceptOrCancelStopsTheDrawnBarsLoop)
{
    ASSERT_TRUE (hasDisplay);
    const auto normalLoop = juce::Range<double> (0.0, 16.0);
    struct Case
    {
        const char* name;
        std::function<void()> leave;
    };
    // Each way out is run against a freshly opened page with a looping bar. The second one
    // switches back to the main view at once, so that the checks find it showing.
    const Case cases[] = {
        {"switched off from elsewhere", [this] { correcting().set (false); }},
        {"another main-window page",
         [this]
         {
             viewState().mainWindowContent.set (Model::MainWindowContent::preferencesView);
             viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
         }},
        // The page goes: the song page takes its place, or the whole sidebar is closed by its shortcut.
        {"alt+e",
         [this] { uitest::pressKey (peer(), juce::KeyPress ('e', juce::ModifierKeys::altModifier, 0)); }},
        {"ctrl+b",
         [this]
         {
             uitest::pressKey (peer(), juce::KeyPress ('b', juce::ModifierKeys::ctrlModifier, 0));
             uitest::pumpUntil ([this] { return sidebars().empty(); });
         }},
    };
    for (const auto& c : cases)
    {
        // Alt+E leaves the edit page when it is already open, so each case must start from a
        // closed sidebar. Closing it and clearing the edit page's flag makes the key press in
        // openEditPage() open the page whatever the case before has left behind.
        if (sidebars().size() == 1)
        {
            viewState().isProjectSidebarShowing.set (false);
            ASSERT_TRUE (uitest::pumpUntil ([this] { return sidebars().empty(); }));
        }
        viewState().isProjectSidebarEditPageShowing.set (false);
        auto* page = openEditPage();
        ASSERT_NE (page, nullptr) << c.name;
        auto* overlay = &page->correctionOverlay;
        correcting().set (true);
        drawBar (*overlay, 2.0, 4.0);
        ASSERT_TRUE (overlay->getPulse().isPulsing()) << c.name;
        // Makes sure that the bar's loop differs from the normal one; otherwise finding the normal
        // loop afterwards would show nothing.
        ASSERT_NE (loopBounds(), normalLoop) << c.name;

        c.leave();
        uitest::pump (20);
        EXPECT_FALSE (correcting().get()) << c.name;
        EXPECT_EQ (loopBounds(), normalLoop) << c.name;
        const auto selected = viewState().selectedLoopBounds.get();
        // A selected loop without a value and one of no length both mean that nothing is selected.
        EXPECT_TRUE (!selected.hasValue() || selected.value().isEmpty()) << c.name;
        // No overlay is left over the window.
        for (auto* child : content()->getChildren())
            EXPECT_EQ (dynamic_cast<CorrectionOverlay*> (child), nullptr) << c.name;
        // The overlay belongs to the page, and closing the sidebar destroys both, so the pointer
        // may be used only while the page is still showing. This holds for the first two cases;
        // the two shortcuts take the page away.
        if (sidebars().size() == 1 && sidebars().front()->getImpl().editPage.isVisible())
        {
            EXPECT_FALSE (overlay->getBarLayer().hasSelection()) << c.name;
            EXPECT_FALSE (overlay->getPulse().isPulsing()) << c.name;
            EXPECT_FALSE (offered (*overlay, overlay->getCancelButton())) << c.name;
        }
    }
}

TEST_F (EditPageTest, ClicksReachThePageAndThePlayAndMetronomeButtonsThroughTheOverlayAndStopElsewhere)
{
    ASSERT_TRUE (hasDisplay);
    auto* page = openEditPage();
    ASSERT_NE (page, nullptr);
    auto& overlay = page->correctionOverlay;
    correcting().set (true);
    ASSERT_TRUE (overlayAttached (overlay));

    // The three helpers work in window coordinates: one converts the overlay's areas, one finds
    // the component that a click at a point would reach, and one tells whether that is the overlay
    // or something inside it.
    const auto inContent = [&] (juce::Rectangle<int> r) { return window().getLocalArea (&overlay, r); };
    const auto hit = [&] (juce::Point<int> p) { return window().getComponentAt (p); };
    const auto underOverlay = [&] (juce::Component* c) { return c == &overlay || overlay.isParentOf (c); };
    const auto play = inContent (overlay.getPlayButtonArea());
    const auto metronome = inContent (overlay.getMetronomeButtonArea());
    // An empty area would still have a centre, and the hits below would be taken at a meaningless
    // point.
    ASSERT_FALSE (play.isEmpty());
    ASSERT_FALSE (metronome.isEmpty());
    EXPECT_FALSE (underOverlay (hit (play.getCentre())));
    EXPECT_FALSE (underOverlay (hit (metronome.getCentre())));
    // Stricter than the two checks before: the point must not just miss the overlay but land
    // inside the page.
    EXPECT_TRUE (page->owner.isParentOf (hit (inWindow (page->resetButton).getCentre())));
    EXPECT_TRUE (underOverlay (hit ({window().getWidth() - 5, 5})));                 // the top bar
    EXPECT_TRUE (underOverlay (hit ({window().getWidth() - 5, play.getCentreY()}))); // the bar's right end
    EXPECT_TRUE (underOverlay (hit (inWindow (sidebars().front()->getImpl().editButton).getCentre())));

    // The metronome's click runs its command; a click on the sidebar's own button outside the page does
    // nothing.
    const bool metronomeOn = engineState().isMetronomeEnabled.get();
    clickAt (metronome.getCentre());
    EXPECT_TRUE (uitest::pumpUntil ([&] { return engineState().isMetronomeEnabled.get() != metronomeOn; }));
    clickOn (sidebars().front()->getImpl().editButton);
    EXPECT_TRUE (viewState().isProjectSidebarEditPageShowing.get());
    EXPECT_TRUE (correcting().get());
}

TEST_F (EditPageTest, TheDimmedWindowMatchesItsReference)
{
    ASSERT_TRUE (hasDisplay);
    auto* page = openEditPage();
    ASSERT_NE (page, nullptr);
    auto& overlay = page->correctionOverlay;
    // Taken before the mode is switched on. It is the base for the expected colours and for the
    // last comparison, so nothing else may change the picture in between.
    const auto before = uitest::render (*content());
    correcting().set (true);
    uitest::pump (20);
    const auto dimmed = uitest::render (*content());
    // Kept before the comparison, so the picture is there to look at when the comparison fails.
    Vendrall::testing::keepScreenshot (dimmed, "correction-overlay-dimmed.png");
    uitest::expectMatchesReference (
        dimmed, juce::File (VENDRALL_MAINVIEW_TESTDATA).getChildFile ("correction-overlay-dimmed.png"));

    // Dimmed by the overlay's colour outside the holes; unchanged in the loop view, the page and the buttons.
    const auto expectDimmed = [&] (juce::Point<int> p, bool shouldBeDimmed, const char* what)
    {
        // The expected colour is worked out from the undimmed pixel, so these checks hold whatever
        // the view shows at that point. The distance of 2 leaves room for rounding when the
        // colours are blended.
        const auto expected = shouldBeDimmed
                                  ? before.getPixelAt (p.x, p.y).overlaidWith (CorrectionOverlay::dimColour)
                                  : before.getPixelAt (p.x, p.y);
        EXPECT_LE (uitest::colourDistance (dimmed.getPixelAt (p.x, p.y), expected), 2) << what;
    };
    const auto inContent = [&] (juce::Rectangle<int> r) { return content()->getLocalArea (&overlay, r); };
    expectDimmed ({content()->getWidth() - 5, 5}, true, "top bar");
    expectDimmed (inContent (overlay.getLoopViewArea()).getCentre(), false, "loop view");
    expectDimmed (inContent (overlay.getHostArea()).getCentre(), false, "edit page");
    expectDimmed (inContent (overlay.getPlayButtonArea()).getCentre(), false, "play button");
    expectDimmed (inContent (overlay.getMetronomeButtonArea()).getCentre(), false, "metronome button");
    expectDimmed ({20, content()->getHeight() / 3}, true, "the sidebar's cover beside the page");

    correcting().set (false);
    uitest::pump (20);
    // After the mode is off not one pixel may stay changed, such as a leftover of the dimming or
    // the prompt.
    EXPECT_EQ (uitest::compareImages (uitest::render (*content()), before, 2).shareOfPixelsOff, 0.0);
}

TEST (CorrectionOverlayPulse, ThePulseIsStrongestAtTheHalfSecondAndGoneAtTheWholeOne)
{
    CorrectionOverlay::AnimatedOverlay pulse;
    // The pulse reads its time from this variable through the clock below, so the test sets the
    // moment directly and does not have to wait.
    juce::int64 now = 0;
    pulse.clock = [&now] { return now; };
    const auto colour = CorrectionOverlay::dimColour;
    EXPECT_EQ (pulse.getCurrentFill(), juce::Colours::transparentBlack) << "not pulsing";

    pulse.startPulse (colour);
    // The share depends on the place within the second: 12250 is a quarter in and halfway up,
    // 12500 the peak, 12750 halfway down. At 12999 hardly anything is left, and the tolerance
    // below takes it as zero.
    const std::pair<juce::int64, float> cases[] = {{12000, 0.0f}, {12500, 1.0f}, {12250, 0.5f},
                                                   {12750, 0.5f}, {12999, 0.0f}, {13000, 0.0f}};
    for (const auto& [millis, share] : cases)
    {
        // With an alpha of 100, say, 12250 expects 50, and 49 to 51 pass.
        now = millis;
        // The colour's alpha scaled by the share (one step of rounding).
        EXPECT_NEAR (pulse.getCurrentFill().getAlpha(), colour.getAlpha() * share, 1.0) << millis;
    }
    pulse.stopPulse();
    // The moment of the strongest pulse, so a transparent fill can come from the stop alone and
    // not from the time.
    now = 12500;
    EXPECT_EQ (pulse.getCurrentFill(), juce::Colours::transparentBlack) << "stopped";
}

} // namespace
