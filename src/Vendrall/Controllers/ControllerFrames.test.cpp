/*
 * Tests the rules that EngineStateController and EditController keep between model properties.
 * Each test changes one property and reads the others straight afterwards, with no message loop in
 * between. Both controllers are also destroyed in a test, after which the same changes must go
 * unanswered. Most values are first set to the opposite of what is expected, so that a pass shows
 * the controller acted.
 */
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Controllers/EngineStateController.h>

namespace
{
using namespace ostrel::Vendrall;
using MainWindowContent = Model::MainWindowContent;

struct EngineStateControllerTest : ostrel::Vendrall::testing::ControllerTest
{
    // Initialised after the base fixture, whose application it needs. The application owns the
    // controller, so this reference dangles once destroyControllers() has run.
    EngineStateController& controller =
        application->addController (std::make_unique<EngineStateController> (*application));

    Model::ViewState& view() { return model().file.getViewState(); }
    Model::EngineState& engine() { return model().file.getEngineState(); }
    Model::Mixer& mixer() { return model().mixer; }
};

TEST_F (EngineStateControllerTest, ChordLaneAndChordSynthGoTogether)
{
    view().areChordsVisible.set (true);
    mixer().chordEnable.set (true);

    view().areChordsVisible.set (false);
    EXPECT_FALSE (mixer().chordEnable.get());

    // The other direction: the lane is hidden at this point, and switching the synth on has to
    // show it again.
    mixer().chordEnable.set (true);
    EXPECT_TRUE (view().areChordsVisible.get());
}

using ControllerFrameTest = ostrel::Vendrall::testing::ControllerTest;

TEST_F (ControllerFrameTest, ASongArrivingWhileTheChordLaneIsHiddenMutesTheChords)
{
    // Set up before the controller exists, which would not let the two disagree.
    model().file.getViewState().areChordsVisible.set (false);
    // Lane hidden but synth on is the disagreement that the arriving song has to settle.
    model().mixer.chordEnable.set (true);
    application->addController (std::make_unique<EngineStateController> (*application));

    // Loaded audio alone changes nothing; only the analysed state mutes the chords.
    model().file.setState (Model::File::audioLoaded);
    EXPECT_TRUE (model().mixer.chordEnable.get());
    model().file.setState (Model::File::analysed);
    EXPECT_FALSE (model().mixer.chordEnable.get());
}

TEST_F (EngineStateControllerTest, StoppingEndsScrubbing)
{
    engine().setPlaying (true);
    // Set while playing, so that the stop below has scrubbing to end.
    engine().setScrubbing (true);
    engine().setPlaying (false);
    EXPECT_FALSE (engine().isScrubbing());
}

TEST_F (EngineStateControllerTest, NothingReachesItAfterDestruction)
{
    application->destroyControllers();

    // Each of these would have been answered by a live controller.
    view().areChordsVisible.set (true);
    mixer().chordEnable.set (true);
    // With a live controller this would switch the synth off, as in
    // ChordLaneAndChordSynthGoTogether.
    view().areChordsVisible.set (false);
    EXPECT_TRUE (mixer().chordEnable.get());

    engine().setPlaying (true);
    engine().setScrubbing (true);
    engine().setPlaying (false);
    EXPECT_TRUE (engine().isScrubbing());

    // The lane is still hidden and the synth on, so a live controller would mute the chords here.
    model().file.setState (Model::File::analysed);
    EXPECT_TRUE (mixer().chordEnable.get());
}

struct EditControllerTest : ostrel::Vendrall::testing::ControllerTest
{
    EditController& controller = application->addController (std::make_unique<EditController> (*application));

    Model::EditState& edit() { return model().file.getEditState(); }
};

TEST_F (EditControllerTest, RegistersOnceWithTheApplication)
{
    // Already counts the controller, which adds itself in its constructor.
    const int before = application->getNumListeners();
    application->addListener (&controller);
    EXPECT_EQ (application->getNumListeners(), before);

    edit().isInCorrectionMode.set (true);
    application->callListeners ([] (Application::Listener& l) { l.applicationAboutToQuit(); });
    EXPECT_FALSE (edit().isInCorrectionMode.get());

    application->destroyControllers();
    // One less than before: the repeated add left no second entry behind the destructor's single
    // removal.
    EXPECT_EQ (application->getNumListeners(), before - 1);
}

TEST_F (EditControllerTest, CorrectionModeLoopsAndEndsNoteEditing)
{
    edit().isInNoteEditMode.set (true);
    // Switched off first, so that finding it on below is the controller's doing.
    model().file.getEngineState().isLooping.set (false);

    edit().isInCorrectionMode.set (true);
    EXPECT_FALSE (edit().isInNoteEditMode.get());
    EXPECT_TRUE (model().file.getEngineState().isLooping.get());

    model().file.getViewState().mainWindowContent.set (MainWindowContent::libraryView);
    EXPECT_FALSE (edit().isInCorrectionMode.get());

    application->destroyControllers();
    edit().isInNoteEditMode.set (true);
    edit().isInCorrectionMode.set (true);
    // The page was libraryView, so this is a real switch, which a live controller would answer by
    // leaving the correction mode.
    model().file.getViewState().mainWindowContent.set (MainWindowContent::mainView);
    EXPECT_TRUE (edit().isInNoteEditMode.get());
    EXPECT_TRUE (edit().isInCorrectionMode.get());
}

} // namespace
