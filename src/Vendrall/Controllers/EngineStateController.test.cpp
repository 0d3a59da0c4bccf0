/*
 * Runs the transport controller inside a test application with a real engine implementation and
 * checks the resulting model properties and the engine's play head. The tests write model
 * properties or call the controller, then pump the message loop where the effect is posted;
 * effects checked before a pump must happen at once. Several tests walk a table of cases on one
 * fixture, so each pass first sets again the state that the pass before may have changed.
 */
#include "EngineStateController.h"

#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
constexpr double transportSongLength = 10.0;

juce::Range<juce::RelativeTime> span (double a, double b)
{
    return {juce::RelativeTime (a), juce::RelativeTime (b)};
}

/** The transport on a generated song: 10 s long, a beat every half second from 0.25 s. */
struct TransportTest : testing::ControllerTest
{
    EngineStateController& controller =
        application->addController (std::make_unique<EngineStateController> (*application));

    // Runs after the controller member has been initialised, so the controller is already
    // registered when the engine implementation is made. enginePlayHead needs that implementation.
    TransportTest() { application->getEngine().createImplementation (*application); }

    Model::EngineState& engineState() { return model().file.getEngineState(); }
    Model::ViewState& viewState() { return model().file.getViewState(); }
    Model::Settings& settings() { return model().settings; }

    void writeSong()
    {
        auto& file = model().file;
        file.length.set (juce::RelativeTime (transportSongLength));
        // Gives 20 beats, from 0.25 s to 9.75 s, so the song end at 10 s lies a quarter second
        // past the last beat. The second argument cycles through 0, 2, 4 and 6.
        for (int k = 0; 0.25 + 0.5 * k < transportSongLength; ++k)
            file.getAnalysis().beats.addBeat (0.25 + 0.5 * k, (2 * k) % 8);
        // The controller snaps to the file's grids and not to the beat list, so they are updated
        // once the beats are in.
        file.updateGrids();
    }

    double startPosition() { return engineState().startPosition.get().inSeconds(); }

    // The play head inside the engine, as opposed to the document's play position from
    // engineState().getPlayPosition(). The two can differ, and the restart test checks both.
    double enginePlayHead()
    {
        const auto position =
            application->getEngine().getImpl()->engineProcessor.getFilePlayer().getPosition();
        return *position->getTimeInSeconds();
    }
};

TEST_F (TransportTest, SnappingToTheNearestBeat)
{
    writeSong();
    // With looping off, setStartPosition stops after writing the start, so nothing but the
    // snapping is tested.
    engineState().isLooping.set (false);
    struct Case
    {
        double asked;
        bool snap;
        double result;
    };
    // Distances behind the results: 1.1 is 0.15 from 1.25 but 0.35 from 0.75; 9.8 is 0.05 from the
    // beat at 9.75 and 0.2 from the song end; 9.95 is 0.05 from the song end and 0.2 from that
    // beat.
    const Case cases[] = {
        {0.0, true, 0.0},   // the song start never snaps
        {1.1, true, 1.25},  // the nearest beat
        {1.0, true, 0.75},  // halfway between two beats: the earlier one
        {9.8, true, 9.75},  // the last beat
        {9.95, true, 9.95}, // the song end is nearer than every beat: kept
        {1.1, false, 1.1},
    };
    for (const auto& c : cases)
    {
        controller.setStartPosition (c.asked, c.snap);
        EXPECT_DOUBLE_EQ (startPosition(), c.result) << c.asked << " " << c.snap;
    }
}

TEST_F (TransportTest, StartPositionMovesThePlayPositionAsLoopingPlayingAndTheSettingSay)
{
    writeSong();
    struct Case
    {
        const char* name;
        bool looping, playing, restartSetting;
        double statePosition, playHead; // after the change to 3.25 s
    };
    // Before the change: the document's play position 1 s, the engine's play head at the loop start, 0 s.
    const Case cases[] = {
        {"stopped and looping: the play position follows", true, false, false, 3.25, 0.0},
        {"playing, restart setting on: playback jumps there", true, true, true, 1.0, 3.25},
        {"playing, restart setting off: playback goes on", true, true, false, 1.0, 0.0},
        {"not looping: only the start position", false, false, true, 1.0, 0.0},
    };
    for (const auto& c : cases)
    {
        engineState().setPlaying (false);
        // Lets the stop handler posted by the previous case run now; later it would overwrite the
        // positions set up below.
        uitest::pump();
        // Set before the bounds and the start, because a change of looping makes the controller
        // rewrite both.
        engineState().isLooping.set (c.looping);
        engineState().loopBounds.set (span (0.0, transportSongLength));
        engineState().startPosition.set (juce::RelativeTime (0.0));
        settings().restartPlaybackOnLoopStartChange.set (c.restartSetting);
        // Differs from the old start (0 s) and the new one (3.25 s), so the expected values show
        // whether the play position moved.
        engineState().setPlayPosition (1.0);
        if (c.playing)
            engineState().setPlaying (true);

        controller.setStartPosition (3.25, false);
        EXPECT_DOUBLE_EQ (startPosition(), 3.25) << c.name;
        // Checked before the message loop runs: the document's position moves within the call or
        // not at all.
        EXPECT_DOUBLE_EQ (engineState().getPlayPosition(), c.statePosition) << c.name;
        // The restart is posted; nothing else runs in between (the engine's timer is not given a turn).
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        EXPECT_DOUBLE_EQ (enginePlayHead(), c.playHead) << c.name;
    }
}

TEST_F (TransportTest, AlternatePlayFlipsLoopingForOneRun)
{
    writeSong();
    struct Case
    {
        const char* name;
        bool alternate;
        Model::MainWindowContent page;
        bool loopingWhilePlaying;
    };
    const Case cases[] = {
        {"plain play keeps looping", false, Model::MainWindowContent::mainView, true},
        {"alternate play plays to the end", true, Model::MainWindowContent::mainView, false},
        {"the library view leaves looping alone", true, Model::MainWindowContent::libraryView, true},
    };
    for (const auto& c : cases)
    {
        viewState().mainWindowContent.set (c.page);
        // Each case begins with looping on, so a flip shows as false while playing, and the
        // restore shows as true after the stop.
        engineState().isLooping.set (true);
        engineState().startPosition.set (juce::RelativeTime (2.25));
        controller.togglePlayback (c.alternate);
        EXPECT_TRUE (engineState().isPlaying()) << c.name;
        EXPECT_EQ (engineState().isLooping.get(), c.loopingWhilePlaying) << c.name;

        // Moved away from the start, so that the return after the stop can be seen.
        engineState().setPlayPosition (6.0);
        controller.togglePlayback (c.alternate);
        EXPECT_FALSE (engineState().isPlaying()) << c.name;
        // Looping and the play position are restored by the posted handler, so they are checked
        // after the pump.
        uitest::pump();
        EXPECT_TRUE (engineState().isLooping.get()) << c.name;
        // Compared with the current start and not with 2.25, because switching looping back on
        // takes a new start from the selection or the view.
        EXPECT_DOUBLE_EQ (engineState().getPlayPosition(), startPosition()) << c.name;
    }
}

TEST_F (TransportTest, AStopIsHandledAfterTheNotificationThatReportedIt)
{
    writeSong();
    // Selects the path that returns to the start position.
    settings().continuePlaybackFromLastStopPosition.set (false);
    engineState().isLooping.set (false);
    engineState().startPosition.set (juce::RelativeTime (2.25));
    engineState().setScrubbing (true);
    engineState().setPlaying (true);
    engineState().setPlayPosition (6.0);

    // Records the play position as another listener sees it during the stop notification. The
    // initial -1 makes the test fail if no stop is reported.
    struct StopWitness : Model::EngineState::Listener
    {
        explicit StopWitness (Model::EngineState& s) : state (s) {}
        void playingChanged (bool playing) override
        {
            if (!playing)
                positionDuringNotification = state.getPlayPosition();
        }
        Model::EngineState& state;
        double positionDuringNotification = -1.0;
    } witness (engineState());
    engineState().addListener (&witness);
    engineState().setPlaying (false);
    // Removed before the witness goes out of scope, so the engine state keeps no pointer to it.
    engineState().removeListener (&witness);

    EXPECT_DOUBLE_EQ (witness.positionDuringNotification, 6.0);
    // The position is still 6 s after setPlaying returns, while scrubbing has already ended. The
    // pump below then brings the position back to 2.25 s.
    EXPECT_DOUBLE_EQ (engineState().getPlayPosition(), 6.0);
    EXPECT_FALSE (engineState().isScrubbing());
    uitest::pump();
    EXPECT_DOUBLE_EQ (engineState().getPlayPosition(), 2.25);
}

TEST_F (TransportTest, ContinueFromTheStopPosition)
{
    writeSong();
    settings().continuePlaybackFromLastStopPosition.set (true);
    engineState().isLooping.set (true);
    engineState().startPosition.set (juce::RelativeTime (2.25));
    struct Case
    {
        const char* name;
        Optional<juce::Range<juce::RelativeTime>> selected;
        double start, playPosition;
        bool collapsed;
    };
    // 6.1 s lies between the beats at 5.75 and 6.25, so getting exactly 6.1 back also shows that
    // the stop position isn't snapped.
    const Case cases[] = {
        {"no selection: the stop position becomes the start", {}, 6.1, 6.1, true},
        {"an empty selection counts as none", span (4.0, 4.0), 6.1, 6.1, true},
        {"a selected loop: back to the start", span (2.25, 4.25), 2.25, 2.25, false},
    };
    for (const auto& c : cases)
    {
        // The previous case may have left its selection and start at 6.1 s, so both are written
        // again.
        viewState().selectedLoopBounds.set (c.selected);
        engineState().startPosition.set (juce::RelativeTime (2.25));
        engineState().setPlaying (true);
        engineState().setPlayPosition (6.1);
        engineState().setPlaying (false);
        uitest::pump();
        EXPECT_DOUBLE_EQ (startPosition(), c.start) << c.name;
        EXPECT_DOUBLE_EQ (engineState().getPlayPosition(), c.playPosition) << c.name;
        const auto selected = viewState().selectedLoopBounds.get();
        // Holds for the first case too: it begins without a selection, and the stop writes one
        // from 6.1 to 6.1.
        ASSERT_TRUE (selected.hasValue()) << c.name;
        if (c.collapsed)
            EXPECT_EQ (selected.value(), span (6.1, 6.1)) << c.name;
        else
            EXPECT_EQ (selected.value(), c.selected.value()) << c.name;
    }
}

TEST_F (TransportTest, LoopingFollowsTheViewAndOffSpansTheWholeSong)
{
    // Without a song the whole song is the empty range.
    engineState().isLooping.set (true);
    // Switched on and then off, so that the controller sees looping being turned off.
    engineState().isLooping.set (false);
    EXPECT_EQ (engineState().loopBounds.get(), span (0.0, 0.0));

    writeSong();
    engineState().isLooping.set (true);
    viewState().zoomBounds.set ({2.2, 4.2});
    EXPECT_EQ (engineState().loopBounds.get(), span (2.2, 4.2));
    EXPECT_DOUBLE_EQ (startPosition(), 2.25); // snapped to the beat

    // The bounds widen to 0 to 10 s. The start is already on the beat at 2.25 s, so snapping it
    // again changes nothing.
    engineState().isLooping.set (false);
    EXPECT_EQ (engineState().loopBounds.get(), span (0.0, transportSongLength));
    EXPECT_DOUBLE_EQ (startPosition(), 2.25);

    // Looping on again takes a selected loop before the view.
    viewState().selectedLoopBounds.set (span (5.1, 6.0));
    // The view still shows 2.2 to 4.2 s, so the bounds can only come from the selection. Its
    // start, 5.1 s, snaps to the beat at 5.25 s.
    engineState().isLooping.set (true);
    EXPECT_EQ (engineState().loopBounds.get(), span (5.1, 6.0));
    EXPECT_DOUBLE_EQ (startPosition(), 5.25);
}

TEST_F (TransportTest, ChordLaneAndChordSynthFollowEachOther)
{
    auto& mixer = model().mixer;
    viewState().areChordsVisible.set (true);
    mixer.chordEnable.set (true);
    viewState().areChordsVisible.set (false);
    EXPECT_FALSE (mixer.chordEnable.get());
    // The lane is hidden at this point, so switching the synth on has to bring it back.
    mixer.chordEnable.set (true);
    EXPECT_TRUE (viewState().areChordsVisible.get());

    // A song analysed while the lane is hidden silences the chord synth (a state set up before the
    // controller could couple the two).
    auto other = testing::makeApplication();
    other->getModel().file.getViewState().areChordsVisible.set (false);
    other->getModel().mixer.chordEnable.set (true);
    other->addController (std::make_unique<EngineStateController> (*other));
    // Adding the controller changes neither property; without this check the expectation below
    // could pass for the wrong reason.
    ASSERT_TRUE (other->getModel().mixer.chordEnable.get());
    other->getModel().file.setState (Model::File::analysed);
    EXPECT_FALSE (other->getModel().mixer.chordEnable.get());
    // The controller's destructor removes its listeners from the model, so it is destroyed here
    // while the application still exists.
    other->destroyControllers();
}

TEST_F (TransportTest, WhileAChordIsEditedOnlyItsPreviewToggles)
{
    auto& chords = application->addController (std::make_unique<ChordEditController> (*application));
    chords.getImpl().isEditing = true;
    chords.getImpl().playValue = false;
    controller.togglePlayback (false);
    EXPECT_TRUE (static_cast<bool> (chords.getImpl().playValue.getValue()));
    EXPECT_FALSE (engineState().isPlaying());
    // The alternate mode reaches the preview as well: the first call turned it on, this one turns
    // it off, and the song stays stopped both times.
    controller.togglePlayback (true);
    EXPECT_FALSE (static_cast<bool> (chords.getImpl().playValue.getValue()));
    EXPECT_FALSE (engineState().isPlaying());
    chords.getImpl().isEditing = false;
}

} // namespace
} // namespace ostrel::Vendrall
