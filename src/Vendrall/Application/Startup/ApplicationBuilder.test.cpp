// The application built of its real pieces in this process, under a home folder of the test's own.

#include "ApplicationBuilder.h"

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Controllers/AudioDeviceController.h>
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/ExportController.h>
#include <Vendrall/Controllers/ExportControllerImpl.h>
#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Controllers/FocusController.h>
#include <Vendrall/Controllers/SectionController.h>
#include <Vendrall/Controllers/SettingsController.h>
#include <Vendrall/Controllers/SpectrogramController.h>
#include <Vendrall/Controllers/SynthController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Features/FocusView/Feature.h>
#include <Vendrall/Features/HelpOverlays/Feature.h>
#include <Vendrall/Features/MainView/Feature.h>
#include <Vendrall/Features/WaveformView/Feature.h>
#include <Vendrall/Features/PianoRollView/Feature.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Plugins/PluginController.h>
#include <Vendrall/Features/PluginWindow/PluginWindowController.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/Settings.h>
#include <Vendrall/Overlays/ProgressOverlay.h>
#include <Vendrall/Features/MainWindow/MainMenu.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>
#include <dsp/vector/testing/TestSignals.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using namespace ostrel::Vendrall;
using ostrel::Vendrall::testing::makeApplication;
using ostrel::Vendrall::testing::ScopedHome;

// Google Test makes a new fixture for each test, so each test starts its application under a home
// folder of its own and finds no settings or library from another test.
struct ApplicationBuilderTest : ostrel::uitest::GuiTest
{
    // As a member, the folder is there before a test's body runs and goes after the body's locals.
    // An application held in a local is therefore destroyed while its home folder still exists.
    ScopedHome home;

    // Builds and initialises an application with the post-launch sequence switched off, so a test
    // sees just what initialise leaves. The caller owns the result and calls shutdown itself where
    // the test needs it.
    static std::unique_ptr<Application> start()
    {
        auto application =
            makeApplication (std::make_unique<ApplicationBuilder> (ApplicationBuilder::PostLaunch::none()));
        application->initialise ({});
        return application;
    }

    // Returns the keys as a list by value, which stays valid after the application is gone. The
    // tests compare the whole list, so an extra key left on the command fails them as a missing
    // one does.
    static juce::Array<juce::KeyPress> quitKeys (Application& application)
    {
        return application.getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (
            juce::StandardApplicationCommandIDs::quit);
    }
};

// Checks the result of the builder's steps together: the sixteen controllers by position and type,
// the engine's implementation, the window with its bar, and then that shutdown takes window and
// controllers away again.
TEST_F (ApplicationBuilderTest, BuildsTheControllersInOrderAndShowsTheWindowWithItsTopBar)
{
    // Without a display the test fails here, before the application tries to open its window.
    ASSERT_TRUE (hasDisplay);
    auto application = start();

    const auto c = application->getControllers();
    // An assertion and not an expectation, because the table below indexes up to c[15] and a
    // shorter list would be read past its end.
    ASSERT_EQ (c.size(), 16u);
    // Each row tests one position with a cast, so a controller in the wrong place yields a null
    // pointer and false. A new controller needs its row here, the higher count above and the
    // shifted indices after it.
    const std::vector<std::pair<const char*, bool>> inOrder{
        {"settings", dynamic_cast<SettingsController*> (c[0]) != nullptr},
        {"file", dynamic_cast<FileController*> (c[1]) != nullptr},
        {"engine state", dynamic_cast<EngineStateController*> (c[2]) != nullptr},
        {"export", dynamic_cast<ExportController*> (c[3]) != nullptr},
        {"view state", dynamic_cast<ViewStateController*> (c[4]) != nullptr},
        {"spectrogram", dynamic_cast<SpectrogramController*> (c[5]) != nullptr},
        {"edit", dynamic_cast<EditController*> (c[6]) != nullptr},
        {"synth", dynamic_cast<SynthController*> (c[7]) != nullptr},
        {"focus", dynamic_cast<FocusController*> (c[8]) != nullptr},
        {"bookmark", dynamic_cast<BookmarkController*> (c[9]) != nullptr},
        {"section", dynamic_cast<SectionController*> (c[10]) != nullptr},
        {"library", dynamic_cast<LibraryController*> (c[11]) != nullptr},
        {"plug-in", dynamic_cast<PluginController*> (c[12]) != nullptr},
        {"plug-in window", dynamic_cast<PluginWindowController*> (c[13]) != nullptr},
        {"chord edit", dynamic_cast<ChordEditController*> (c[14]) != nullptr},
        {"audio device", dynamic_cast<AudioDeviceController*> (c[15]) != nullptr},
    };
    // Expectations in a loop report every misplaced controller by name in one run: two swapped
    // controllers give two named failures.
    for (const auto& [name, found] : inOrder)
        EXPECT_TRUE (found) << name;

    EXPECT_NE (application->getEngine().getImpl(), nullptr);

    auto* window = dynamic_cast<Views::MainWindow*> (application->getMainWindow());
    auto* topBar = dynamic_cast<Views::TopBar*> (application->getTopBar());
    ASSERT_NE (window, nullptr);
    ASSERT_NE (topBar, nullptr);
    EXPECT_TRUE (window->isOnDesktop());
    // A component is showing when it and all its parents are visible and the window is not
    // minimised. The same question to the top bar therefore covers the whole chain between bar and
    // window.
    EXPECT_TRUE (window->isShowing());
    EXPECT_TRUE (topBar->isShowing());
    // True at any depth, so the bar may sit inside a content component and need not be the
    // window's direct child.
    EXPECT_TRUE (window->isParentOf (topBar));
    ASSERT_NE (topBar->getImpl(), nullptr);
    EXPECT_EQ (topBar->getHeight(), Views::TopBar::barHeight);

    // The raw window and top bar pointers are not to be used after this call, which is why the
    // checks that follow ask the application.
    application->shutdown();
    EXPECT_EQ (application->getMainWindow(), nullptr);
    EXPECT_EQ (application->getNumControllers(), 0);
}

// Drives the menu through the view state alone: the flag goes up, the window has to answer with an
// overlay, and the shutdown has to bring the flag down again.
TEST_F (ApplicationBuilderTest, TheMainMenuRequestOpensTheMenuOverTheWindowAndShutdownClosesIt)
{
    ASSERT_TRUE (hasDisplay);
    auto application = start();
    auto* window = dynamic_cast<Views::MainWindow*> (application->getMainWindow());
    ASSERT_NE (window, nullptr);

    auto& viewState = application->getModel().file.getViewState();
    viewState.isMainMenuShowing.set (true);
    // The menu slides in, so the message loop runs for the slide's whole length and 100 ms more
    // before the overlay is examined.
    ostrel::uitest::pump (Views::MainWindow::mainMenuSlideMs + 100);

    const auto& overlays = window->getImpl().getOverlays();
    // Exactly one overlay must exist before front() is called, which is undefined on an empty
    // list.
    ASSERT_EQ (overlays.size(), 1u);
    auto* container = overlays.front().getContainer();
    ASSERT_NE (container, nullptr);
    EXPECT_NE (dynamic_cast<MainMenu*> (container->getOverlay()), nullptr);
    EXPECT_TRUE (container->isShowing());

    // Closing the overlays on the way out hides the menu, which tells the view state so.
    application->shutdown();
    // The reference points into the application's model, which is still there after shutdown
    // because the application object lives until the end of the test.
    EXPECT_FALSE (viewState.isMainMenuShowing.get());
}

// Runs the application twice on one home folder. What the second run knows of the first has to
// come from the disk.
TEST_F (ApplicationBuilderTest, TheFirstStartIsToldAndAChangedKeyMappingSurvivesTheRestart)
{
    ASSERT_TRUE (hasDisplay);
    const juce::KeyPress ctrlQ ('q', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress ctrlW ('w', juce::ModifierKeys::commandModifier, 0);
    const auto settingsFile = Model::Settings::getSettingsFile();
    // The file must be absent at first, or finding it after the shutdown would not show that the
    // first run wrote it.
    ASSERT_FALSE (settingsFile.exists());

    {
        // The inner scope destroys the first application before the second is built, so the two
        // never exist together.
        auto first = start();
        EXPECT_TRUE (first->isFirstStart());
        EXPECT_EQ (quitKeys (*first), juce::Array<juce::KeyPress>{ctrlQ});

        auto& mappings = *first->getCommandManager().getKeyMappings();
        // Without this removal the quit command would have two keys, and the comparison after the
        // restart, which expects Ctrl+W alone, would fail.
        mappings.removeKeyPress (ctrlQ);
        mappings.addKeyPress (juce::StandardApplicationCommandIDs::quit, ctrlW);
        first->shutdown();
    }
    ASSERT_TRUE (settingsFile.existsAsFile());

    auto later = start();
    EXPECT_FALSE (later->isFirstStart());
    // Ctrl+W alone also shows that the default Ctrl+Q is not added back when the saved mappings
    // are read.
    EXPECT_EQ (quitKeys (*later), juce::Array<juce::KeyPress>{ctrlW});
    later->shutdown();
}

// The store and the settings are tied by the song's library id: the row carries it, and the next
// start must read the same id from the settings. It gets there if the settings are written after
// the store.
TEST_F (ApplicationBuilderTest, TheShutdownStoresTheSongIntoTheLibraryBeforeTheSettingsAreSaved)
{
    ASSERT_TRUE (hasDisplay);
    auto application = start();
    const auto song = home.folder.getChildFile ("Song.wav");
    {
        // 4410 samples at 44100 Hz make 0.1 seconds of silence, long enough to hold the bookmark's
        // 0.0 and 0.05.
        juce::AudioBuffer<float> silence (1, 4410);
        silence.clear();
        // The writer takes over the output stream. Its end at the closing brace completes the WAV
        // header and closes the file, which has to happen before anything reads the song.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (song), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }

    // The document as an analysed song leaves it.
    auto& file = application->getModel().file;
    // The test gives the document its audio source directly instead of opening the song through
    // the file controller.
    file.setAudioFormatReaderFactory (LocalAudioFormatReaderFactory::create (
        application->getAudioFormatManager(), juce::URL (song), getTemporaryDirectory()));
    file.getBookmarks().addBookmark (0.0, 0.05, "Start");
    // The two states are set by hand in the order a load passes through them, audio first and
    // analysis second.
    file.setState (Model::File::audioLoaded);
    file.setState (Model::File::analysed);
    application->shutdown();

    // The song's row, and its id in the saved settings for the next start.
    const auto libraryFolder = getDefaultLibraryDirectory();
    InternalLibrary library (libraryFolder.getChildFile ("Vendrall.library"));
    // The checksum is taken afresh from the song file and not from the application's document, so
    // finding the row shows that the store filed the song under its real content.
    const auto checksum = LocalAudioFormatReaderFactory::create (application->getAudioFormatManager(),
                                                                 juce::URL (song), getTemporaryDirectory())
                              ->getContentHash();
    const auto item = library.getItemByChecksum (checksum);
    // The id becomes a folder name below and is then compared with the settings. An empty one
    // would make both checks meaningless, so the test stops here.
    ASSERT_EQ (item.id.length(), 32);
    EXPECT_EQ (item.bookmarks, std::vector<juce::String>{"Start"});
    EXPECT_TRUE (libraryFolder.getChildFile ("data")
                     .getChildFile (item.id)
                     .getChildFile ("project.ovt")
                     .existsAsFile());

    auto later = start();
    // This start runs no post-launch sequence that could open a song, so the id is the one the
    // first run saved.
    EXPECT_EQ (later->getModel().settings.lastOpenedProjectLibraryId.get(), item.id);
    later->shutdown();
}

// The decoded copy of a compressed song (1.27 GB for a two-hour one) stayed in the data folder after
// the quit, although every open decodes its song again.
TEST_F (ApplicationBuilderTest, NoWorkingCopyOutlivesTheShutdown)
{
    ASSERT_TRUE (hasDisplay);
    auto application = start();
    // A song whose extension is not exactly ".wav" is decoded into the working copy.
    const auto song = home.folder.getChildFile ("Song.WAV");
    {
        // One second of a 440 Hz tone at a gain of 0.25: 44100 samples at 44100 Hz.
        auto samples = ostftest::sine (ostftest::Tone().hz (440.0).rate (44100.0).gain (0.25), 44100);
        float* channels[] = {samples.data()};
        // The buffer refers to the samples without copying them, so the vector has to outlive it;
        // both end with this scope, after the writing.
        const juce::AudioBuffer<float> tone (channels, 1, static_cast<int> (samples.size()));
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (song), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    const auto copy = getTemporaryDirectory().getChildFile ("audio.wav");

    application->getController<FileController>()->openFile (juce::URL (song));
    // Opening goes on after openFile has returned, so the message loop must keep running until the
    // document reports that it is analysed.
    ASSERT_TRUE (ostrel::uitest::pumpUntil (
        [&] { return application->getModel().file.getState() == Model::File::analysed; }));
    // Proves that the copy was made. Without this check the last expectation would also pass if no
    // working copy had ever existed.
    ASSERT_TRUE (copy.existsAsFile());

    application->shutdown();
    // The application object still exists here, so it is the shutdown, and not the destructor,
    // that has to have removed the copy.
    EXPECT_FALSE (copy.existsAsFile());
}

/** The progress overlays shown over the application's window now. */
std::vector<ProgressOverlay*> findProgressOverlays (Application& application)
{
    // The pointers are not owned and hold just while the overlays are shown. Callers search again
    // after running the message loop instead of keeping an old result.
    std::vector<ProgressOverlay*> found;
    // With no main window, or one of another type, the result is empty, which callers read as no
    // progress shown.
    auto* window = dynamic_cast<juce::ResizableWindow*> (application.getMainWindow());
    if (window == nullptr || window->getContentComponent() == nullptr)
        return found;
    // Looks at the content component's direct children alone: an overlay counts when it sits in a
    // container placed straight on the content.
    for (auto* child : window->getContentComponent()->getChildren())
        if (auto* container = dynamic_cast<ostrel::OverlayPlacer::Container*> (child))
            if (auto* overlay = dynamic_cast<ProgressOverlay*> (container->getOverlay()))
                found.push_back (overlay);
    return found;
}

TEST_F (ApplicationBuilderTest,
        TheKeyAndTimeResetAndTheAudioExportShowTheProgressOverlayAndCancelStopsTheExport)
{
    ASSERT_TRUE (hasDisplay);
    auto application = start();
    auto* window = application->getMainWindow();
    ASSERT_NE (window, nullptr);

    // The reset shows its title without a Cancel button until its job is done.
    application->getController<EditController>()->resetKeyAndTime();
    // Searched without running the message loop first, so the overlay has to be up by the time
    // resetKeyAndTime returns.
    auto shown = findProgressOverlays (*application);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0]->getTextLabel().getText(), "Resetting key and time...");
    // The button object exists even when it is not offered; having no parent is what keeps it off
    // the overlay.
    EXPECT_EQ (shown[0]->getCancelButton().getParentComponent(), nullptr);
    // The reset's overlay has to be gone before the export starts, or the count of one further
    // down would not single out the export's.
    EXPECT_TRUE (ostrel::uitest::pumpUntil ([&] { return findProgressOverlays (*application).empty(); }));

    // The export's overlay has Cancel, which cancels the export's jobs; its end hides the overlay.
    auto& exports = application->getController<ExportController>()->getImpl();
    // The callback writes to this local by reference, so the test waits for the export's end
    // before it leaves. The callback ignores its text: the flag tells that the export ended, not
    // how.
    bool completed = false;
    exports.exportAudioLoop (home.folder.getChildFile ("loop.wav"),
                             [&completed] (const juce::String&) { completed = true; });
    shown = findProgressOverlays (*application);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0]->getTextLabel().getText(), "Exporting audio loop...");
    auto& cancel = shown[0]->getCancelButton();
    ASSERT_EQ (cancel.getParentComponent(), shown[0]);
    // Read before the click, so that the request seen afterwards can be put down to the Cancel
    // button.
    EXPECT_FALSE (exports.getTokenSource().isCancellationRequested());
    // The button's bounds are converted to the window's coordinates, because the click goes in
    // through the window's peer and not through the button's own functions.
    ostrel::uitest::click (*window->getPeer(),
                           window->getLocalArea (&cancel, cancel.getLocalBounds()).getCentre().toFloat());
    // No message loop runs between the click and this line beyond what the click itself does, so
    // the request must be made while the click is handled.
    EXPECT_TRUE (exports.getTokenSource().isCancellationRequested());
    // Both conditions are awaited together, since the callback and the hiding of the overlay may
    // come in either order.
    EXPECT_TRUE (
        ostrel::uitest::pumpUntil ([&] { return completed && findProgressOverlays (*application).empty(); }));
    application->shutdown();
}

TEST_F (ApplicationBuilderTest, TheHelpFeatureComesLastWithTheHelpKeyAndItsTutorialFlagStopsTheFileController)
{
    ASSERT_TRUE (hasDisplay);
    auto application = start();
    using HelpFeature = Features::HelpOverlays::Feature;
    // Calling back() on an empty list is undefined, so the test stops here if no feature was
    // built.
    ASSERT_FALSE (application->getFeatures().empty());
    auto* help = dynamic_cast<HelpFeature*> (application->getFeatures().back().get());
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (application->getFeature<HelpFeature>(), help);
    EXPECT_EQ (application->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (
                   HelpFeature::helpCommand),
               juce::Array<juce::KeyPress> (juce::KeyPress (juce::KeyPress::F1Key)));

    std::vector<juce::String> messages;
    // Replaces the presenter, so that the texts are collected for comparison.
    application->setMessagePresenter ([&messages] (Application::Message&& message)
                                      { messages.push_back (message.message); });
    auto& files = *application->getController<FileController>();
    const juce::URL missing (home.folder.getChildFile ("missing.wav"));
    help->setTutorialRunning (true);
    // The file does not exist, yet the tutorial's message has to be the single one: the refusal
    // comes before the file is looked at.
    files.openFile (missing);
    EXPECT_EQ (messages, std::vector<juce::String>{"Close the Tutorial first to load a new song"});

    help->setTutorialRunning (false);
    files.openFile (missing);
    // The loading may fail after openFile has returned, so its message is counted once the loading
    // has finished.
    files.waitForLoadingToFinish();
    ASSERT_EQ (messages.size(), 2u);
    // Asks just for a message other than the tutorial's, which leaves the wording of the failure
    // free to change.
    EXPECT_NE (messages.back(), messages.front());

    // Help shown at shutdown hides itself on the way out.
    auto& viewState = application->getModel().file.getViewState();
    viewState.mainWindowContent.set (Model::MainWindowContent::mainView);
    viewState.helpMode.set (Model::HelpMode::overlay);
    // Gives the message loop 20 ms to act on the two view-state changes before the shutdown
    // begins.
    ostrel::uitest::pump (20);
    application->shutdown();
    EXPECT_EQ (application->getMainWindow(), nullptr);
}

TEST_F (ApplicationBuilderTest, TheWaveformFeatureComesRightAfterTheMainViewWithItsKey)
{
    ASSERT_TRUE (hasDisplay);
    auto application = start();
    using WaveformFeature = Features::WaveformView::Feature;
    const auto& features = application->getFeatures();
    // Guards the two indexed reads below. They fix exact places, so a feature inserted between the
    // main view and the waveform fails this test.
    ASSERT_GE (features.size(), 2u);
    EXPECT_NE (dynamic_cast<Features::MainView::Feature*> (features[0].get()), nullptr);
    EXPECT_NE (dynamic_cast<WaveformFeature*> (features[1].get()), nullptr);
    EXPECT_EQ (application->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (
                   ostrel::Vendrall::showWaveformInLoopView),
               juce::Array<juce::KeyPress> (juce::KeyPress ('1', juce::ModifierKeys::ctrlModifier, 0)));
    application->shutdown();
}

TEST_F (ApplicationBuilderTest, TheFocusFeatureComesAfterTheMainViewAndHandsItsContentToTheMainViewWithItsKey)
{
    ASSERT_TRUE (hasDisplay);
    auto application = start();
    using FocusFeature = Features::FocusView::Feature;
    using MainViewFeature = Features::MainView::Feature;
    const auto& features = application->getFeatures();
    // Gives the feature's distance from the start of the list; one that is not in the list would
    // give the list's size.
    const auto indexOf = [&features] (FeatureBase* feature)
    {
        return std::find_if (features.begin(), features.end(),
                             [feature] (const auto& f) { return f.get() == feature; }) -
               features.begin();
    };
    auto* focus = application->getFeature<FocusFeature>();
    auto* mainView = application->getFeature<MainViewFeature>();
    ASSERT_NE (focus, nullptr);
    ASSERT_NE (mainView, nullptr);
    // Asks for the order and not for neighbours: other tests put the main view, the waveform and
    // the piano roll at 0, 1 and 2, which leaves the focus feature 3 or later.
    EXPECT_LT (indexOf (mainView), indexOf (focus));

    // The main view shows the feature's content in its place beside the loop view.
    ASSERT_NE (mainView->getContent().getImpl(), nullptr);
    // Compares addresses: the main view must show the feature's own content object, not a second
    // one of the same type.
    EXPECT_EQ (mainView->getContent().getImpl()->main.getFocusView(), &focus->getContent());

    // F is the focus command's, in the focus feature's own target.
    auto& commands = application->getCommandManager();
    // Looks up from key to command, the way a key press travels, so F going to another command
    // would show here.
    EXPECT_EQ (commands.getKeyMappings()->findCommandForKeyPress (juce::KeyPress ('f')),
               ostrel::Vendrall::toggleFocusState);
    EXPECT_EQ (commands.getFirstCommandTarget (ostrel::Vendrall::toggleFocusState),
               focus->getCommandTarget());

    application->shutdown();
}

TEST_F (ApplicationBuilderTest, ThePianoRollFeatureComesRightAfterTheWaveformWithItsKeysInItsOwnTarget)
{
    ASSERT_TRUE (hasDisplay);
    auto application = start();
    using PianoRollFeature = Features::PianoRollView::Feature;
    const auto& features = application->getFeatures();
    ASSERT_GE (features.size(), 3u);
    EXPECT_NE (dynamic_cast<Features::WaveformView::Feature*> (features[1].get()), nullptr);
    auto* pianoRoll = dynamic_cast<PianoRollFeature*> (features[2].get());
    ASSERT_NE (pianoRoll, nullptr);

    auto& commands = application->getCommandManager();
    struct Case
    {
        juce::KeyPress key;
        juce::CommandID command;
    };
    for (const auto& c : {Case{juce::KeyPress ('2', juce::ModifierKeys::ctrlModifier, 0),
                               ostrel::Vendrall::showPianoRollInLoopView},
                          Case{juce::KeyPress ('p'), ostrel::Vendrall::toggleNoteEditMode}})
    {
        // Both links are checked for each key, since a press needs the mapping to find its command
        // and the command to find the feature's target.
        EXPECT_EQ (commands.getKeyMappings()->findCommandForKeyPress (c.key), c.command);
        EXPECT_EQ (commands.getFirstCommandTarget (c.command), pianoRoll->getCommandTarget());
    }
    application->shutdown();
}

} // namespace
