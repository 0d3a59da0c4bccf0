#include "MainWindow.h"
#include "MainWindowContent.h"
#include "TopBar.h"
#include "ViewsTestSupport.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Controllers/FileControllerTestSupport.h>
#include <Vendrall/Overlays/ConfirmationOverlay.h>
#include <Vendrall/Overlays/LoadingOverlay.h>

#include <climits>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::testing::RecordingCommandTarget;
using Vendrall::testing::ShellWindow;
using Vendrall::Views::MainWindow;
using Vendrall::Views::TopBar;

struct MainWindows : Vendrall::testing::ViewTest
{
    Vendrall::Model::ViewState& viewState() { return model().file.getViewState(); }
    juce::Rectangle<int> userArea()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }
};

/** Tells when it is deleted. */
struct Probe : juce::Component
{
    explicit Probe (bool& deletedFlag) : deleted (deletedFlag) {}
    ~Probe() override { deleted = true; }
    bool& deleted;
};

/** An overlay that stays put and says when its container let it go. */
struct StillOverlay : juce::Component
{
    static OverlayPlacer::HideToken show (juce::Component& over, std::function<void()> onHide = {})
    {
        OverlayPlacer::Options options;
        options.coordinates = [] (const juce::Component&) {
            return OverlayPlacer::Coordinates ({40, 40, 100, 100});
        };
        options.onHide = std::move (onHide);
        std::unique_ptr<juce::Component> overlay = std::make_unique<StillOverlay>();
        return OverlayPlacer::show (overlay, &over, options);
    }
};

TEST_F (MainWindows, TheFirstStartCentresTheDefaultSizeInTheUserAreaAtMostItsSize)
{
    struct Case
    {
        juce::Rectangle<int> userArea, expected;
    };
    const Case cases[]{
        {{0, 0, 1920, 1040}, {300, 120, 1320, 800}},
        {{0, 0, 1280, 720}, {0, 0, 1280, 720}},
        {{100, 50, 1600, 900}, {240, 100, 1320, 800}},
        // Halves rounded towards zero: the odd pixel stays at the right and at the bottom.
        {{0, 0, 1321, 801}, {0, 0, 1320, 800}},
        {{0, 30, 1000, 1501}, {0, 380, 1000, 800}},
        {{-1920, 0, 1920, 1080}, {-1620, 140, 1320, 800}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (MainWindow::computeDefaultBounds (c.userArea), c.expected) << c.userArea.toString();

    EXPECT_EQ (MainWindow::createTitle(), "Vendrall 1.3.2");
}

TEST_F (MainWindows, ARealWindowTakesTheStoredBoundsWhenTheyHaveASizeAndOtherwiseTheFirstStartOnes)
{
    struct Case
    {
        juce::Rectangle<int> stored;
        bool usedAsStored;
    };
    const Case cases[]{
        {{10, 20, 1400, 900}, true},
        // Larger than the screen and partly off it: still as stored.
        {{-50, 40, 2500, 1300}, true},
        {{}, false},
        {{10, 20, 0, 900}, false},
        {{10, 20, 1400, -5}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        model().settings.lastMainWindowBounds.set (c.stored);
        ShellWindow w (*application);
        EXPECT_EQ (w.window.getBounds(),
                   c.usedAsStored ? c.stored : MainWindow::computeDefaultBounds (userArea()));
        EXPECT_TRUE (w.window.isVisible());
        EXPECT_TRUE (w.window.isOnDesktop());
        EXPECT_EQ (w.window.getName(), "Vendrall 1.3.2");
        EXPECT_TRUE (w.window.isUsingNativeTitleBar());
        EXPECT_TRUE (w.window.isResizable());
        // The content fills the window; the bar takes its top 32 pixels across the whole width.
        EXPECT_EQ (w.content().getBounds(), w.window.getLocalBounds());
        EXPECT_EQ (w.bar.getBounds(), juce::Rectangle<int> (0, 0, w.window.getWidth(), 32));
    }
}

TEST_F (MainWindows, NoSizeBelowTheMinimumAndTheWindowTakesTheSchemesBackground)
{
    ShellWindow w (*application);
    auto* limits = w.window.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 1200);
    EXPECT_EQ (limits->getMinimumHeight(), 700);
    EXPECT_EQ (limits->getMaximumWidth(), INT_MAX);
    EXPECT_EQ (limits->getMaximumHeight(), INT_MAX);

    // As a drag of the resize corner would: the limits apply.
    w.window.setBoundsConstrained ({100, 100, 800, 500});
    EXPECT_EQ (w.window.getWidth(), 1200);
    EXPECT_EQ (w.window.getHeight(), 700);

    EXPECT_EQ (w.window.getBackgroundColour(),
               lookAndFeel.findColour (ostrel::Vendrall::Appearance::Palette::windowBackgroundColourId));
    EXPECT_NE (lookAndFeel.findColour (ostrel::Vendrall::Appearance::Palette::windowBackgroundColourId),
               juce::Colours::white);
}

TEST_F (MainWindows, SetMainContentBeforeInitialiseThrowsAndChangesNothing)
{
    MainWindow window;
    EXPECT_EQ (window.getName(), "Vendrall 1.3.2");
    EXPECT_FALSE (window.isVisible());
    juce::Component view;
    try
    {
        window.setMainContent (&view, true);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "MainWindow is not initialized!");
    }
    EXPECT_EQ (window.getContentComponent(), nullptr);
    EXPECT_EQ (view.getParentComponent(), nullptr);

    // The main menu needs the application: nothing is shown and nothing registered.
    window.showMainMenu();
    EXPECT_TRUE (window.getImpl().getOverlays().empty());
}

TEST_F (MainWindows, OwnedCentralViewsAreDeletedWhenReplacedByAnotherOnlyNonOwnedOnesSurvive)
{
    ShellWindow w (*application);
    auto* content = dynamic_cast<Vendrall::MainWindowContent*> (&w.content());
    ASSERT_NE (content, nullptr);

    bool firstDeleted = false, secondDeleted = false;
    auto* first = new Probe (firstDeleted);
    w.window.setMainContent (first, true);
    EXPECT_EQ (content->getContent(), first);
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (first->getBounds(),
               juce::Rectangle<int> (0, 32, w.window.getWidth(), w.window.getHeight() - 32));
    // The drag-and-drop layer is a hidden child in front of everything.
    auto& layer = content->getDragAndDropOverlay();
    EXPECT_EQ (layer.getParentComponent(), content);
    EXPECT_FALSE (layer.isVisible());
    EXPECT_TRUE (layer.isAlwaysOnTop());
    EXPECT_GT (content->getIndexOfChildComponent (&layer), content->getIndexOfChildComponent (first));

    // The same owned view twice: kept.
    w.window.setMainContent (first, true);
    EXPECT_FALSE (firstDeleted);
    EXPECT_EQ (first->getParentComponent(), content);

    // Another one: the owned old view is deleted.
    Probe second (secondDeleted);
    w.window.setMainContent (&second, false);
    EXPECT_TRUE (firstDeleted);
    EXPECT_EQ (second.getParentComponent(), content);
    EXPECT_GT (content->getIndexOfChildComponent (&layer), content->getIndexOfChildComponent (&second));

    // A non-owned old view is only taken out; null leaves the centre empty.
    w.window.setMainContent (nullptr);
    EXPECT_FALSE (secondDeleted);
    EXPECT_EQ (second.getParentComponent(), nullptr);
    EXPECT_EQ (content->getContent(), nullptr);
    EXPECT_EQ (w.bar.getBounds(), juce::Rectangle<int> (0, 0, w.window.getWidth(), 32));
}

TEST_F (MainWindows, KioskModeFollowsThePropertyAndLeavingItRestoresTheBounds)
{
    model().settings.lastMainWindowBounds.set ({100, 80, 1250, 760});
    ShellWindow w (*application);
    const auto before = w.window.getBounds();
    auto& desktop = juce::Desktop::getInstance();
    const auto screen = desktop.getDisplays().getPrimaryDisplay()->totalArea;

    // The window's bounds come back from the window system.
    viewState().isInFullscreenMode.set (true);
    EXPECT_TRUE (pumpUntil ([&] { return w.window.getBounds() == screen; }));
    EXPECT_EQ (desktop.getKioskModeComponent(), &w.window);
    EXPECT_EQ (w.window.getBounds(), screen);
    EXPECT_EQ (w.bar.getWidth(), screen.getWidth());
    EXPECT_TRUE (viewState().isInFullscreenMode.get());

    viewState().isInFullscreenMode.set (false);
    EXPECT_TRUE (pumpUntil ([&] { return w.window.getBounds() == before; }));
    EXPECT_EQ (desktop.getKioskModeComponent(), nullptr);
    EXPECT_EQ (w.window.getBounds(), before);

    // Kiosk mode left without the property (as the platform may): the next layout sets it back.
    viewState().isInFullscreenMode.set (true);
    EXPECT_TRUE (pumpUntil ([&] { return w.window.getBounds() == screen; }));
    desktop.setKioskModeComponent (nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return w.window.getBounds() == before; }));
    EXPECT_FALSE (viewState().isInFullscreenMode.get());
    EXPECT_EQ (w.window.getBounds(), before);
}

TEST_F (MainWindows, AWindowDeletedInKioskModeLeavesItFirst)
{
    {
        ShellWindow w (*application);
        viewState().isInFullscreenMode.set (true);
        pump (50);
        ASSERT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), &w.window);
    }
    // The desktop would otherwise keep pointing at the deleted window.
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
    // Nor does the application's closing or registering of overlays reach it any more.
    application->closeAllOverlays();
    application->addOverlay ({});
}

TEST_F (MainWindows, OverlaysThatClosedThemselvesLeaveTheListAndClosingAllIsImmediate)
{
    ShellWindow w (*application);
    auto& impl = w.window.getImpl();

    std::vector<OverlayPlacer::HideToken> tokens;
    int hidden = 0;
    for (int i = 0; i < 3; ++i)
    {
        tokens.push_back (StillOverlay::show (w.window, [&hidden] { ++hidden; }));
        // The overlays, which cannot name the window, register through the application.
        if (i == 2)
            application->addOverlay (tokens.back());
        else
            w.window.addOverlay (tokens.back());
    }
    EXPECT_EQ (impl.getOverlays().size(), 3u);

    // The first two close themselves; the list drops them with the next registration.
    tokens[0].closeNow();
    tokens[1].closeNow();
    EXPECT_EQ (hidden, 2);
    tokens.push_back (StillOverlay::show (w.window));
    w.window.addOverlay (tokens.back());
    ASSERT_EQ (impl.getOverlays().size(), 2u);
    EXPECT_EQ (impl.getOverlays()[0].getContainer(), tokens[2].getContainer());
    EXPECT_EQ (impl.getOverlays()[1].getContainer(), tokens[3].getContainer());

    // Closing all: their on-hide functions run and the containers are gone before anything is pumped.
    w.window.closeAllOverlays();
    EXPECT_EQ (hidden, 3);
    EXPECT_TRUE (tokens[2].isEmpty());
    EXPECT_TRUE (tokens[3].isEmpty());
    EXPECT_TRUE (impl.getOverlays().empty());
}

TEST_F (MainWindows, KeyPressesInTheWindowReachTheCommandShortcuts)
{
    RecordingCommandTarget target ({100016});
    offerCommands (target);
    application->getCommandManager().getKeyMappings()->addKeyPress (
        100016, juce::KeyPress ('f', juce::ModifierKeys::altModifier, 0));

    ShellWindow w (*application);
    pressKey (w.peer(), juce::KeyPress ('f', juce::ModifierKeys::altModifier, 0));
    pump (30);
    EXPECT_EQ (target.performed, std::vector<juce::CommandID> ({100016}));
    withdrawCommands();
}

TEST_F (MainWindows, ADialogKeepsTheKeysAndClicksWhenAnOverlayOverItClosesAndPlainKeysDoNotActBehindIt)
{
    constexpr juce::CommandID play = 100016;
    RecordingCommandTarget target ({play});
    offerCommands (target);
    auto* mappings = application->getCommandManager().getKeyMappings();
    mappings->addKeyPress (play, juce::KeyPress (juce::KeyPress::spaceKey));
    mappings->addKeyPress (play, juce::KeyPress ('f', juce::ModifierKeys::altModifier, 0));

    // The application's own window, over which the overlays show.
    struct ApplicationWindow
    {
        explicit ApplicationWindow (Vendrall::Application& app)
            : application ((app.setMainWindow (std::make_unique<MainWindow>()), app)),
              window (*dynamic_cast<MainWindow*> (app.getMainWindow()))
        {
            movePointer ({1910, 1070});
            window.initialise (application, bar.get());
            bar->initialise (application);
            window.setBounds (60, 40, 1200, 700);
            EXPECT_TRUE (bringToFront (window));
        }
        ~ApplicationWindow()
        {
            window.closeAllOverlays();
            window.setMainContent (nullptr);
            pump (20);
            bar = nullptr;
            application.setMainWindow (nullptr);
            pump (20);
        }
        juce::ComponentPeer& peer() { return *window.getPeer(); }
        juce::Component& content() { return *window.getContentComponent(); }
        juce::Point<float> centreOf (juce::Component& c)
        {
            return window.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
        }

        Vendrall::Application& application;
        MainWindow& window;
        std::unique_ptr<TopBar> bar = std::make_unique<TopBar>();
    };
    juce::Component mainView;
    ApplicationWindow w (*application);
    // The main view, which takes the keyboard as the song views do.
    mainView.setWantsKeyboardFocus (true);
    w.window.setMainContent (&mainView);
    pump (20);
    mainView.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return mainView.hasKeyboardFocus (false); }));
    pressKey (w.peer(), juce::KeyPress (juce::KeyPress::spaceKey));
    ASSERT_EQ (target.performed, std::vector<juce::CommandID> ({play}));
    target.performed.clear();

    // A dialog, then the loading overlay of the song reopened at start over it, which goes when the
    // song is analysed.
    int confirmed = 0;
    Vendrall::ConfirmationOverlay::Options options;
    options.message = "Message";
    options.confirmText = "OK";
    options.cancelText = "Cancel";
    options.onConfirm = [&confirmed] { ++confirmed; };
    const auto before = w.content().getNumChildComponents();
    const auto dialog = Vendrall::ConfirmationOverlay::show (*application, options);
    ASSERT_FALSE (dialog.isEmpty());
    Vendrall::LoadingOverlay::show (*application);
    ASSERT_EQ (w.content().getNumChildComponents(), before + 2);
    model().file.setState (Vendrall::Model::File::analysed);
    ASSERT_TRUE (pumpUntil ([&] { return w.content().getNumChildComponents() == before + 1; }));

    auto* confirmation = dynamic_cast<Vendrall::ConfirmationOverlay*> (dialog.getContainer()->getOverlay());
    ASSERT_NE (confirmation, nullptr);
    EXPECT_TRUE (confirmation->hasKeyboardFocus (true));
    // Plain keys stay with the dialog, also when the main view has the focus; the commands with alt
    // or ctrl still act.
    pressKey (w.peer(), juce::KeyPress (juce::KeyPress::spaceKey));
    mainView.grabKeyboardFocus();
    pump (20);
    pressKey (w.peer(), juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (target.performed.empty());
    pressKey (w.peer(), juce::KeyPress ('f', juce::ModifierKeys::altModifier, 0));
    EXPECT_EQ (target.performed, std::vector<juce::CommandID> ({play}));

    // Its button answers the first click.
    click (w.peer(), w.centreOf (confirmation->getConfirmButton()));
    EXPECT_EQ (confirmed, 1);
    withdrawCommands();
}

//==============================================================================
TEST_F (MainWindows, DropsTakeTheProjectExtensionWithCaseAndAudioExtensionsWithout)
{
    ShellWindow w (*application);
    auto& content = dynamic_cast<Vendrall::MainWindowContent&> (w.content());

    struct Case
    {
        const char* path;
        bool accepted;
    };
    const Case cases[]{
        {"/home/u/Song.Vendrall", true},
        {"/home/u/Song.VENDRALL", false},
        {"/home/u/Song.vendrall", false},
        {"/home/u/song.wav", true},
        {"/home/u/song.WAV", true},
        {"/home/u/song.flac", true},
        {"/home/u/song.Mp3", true},
        {"/home/u/notes.txt", false},
        // The last dot lies in a folder name; the file name has none.
        {"/home/u/my.music/song", false},
        {"/home/u/my.wav/song", false},
        {"/home/u/.wav", true},
        {"song.wav", true},
        {"", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (content.isAcceptedPath (c.path), c.accepted) << c.path;
        EXPECT_EQ (content.isInterestedInFileDrag (juce::StringArray (c.path)), c.accepted) << c.path;
    }
    // One accepted path is enough; an empty list is not.
    EXPECT_TRUE (content.isInterestedInFileDrag ({"/a/notes.txt", "/a/song.mp3"}));
    EXPECT_FALSE (content.isInterestedInFileDrag ({"/a/notes.txt", "/a/x.VENDRALL"}));
    EXPECT_FALSE (content.isInterestedInFileDrag (juce::StringArray()));
}

struct FileDrops : MainWindows
{
    FileDrops()
    {
        auto owned =
            std::make_unique<Vendrall::testing::RecordingFileEnvironment> (model().file, dataFolder.folder);
        environment = owned.get();
        application->addController (
            std::make_unique<Vendrall::FileController> (*application, std::move (owned)));

        textFile.replaceWithText ("not a song");
        // Named as an audio file but holding text: opening it fails, and the message names it.
        mp3File.replaceWithText ("not an mp3 either");
    }

    juce::ComponentPeer::DragInfo drag (juce::StringArray files, juce::Point<int> position)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = std::move (files);
        info.position = position;
        return info;
    }

    Vendrall::testing::RecordingFileEnvironment* environment = nullptr;
    const juce::File textFile = dataFolder.folder.getChildFile ("notes.txt");
    const juce::File mp3File = dataFolder.folder.getChildFile ("song.mp3");
};

TEST_F (FileDrops, DraggingShowsTheLayerAndLeavingHidesIt)
{
    ShellWindow w (*application);
    juce::Component view;
    w.window.setMainContent (&view, false);
    auto& layer = dynamic_cast<Vendrall::MainWindowContent&> (w.content()).getDragAndDropOverlay();
    EXPECT_EQ (layer.getBounds(), w.content().getLocalBounds());
    EXPECT_EQ (layer.getPlusButton().getBounds().getCentre(), w.content().getLocalBounds().getCentre());
    EXPECT_EQ (layer.getPlusButton().getWidth(), 200);

    const auto files = juce::StringArray (textFile.getFullPathName(), mp3File.getFullPathName());
    EXPECT_TRUE (w.peer().handleDragMove (drag (files, {400, 300})));
    EXPECT_TRUE (layer.isVisible());
    w.peer().handleDragExit (drag (files, {400, 300}));
    EXPECT_FALSE (layer.isVisible());

    // Nothing the window takes: no layer.
    EXPECT_FALSE (
        w.peer().handleDragMove (drag (juce::StringArray (textFile.getFullPathName()), {400, 300})));
    EXPECT_FALSE (layer.isVisible());
    pump (30);
    EXPECT_TRUE (environment->lookedUpChecksums.isEmpty());
}

TEST_F (FileDrops, ADropHandsOnlyItsFirstPathToTheFileControllerAcceptedOrNot)
{
    ShellWindow w (*application);
    juce::Component view;
    w.window.setMainContent (&view, false);
    auto& layer = dynamic_cast<Vendrall::MainWindowContent&> (w.content()).getDragAndDropOverlay();

    struct Case
    {
        juce::File first, second;
    };
    const Case cases[]{{mp3File, textFile}, {textFile, mp3File}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.first.getFileName());
        environment->lookedUpChecksums.clear();
        errorMessages.clear();
        const auto files = juce::StringArray (c.first.getFullPathName(), c.second.getFullPathName());
        ASSERT_TRUE (w.peer().handleDragMove (drag (files, {500, 400})));
        ASSERT_TRUE (layer.isVisible());
        EXPECT_TRUE (w.peer().handleDragDrop (drag (files, {500, 400})));
        pump (50);
        EXPECT_FALSE (layer.isVisible());
        // Only the first file was looked at: the file controller reported that it cannot open it, from what
        // a reader found in it, before anything hashed it.
        EXPECT_TRUE (environment->lookedUpChecksums.isEmpty());
        ASSERT_EQ (errorMessages.size(), 1u);
        EXPECT_EQ (errorMessages[0].second,
                   juce::translate ("errorCouldNotOpenNamedFile").replace ("%", c.first.getFullPathName()) +
                       "\n" + juce::translate ("reasonNotAudio"));
    }

    // The framework's own empty drop changes nothing but the layer.
    auto& content = dynamic_cast<Vendrall::MainWindowContent&> (w.content());
    content.fileDragEnter ({}, 0, 0);
    content.filesDropped ({}, 0, 0);
    EXPECT_FALSE (layer.isVisible());
}

} // namespace
