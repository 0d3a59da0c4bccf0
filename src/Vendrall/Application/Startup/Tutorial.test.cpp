// The step-by-step tutorial over the application built of its real pieces (document, file controller,
// song library, main view, help feature), on the demo project that the build generates.

#include "ApplicationBuilder.h"

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Features/HelpOverlays/Feature.h>
#include <Vendrall/Features/HelpOverlays/StepByStepTutorial.h>
#include <Vendrall/Features/HelpOverlays/WelcomeOverlay.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Library/ProjectArchive.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/MessageOverlay.h>
#include <Vendrall/Overlays/WhatsNewOverlay.h>
#include <Vendrall/Scripting/ScriptEvents.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <app/testing/ScopedEnvironment.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using Features::HelpOverlays::StepByStepTutorial;
using ostrel::Vendrall::testing::makeApplication;
using ostrel::Vendrall::testing::ScopedHome;

const juce::String demoId (StepByStepTutorial::Impl::demoLibraryId);

/** Counts the songs that became analysed, by library id. */
struct OpenedSongs : Model::File::Listener
{
    // The listener is removed in the destructor, so the file has to outlive this object. Only
    // songs analysed after construction are counted.
    explicit OpenedSongs (Model::File& f) : file (f) { file.addListener (this); }
    ~OpenedSongs() override { file.removeListener (this); }
    void fileAnalysed() override { opened.add (file.libraryId.get()); }
    int count (const juce::String& id) const
    {
        int n = 0;
        for (const auto& s : opened)
            n += s == id ? 1 : 0;
        return n;
    }
    Model::File& file;
    juce::StringArray opened;
};

// Each test gets a fresh application, and the fixture drives it as a user would, with clicks and
// keys sent to the main window's peer. Without a display no application is built, so every test
// asserts hasDisplay before it touches the accessors below, which dereference the application
// unchecked.
struct TutorialRunTest : uitest::GuiTest
{
    // Declared before the application, so it is set up before the application is built and undone
    // only after the application has been destroyed.
    ScopedHome home;
    std::unique_ptr<Application> application;
    OverlayPlacer::HideToken token;
    // Turns null when the overlay is deleted. This is how the tests see that a lesson has ended,
    // and why the waits below check it before they call impl().
    juce::Component::SafePointer<StepByStepTutorial> tutorial;

    TutorialRunTest()
    {
        // The build's archive goes where the installation puts it, as the program finds it.
        Features::HelpOverlays::installDemoProject (juce::File (VENDRALL_DEMO_PROJECT).getParentDirectory());
        if (!hasDisplay)
            return;
        application =
            makeApplication (std::make_unique<ApplicationBuilder> (ApplicationBuilder::PostLaunch::none()));
        application->initialise ({});
        uitest::pump (100);
    }

    ~TutorialRunTest() override
    {
        // A failed assertion leaves a test in the middle of its lesson. The overlay was built with
        // a reference to the application, so it is closed, and the messages this causes are given
        // a moment, before the application shuts down.
        if (tutorial != nullptr)
            if (auto* container = tutorial->getHideToken().getContainer())
                container->closeNow (false);
        uitest::pump (5);
        if (application != nullptr)
            application->shutdown();
    }

    LibraryController& library() { return *application->getController<LibraryController>(); }
    FileController& files() { return *application->getController<FileController>(); }
    Model::File& file() { return application->getModel().file; }
    Model::Mixer& mixer() { return application->getModel().mixer; }
    bool isTutorialRunning()
    {
        return application->getFeature<Features::HelpOverlays::Feature>()->isTutorialRunning();
    }
    bool isInLibrary (const juce::String& id)
    {
        // An unknown id is no error here: the item that comes back then carries a different id,
        // and the comparison is false.
        return library().getInternalLibrary().getItemById (id).id == id;
    }
    StepByStepTutorial::Impl& impl() { return tutorial->getImpl(); }
    juce::ComponentPeer& peer() { return *application->getMainWindow()->getPeer(); }

    /** The demo archive imported as a song of its own, opened and analysed. */
    LibraryItem openSongOfItsOwn()
    {
        LibraryItem item;
        library().importFile (
            Features::HelpOverlays::getDemoProjectFile(),
            [&item] (const LibraryItem& imported) { item = imported; }, 2);
        // The callback fills the local item and is expected to have run by the time importFile
        // returns. Without an id the wait below could not tell this song from another.
        EXPECT_TRUE (item.id.isNotEmpty());
        files().openSongOrProject (item, false);
        // Both conditions are needed: while the new song loads, the one before it may still count
        // as analysed, and isAnalysed() alone would end the wait too early.
        EXPECT_TRUE (
            uitest::pumpUntil ([&] { return file().isAnalysed() && file().libraryId.get() == item.id; }));
        files().waitForLoadingToFinish();
        return item;
    }

    void start (const juce::String& script)
    {
        token = StepByStepTutorial::place (*application,
                                           std::make_unique<StepByStepTutorial> (*application, script));
        // A fatal assertion in a helper leaves only the helper, not the test. The tutorial pointer
        // then stays null, and the test stops at its next waitForButton, which fails on the null
        // pointer.
        ASSERT_FALSE (token.isEmpty());
        tutorial = dynamic_cast<StepByStepTutorial*> (token.getContainer()->getOverlay());
    }

    bool waitForButton (const juce::String& text)
    {
        // The text is compared as well as the visibility, because one button serves all steps and
        // may still show the label of the step before. The result is false when the time runs out
        // or the lesson has gone.
        return uitest::pumpUntil (
            [this, text]
            {
                return tutorial != nullptr && impl().continueButton.isVisible() &&
                       impl().continueButton.getButtonText() == text;
            });
    }

    juce::Point<float> centreOf (juce::Component& c)
    {
        auto* window = application->getMainWindow();
        // Clicks go to the window's peer, so the component's own bounds are converted to window
        // coordinates first. A 40 by 20 button whose corner lies at (100, 50) in the window gives
        // (120, 60).
        return window->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    // A real click at the button's place, so the button must be showing and nothing may lie over
    // it. The tests call waitForButton first for this reason.
    void pressContinue() { uitest::click (peer(), centreOf (impl().continueButton)); }

    /** What the window shows now, kept in the build folder. */
    void keepScreenshot (const char* name)
    {
        uitest::pump (50);
        const juce::File folder (VENDRALL_TUTORIAL_SCREENSHOTS);
        folder.createDirectory();
        const auto picture = uitest::render (*application->getMainWindow());
        const auto target = folder.getChildFile (name);
        // A file output stream on an existing file writes after its present end. Without the
        // deletion, a second run would leave the old picture at the front of the file.
        target.deleteFile();
        juce::FileOutputStream stream (target);
        juce::PNGImageFormat().writeImageToStream (picture, stream);
    }

    bool waitUntilGone()
    {
        return uitest::pumpUntil ([this] { return tutorial == nullptr; });
    }
};

// The ways in which a lesson can end. All but quit are expected to bring the previous song back;
// quit leaves no song open.
enum class Ending
{
    scriptEnd,
    closeButton,
    escape,
    // Escape while the script waits for a command instead of a button, so the continue button is
    // hidden at that moment.
    escapeDuringCommandWait,
    quit,
    failingScript
};

// Pairs an ending with the text that SCOPED_TRACE adds to a failure, since all the endings run in
// one loop of one test.
struct EndingCase
{
    const char* name;
    Ending ending;
};

// All endings run one after the other in the same application, so each round also depends on the
// one before having cleaned up. A round opens a song, runs a lesson over it, ends the lesson in
// one way, and checks the library, the mixer and the open song.
TEST_F (TutorialRunTest, TheDemoSongReplacesTheSongForTheLessonAndEveryEndingPutsItBackOnce)
{
    ASSERT_TRUE (hasDisplay);
    ASSERT_TRUE (Features::HelpOverlays::getDemoProjectFile().existsAsFile());

    for (const auto& c :
         {EndingCase{"script end", Ending::scriptEnd}, EndingCase{"close", Ending::closeButton},
          EndingCase{"escape", Ending::escape},
          EndingCase{"escape in a command wait", Ending::escapeDuringCommandWait},
          EndingCase{"quit", Ending::quit}, EndingCase{"failing script", Ending::failingScript}})
    {
        SCOPED_TRACE (c.name);
        const auto previous = openSongOfItsOwn();
        // Both are switched on because the lesson switches them off: this way the test can see the
        // change during the lesson and the restoring after it.
        mixer().chordEnable.set (true);
        mixer().liveInputEnable.set (true);

        // A demo item an interrupted tutorial left behind.
        juce::uint8 bytes[16] = {};
        // The id made of fifteen zero bytes and a final 1 has to come out as the demo id, which
        // the assertion below checks. The lesson thus starts with its own id already taken in the
        // library.
        bytes[15] = 1;
        LibraryItem leftover;
        library().importProject (Features::HelpOverlays::getDemoProjectFile(), juce::Uuid (bytes),
                                 [&leftover] (const LibraryItem& item) { leftover = item; });
        ASSERT_EQ (leftover.id, demoId);

        // Created after the previous song was opened, so its count for that song starts at 0 and a
        // 1 at the end means exactly one reopening. It lives for one round and stops listening
        // before the next begins.
        OpenedSongs opened (file());
        // The script is put together for the ending. All variants share the wait for "Go", where
        // the common checks are made, and the last line waits for "Close", which only the script
        // end case reaches.
        juce::String script = R"js(
            Tutorial.initializeDemoProject();
            Tutorial.waitForButton ("Go");
        )js";
        // Nothing in this test invokes ScrollRight, so the script stays in this wait until Escape
        // ends the lesson.
        if (c.ending == Ending::escapeDuringCommandWait)
            script << "Vendrall.waitForCommandInvoked (\"ScrollRight\");\n";
        // A call to a function that does not exist makes the script fail after "Go", when the demo
        // song is already open and there is something to put back.
        if (c.ending == Ending::failingScript)
            script << "Tutorial.noSuchNative();\n";
        script << "Tutorial.waitForButton (\"Close\");\n";
        start (script);

        ASSERT_TRUE (waitForButton ("Go"));
        // The demo song is open and analysed, without chords, live input and input plug-in.
        EXPECT_EQ (file().libraryId.get(), demoId);
        EXPECT_TRUE (file().isAnalysed());
        EXPECT_EQ (file().getAnalysis().sections.getObjects().size(), 3u);
        EXPECT_FALSE (mixer().chordEnable.get());
        EXPECT_FALSE (mixer().liveInputEnable.get());
        const auto pluginState = file().getEngineState().pluginState.get();
        // There must be a state, and it must name no plug-in. Having no state at all would not
        // pass, and value() may only be called once this has been checked.
        ASSERT_TRUE (pluginState.hasValue());
        EXPECT_TRUE (pluginState.value().pluginDescription.name.isEmpty());
        EXPECT_TRUE (isTutorialRunning());
        // The item left behind must not lead to a second opening: the demo song is analysed once
        // in the whole lesson.
        EXPECT_EQ (opened.count (demoId), 1);

        // No other song may be opened meanwhile: the user is told so over the lesson.
        files().openSongOrProject (previous, false);
        uitest::pump (20);
        EXPECT_EQ (file().libraryId.get(), demoId);
        // Overlay containers are found two levels below the main window, as children of its
        // children. Exactly one message is expected, and it is closed so that it does not lie over
        // the lesson when the endings below click on it.
        std::vector<OverlayPlacer::Container*> messages;
        for (auto* child : application->getMainWindow()->getChildren())
            for (auto* grandChild : child->getChildren())
                if (auto* container = dynamic_cast<OverlayPlacer::Container*> (grandChild))
                    if (dynamic_cast<MessageOverlay*> (container->getOverlay()) != nullptr)
                        messages.push_back (container);
        ASSERT_EQ (messages.size(), 1u);
        messages.front()->closeNow (false);
        // Closing the main window's registered overlays leaves the lesson alone.
        application->closeAllOverlays();
        uitest::pump (20);
        ASSERT_NE (tutorial, nullptr);

        switch (c.ending)
        {
        // This script has two button waits, so it takes two clicks: "Go" leads to "Close", and the
        // click on "Close" lets the script run out.
        case Ending::scriptEnd:
            pressContinue();
            ASSERT_TRUE (waitForButton ("Close"));
            pressContinue();
            break;
        case Ending::closeButton:
            uitest::click (peer(), centreOf (impl().closeButton));
            break;
        case Ending::escape:
            // The message took the keyboard focus; a click on the lesson gives it back.
            uitest::click (peer(), {10.0f, 300.0f});
            uitest::pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey));
            break;
        case Ending::escapeDuringCommandWait:
            pressContinue();
            // The hidden button shows that the script has left the "Go" wait, and the pause after
            // it gives the script time to enter the command wait. An earlier Escape might only
            // repeat the plain escape case.
            ASSERT_TRUE (uitest::pumpUntil ([this] { return !impl().continueButton.isVisible(); }));
            uitest::pump (50);
            uitest::click (peer(), {10.0f, 300.0f});
            uitest::pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey));
            break;
        case Ending::quit:
            // Called directly instead of quitting, because the application is still needed for the
            // checks below and for the next round.
            impl().applicationAboutToQuit();
            break;
        case Ending::failingScript:
            pressContinue();
            // Either sight will do: the error text may be shown and the lesson closed between two
            // looks. The null check has to come first, as impl() dereferences the tutorial.
            EXPECT_TRUE (uitest::pumpUntil (
                [this] {
                    return tutorial == nullptr ||
                           impl().messageLabel.getText() == "Could not execute tutorial script.";
                }));
            break;
        }
        ASSERT_TRUE (waitUntilGone());
        EXPECT_FALSE (isTutorialRunning());
        // The lesson is gone before the song it puts back has finished loading, so the checks wait
        // for the file controller as well.
        files().waitForLoadingToFinish();
        uitest::pump (20);

        // The item left behind and the lesson's own item share this id, so one look covers both.
        EXPECT_FALSE (isInLibrary (demoId));
        EXPECT_TRUE (mixer().chordEnable.get());
        EXPECT_TRUE (mixer().liveInputEnable.get());
        if (c.ending == Ending::quit)
        {
            // Nothing is reopened on the way out; the demo song was closed with its item.
            EXPECT_EQ (opened.count (previous.id), 0);
            EXPECT_TRUE (file().libraryId.get().isEmpty());
        }
        else
        {
            // The previous song comes back in the background. Only once it is analysed has the
            // listener counted it, so the count is read after this wait.
            EXPECT_TRUE (uitest::pumpUntil ([&] { return file().isAnalysed(); }));
            EXPECT_EQ (file().libraryId.get(), previous.id);
            EXPECT_EQ (opened.count (previous.id), 1);
        }

        // Another song can be opened again.
        const auto next = openSongOfItsOwn();
        EXPECT_EQ (file().libraryId.get(), next.id);
    }
}

// The counterpart of the test above: with no song to go back to, the end of the lesson has to
// leave an empty library id and no analysis.
TEST_F (TutorialRunTest, WithoutASongBeforeTheDemoSongIsClosedWithItsItemAndNothingIsReopened)
{
    ASSERT_TRUE (hasDisplay);
    // A fresh application opens no song by itself. The whole test rests on this, so it is checked
    // first.
    ASSERT_TRUE (file().libraryId.get().isEmpty());
    start (R"js(
        Tutorial.initializeDemoProject();
        Tutorial.waitForButton ("Close");
    )js");
    ASSERT_TRUE (waitForButton ("Close"));
    EXPECT_EQ (file().libraryId.get(), demoId);
    pressContinue();
    ASSERT_TRUE (waitUntilGone());
    EXPECT_FALSE (isInLibrary (demoId));
    EXPECT_TRUE (file().libraryId.get().isEmpty());
    EXPECT_FALSE (file().isAnalysed());
}

TEST_F (TutorialRunTest, AMissingDemoProjectIsReportedAndTheLessonGoesOnOverTheSongThatWasOpen)
{
    ASSERT_TRUE (hasDisplay);
    const auto previous = openSongOfItsOwn();
    // Nothing to copy it from either: the test program has no installation around it.
    ASSERT_TRUE (Features::HelpOverlays::getDemoProjectFile().deleteFile());
    mixer().chordEnable.set (true);

    start (R"js(
        Tutorial.initializeDemoProject();
        Tutorial.waitForButton ("Go");
    )js");
    // Reaching "Go" shows that the failed initialisation did not stop the script, since this wait
    // comes after it.
    ASSERT_TRUE (waitForButton ("Go"));
    EXPECT_EQ (file().libraryId.get(), previous.id);
    EXPECT_FALSE (isInLibrary (demoId));
    int messages = 0;
    for (auto* child : application->getMainWindow()->getChildren())
        for (auto* grandChild : child->getChildren())
            if (auto* container = dynamic_cast<OverlayPlacer::Container*> (grandChild))
                if (dynamic_cast<MessageOverlay*> (container->getOverlay()) != nullptr)
                {
                    ++messages;
                    container->closeNow (false);
                }
    // One failure gives one message. The messages were closed while counting, so that none covers
    // the close button clicked next.
    EXPECT_EQ (messages, 1);

    uitest::click (peer(), centreOf (impl().closeButton));
    ASSERT_TRUE (waitUntilGone());
    EXPECT_TRUE (mixer().chordEnable.get());
    // The test does not ask whether the song was kept or loaded again, only that it is the open
    // one and analysed in the end.
    EXPECT_TRUE (
        uitest::pumpUntil ([&] { return file().isAnalysed() && file().libraryId.get() == previous.id; }));
}

// Reads the archive without any lesson, to pin the content that the lesson test further down
// relies on: where the sections start, the first loop and the stored focus.
TEST_F (TutorialRunTest, TheGeneratedArchiveHoldsAProjectWithTheSongsSectionsAndTheSoloFocus)
{
    ASSERT_TRUE (hasDisplay);
    const auto folder = ostrel::modeltest::createTemporaryFolder ("demo-archive");
    ASSERT_TRUE (ProjectArchive::extract (juce::File (VENDRALL_DEMO_PROJECT), folder));
    juce::FileInputStream stream (folder.getChildFile (ProjectArchive::projectEntryName));
    ASSERT_TRUE (stream.openedOk());
    auto content = Model::File::readProject (stream);
    // Checked before the content is moved into the model below, since it must not be read after
    // that.
    ASSERT_EQ (content.status, ProjectFileContent::ok);
    EXPECT_EQ (
        ProjectArchive::readChecksum (folder.getChildFile (ProjectArchive::checksumEntryName)).length(), 32);
    EXPECT_TRUE (LibraryController::findOriginalAudioCopy (folder).existsAsFile());

    Model::Model model (nullptr);
    ASSERT_EQ (model.file.loadFromTree (std::move (content)), 0);
    std::vector<double> starts;
    for (auto* section : model.file.getAnalysis().sections.getObjects())
        starts.push_back (section->timestamp.get().inSeconds());
    // Sections start every 12 seconds, and the stored loop of 0 to 12 is exactly the first one. In
    // the lesson, going to the next section therefore gives 12 to 24.
    EXPECT_EQ (starts, (std::vector<double>{0.0, 12.0, 24.0}));
    EXPECT_EQ (model.file.getViewState().zoomBounds.get(), juce::Range<double> (0.0, 12.0));
    const auto& focus = model.file.getEngineState().getFocus();
    // The focus is stored switched off but with its range already set, starting above zero.
    EXPECT_FALSE (focus.isEnabled());
    EXPECT_GT (focus.azimuthRange.get().getStart(), 0.0);
    folder.deleteRecursively();
}

} // namespace

namespace
{

/** Handles the focus command for the lesson while no feature of the application does. */
struct StandInFocusCommand : FeatureBase, juce::ApplicationCommandTarget
{
    static constexpr juce::CommandID toggleFocusState = 100012;
    StandInFocusCommand() { commandTarget = this; }
    // Ends the search for a target here; a command this object does not handle is passed to nobody
    // else.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (toggleFocusState); }
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Focus", "Focus", "Playback", 0);
    }
    bool perform (const InvocationInfo&) override { return true; }
};

// Plays the built-in script from "Start" to "Close", doing at each wait what the lesson asks for.
// Where a step changes the playback, the metronome or the loop, the result is often checked as
// well; elsewhere the proof is that the next button appears.
TEST_F (TutorialRunTest, TheBuiltInLessonIsCarriedToItsLastButtonByTheRealCommands)
{
    ASSERT_TRUE (hasDisplay);
    auto& commands = application->getCommandManager();
    // Added only when the id is still free, as one command id must not be registered by two
    // targets.
    if (commands.getCommandForID (StandInFocusCommand::toggleFocusState) == nullptr)
        application->addFeature (std::make_unique<StandInFocusCommand>());

    token = StepByStepTutorial::show (*application);
    ASSERT_FALSE (token.isEmpty());
    tutorial = dynamic_cast<StepByStepTutorial*> (token.getContainer()->getOverlay());
    auto& view = file().getViewState();

    // The script waits for the user once its wait is registered and the continue button is gone.
    const auto waitForScriptWait = [this]
    {
        return uitest::pumpUntil (
            [this]
            {
                // Both signs are needed. The button also hides while the script is just moving on,
                // and the registered wait alone does not show that the step's button has gone.
                return tutorial != nullptr && Scripting::getNumRegisteredScriptEvents() == 1 &&
                       !impl().continueButton.isVisible();
            });
    };
    // Operates the highlighted control where the main view shows one, else its command's key, as the
    // tooltip's text offers.
    const auto operate = [this] (const juce::KeyPress& key, const char* tooltipStart)
    {
        // There may be no highlighted component, and front() must not be called on an empty list.
        // An entry can also be null when its component has been deleted, or be hidden; the key is
        // used in all these cases.
        auto* target = impl().highlightedComponents.empty()
                           ? nullptr
                           : impl().highlightedComponents.front().getComponent();
        if (target != nullptr && target->isShowing())
        {
            EXPECT_TRUE (impl().tooltipPopup.getDescriptionLabel().getText().startsWith (tooltipStart));
            uitest::click (peer(), centreOf (*target));
        }
        else
        {
            uitest::pressKey (peer(), key);
        }
    };
    const auto next = [this] (const char* text)
    {
        // A fatal assertion in a lambda leaves only the lambda. The click is then left out, and
        // the wait that follows in the test fails.
        ASSERT_TRUE (waitForButton (text));
        pressContinue();
    };

    next ("Start");
    EXPECT_EQ (file().libraryId.get(), demoId);
    next ("Next");
    ASSERT_TRUE (waitForScriptWait());
    operate (juce::KeyPress (juce::KeyPress::spaceKey), "Click to start the playback.");
    ASSERT_TRUE (uitest::pumpUntil ([this] { return application->getEngineState().isPlaying(); }));

    next ("Next");
    ASSERT_TRUE (waitForScriptWait());
    keepScreenshot ("tutorial-metronome-lesson.png");
    operate (juce::KeyPress ('c'), "Click to enable the metronome.");
    EXPECT_TRUE (uitest::pumpUntil ([&] { return file().getEngineState().isMetronomeEnabled.get(); }));
    // Stopped, so that the loop does not follow the play cursor below.
    commands.invokeDirectly (100029, false);

    next ("Next");
    ASSERT_TRUE (waitForScriptWait());
    operate (juce::KeyPress (juce::KeyPress::rightKey), "Click the button to go to the next section.");
    // The script pauses before it asks again; one more section reaches the solo, which ends the lesson.
    ASSERT_TRUE (uitest::pumpUntil ([] { return Scripting::getNumRegisteredScriptEvents() == 0; }));
    ASSERT_TRUE (waitForScriptWait());
    EXPECT_EQ (view.zoomBounds.get(), juce::Range<double> (12.0, 24.0));
    operate (juce::KeyPress (juce::KeyPress::rightKey), "Click the button again to go to the last section.");
    ASSERT_TRUE (waitForButton ("Next"));
    // The solo's first bar starts at 24.010, not exactly at the section's 24.0. The difference of
    // 0.010 lies within the tolerance of 0.02.
    EXPECT_NEAR (view.zoomBounds.get().getStart(), 24.0, 0.02);

    // The dial to "Bar" (as the step-size dial writes it), then the step size applied to the loop.
    next ("Next");
    ASSERT_TRUE (waitForScriptWait());
    view.zoomStepSize.set (Model::ZoomStepSize::bar);
    // Until the script has moved on, the dial's wait is still registered and the dial still highlighted.
    ASSERT_TRUE (uitest::pumpUntil (
        [this]
        {
            return impl().tooltipPopup.getDescriptionLabel().getText().startsWith (
                "Click here to apply the step size to the loop length.");
        }));
    ASSERT_TRUE (waitForScriptWait());
    operate (juce::KeyPress ('#'), "Click here to apply the step size to the loop length.");
    ASSERT_TRUE (waitForButton ("Next"));
    // One bar lasts about 3 seconds here, so a loop from 24.010 ends at 27.016. That is 0.016 away
    // from 27.0 and still within the tolerance.
    EXPECT_NEAR (view.zoomBounds.get().getEnd(), 27.0, 0.02);

    next ("Next");
    ASSERT_TRUE (waitForScriptWait());
    // The button is looked up by its command id and has to be showing, since the click needs its
    // place in the window. The visitor returns true for a match too, so the last match is the one
    // used.
    juce::Button* half = nullptr;
    Features::HelpOverlays::forEachComponent (*application->getMainWindow(),
                                              [&half] (juce::Component& c)
                                              {
                                                  if (auto* b = dynamic_cast<juce::Button*> (&c))
                                                      if (b->getCommandID() == 100041 && b->isShowing())
                                                          half = b;
                                                  return true;
                                              });
    ASSERT_NE (half, nullptr);
    uitest::click (peer(), centreOf (*half));

    // The solo's first bar, exactly, then the focus through the command manager.
    next ("Next");
    ASSERT_TRUE (waitForScriptWait());
    // Compared exactly, unlike the bounds above: the loop is 27.016 minus 24.010, or 3.006 seconds
    // long, and the script has to have set these very numbers.
    EXPECT_EQ (view.zoomBounds.get(), juce::Range<double> (24.010, 27.016));
    commands.invokeDirectly (StandInFocusCommand::toggleFocusState, false);

    next ("Next");
    ASSERT_TRUE (waitForScriptWait());
    operate (juce::KeyPress (juce::KeyPress::rightKey), "Click the button to go to the next bar.");

    next ("Next");
    ASSERT_TRUE (waitForScriptWait());
    operate (juce::KeyPress ('n'), "Click the button to extend the loop");

    next ("Next");
    ASSERT_TRUE (waitForScriptWait());
    // The same toggle command as before, invoked a second time. The last button appears only after
    // it.
    commands.invokeDirectly (StandInFocusCommand::toggleFocusState, false);

    ASSERT_TRUE (waitForButton ("Close"));
    EXPECT_TRUE (impl().messageLabel.getText().startsWith ("Congratulations!"));
    keepScreenshot ("tutorial-last-button.png");
    pressContinue();
    ASSERT_TRUE (waitUntilGone());
    EXPECT_FALSE (isInLibrary (demoId));
    EXPECT_FALSE (isTutorialRunning());
}

} // namespace

namespace
{

/** The overlays of a class over the main window's content now, bottom first. */
template <typename OverlayType> std::vector<OverlayType*> findOverlays (Application& application)
{
    // The pointers belong to the overlays' containers and are valid only until an overlay closes.
    // The test below therefore searches again after its click instead of keeping an earlier
    // result.
    std::vector<OverlayType*> found;
    for (auto* child : application.getMainWindow()->getChildren())
        for (auto* grandChild : child->getChildren())
            if (auto* container = dynamic_cast<OverlayPlacer::Container*> (grandChild))
                if (auto* overlay = dynamic_cast<OverlayType*> (container->getOverlay()))
                    found.push_back (overlay);
    return found;
}

TEST_F (TutorialRunTest, FirstStepsOnTheWelcomeOverlayClosesEveryRegisteredOverlayAndThenRunsTheLesson)
{
    ASSERT_TRUE (hasDisplay);
    // No content server: the lists are the built-in ones.
    ostrel::testing::ScopedEnvironment server ("VENDRALL_CONTENT_SERVER", "http://127.0.0.1:9");
    // Shown first, so that the welcome overlay lies above it and its button can be clicked. This
    // leaves a second overlay underneath that has to close too.
    WhatsNewOverlay::show (*application, {});
    WelcomeOverlay::show (*application);
    const auto welcome = findOverlays<WelcomeOverlay> (*application);
    ASSERT_EQ (welcome.size(), 1u);
    ASSERT_EQ (findOverlays<WhatsNewOverlay> (*application).size(), 1u);
    uitest::pump (20);

    uitest::click (peer(), centreOf (welcome.front()->getImpl().firstStepsButton));
    EXPECT_TRUE (findOverlays<WelcomeOverlay> (*application).empty());
    EXPECT_TRUE (findOverlays<WhatsNewOverlay> (*application).empty());
    const auto lessons = findOverlays<StepByStepTutorial> (*application);
    ASSERT_EQ (lessons.size(), 1u);
    // This lesson was not started by start(), so the pointer is set by hand. The helpers and the
    // fixture's destructor depend on it.
    tutorial = lessons.front();
    EXPECT_TRUE (isTutorialRunning());

    // The built-in lesson on the demo song, until its close button.
    ASSERT_TRUE (waitForButton ("Start"));
    pressContinue();
    // The lesson is closed only when the demo song is fully open, so that its removal is tested on
    // a loaded song and not on one still loading.
    ASSERT_TRUE (
        uitest::pumpUntil ([this] { return file().libraryId.get() == demoId && file().isAnalysed(); }));
    uitest::click (peer(), centreOf (impl().closeButton));
    ASSERT_TRUE (waitUntilGone());
    EXPECT_FALSE (isTutorialRunning());
    files().waitForLoadingToFinish();
    EXPECT_FALSE (isInLibrary (demoId));
}

} // namespace
