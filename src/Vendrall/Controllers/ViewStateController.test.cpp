/*
 * Drives a ViewStateController over a generated song and checks what it leaves in the model and
 * what it asks of its surroundings. Most tests write the song, set a region and step size, make
 * one call or property change, and compare the resulting region with a row of a table. The main
 * view hooks and playback are replaced by recorders, and clock and processor speed by plain
 * variables, so results don't depend on the machine. Reactions that are posted or run on timers
 * show up only once the test pumps messages. A second fixture puts the controller beside the real
 * transport and engine.
 */
#include "ViewStateController.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/SectionController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>

#include <gtest/gtest.h>

#include <vector>

namespace ostrel::Vendrall
{
namespace
{
using Range = juce::Range<double>;

// The generated song: 4/4, an eighth-note beat every 0.25 s from 0.5 s (bars of 2 s starting at 0.5, 2.5,
// ...), 40 s long; beat k lies at 0.5 + 0.25 k (k = 0 ... 155, the last at 39.25). In the grids that start
// with the song start, beat k is point k + 1.
constexpr double generatedSongLength = 40.0;
// The song ends inside a bar: 156 = 19 x 8 + 4, so the bar line at 38.5 s (beat 152) is followed
// by three more beats and then the song end. This is why the last beat, bar, four-bar and section
// steps in the tables end at 40 and have odd lengths.
constexpr int numBeats = 156;
// Multiples of 0.25 are exact in binary floating point, so the beat times carry no rounding error
// into the grids.
double beat (int k)
{
    return 0.5 + 0.25 * k;
}

/** What the main window and the main view were asked to do. */
struct RecordingMainView : ViewStateController::MainViewHooks
{
    void showMainMenu() override { calls.push_back ("menu"); }
    void showProjectSidebar() override { calls.push_back ("sidebar"); }
    void setLoopViewContent (juce::Component* content) override
    {
        // Only whether the content was null is kept, since that is what tells removing from
        // installing.
        calls.push_back (content == nullptr ? "no loop view content" : "loop view content");
    }
    std::vector<juce::String> calls;
};

/** The transport and the engine as far as this controller reaches them. */
struct RecordingPlayback : ViewStateController::Playback
{
    // Records and does nothing else: neither the document's "startPosition" nor the play position
    // changes here. Whatever a test finds there with this playback connected was written by
    // someone else.
    void setStartPosition (double seconds, bool snapToBeat) override
    {
        // Both lists grow by one for each call, so the same index in each describes the same call.
        startPositions.push_back (seconds);
        snapped.push_back (snapToBeat);
    }
    void setPlayPosition (double seconds) override { playPositions.push_back (seconds); }
    std::vector<double> startPositions, playPositions;
    std::vector<bool> snapped;
};

/** A region change seen from outside: the region and the auto-scroll flag at that moment. */
struct ZoomWatcher : ModelPropertyListener
{
    explicit ZoomWatcher (Model::ViewState& v) : view (v) { listenTo (view.zoomBounds); }
    // The watcher lives in a test's body and goes before the view state it listens to, so it has
    // to unregister itself.
    ~ZoomWatcher() override { unlistenAll(); }
    // The property's spec can be ignored because the watcher listens to "zoomBounds" alone.
    void propertyChanged (const ModelPropertySpec&) override
    {
        changes.push_back (view.zoomBounds.get());
        // Read inside the callback because the flag is up only while the region is being changed;
        // read after the change it is false again.
        autoScrollingDuringChange.push_back (view.isAutoScrollingInPlayToEndMode.get());
    }
    Model::ViewState& view;
    std::vector<Range> changes;
    std::vector<bool> autoScrollingDuringChange;
};

/** The generated song with sections starting at 0.5, 8.5, 12.5, 24.5 and 32.5 s, analysed. */
void writeGeneratedSong (Model::File& file)
{
    // The order matters: beats and sections first, then the grids made from them, and the analysed
    // state last, because listeners react to that state and need the finished grids.
    auto& analysis = file.getAnalysis();
    file.length.set (juce::RelativeTime (generatedSongLength));
    analysis.timeSignature.set (MusicTheory::TimeSignature::fourFour());
    // Eight eighths of 0.25 s fill a 2 s bar, so k % 8 is the beat's place in its bar. Beat 40, at
    // 10.5 s, has place 0 and starts one.
    for (int k = 0; k < numBeats; ++k)
        analysis.beats.addBeat (beat (k), k % 8);
    const char* labels[] = {"Intro", "Verse", "Bridge", "Chorus", "Outro"};
    // Each start is a bar line (beats 0, 32, 48, 96 and 128). The sections are 4, 2, 6 and 4 bars
    // long, all different from a neighbour's length, and the last runs 7.5 s to the song end.
    const double starts[] = {0.5, 8.5, 12.5, 24.5, 32.5};
    for (int i = 0; i < 5; ++i)
        analysis.sections.addSection (starts[i], 0, labels[i]);
    file.updateGrids();
    file.setState (Model::File::analysed);
}

// Adds the controller under test to the application and connects it to the recorders. The clock
// and speed members are declared before the controller because its environment reads them, and
// members are built in the order of their declaration.
struct ViewStateTest : testing::ControllerTest
{
    // The clock stands still until a test moves it, so elapsed time is exact however slowly the
    // test runs.
    std::int64_t clockMs = 100000;
    // At this speed a glide of the preview lasts exactly 0.5 s.
    int cpuMegahertz = 1500;

    // The environment's functions capture the fixture and not the values, so a test may change
    // speed or clock after the controller is built and the next reading sees it.
    ViewStateController& controller = application->addController (std::make_unique<ViewStateController> (
        *application,
        ViewStateController::Environment{[this] { return cpuMegahertz; }, [this] { return clockMs; }}));
    RecordingMainView mainView;
    RecordingPlayback playback;

    // The controller starts out with the playback it made itself; from here on start positions and
    // jumps end up in the recorder instead.
    ViewStateTest()
    {
        controller.setMainViewHooks (&mainView);
        controller.setPlayback (&playback);
    }

    Model::File& file() { return model().file; }
    Model::ViewState& view() { return file().getViewState(); }
    Model::EngineState& engineState() { return file().getEngineState(); }

    void writeSong() { writeGeneratedSong (file()); }

    // Sets the step size, then the region, which is cut to the song but not put on any grid:
    // (11.2, 14.9) stays as it is. The song's length must be set before, or the region becomes (0,
    // 0). The argument is a copy because the clamp writes into it.
    void setRegion (Range region, int stepSize)
    {
        view().zoomStepSize.set (static_cast<Model::ZoomStepSize> (stepSize));
        controller.clampRangeToSong (region);
    }

    Range region() { return view().zoomBounds.get(); }
    int stepSize() { return static_cast<int> (view().zoomStepSize.get()); }
    double startPosition() { return engineState().startPosition.get().inSeconds(); }
    Range loopBounds()
    {
        const auto l = engineState().loopBounds.get();
        return {l.getStart().inSeconds(), l.getEnd().inSeconds()};
    }
};

// The tolerance allows for rounding in computed ends. The text names the table row, and since
// these are EXPECTs a failing row doesn't stop the ones after it.
void expectRange (Range actual, Range expected, const juce::String& what)
{
    EXPECT_NEAR (actual.getStart(), expected.getStart(), 1e-9) << what;
    EXPECT_NEAR (actual.getEnd(), expected.getEnd(), 1e-9) << what;
}

TEST_F (ViewStateTest, TheProcessorSpeedComesFromTheEnvironmentWhenAsked)
{
    // Read at each call, so views built later see the source's current answer, 0 (unknown) included.
    for (const int megahertz : {1500, 0, 3700})
    {
        cpuMegahertz = megahertz;
        EXPECT_EQ (controller.getCpuSpeedMegahertz(), megahertz);
    }
    // Without a source the framework's reading counts.
    ViewStateController plain (*application);
    // This controller got an empty environment, so both sides of the comparison come from the
    // framework.
    EXPECT_EQ (plain.getCpuSpeedMegahertz(), juce::SystemStats::getCpuSpeedInMegahertz());
}

// Each end is limited to 0 ... 40 on its own. A range partly outside is therefore cut, and one
// wholly outside collapses onto the nearer end of the song: (-5, -2) gives (0, 0) and (41, 45)
// gives (40, 40).
TEST_F (ViewStateTest, ClampingToTheSong)
{
    writeSong();
    struct Case
    {
        Range asked, result;
    };
    // juce::Range never ends before its start, so the ends are given in order.
    const Case cases[] = {
        {{-1.0, 3.0}, {0.0, 3.0}},    {{39.0, 45.0}, {39.0, 40.0}}, {{-5.0, -2.0}, {0.0, 0.0}},
        {{41.0, 45.0}, {40.0, 40.0}}, {{12.0, 13.0}, {12.0, 13.0}}, {{-3.0, 50.0}, {0.0, 40.0}},
    };
    for (const auto& c : cases)
    {
        // A copy, because the call changes its argument; the row's original stays const.
        auto range = c.asked;
        controller.clampRangeToSong (range);
        expectRange (range, c.result, "in place");
        expectRange (region(), c.result, "the region");
    }

    // Without a song every region is (0, 0).
    file().length.set (juce::RelativeTime (0.0));
    Range range (3.0, 5.0);
    controller.clampRangeToSong (range);
    expectRange (region(), {0.0, 0.0}, "no song");
}

// A step interval runs from one grid point to the next, with the song end closing the last. Beats
// and bars take the point nearest to the start, sections the one at or before it. The beat grid
// also contains the song start, the other two don't: from 0.0 a bar step gives (0.5, 2.5).
TEST_F (ViewStateTest, StepIntervalsForEveryStepSize)
{
    writeSong();
    struct Case
    {
        const char* what;
        Range zoom; // the region, whose start aligns the bar and four-bar steps
        double from;
        int stepSize;
        Range result;
    };
    // Four-bar points lie 8 s apart, counted from the region's start: from 10.5 they are 2.5,
    // 10.5, 18.5, 26.5 and 34.5, hence the first and last four-bar rows. For sections 12.0 is
    // nearer to 12.5 but lies in the section from 8.5. At 40.0 no point follows, so the last two
    // points form the interval.
    const Case cases[] = {
        {"no step size", {10.5, 12.5}, 11.0, 0, {0.0, 0.0}},
        {"beat: the nearest beat", {10.5, 12.5}, 10.6, 4, {10.5, 10.75}},
        {"beat: from the song start", {10.5, 12.5}, 0.1, 4, {0.0, 0.5}},
        {"beat: the last beat runs to the song end", {10.5, 12.5}, 39.3, 4, {39.25, 40.0}},
        {"beat: at the song end, the last two points", {10.5, 12.5}, 40.0, 4, {39.25, 40.0}},
        {"bar: the nearest bar line", {10.5, 12.5}, 11.4, 3, {10.5, 12.5}},
        {"bar: before the first bar", {10.5, 12.5}, 0.0, 3, {0.5, 2.5}},
        {"bar: the last bar runs to the song end", {10.5, 12.5}, 39.5, 3, {38.5, 40.0}},
        {"bar: bars counted from a region starting on the third beat", {11.5, 13.5}, 11.6, 3, {11.5, 13.5}},
        {"four bars: counted from the region's bar", {10.5, 12.5}, 11.0, 2, {10.5, 18.5}},
        {"four bars: the first one starts on bar 2", {10.5, 12.5}, 0.0, 2, {2.5, 10.5}},
        {"four bars: the last runs to the song end", {10.5, 12.5}, 36.0, 2, {34.5, 40.0}},
        {"sections: the section containing the start", {10.5, 12.5}, 12.0, 1, {8.5, 12.5}},
        {"sections: a start a hair before a section counts as on it", {10.5, 12.5}, 12.4995, 1, {12.5, 24.5}},
        {"sections: before the first section", {10.5, 12.5}, 0.0, 1, {0.5, 8.5}},
        {"sections: the last one runs to the song end", {10.5, 12.5}, 35.0, 1, {32.5, 40.0}},
        {"sections: at the song end, the last two points", {10.5, 12.5}, 40.0, 1, {32.5, 40.0}},
    };
    for (const auto& c : cases)
    {
        // The current step size is 3 in every row, whatever size is asked for below, which shows
        // that the parameter decides and not the view state.
        setRegion (c.zoom, 3);
        // Only the start of this range picks the step; its length of 1 s plays no part.
        expectRange (controller.getLoopBoundsForStepSize ({c.from, c.from + 1.0}, c.stepSize, false),
                     c.result, c.what);
    }
}

// Following uses the interval that contains the play position, not the nearest point. The bar line
// nearest to 20.1 is 20.5, yet the expected bar is (18.5, 20.5).
TEST_F (ViewStateTest, FollowingThePlayPositionPicksTheStepThatHoldsIt)
{
    writeSong();
    setRegion ({10.5, 12.5}, 3);
    engineState().isLooping.set (true);
    engineState().setPlaying (true);
    // No messages are pumped in this test, so the posted reaction to a new play position can't run
    // and the region is still (10.5, 12.5) in every call below.
    engineState().setPlayPosition (20.1);

    expectRange (controller.getLoopBoundsForStepSize (region(), 3, true), {18.5, 20.5}, "bar");
    expectRange (controller.getLoopBoundsForStepSize (region(), 1, true), {12.5, 24.5}, "section");
    // Beats never follow the play position.
    expectRange (controller.getLoopBoundsForStepSize (region(), 4, true), {10.5, 10.75}, "beat");
    expectRange (controller.getLoopBoundsForStepSize (region(), 3, false), {10.5, 12.5},
                 "not asked to follow");

    engineState().setPlaying (false);
    expectRange (controller.getLoopBoundsForStepSize (region(), 3, true), {10.5, 12.5}, "not playing");
}

// Covers the three modes at both edges, with the limits at either end of the song. The current
// region stands for "nothing to move", so rows that aren't enabled expect their own region back,
// from the computation as well as from the move.
TEST_F (ViewStateTest, NavigationCommandsMoveAndResizeTheRegion)
{
    writeSong();
    using VSC = ViewStateController;
    struct Case
    {
        const char* what;
        Range zoom;
        int stepSize, mode, edge;
        bool enabled;
        Range result;
    };
    // Scrolling keeps the length in beat steps, not in seconds. Eight steps back from the song end
    // lead to 37.5, because the step from 39.25 to 40 counts as one; the region grows to 2.5 s. At
    // the start the step from 0 to 0.5 is one too, so eight steps end at 2.25. A section scroll
    // starts on the neighbouring section's start: from (8.5, 12.5) backwards that is 0.5, and 16
    // beats give (0.5, 4.5).
    const Case cases[] = {
        {"scroll a bar forwards", {10.5, 12.5}, 3, VSC::scroll, 1, true, {12.5, 14.5}},
        {"scroll a bar backwards", {10.5, 12.5}, 3, VSC::scroll, 0, true, {8.5, 10.5}},
        {"scroll four bars forwards", {10.5, 18.5}, 2, VSC::scroll, 1, true, {18.5, 26.5}},
        {"scroll a beat backwards", {10.5, 10.75}, 4, VSC::scroll, 0, true, {10.25, 10.5}},
        {"scroll forwards near the end: only as far as beats remain",
         {36.5, 38.5},
         3,
         VSC::scroll,
         1,
         true,
         {37.5, 40.0}},
        {"scroll forwards at the end: stops at the last point",
         {37.5, 40.0},
         3,
         VSC::scroll,
         1,
         false,
         {37.5, 40.0}},
        {"scroll backwards near the start: down to the song start",
         {0.5, 2.5},
         3,
         VSC::scroll,
         0,
         true,
         {0.0, 2.25}},
        {"scroll backwards at the start", {0.0, 2.25}, 3, VSC::scroll, 0, false, {0.0, 2.25}},
        {"a one-bar region cannot shrink at its start", {10.5, 12.5}, 3, VSC::reduce, 0, false, {10.5, 12.5}},
        {"a one-bar region cannot shrink at its end", {10.5, 12.5}, 3, VSC::reduce, 1, false, {10.5, 12.5}},
        {"reduce three bars at the start", {10.5, 16.5}, 3, VSC::reduce, 0, true, {12.5, 16.5}},
        {"reduce three bars at the end", {10.5, 16.5}, 3, VSC::reduce, 1, true, {10.5, 14.5}},
        {"expand at the start", {10.5, 12.5}, 3, VSC::expand, 0, true, {8.5, 12.5}},
        {"expand at the end", {10.5, 12.5}, 3, VSC::expand, 1, true, {10.5, 14.5}},
        {"expand a beat region at the end", {10.5, 10.75}, 4, VSC::expand, 1, true, {10.5, 11.0}},
        {"expand at the start from the song start", {0.0, 2.25}, 3, VSC::expand, 0, false, {0.0, 2.25}},
        {"expand at the end up to the song end", {38.5, 40.0}, 3, VSC::expand, 1, false, {38.5, 40.0}},
        // Without a section controller a section scroll keeps the region's length in beats.
        {"scroll a section forwards", {8.5, 12.5}, 1, VSC::scroll, 1, true, {12.5, 16.5}},
        {"scroll a section backwards", {8.5, 12.5}, 1, VSC::scroll, 0, true, {0.5, 4.5}},
        {"an unknown mode", {10.5, 12.5}, 3, 3, 1, false, {10.5, 12.5}},
    };
    for (const auto& c : cases)
    {
        setRegion (c.zoom, c.stepSize);
        // The two queries leave the region alone, so they have to come before the move that
        // changes it.
        EXPECT_EQ (controller.canMoveLoopBounds (c.mode, c.edge), c.enabled) << c.what;
        expectRange (controller.computeMovedLoopBounds (c.mode, c.edge), c.result, c.what);
        controller.moveLoopBounds (c.mode, c.edge);
        expectRange (region(), c.result, c.what);
    }

    // Before the analysis is applied nothing moves.
    file().setState (Model::File::audioLoaded);
    // Setting a region still works, as the clamp needs just the song's length; it is the moves
    // that need an analysed song.
    setRegion ({10.5, 12.5}, 3);
    EXPECT_FALSE (controller.canMoveLoopBounds (VSC::scroll, 1));
    controller.moveLoopBounds (VSC::scroll, 1);
    expectRange (region(), {10.5, 12.5}, "not analysed");
}

// With a section controller present, a region that is exactly one section turns into the
// neighbouring section, whatever its length; another region goes to the next section's start and
// keeps its own length.
TEST_F (ViewStateTest, SectionStepsWithTheSectionController)
{
    // Added after the view state controller was built, so that one can't have looked it up in its
    // constructor. It is in place before the song is written and becomes analysed.
    application->addController (std::make_unique<SectionController> (*application));
    writeSong();
    using VSC = ViewStateController;
    struct Case
    {
        const char* what;
        Range zoom;
        int edge;
        Range result;
    };
    // (8.5, 12.5) is 4 s long and becomes the 12 s of (12.5, 24.5). (8.5, 10.5) is only part of a
    // section: it starts at 12.5 too but keeps its eight beats and ends at 14.5.
    const Case cases[] = {
        {"one section: to the next section", {8.5, 12.5}, 1, {12.5, 24.5}},
        {"one section: to the previous section", {8.5, 12.5}, 0, {0.5, 8.5}},
        {"one section to the last one", {24.5, 32.5}, 1, {32.5, 40.0}},
        // A region that is not one section keeps its length in beats.
        {"not one section", {8.5, 10.5}, 1, {12.5, 14.5}},
    };
    for (const auto& c : cases)
    {
        setRegion (c.zoom, 1);
        controller.moveLoopBounds (VSC::scroll, c.edge);
        expectRange (region(), c.result, c.what);
    }
}

TEST_F (ViewStateTest, MovingTheRegionWhilePlayingWithoutLoopingMovesPlayback)
{
    writeSong();
    struct Case
    {
        bool looping, playing, jumps;
    };
    // Of these rows only playing without looping makes playback jump; the region itself scrolls in
    // all three.
    const Case cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases)
    {
        setRegion ({10.5, 12.5}, 3);
        engineState().isLooping.set (c.looping);
        engineState().setPlaying (c.playing);
        // Cleared after the setup, so that the list holds only what the move below caused.
        playback.playPositions.clear();

        controller.moveLoopBounds (ViewStateController::scroll, 1);
        expectRange (region(), {12.5, 14.5}, "scrolled");
        EXPECT_EQ (playback.playPositions, c.jumps ? std::vector<double>{12.5} : std::vector<double>{})
            << c.looping << c.playing;

        // Playback is stopped so that the next row sets its region and looping from a stopped
        // state.
        engineState().setPlaying (false);
    }

    // Without playback connected the region still moves.
    controller.setPlayback (nullptr);
    engineState().isLooping.set (false);
    engineState().setPlaying (true);
    // The region is still the last row's (12.5, 14.5), so one more bar gives (14.5, 16.5).
    controller.moveLoopBounds (ViewStateController::scroll, 1);
    expectRange (region(), {14.5, 16.5}, "scrolled without playback");
    engineState().setPlaying (false);
}

// Increasing the number makes the step finer, from 1 (section) to 4 (beat). An anchor keeps its
// relative place in the region while the length changes, and 0 means no anchor, in which case the
// region becomes the step interval itself.
TEST_F (ViewStateTest, StepSizeChangesAndTheirLimits)
{
    writeSong();
    struct Case
    {
        const char* what;
        int from;
        bool increase, apply;
        double anchor;
        int to;
        Range result; // from the region (10.5, 12.5)
    };
    // The anchor 11.5 lies halfway through (10.5, 12.5). A beat is 0.25 s long, so the new start
    // is 11.5 - 0.5 x 0.25 = 11.375. The anchor 12.5 is the region's end, so four bars of 8 s end
    // there and start at 4.5. At either limit the region stays, even with apply set.
    const Case cases[] = {
        {"bar to beat, applied", 3, true, true, 0.0, 4, {10.5, 10.75}},
        {"bar to beat around the region's middle", 3, true, true, 11.5, 4, {11.375, 11.625}},
        {"bar to four bars", 3, false, true, 0.0, 2, {10.5, 18.5}},
        {"bar to four bars around the region's end", 3, false, true, 12.5, 2, {4.5, 12.5}},
        {"four bars to sections ignores the anchor", 2, false, true, 11.5, 1, {8.5, 12.5}},
        {"not applied", 3, true, false, 0.0, 4, {10.5, 12.5}},
        {"beat is the finest", 4, true, true, 11.0, 4, {10.5, 12.5}},
        {"sections are the coarsest", 1, false, true, 11.0, 1, {10.5, 12.5}},
    };
    for (const auto& c : cases)
    {
        // Each row starts from the same region, so an earlier row's resizing doesn't reach the
        // next one.
        setRegion ({10.5, 12.5}, c.from);
        if (c.increase)
            controller.increaseZoomStepSize (c.apply, c.anchor);
        else
            controller.decreaseZoomStepSize (c.apply, c.anchor);
        // The size changes without apply as well; only the region then stays what it was.
        EXPECT_EQ (stepSize(), c.to) << c.what;
        expectRange (region(), c.result, c.what);
    }
}

TEST_F (ViewStateTest, TouchGesturesRefineCoarsenAndSnapToBars)
{
    writeSong();
    // 11.2 is 0.7 s from the bar line at 10.5 and 1.3 s from the one at 12.5; 14.9 is nearest to
    // 14.5. The ends snap separately, so the length may change, here from 3.7 s to 4 s.
    setRegion ({11.2, 14.9}, 3);
    controller.snapLoopToBars();
    expectRange (region(), {10.5, 14.5}, "snapped to bars");

    // From four bars: the region moves to the bar before the time, then becomes that bar.
    setRegion ({10.5, 18.5}, 2);
    controller.refineStepAtTime (15.0);
    EXPECT_EQ (stepSize(), 3);
    expectRange (region(), {14.5, 16.5}, "refined from four bars");

    // Coarser around 15.5 (the middle of the bar): four bars shifted to keep it there, then onto bars.
    controller.coarsenStepAtTime (15.5);
    // The time is the middle of (14.5, 16.5), so the 8 s region first becomes (11.5, 19.5). Both
    // ends then lie exactly between two bar lines, and both go to the earlier one, which gives
    // (10.5, 18.5).
    EXPECT_EQ (stepSize(), 2);
    expectRange (region(), {10.5, 18.5}, "coarsened");

    // From a bar to beats: the beat keeps the time's place and stays off the bar lines.
    setRegion ({10.5, 12.5}, 3);
    controller.refineStepAtTime (11.5);
    EXPECT_EQ (stepSize(), 4);
    // 11.375 lies between the beats at 11.25 and 11.5: here the place of the time counts for more
    // than the grid.
    expectRange (region(), {11.375, 11.625}, "refined to a beat");
}

// Follows the saved region through its life: zooming into a bar from a longer region stores it,
// the next toggle or an explicit restore brings it back, and widening the zoomed bar drops it.
// Each step continues from the region the one before has left.
TEST_F (ViewStateTest, BarZoomSavedRestoredAndForgotten)
{
    writeSong();
    setRegion ({10.5, 18.5}, 2);
    controller.toggleBarZoomAtTime (15.0);
    EXPECT_EQ (stepSize(), 3);
    expectRange (region(), {14.5, 16.5}, "zoomed into the bar at 15 s");

    // While a region is saved, the toggle goes back to it and the time it is given doesn't pick a
    // bar.
    controller.toggleBarZoomAtTime (15.0);
    EXPECT_EQ (stepSize(), 2);
    expectRange (region(), {10.5, 18.5}, "back out");

    // Widening the zoomed bar forgets the region saved before it.
    controller.toggleBarZoomAtTime (15.0);
    controller.moveLoopBounds (ViewStateController::expand, 1);
    expectRange (region(), {14.5, 18.5}, "widened");
    // Has no effect when nothing is saved, so it may be called without asking first.
    controller.restoreZoomBeforeBarZoom();
    expectRange (region(), {14.5, 18.5}, "nothing to restore");
    controller.toggleBarZoomAtTime (17.0);
    expectRange (region(), {16.5, 18.5}, "zooms in again instead of restoring");

    // Moving the zoomed bar keeps what was saved; from a region no longer than a bar nothing is saved.
    setRegion ({10.5, 18.5}, 2);
    // The region has just been set to four bars, wider than the bar zoomed into before, so this
    // toggle zooms in and doesn't go back.
    controller.toggleBarZoomAtTime (11.0);
    controller.moveLoopBounds (ViewStateController::scroll, 1);
    controller.restoreZoomBeforeBarZoom();
    expectRange (region(), {10.5, 18.5}, "restored after scrolling the bar");

    // A single beat is shorter than the bar to be zoomed into, so nothing is saved and the second
    // toggle below picks another bar instead of returning here.
    setRegion ({14.5, 14.75}, 4);
    controller.toggleBarZoomAtTime (15.0);
    expectRange (region(), {14.5, 16.5}, "from a beat");
    controller.toggleBarZoomAtTime (21.0);
    expectRange (region(), {20.5, 22.5}, "nothing saved: zooms again");
    EXPECT_EQ (stepSize(), 3);
}

// Snapped moves keep the region's length in beats; unsnapped ones ignore the old length and take
// the step interval that holds the time, so the 0.5 s of (10.5, 11.0) becomes a full bar or a
// single beat.
TEST_F (ViewStateTest, MovingToATime)
{
    writeSong();
    // A local object, since the calls below receive a pointer to it; it has to live until the loop
    // has ended.
    const auto bars = file().getGrids().getGrid (Model::Grid::Resolution::bar, Model::Grid::Alignment::none,
                                                 0, 1, Model::Grid::TupletMode::straight);
    struct Case
    {
        const char* what;
        Range zoom;
        int stepSize;
        double time;
        bool snap, onlyIfOutside, barsAsCandidates;
        Range result;
    };
    // With onlyIfOutside the region moves by whole lengths of its own: from 10.5 in steps of 2 s
    // the time 31.0 is reached at 30.5. For 0.2 the lengths back from 12.5 would stop at 0.5,
    // after the time, so the region starts at the song start and its eight beat steps end at 2.25.
    // Without onlyIfOutside it starts on the last grid point before the time: 20.0 among beats,
    // 18.5 among bar lines, 12.5 among sections.
    const Case cases[] = {
        {"inside: stays", {10.5, 12.5}, 3, 11.0, true, true, false, {10.5, 12.5}},
        {"after: whole region lengths on", {10.5, 12.5}, 3, 12.6, true, true, false, {12.5, 14.5}},
        {"far after", {10.5, 12.5}, 3, 31.0, true, true, false, {30.5, 32.5}},
        {"before", {12.5, 14.5}, 3, 3.1, true, true, false, {2.5, 4.5}},
        {"before the first region length", {12.5, 14.5}, 3, 0.2, true, true, false, {0.0, 2.25}},
        {"anywhere: the beat before the time", {10.5, 12.5}, 3, 20.1, true, false, false, {20.0, 22.0}},
        {"bar lines as candidates", {10.5, 12.5}, 3, 20.1, true, false, true, {18.5, 20.5}},
        {"by sections: the region starts on the section",
         {10.5, 12.5},
         1,
         20.0,
         true,
         false,
         false,
         {12.5, 14.5}},
        {"near the song end: the last beats", {10.5, 12.5}, 3, 39.9, true, false, false, {37.5, 40.0}},
        {"unsnapped: the step interval holding the time",
         {10.5, 11.0},
         3,
         20.1,
         false,
         true,
         false,
         {18.5, 20.5}},
        {"unsnapped beats", {10.5, 11.0}, 4, 20.1, false, true, false, {20.0, 20.25}},
        {"unsnapped at the song end", {10.5, 11.0}, 3, 40.0, false, true, false, {38.5, 40.0}},
    };
    for (const auto& c : cases)
    {
        setRegion (c.zoom, c.stepSize);
        // A null grid means the beat grid, and the final 0 the step size that setRegion has put
        // into the view state.
        controller.moveLoopToTime (c.time, c.snap, c.onlyIfOutside, c.barsAsCandidates ? &bars : nullptr, 0);
        expectRange (region(), c.result, c.what);
    }
}

TEST_F (ViewStateTest, DraggingShiftsTheRegionOnBeats)
{
    writeSong();
    struct Case
    {
        Range zoom;
        int stepSize;
        double delta;
        Range result;
    };
    // The shift is limited to the song first and snapped afterwards. 1.1 gives (11.6, 13.6), whose
    // nearest beats are 11.5 and 13.5. -100 stops at (0, 2), so the length survives the limit;
    // only then does the start go to 0.5 where the grid lacks the song start.
    const Case cases[] = {
        {{10.5, 12.5}, 3, 1.1, {11.5, 13.5}},
        {{10.5, 12.5}, 3, 100.0, {38.0, 40.0}},
        {{10.5, 12.5}, 3, -100.0, {0.5, 2.0}}, // the song start is a point only in beat steps
        {{10.5, 12.5}, 4, -100.0, {0.0, 2.0}},
    };
    for (const auto& c : cases)
    {
        setRegion (c.zoom, c.stepSize);
        controller.shiftLoopBounds (c.delta);
        expectRange (region(), c.result, juce::String (c.delta));
    }
}

TEST_F (ViewStateTest, FollowingPlaybackOnlyWhenThePositionLeavesTheRegion)
{
    writeSong();
    setRegion ({10.5, 12.5}, 3);
    engineState().isLooping.set (false);
    // Registered after the region is set, so the setup isn't among the recorded changes.
    ZoomWatcher watcher (view());

    engineState().setPlaying (true);
    engineState().setPlayPosition (11.0);
    // Without pumping, the check that nothing changed would pass even if a move were waiting in
    // the message queue.
    uitest::pump (5);
    EXPECT_TRUE (watcher.changes.empty()) << "inside the region";

    engineState().setPlayPosition (12.6);
    EXPECT_TRUE (watcher.changes.empty()) << "the move is posted";
    uitest::pump (5);
    // An ASSERT, because the lines after it index into the lists.
    ASSERT_EQ (watcher.changes.size(), 1u);
    expectRange (watcher.changes[0], {12.5, 14.5}, "followed");
    EXPECT_TRUE (watcher.autoScrollingDuringChange[0]);
    EXPECT_FALSE (view().isAutoScrollingInPlayToEndMode.get());

    // The position may also jump backwards: 3.1 is reached from 12.5 by five region lengths of 2
    // s, which gives 2.5.
    engineState().setPlayPosition (3.1);
    uitest::pump (5);
    ASSERT_EQ (watcher.changes.size(), 2u);
    expectRange (watcher.changes[1], {2.5, 4.5}, "back before the region");

    engineState().setPlaying (false);
    // Lets anything posted while playing finish, so that it can't be mistaken for a reaction to
    // the position set next.
    uitest::pump (5);
    engineState().setPlayPosition (30.0);
    uitest::pump (5);
    EXPECT_EQ (watcher.changes.size(), 2u) << "not playing";
}

// How playback is followed in section steps depends on whether the region is exactly one section,
// which takes the section controller added here.
TEST_F (ViewStateTest, FollowingPlaybackBySections)
{
    application->addController (std::make_unique<SectionController> (*application));
    writeSong();
    engineState().isLooping.set (false);
    engineState().setPlaying (true);

    // One section: the region becomes the section holding the position.
    setRegion ({8.5, 12.5}, 1);
    engineState().setPlayPosition (13.0);
    uitest::pump (5);
    expectRange (region(), {12.5, 24.5}, "the next section");

    // Not one section: the region keeps its length in beats from the section start before the position.
    setRegion ({8.5, 10.5}, 1);
    engineState().setPlayPosition (26.0);
    uitest::pump (5);
    expectRange (region(), {24.5, 26.5}, "from the section start");
}

// A selection sets the loop only while looping, but the start position in both cases. Start
// positions are compared as whole lists, so an extra call or another order fails the test too.
TEST_F (ViewStateTest, SelectionDrivesTheLoopAndTheStartPosition)
{
    writeSong();
    setRegion ({10.5, 12.5}, 3);
    using Selection = Optional<juce::Range<juce::RelativeTime>>;
    const auto selection = [] (double a, double b)
    { return Selection (juce::Range<juce::RelativeTime> (juce::RelativeTime (a), juce::RelativeTime (b))); };

    struct Case
    {
        const char* what;
        bool looping;
        Selection chosen;
        Range loop;                 // expected "loopBounds"; set to (0, 40) before
        std::vector<double> starts; // the transport's start positions, in order
    };
    // While looping the transport gets two start positions: the loop's start, then the
    // selection's. They differ only for the empty selection: the loop falls back to the region and
    // starts at 10.5, while the start position ends at 11.3. Without looping there is one call and
    // the loop bounds stay untouched.
    const Case cases[] = {
        {"looping with a selection", true, selection (11.1, 12.1), {11.1, 12.1}, {11.1, 11.1}},
        {"looping with an empty selection: the region",
         true,
         selection (11.3, 11.3),
         {10.5, 12.5},
         {10.5, 11.3}},
        {"looping without a selection", true, Selection(), {10.5, 12.5}, {10.5, 10.5}},
        {"not looping", false, selection (11.1, 12.1), {0.0, 40.0}, {11.1}},
    };
    for (const auto& c : cases)
    {
        engineState().isLooping.set (c.looping);
        // Differs from the selections in all rows, so that setting the chosen one is a real change
        // each time, "no selection" included.
        controller.setSelectedLoopBounds (selection (1.0, 2.0));
        // Has to follow the selection above, which sets the loop bounds itself while looping. The
        // whole song is a value that no looping row expects, so an untouched loop can be
        // recognised.
        engineState().loopBounds.set ({juce::RelativeTime (0.0), juce::RelativeTime (40.0)});
        playback.startPositions.clear();
        playback.snapped.clear();

        controller.setSelectedLoopBounds (c.chosen);
        expectRange (loopBounds(), c.loop, c.what);
        EXPECT_EQ (playback.startPositions, c.starts) << c.what;
        // Checks that not one of the calls asked for snapping, with as many entries as there were
        // start positions.
        EXPECT_EQ (playback.snapped, std::vector<bool> (c.starts.size(), false)) << c.what;
    }

    // The start position collapses the selection onto itself.
    playback.startPositions.clear();
    // Looping is still off from the last row, so playback gets exactly one start position. The
    // recorder doesn't write the document, so the value read back next was set by the controller
    // itself.
    controller.setStartPosition (13.3);
    EXPECT_DOUBLE_EQ (startPosition(), 13.3);
    ASSERT_TRUE (view().selectedLoopBounds.get().hasValue());
    EXPECT_DOUBLE_EQ (view().selectedLoopBounds.get().value().getStart().inSeconds(), 13.3);
    EXPECT_DOUBLE_EQ (view().selectedLoopBounds.get().value().getEnd().inSeconds(), 13.3);
    EXPECT_EQ (playback.startPositions, std::vector<double>{13.3});

    // Without playback connected the selection's start goes into the document.
    controller.setPlayback (nullptr);
    engineState().isLooping.set (false);
    controller.setSelectedLoopBounds (selection (15.2, 16.0));
    EXPECT_DOUBLE_EQ (startPosition(), 15.2);
    controller.setPlayback (&playback);

    // Every change of the region clears the selection, however it comes.
    controller.setSelectedLoopBounds (selection (11.1, 12.1));
    controller.moveLoopBounds (ViewStateController::scroll, 1);
    EXPECT_FALSE (view().selectedLoopBounds.get().hasValue());
    controller.setSelectedLoopBounds (selection (13.0, 14.0));
    // Written straight into the view state, past the controller's methods; the selection is
    // cleared because the controller listens to the property.
    view().zoomBounds.set ({20.5, 22.5});
    EXPECT_FALSE (view().selectedLoopBounds.get().hasValue());
}

/** The controller as the application has it: beside the transport controller, over the engine handle,
    with the playback it makes itself. */
struct ViewStateOnTheTransportTest : testing::ControllerTest
{
    EngineStateController& transport =
        application->addController (std::make_unique<EngineStateController> (*application));
    ViewStateController& controller =
        application->addController (std::make_unique<ViewStateController> (*application));

    // enginePlayHead reads through the engine's implementation, so it has to exist before a test
    // asks for the play head.
    ViewStateOnTheTransportTest() { application->getEngine().createImplementation (*application); }

    Model::EngineState& engineState() { return model().file.getEngineState(); }
    // Asks the engine's file player and not the model, which shows that a jump has really arrived
    // there. The position and its time are both optional values in JUCE and have to be present
    // here.
    double enginePlayHead()
    {
        const auto& player = application->getEngine().getImpl()->engineProcessor.getFilePlayer();
        return *player.getPosition()->getTimeInSeconds();
    }
};

TEST_F (ViewStateOnTheTransportTest, StartPositionsGoThroughTheTransportAndJumpsThroughTheEngine)
{
    writeGeneratedSong (model().file);
    auto& view = model().file.getViewState();
    engineState().isLooping.set (true);
    view.zoomStepSize.set (Model::ZoomStepSize::bar);
    Range region (10.5, 12.5);
    controller.clampRangeToSong (region);

    // Looping and stopped, the transport also puts the play position on the selection's start (the
    // document alone would keep it where it was).
    engineState().setPlayPosition (1.0);
    // 11.1 lies between the beats at 11.0 and 11.25, so a snapped start position would be noticed.
    const juce::Range<juce::RelativeTime> chosen (juce::RelativeTime (11.1), juce::RelativeTime (12.1));
    controller.setSelectedLoopBounds (chosen);
    EXPECT_EQ (engineState().loopBounds.get(), chosen);
    EXPECT_DOUBLE_EQ (engineState().startPosition.get().inSeconds(), 11.1); // never snapped
    EXPECT_DOUBLE_EQ (engineState().getPlayPosition(), 11.1);

    // Scrolling while playing without looping moves the engine's play head to the new region at once.
    engineState().isLooping.set (false);
    engineState().setPlaying (true);
    controller.moveLoopBounds (ViewStateController::scroll, 1);
    expectRange (view.zoomBounds.get(), {12.5, 14.5}, "scrolled");
    // Read without pumping messages in between: the jump takes place inside the call that moves
    // the region.
    EXPECT_DOUBLE_EQ (enginePlayHead(), 12.5);
    engineState().setPlaying (false);
}

// The second change comes 400 ms after the first and starts the 500 ms anew, so the flag ends at
// 900 ms and not at 500. The two sizes differ because setting the same one again would be no
// change.
TEST_F (ViewStateTest, ThePreviewFlagLastsUntilItsTimeAfterTheLastStepSizeChange)
{
    writeSong();
    EXPECT_FALSE (view().isZoomBoundsPreviewShowing.get());
    const auto first = clockMs;
    view().zoomStepSize.set (Model::ZoomStepSize::bar);
    EXPECT_TRUE (view().isZoomBoundsPreviewShowing.get());
    clockMs = first + 400;
    // Ticking by hand makes the check immediate and independent of when the framework's timer next
    // runs.
    controller.tickZoomBoundsPreview();
    EXPECT_TRUE (view().isZoomBoundsPreviewShowing.get()) << "before its time";
    view().zoomStepSize.set (Model::ZoomStepSize::beat);
    EXPECT_TRUE (view().isZoomBoundsPreviewShowing.get());

    // 500 ms from the second change, not from the first.
    clockMs = first + 899;
    controller.tickZoomBoundsPreview();
    EXPECT_TRUE (view().isZoomBoundsPreviewShowing.get()) << "1 ms before its time";

    // On time, the framework's timer ends it.
    clockMs = first + 900;
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !view().isZoomBoundsPreviewShowing.get(); }));
}

/** One view state controller at a time, each with its own processor speed. */
struct ViewStatePreviewTest : testing::ControllerTest
{
    std::int64_t clockMs = 100000;

    // The speed is captured by value, since the parameter is gone when the function is called,
    // while the clock is read from the fixture each time. The caller owns the controller and its
    // end stops the reactions, so the next one finds the view state to itself.
    std::unique_ptr<ViewStateController> makeController (int megahertz)
    {
        return std::make_unique<ViewStateController> (
            *application,
            ViewStateController::Environment{[megahertz] { return megahertz; }, [this] { return clockMs; }});
    }

    Range preview() { return model().file.getViewState().zoomBoundsPreview.get(); }
};

TEST_F (ViewStatePreviewTest, ThePreviewGlidesOverAnAnimationSetByTheProcessorSpeed)
{
    // The length is enough here: regions are clamped to the song, and without one the target would
    // become (0, 0).
    model().file.length.set (juce::RelativeTime (generatedSongLength));
    struct Case
    {
        int megahertz;
        // 3000 MHz gives 0.5 - 1500 x 0.2 / 1500 = 0.3 s and so 150 ms; 0 MHz gives 0.5 + 0.2 =
        // 0.7 s and so 350 ms.
        int halfwayMs; // half of 0.5 - (MHz - 1500) x 0.2 / 1500 seconds
    };
    // 0 MHz is what the framework reads in some virtual machines.
    const Case cases[] = {{1500, 250}, {3000, 150}, {0, 350}};
    for (const auto& c : cases)
    {
        // Reset while no controller is alive, as the previous one ended with its pass of the loop;
        // otherwise the reset itself would start a glide.
        model().file.getViewState().zoomBounds.set ({0.0, 0.0});
        model().file.getViewState().zoomBoundsPreview.set ({0.0, 0.0});
        auto controller = makeController (c.megahertz);
        const auto start = clockMs;
        Range target (10.0, 20.0);
        controller->clampRangeToSong (target);

        // The clock moves before any message is pumped, so the first frame already falls exactly
        // on the halfway point; as the clock then stands still, later frames would show the same
        // range.
        clockMs = start + c.halfwayMs;
        EXPECT_TRUE (uitest::pumpUntil ([&] { return preview() != Range (0.0, 0.0); }));
        expectRange (preview(), {5.0, 10.0}, juce::String (c.megahertz) + " MHz halfway");

        clockMs = start + 2 * c.halfwayMs;
        EXPECT_TRUE (uitest::pumpUntil ([&] { return preview() == target; })) << c.megahertz;
    }

    // So fast that the formula gives no duration: the preview jumps there on the first tick.
    model().file.getViewState().zoomBoundsPreview.set ({0.0, 0.0});
    // 0.5 - 4500 x 0.2 / 1500 is -0.1 s, so there is nothing to glide over and the clock needn't
    // move.
    auto controller = makeController (6000);
    Range target (4.0, 6.0);
    controller->clampRangeToSong (target);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return preview() == target; }));
}

TEST_F (ViewStatePreviewTest, ANewRegionGlidesFromTheRangeOnScreen)
{
    model().file.length.set (juce::RelativeTime (generatedSongLength));
    auto& view = model().file.getViewState();
    auto controller = makeController (1500);
    Range first (10.0, 20.0);
    controller->clampRangeToSong (first);
    // Well past the 0.5 s of the glide, so the preview comes to rest on the first region.
    clockMs += 1000;
    ASSERT_TRUE (uitest::pumpUntil ([&] { return preview() == first; }));

    // A drag showed another range, then let go of the region its owner committed.
    view.zoomBoundsPreview.set ({0.0, 10.0});
    const auto start = clockMs;
    view.zoomBounds.set ({20.0, 30.0});
    clockMs = start + 250; // half of 0.5 s at 1500 MHz
    ASSERT_TRUE (uitest::pumpUntil ([&] { return preview() != Range (0.0, 10.0); }));
    // Halfway from (0, 10) to (20, 30). A glide from the previous region (10, 20) would be at (15,
    // 25) by now.
    expectRange (preview(), {10.0, 20.0}, "halfway from the range on screen");
    clockMs += 1000;
    EXPECT_TRUE (uitest::pumpUntil ([&] { return preview() == Range (20.0, 30.0); }));
}

// JUCE's undo manager drops what could be redone as soon as a new undoable action is performed.
// Frames of the glide and the end of the flag arrive at times of their own, so they must stay out
// of the undo history.
TEST_F (ViewStatePreviewTest, PreviewFramesAndTheFlagsEndArrivingAfterAnUndoLeaveTheRedo)
{
    model().file.length.set (juce::RelativeTime (generatedSongLength));
    auto& view = model().file.getViewState();
    auto& undo = application->getUndoManager();
    auto controller = makeController (1500);
    const auto start = clockMs;

    // A new loop starts the glide; the next action is undone while it is still under way.
    undo.beginNewTransaction();
    Range target (10.0, 20.0);
    controller->clampRangeToSong (target);
    // Starts a second transaction, so that the undo below takes back the step size alone and
    // leaves the new region.
    undo.beginNewTransaction();
    view.zoomStepSize.set (Model::ZoomStepSize::bar);
    ASSERT_TRUE (view.isZoomBoundsPreviewShowing.get());
    undo.undo();
    ASSERT_EQ (view.zoomStepSize.get(), Model::ZoomStepSize::none);
    ASSERT_TRUE (undo.canRedo());

    // The glide and the flag's time run out after the undo, on the framework's timers.
    clockMs = start + 1000;
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !view.isZoomBoundsPreviewShowing.get(); }));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return preview() == target; }));
    EXPECT_TRUE (undo.canRedo());
    // Being able to redo isn't enough; the redo must also bring back the step size that was
    // undone.
    undo.redo();
    EXPECT_EQ (view.zoomStepSize.get(), Model::ZoomStepSize::bar);
}

TEST_F (ViewStateTest, MainWindowReactions)
{
    auto& v = view();

    // Leaving the preferences restores the page before them, never the preferences themselves.
    for (const auto before : {Model::MainWindowContent::libraryView, Model::MainWindowContent::mainView})
    {
        // The page goes from this one to the preferences and back, so a controller that remembered
        // the preferences as the last page would stay on them.
        v.mainWindowContent.set (before);
        v.mainWindowContent.set (Model::MainWindowContent::preferencesView);
        controller.restoreMainWindowContent();
        EXPECT_EQ (v.mainWindowContent.get(), before);
    }

    // A page change ends the help mode; the main view without an analysed song loses its loop view content.
    mainView.calls.clear();
    // Set to something other than none first, or the reset by the page change couldn't be seen.
    v.helpMode.set (Model::HelpMode::onlyAutoTooltips);
    v.mainWindowContent.set (Model::MainWindowContent::libraryView);
    EXPECT_EQ (v.helpMode.get(), Model::HelpMode::none);
    v.mainWindowContent.set (Model::MainWindowContent::mainView);
    EXPECT_EQ (mainView.calls, std::vector<juce::String>{"no loop view content"});

    writeSong();
    // Cleared after the song is written, because its analysis may call the hooks as well.
    mainView.calls.clear();
    v.mainWindowContent.set (Model::MainWindowContent::libraryView);
    v.mainWindowContent.set (Model::MainWindowContent::mainView);
    EXPECT_TRUE (mainView.calls.empty()) << "an analysed song keeps its loop view";

    // Menu and sidebar.
    v.isMainMenuShowing.set (true);
    v.isMainMenuShowing.set (false);
    // The edit page is moved off its default before each switch of the sidebar, so that both
    // showing and hiding are seen to reset it.
    v.isProjectSidebarEditPageShowing.set (!v.isProjectSidebarEditPageShowing.getDefaultValue());
    v.isProjectSidebarShowing.set (true);
    EXPECT_EQ (v.isProjectSidebarEditPageShowing.get(), v.isProjectSidebarEditPageShowing.getDefaultValue());
    v.isProjectSidebarEditPageShowing.set (!v.isProjectSidebarEditPageShowing.getDefaultValue());
    v.isProjectSidebarShowing.set (false);
    EXPECT_EQ (v.isProjectSidebarEditPageShowing.get(), v.isProjectSidebarEditPageShowing.getDefaultValue());
    // One call each: the hooks are used when the menu or the sidebar is switched on, not when it
    // is switched off.
    EXPECT_EQ (mainView.calls, (std::vector<juce::String>{"menu", "sidebar"}));

    // A new song with the sidebar showing shows it again.
    v.isProjectSidebarShowing.set (true);
    mainView.calls.clear();
    // The state steps back first so that being analysed is a change again and reaches the
    // listeners.
    file().setState (Model::File::audioLoaded);
    file().setState (Model::File::analysed);
    EXPECT_EQ (mainView.calls, std::vector<juce::String>{"sidebar"});

    // The help overlay stops playback.
    engineState().setPlaying (true);
    // This help mode leaves playback running; it takes the overlay to stop it.
    v.helpMode.set (Model::HelpMode::onlyAutoTooltips);
    EXPECT_TRUE (engineState().isPlaying());
    v.helpMode.set (Model::HelpMode::overlay);
    EXPECT_FALSE (engineState().isPlaying());
}

TEST_F (ViewStateTest, TheColourThemeReachesTheDefaultLookAndFeel)
{
    // Two themes in turn, so at least one of them is a change from the setting's current value.
    for (const auto theme : {Model::ColourTheme::dark, Model::ColourTheme::light})
    {
        // Filled directly with the same scheme, as the expected result. The default look-and-feel
        // gets its colours only through the controller's reaction to the setting.
        juce::LookAndFeel_V4 reference;
        Appearance::applyColourScheme (static_cast<int> (theme), reference);
        model().settings.colourTheme.set (theme);
        auto& installed = juce::LookAndFeel::getDefaultLookAndFeel();
        // Goes through the whole run of colour ids, the last one included, so that a colour
        // missing from the installed scheme is found by its id.
        for (int id = Appearance::firstColourId; id <= Appearance::lastColourId; ++id)
            EXPECT_EQ (installed.findColour (id), reference.findColour (id))
                << static_cast<int> (theme) << " " << id;
    }
}

} // namespace
} // namespace ostrel::Vendrall
