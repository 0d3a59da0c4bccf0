// The built program from outside: started under a home folder of its own on the X display, found by
// its process id (xdotool), watched while the server maps it (xwininfo), clicked and quit with its quit
// key (xdotool) and looked at (pictures read from the X server). What it showed is kept in
// the build folder.

#include <Vendrall/Appearance/ButtonColourIds.h>
#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/HelpColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Features/FocusView/Feature.h>
#include <Vendrall/Features/LibraryView/MainWindowContent.h>
#include <Vendrall/Features/MainView/Commands.h>
#include <Vendrall/Features/MainView/MainWindowContent.h>
#include <Vendrall/Features/Preferences/Page.h>
#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Application/InstanceChannel.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Library/Database/LibraryDatabase.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Plugins/KnownPlugins.h>
#include <Vendrall/Features/PluginWindow/PluginWindow.h>
#include <Vendrall/Features/MainWindow/EllipsisMenu.h>
#include <Vendrall/Features/MainWindow/MainMenu.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>
#include <dsp/vector/MathConstants.h>
#include <ui/components/LabelAlignedToBaseline.h>
#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>
#include <ui/testing/UiTestSupport.h>
#include <ui/testing/WindowPicture.h>
#include <Vendrall/Application/Startup/EndToEndTestSupport.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace ostrel::Vendrall::testing;
using ostrel::uitest::grabWindow;
using ostrel::Vendrall::EllipsisMenu;
using ostrel::Vendrall::MainMenu;
using ostrel::Vendrall::Views::MainWindow;
using ostrel::Vendrall::Views::TopBar;

} // namespace

namespace
{

using ostrel::Vendrall::Features::MainView::BottomBar;
using ostrel::Vendrall::Features::MainView::Main;

/** Where the main view's parts lie in a window of that size, without the project sidebar. */
struct MainViewPlaces
{
    explicit MainViewPlaces (juce::Rectangle<int> window)
    {
        const int width = window.getWidth(), height = window.getHeight();
        bar = {0, height - BottomBar::height, width, BottomBar::height};
        // The editors' labels stop where their chevrons' strip begins (0.6 of the bar's height).
        constexpr int labelWidth = BottomBar::Impl::editorWidth - 40;
        keyLabel = {0, bar.getY(), labelWidth, BottomBar::height};
        tempoLabel = {width - BottomBar::Impl::editorWidth, bar.getY(), labelWidth, BottomBar::height};
        // The transport group lies in the middle of the bar, the play button in the middle of the group.
        playButton = juce::Rectangle<int> (BottomBar::Impl::transportButtonWidth, BottomBar::height)
                         .withCentre ({width / 2, bar.getCentreY()});
        const int columnWidth = width - Main::marginLeft - Main::marginRight - Main::rightBarWidth;
        overview = {Main::marginLeft, TopBar::barHeight + Main::marginTop, columnWidth,
                    Main::collapsedOverviewHeight};
        const int contentTop = overview.getBottom() + Main::buttonRowHeight;
        // Even the collapsed overview's row: the label's text is centred far below it.
        emptyLabel = juce::Rectangle<int> (
            Main::marginLeft + Main::emptyLabelLeftInset, contentTop, columnWidth - Main::emptyLabelLeftInset,
            bar.getY() - Main::marginBottom - contentTop - Main::emptyLabelBottomInset);
        // The loop view: the column under the overview's button row, down to the margin above the bar.
        loopView = {Main::marginLeft, contentTop, columnWidth, bar.getY() - Main::marginBottom - contentTop};
    }

    juce::Rectangle<int> bar, keyLabel, tempoLabel, playButton, overview, emptyLabel, loopView;
};

/** How many pixels of the area differ between two pictures by more than a blend's rounding. */
int countPixelsApart (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isNear (a.getPixelAt (x, y), b.getPixelAt (x, y)) ? 0 : 1;
    return count;
}

/** How many pixels of the area differ from the colour by more than anti-aliasing's rounding. */
int countPixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isNear (image.getPixelAt (x, y), colour) ? 0 : 1;
    return count;
}

/** Whether the bottom bar shows the analysed song: the editors' box colour at its left end (the loading
    overlay's backdrop has gone) and the key label drawn on it. */
bool showsKeyOnEditorBox (const juce::Image& picture, const MainViewPlaces& places, juce::Colour box)
{
    return isNear (picture.getPixelAt (2, places.bar.getY() + 2), box) &&
           countPixelsUnlike (picture, places.keyLabel, box) > 0;
}

/**
    A bottom-bar editor's label as the program draws it: the pieces in their fonts on the editor's box
    colour, the whole centred. Drawn here with the same default typeface the program finds.
*/
juce::Image drawEditorLabel (juce::Colour box, juce::Colour text, const juce::String& large,
                             const juce::String& small, int width)
{
    ostrel::LabelAlignedToBaseline label;
    label.setSize (width, BottomBar::height);
    label.setColour (juce::Label::textColourId, text);
    label.appendText (large, juce::Font (BottomBar::Impl::largeFontHeight));
    label.appendText (small, juce::Font (BottomBar::Impl::smallFontHeight));
    juce::Image image (juce::Image::ARGB, width, BottomBar::height, true);
    juce::Graphics g (image);
    g.fillAll (box);
    label.paintEntireComponent (g, false);
    return image;
}

/** Whether the area of the picture shows the label, at either of the two widths its flex row may round to. */
bool showsEditorLabel (const juce::Image& picture, juce::Rectangle<int> labelArea, juce::Colour box,
                       juce::Colour text, const juce::String& large, const juce::String& small)
{
    constexpr int roundedWidths[] = {BottomBar::Impl::editorWidth - 39, BottomBar::Impl::editorWidth - 38};
    for (int width : roundedWidths)
    {
        const auto drawn = drawEditorLabel (box, text, large, small, width);
        const auto shown =
            picture.getClippedImage (labelArea.withWidth (width)).convertedToFormat (juce::Image::ARGB);
        const auto difference = ostrel::uitest::compareImages (shown, drawn);
        if (difference.sameSize && difference.meanChannelDifference < 2.0 &&
            difference.shareOfPixelsOff < 0.01)
            return true;
    }
    return false;
}

} // namespace

namespace
{

struct EndToEndTest : ::testing::Test
{
    DisplayHeartbeat heartbeat;
    ScopedProgramHome home;
    const juce::File settingsFile =
        home.folder.getChildFile ("home/.config/ostrel/Vendrall/Vendrall.settings");
    const juce::File libraryDatabase =
        home.folder.getChildFile ("home/.config/ostrel/Vendrall/Library/Vendrall.library");

    /** The program starts past its first start: its settings and its library exist, and no start-up
        prompt is switched on. Tests of the first start leave this out. */
    void SetUp() override { seedPastFirstStart(); }

    void seedPastFirstStart (const std::function<void (ostrel::Vendrall::Model::Model&)>& adjust = {})
    {
        ostrel::Vendrall::testing::seedPastFirstStart (settingsFile, libraryDatabase, adjust);
    }

    /** Starts the program and waits until it shows its window at the first start's size, painted. */
    std::unique_ptr<ProgramRun> startAndWaitForWindow (unsigned long& window, juce::Image& started)
    {
        auto program = std::make_unique<ProgramRun> (juce::File (VENDRALL_EXECUTABLE), juce::StringArray(),
                                                     home.folder, home.folder.getChildFile ("output.txt"));
        juce::Rectangle<int> bounds;
        const auto windowPlaced = [&]
        {
            window = findVisibleWindow (program->pid);
            bounds = window != 0 ? getViewableBounds (window) : juce::Rectangle<int>();
            return bounds.getWidth() == MainWindow::defaultWidth &&
                   bounds.getHeight() == MainWindow::defaultHeight;
        };
        // A program that ended at its start has nothing more to say.
        const bool placed =
            waitUntil ([&] { return windowPlaced() || !program->isRunning(); }) && program->isRunning();
        EXPECT_TRUE (placed) << program->getOutput();
        // The post-launch sequence has shown the main view (and opened nothing, with no song of its own).
        const bool settled =
            placed &&
            waitUntil ([&] { return program->getOutput().contains ("Post-launch sequence ended"); });
        EXPECT_TRUE (settled) << program->getOutput();
        const bool painted =
            settled && waitUntil (
                           [&]
                           {
                               started = grabWindow (window);
                               return started.isValid() && started.getPixelAt (0, 0) !=
                                                               started.getPixelAt (0, bounds.getHeight() - 1);
                           });
        EXPECT_TRUE (painted) << "the window was not painted\n" << program->getOutput();
        EXPECT_TRUE (waitUntilIdle (window)) << program->getOutput();
        started = grabWindow (window);
        return program;
    }
};

/** The very first start of the program: no settings and no library. */
struct EndToEndFirstStartTest : EndToEndTest
{
    void SetUp() override {}
};

TEST_F (EndToEndFirstStartTest, StartsWithWindowTopBarAndMainMenuAndQuitsCleanlyWithItsSettingsWritten)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_FALSE (settingsFile.exists());
    ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                        home.folder.getChildFile ("output.txt"));

    // The window may be mapped before it has its place and the first start's size.
    unsigned long window = 0;
    juce::Rectangle<int> bounds;
    const bool placed = waitUntil (
        [&]
        {
            window = findVisibleWindow (program.pid);
            bounds = window != 0 ? getViewableBounds (window) : juce::Rectangle<int>();
            return bounds.getWidth() == MainWindow::defaultWidth &&
                   bounds.getHeight() == MainWindow::defaultHeight;
        });
    ASSERT_TRUE (program.isRunning()) << program.getOutput();
    ASSERT_TRUE (placed) << bounds.toString();

    // The first start's prompts, each closed as a user would; then the window shows the demo song with
    // the top bar uncovered.
    const juce::Rectangle<int> menuArea (0, TopBar::barHeight, MainWindow::mainMenuWidth,
                                         bounds.getHeight() - TopBar::barHeight);
    juce::Image started;
    closeFirstStartPrompts (program, window, started, "first-start-");
    ASSERT_FALSE (HasFatalFailure());
    keepScreenshot (started, "started");

    // The main-menu button sits at the left end of the bar; its menu slides in below the bar.
    const juce::Point<int> menuButton (TopBar::Impl::buttonMargin + TopBar::Impl::buttonSize / 2,
                                       TopBar::barHeight / 2);
    ASSERT_TRUE (clickInWindow (window, menuButton));
    // Its entries' icons and labels, settled: the slide has ended.
    juce::Image withMenu;
    ASSERT_TRUE (waitForSettledPicture (window, "main-menu", withMenu,
                                        [&]
                                        { return countDifferentPixels (started, withMenu, menuArea) > 0; }));
    // The menu covers only its strip and its shadow: the rest of the window is as it was.
    constexpr int shadowRoom = 16; // the menu's drop shadow is 8 pixels wide
    const auto rest = bounds.withZeroOrigin()
                          .withTrimmedLeft (MainWindow::mainMenuWidth + shadowRoom)
                          .withTrimmedTop (TopBar::barHeight);
    EXPECT_EQ (countDifferentPixels (started, withMenu, rest), 0);

    quitWithKey (window, program);
    EXPECT_TRUE (program.getOutput().contains ("exiting application")) << program.getOutput();

    // The settings file holds where the window was.
    ASSERT_TRUE (settingsFile.existsAsFile());
    ostrel::Vendrall::Model::Model model (nullptr);
    model.settings.loadFromFile (settingsFile, model.mixer);
    EXPECT_EQ (model.settings.lastMainWindowBounds.get(), bounds);
    // The first start gave the plug-in search path the default folders (this process has the program's
    // home and environment).
    EXPECT_EQ (model.settings.pluginSearchPath.get().toString(),
               ostrel::Vendrall::getDefaultPluginSearchFolders().toString());
    EXPECT_TRUE (model.settings.pluginSearchPath.get().toString().contains ("/.vst3"));
}

TEST_F (EndToEndTest, ASecondStartHandingOverAFileThatIsNoAudioShowsTheErrorOverTheWindowUntilItsOkIsClicked)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());

    const auto notAudio = home.folder.getChildFile ("notes.txt");
    ASSERT_TRUE (notAudio.replaceWithText ("These are no sounds.\n"));
    ProgramRun second (juce::File (VENDRALL_EXECUTABLE), {notAudio.getFullPathName()}, home.folder,
                       home.folder.getChildFile ("second.txt"));
    EXPECT_EQ (second.waitForExit(), std::optional<int> (0)) << second.getOutput();

    // The error's own dark red over everything the window showed; away from the message's texts.
    const juce::Point<int> probe (20, started.getHeight() - 20);
    const auto dimmed = started.getPixelAt (probe.x, probe.y).overlaidWith (juce::Colour (0xD94D1724));
    juce::Image withError;
    const auto shown =
        waitForPicture (window, "error-message", withError,
                        [&] { return isNear (withError.getPixelAt (probe.x, probe.y), dimmed); });
    ASSERT_TRUE (shown) << program->getOutput();
    // Shown in the window itself, not in a window of its own.
    EXPECT_EQ (countVisibleWindows (program->pid), 1);
    EXPECT_FALSE (program->getOutput().contains ("Error: ")) << program->getOutput();

    // The one OK button, centred at the foot of the message's 463 pixels, which are centred in the window.
    const int contentTop = (started.getHeight() - 463) / 2;
    ASSERT_TRUE (clickInWindow (window, {started.getWidth() / 2, contentTop + 463 - 22}));
    // The failed open switched to the main view, where the help command is enabled: in the top bar only
    // the help button's slot (41 pixels right of the logo's 136 and 15 pixels of room) looks different.
    const int third = started.getWidth() / 3;
    const int slotLeft = 2 * third + (started.getWidth() - 2 * third - 294);
    const juce::Rectangle<int> helpSlot (slotLeft + 136 + 15, 0, 41, TopBar::barHeight);
    const juce::Rectangle<int> topBar (0, 0, started.getWidth(), TopBar::barHeight);
    // Below it the main view without a song: the empty-state label and the bottom bar, no overview.
    const MainViewPlaces places (started.getBounds());
    juce::LookAndFeel_V4 colours;
    ostrel::Vendrall::Appearance::applyColourScheme (
        static_cast<int> (ostrel::Vendrall::Model::ColourTheme::dark), colours);
    const auto boxColour = colours.findColour (BottomBar::Impl::editorBackgroundColourId);
    const auto barColour = colours.findColour (BottomBar::fillColourId);
    const auto background = started.getPixelAt (places.overview.getX(), places.overview.getY());
    juce::Image afterOk;
    const auto closed =
        waitForSettledPicture (window, "error-message-closed", afterOk,
                               [&]
                               {
                                   return countDifferentPixels (started, afterOk, topBar) ==
                                              countDifferentPixels (started, afterOk, helpSlot) &&
                                          isNear (afterOk.getPixelAt (2, places.bar.getY() + 2), boxColour);
                               });
    ASSERT_TRUE (closed);
    EXPECT_GT (countPixelsUnlike (afterOk, places.emptyLabel, background), 200);
    EXPECT_EQ (countPixelsUnlike (afterOk, places.overview, background), 0);
    EXPECT_TRUE (isNear (afterOk.getPixelAt (places.bar.getX() + 200, places.bar.getCentreY()), barColour));
    EXPECT_GT (countPixelsUnlike (afterOk, places.playButton, barColour), 40);
    // No song, no key and no tempo.
    EXPECT_EQ (countPixelsUnlike (afterOk, places.keyLabel, boxColour), 0);
    EXPECT_EQ (countPixelsUnlike (afterOk, places.tempoLabel, boxColour), 0);

    quitWithKey (window, *program);
}

TEST_F (EndToEndTest, TheHelpButtonSitsInTheTopBarBetweenTheLogoAndTheFullScreenButton)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());
    keepScreenshot (started.getClippedImage ({started.getWidth() - 400, 0, 400, TopBar::barHeight}),
                    "top-bar-right");

    // The bar's right third at the first start's width: a flexible gap, the logo's 136-pixel slot, 15
    // pixels, then the help button with 7 pixels of room on either side.
    const int width = started.getWidth(), third = width / 3;
    const int slotLeft = 2 * third + (width - 2 * third - 294);
    const juce::Rectangle<int> help (slotLeft + 136 + 15 + 7, 2, 27, 27);
    const auto background = started.getPixelAt (help.getX() - 5, TopBar::barHeight / 2);
    auto differentPixels = [&] (juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += started.getPixelAt (x, y) != background ? 1 : 0;
        return count;
    };
    // Its question mark inside its place, nothing in the room beside it.
    EXPECT_GT (differentPixels (help), 40);
    EXPECT_EQ (differentPixels (help.withX (help.getX() - 7).withWidth (6)), 0);
    EXPECT_EQ (differentPixels (help.withX (help.getRight() + 1).withWidth (6)), 0);

    quitWithKey (window, *program);
}

namespace
{
/** What writes a beat song of that length (see writeBeatSong). */
std::function<bool (const juce::File&)> beatSong (int seconds = 6)
{
    return [seconds] (const juce::File& file) { return writeBeatSong (file, seconds); };
}

/** Whether the program's start-up has ended: a file handed over while it starts reopening the last
    project finds the file controller busy and is turned away. */
bool hasFinishedStarting (const ProgramRun& program)
{
    return program.getOutput().contains ("Post-launch sequence ended");
}
} // namespace

TEST_F (EndToEndTest, ASongHandedOverIsStoredInTheLibraryAndFoundThereAgainNextTime)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    const auto song = home.folder.getChildFile ("songs/Beat Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song));
    const auto library = home.folder.getChildFile ("home/.config/ostrel/Vendrall/Library");
    const auto database = library.getChildFile ("Vendrall.library");
    const auto socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
    const auto lastOpened = [&] { return readColumn (database, "SELECT lastOpened FROM library;"); };

    // One run: the song handed over by a second start, analysed and stored (the store after the analysis
    // has been applied, seen in the library), then a quit, which stores it again.
    int runs = 0;
    const auto run = [&] (const std::function<bool()>& stored)
    {
        const auto number = juce::String (++runs);
        ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                            home.folder.getChildFile ("output-" + number + ".txt"));
        ASSERT_TRUE (waitUntil (
            [&] {
                return ostrel::Vendrall::InstanceChannel::isServed (socket) && hasFinishedStarting (program);
            }))
            << program.getOutput();
        handOver (home.folder, song, "handover-" + number + ".txt");
        ASSERT_TRUE (waitUntil (stored)) << program.getOutput();

        const auto window = findVisibleWindow (program.pid);
        ASSERT_NE (window, 0ul);
        quitWithKey (window, program);
    };

    const auto projects = [&] { return storedProjects (home.folder); };
    run ([&] { return projects().size() == 1; });
    ASSERT_EQ (projects().size(), 1);
    const auto project = projects().getFirst();
    const auto id = project.getParentDirectory().getFileName();
    EXPECT_EQ (id.length(), 32);
    EXPECT_EQ (readColumn (database, "SELECT id FROM library;"), juce::StringArray (id));
    EXPECT_TRUE (isLoadableProject (project));
    EXPECT_TRUE (project.getSiblingFile ("audio.wav").hasIdenticalContentTo (song));
    {
        ostrel::Vendrall::LibraryDatabase opened (database);
        const auto item = opened.getItemById (id);
        EXPECT_EQ (item.fileChecksum, juce::MD5 (song).toHexString());
        EXPECT_EQ (item.title, "Beat Song");
        EXPECT_EQ (item.originalURLs, juce::StringArray (juce::URL (song).toString (true)));
    }

    // The same song in a second run: the same row, found by its checksum, opened again.
    const auto firstOpened = lastOpened();
    run ([&] { return lastOpened().size() == 1 && lastOpened() != firstOpened; });
    EXPECT_EQ (readColumn (database, "SELECT id FROM library;"), juce::StringArray (id));
    EXPECT_EQ (projects().size(), 1);
    EXPECT_TRUE (isLoadableProject (project));
}

TEST_F (EndToEndTest, AnEditWhileTheWindowStaysOpenIsStoredAutomaticallyInTheRowAndTheTemporaryProject)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());
    const MainViewPlaces places (started.getBounds());

    // Analysed once the store after the analysis has written the item's project and the loading overlay
    // has gone (the corner beside the loop view is as at the start, the loop view shows the waveform).
    const auto data = home.folder.getChildFile ("home/.config/ostrel/Vendrall");
    const auto automaticProject = data.getChildFile ("Temp/project.ovt");
    const juce::Point<int> probe (4, started.getHeight() - BottomBar::height - 4);
    juce::Image analysed;
    ASSERT_TRUE (handOverAndWaitForAnalysis (
        home.folder, {home.folder.getChildFile ("songs/Saved Song.wav"), beatSong (20)}, window,
        "automatic-store-analysed", analysed,
        [&]
        {
            return analysed.getPixelAt (probe.x, probe.y) == started.getPixelAt (probe.x, probe.y) &&
                   countPixelsApart (started, analysed, places.loopView) > places.loopView.getWidth() * 20;
        }))
        << program->getOutput();
    const auto itemProject = storedProjects (home.folder).getFirst();
    juce::MemoryBlock itemProjectBefore;
    ASSERT_TRUE (itemProject.loadFileAsData (itemProjectBefore));
    // The labels of a project's bookmarks; nothing when it cannot be read.
    const auto bookmarksOf = [] (const juce::File& project)
    {
        juce::StringArray labels;
        ostrel::Vendrall::Model::Model model (nullptr);
        juce::FileInputStream stream (project);
        if (stream.openedOk() &&
            model.file.loadFromTree (ostrel::Vendrall::Model::File::readProject (stream)) == 0)
            for (auto* bookmark : model.file.getBookmarks())
                labels.add (bookmark->label.get());
        return labels;
    };
    ASSERT_TRUE (isLoadableProject (itemProject));
    ASSERT_TRUE (bookmarksOf (itemProject).isEmpty());
    const auto storedBookmarks = [&]
    { return readColumn (libraryDatabase, "SELECT bookmarks FROM library;").joinIntoString ("|"); };
    ASSERT_TRUE (storedBookmarks().isEmpty());

    // Ctrl+D bookmarks the loop: an edit of the song, made with the window staying open. The automatic
    // store comes ten seconds after it, into the row and the temporary project.
    ASSERT_TRUE (pressKey (window, "ctrl+d"));
    const bool storedAutomatically = waitUntil (
        [&]
        {
            const auto labels = bookmarksOf (automaticProject);
            return labels.size() == 1 && labels[0].startsWith ("Bar") && storedBookmarks() == labels[0];
        });
    keepScreenshot (grabWindow (window), "automatic-store-bookmarked");
    ASSERT_TRUE (storedAutomatically) << "project: '" << bookmarksOf (automaticProject).joinIntoString ("|")
                                      << "', row: '" << storedBookmarks() << "'\n"
                                      << program->getOutput();
    const auto bookmarked = bookmarksOf (automaticProject);

    // An automatic store leaves the item's own project as the last deliberate store wrote it; the quit
    // stores the song deliberately, the bookmark with it.
    juce::MemoryBlock itemProjectWhileOpen;
    ASSERT_TRUE (itemProject.loadFileAsData (itemProjectWhileOpen));
    EXPECT_EQ (itemProjectWhileOpen, itemProjectBefore);
    quitWithKey (window, *program);
    EXPECT_EQ (bookmarksOf (itemProject), bookmarked);
}

TEST_F (EndToEndTest, AnExportedProjectHandedOverByASecondStartBecomesANewItemWhoseSongOpens)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    const auto song = home.folder.getChildFile ("songs/Beat Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song));
    const auto library = home.folder.getChildFile ("home/.config/ostrel/Vendrall/Library");
    const auto database = library.getChildFile ("Vendrall.library");
    const auto socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
    const auto projects = [&] { return storedProjects (home.folder); };

    // One run of the program: the file handed over by a second start, then a quit once it was stored.
    const auto run =
        [&] (const juce::File& handed, const juce::String& number, const std::function<bool()>& stored)
    {
        ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                            home.folder.getChildFile ("output-" + number + ".txt"));
        ASSERT_TRUE (waitUntil (
            [&] {
                return ostrel::Vendrall::InstanceChannel::isServed (socket) && hasFinishedStarting (program);
            }))
            << program.getOutput();
        handOver (home.folder, handed, "handover-" + number + ".txt");
        EXPECT_TRUE (waitUntil (stored))
            << program.getOutput() << "library rows: "
            << readColumn (database, "SELECT id || ' ' || title || ' ' || fileChecksum FROM library;")
                   .joinIntoString ("; ");

        const auto window = findVisibleWindow (program.pid);
        ASSERT_NE (window, 0ul);
        quitWithKey (window, program);
    };

    run (song, "1", [&] { return projects().size() == 1; });
    ASSERT_EQ (projects().size(), 1);
    const auto id = projects().getFirst().getParentDirectory().getFileName();

    // The archive made here, by the library's own export over the library the program left.
    const auto archive = home.folder.getChildFile ("exports/Beat Song.Vendrall");
    ASSERT_TRUE (archive.getParentDirectory().createDirectory());
    {
        juce::ScopedJuceInitialiser_GUI juce;
        auto application = makeApplication();
        auto& controller =
            application->addController (std::make_unique<ostrel::Vendrall::LibraryController> (*application));
        const auto item = controller.getInternalLibrary().getItemById (id);
        ASSERT_EQ (item.id, id);
        std::optional<juce::Result> exported;
        controller.exportProject (item, archive, [&] (const juce::Result& result) { exported = result; });
        ASSERT_TRUE (
            ostrel::modeltest::dispatchUntil ([&] { return exported.has_value(); }, programHangsMilliseconds))
            << "the library's export did not end";
        EXPECT_TRUE (exported->wasOk()) << exported->getErrorMessage();
        application->destroyControllers();
    }
    ASSERT_TRUE (archive.existsAsFile());

    // Opened, the imported item is analysed and stored, which fills its row's title.
    const auto titleOfOther = [&]
    {
        const auto ids = readColumn (database, "SELECT id FROM library;");
        for (const auto& other : ids)
            if (other != id)
                return readColumn (database,
                                   ("SELECT title FROM library WHERE id = '" + other + "';").toRawUTF8());
        return juce::StringArray();
    };
    run (archive, "2", [&] { return titleOfOther() == juce::StringArray ("Beat Song"); });

    const auto ids = readColumn (database, "SELECT id FROM library;");
    ASSERT_EQ (ids.size(), 2);
    const auto imported = ids[0] == id ? ids[1] : ids[0];
    EXPECT_EQ (imported.length(), 32);
    const auto itemFolder = library.getChildFile ("data").getChildFile (imported);
    EXPECT_TRUE (isLoadableProject (itemFolder.getChildFile ("project.ovt")));
    EXPECT_TRUE (itemFolder.getChildFile ("audio.wav").hasIdenticalContentTo (song));
    EXPECT_EQ (readColumn (database,
                           ("SELECT fileChecksum FROM library WHERE id = '" + imported + "';").toRawUTF8()),
               juce::StringArray (juce::MD5 (song).toHexString()));
    EXPECT_FALSE (home.folder.getChildFile ("home/.config/ostrel/Vendrall/Temp/ImportedProject").exists());
}

TEST_F (EndToEndTest, TheDefaultInputPluginIsLoadedForASongHandedOverAndStoredWithIt)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (
        found,
        juce::File (VENDRALL_TEST_PLUGIN_DIR).getChildFile ("Vendrall Test Effect.vst3").getFullPathName());
    ASSERT_EQ (found.size(), 1);
    seedPastFirstStart ([&] (ostrel::Vendrall::Model::Model& model)
                        { model.settings.defaultPluginDescription.set (*found[0]); });
    const auto song = home.folder.getChildFile ("songs/Beat Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song));
    const auto socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
    const auto projects = [&] { return storedProjects (home.folder); };

    ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                        home.folder.getChildFile ("output.txt"));
    ASSERT_TRUE (waitUntil (
        [&]
        { return ostrel::Vendrall::InstanceChannel::isServed (socket) && hasFinishedStarting (program); }))
        << program.getOutput();
    handOver (home.folder, song);
    ASSERT_TRUE (waitUntil ([&] { return projects().size() == 1; })) << program.getOutput();
    const auto window = findVisibleWindow (program.pid);
    ASSERT_NE (window, 0ul);
    quitWithKey (window, program);
    EXPECT_FALSE (program.getOutput().contains ("Fail to load plugin")) << program.getOutput();
    // The engine's own line on loading, so the log seen here is the one the controller writes to.
    EXPECT_TRUE (program.getOutput().contains ("Try loading: VST3-Vendrall Test Effect"))
        << program.getOutput();

    // The plug-in's state was captured into the song before the song was stored.
    ostrel::Vendrall::Model::Model stored (nullptr);
    juce::FileInputStream stream (projects().getFirst());
    ASSERT_EQ (stored.file.loadFromTree (ostrel::Vendrall::Model::File::readProject (stream)), 0);
    const auto state = stored.file.getEngineState().pluginState.get();
    ASSERT_TRUE (state.hasValue());
    EXPECT_TRUE (state.value().pluginDescription.isDuplicateOf (*found[0]));
    EXPECT_FALSE (state.value().state.isEmpty()) << "the running plug-in's own state";
}

/** A test plug-in that ends the program is the default input plug-in, and a song is there to hand over. */
struct PluginEndsTheProgramTest : EndToEndTest
{
    const juce::File song = home.folder.getChildFile ("songs/Beat Song.wav");
    const juce::File socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
    // The plug-in that ends the program as it runs does so once this file exists.
    const juce::File crashNow = home.folder.getChildFile ("crash-now");
    const ostrel::testing::ScopedEnvironment crashFile{"VENDRALL_TEST_PLUGIN_CRASH_FILE",
                                                       crashNow.getFullPathName()};
    int runs = 0;

    /** The plug-in of the bundle, made the default; its description. */
    juce::PluginDescription makeDefault (const juce::String& bundleName)
    {
        EXPECT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat().findAllTypesForFile (
            found,
            juce::File (VENDRALL_TEST_PLUGIN_DIR).getChildFile (bundleName + ".vst3").getFullPathName());
        EXPECT_EQ (found.size(), 1);
        const auto plugin = found.isEmpty() ? juce::PluginDescription() : *found[0];
        seedPastFirstStart ([&] (ostrel::Vendrall::Model::Model& model)
                            { model.settings.defaultPluginDescription.set (plugin); });
        song.getParentDirectory().createDirectory();
        EXPECT_TRUE (writeBeatSong (song));
        return plugin;
    }

    /** Starts the program and waits until its start is through. */
    std::unique_ptr<ProgramRun> start()
    {
        const auto number = juce::String (++runs);
        auto program =
            std::make_unique<ProgramRun> (juce::File (VENDRALL_EXECUTABLE), juce::StringArray(), home.folder,
                                          home.folder.getChildFile ("output-" + number + ".txt"));
        // A program that ended at its start has nothing more to say.
        const bool through = waitUntil (
            [&]
            {
                return (ostrel::Vendrall::InstanceChannel::isServed (socket) &&
                        hasFinishedStarting (*program)) ||
                       !program->isRunning();
            });
        EXPECT_TRUE (through && program->isRunning()) << program->getOutput();
        return program;
    }

    void handOverTheSong() { handOver (home.folder, song, "handover-" + juce::String (runs) + ".txt"); }

    /** A song's opening is over: the settings, written at once, name a song to reopen and none as being
        opened. */
    bool isASongOpen() const
    {
        ostrel::Vendrall::Model::Model stored (nullptr);
        return stored.settings.loadFromFile (settingsFile, stored.mixer) &&
               stored.settings.lastOpenedProjectLibraryId.get().isNotEmpty() &&
               stored.settings.songBeingOpened.get().isEmpty();
    }

    /** The song handed over gets the default plug-in, which ends the program: it loaded it (the engine's
        own line on loading) and ended with a failure. One that ends the program as it runs is told to once
        the song is open with it. */
    void expectTheSongToEndTheProgram (const juce::String& loadLine, bool whileRunning = false)
    {
        auto program = start();
        handOverTheSong();
        if (whileRunning)
        {
            ASSERT_TRUE (waitUntil (
                [&] {
                    return (program->getOutput().contains (loadLine) && isASongOpen()) ||
                           !program->isRunning();
                }))
                << "the song was not opened with the plug-in\n"
                << program->getOutput();
            ASSERT_TRUE (crashNow.create());
        }
        const auto exit = program->waitForExit();
        crashNow.deleteFile();
        ASSERT_TRUE (exit.has_value()) << program->getOutput();
        EXPECT_NE (*exit, 0);
        EXPECT_TRUE (program->getOutput().contains (loadLine)) << program->getOutput();
    }

    /** The next start goes on without the plug-in: the song handed over opens, is analysed and stored, and
        the program says which plug-in it left out and shows the question (kept as a screenshot). */
    std::unique_ptr<ProgramRun> startWithoutIt (const juce::String& name, const juce::String& loadLine,
                                                unsigned long& window)
    {
        auto program = start();
        handOverTheSong();
        EXPECT_TRUE (waitUntil ([&] { return storedProjects (home.folder).size() == 1; }))
            << program->getOutput();
        EXPECT_TRUE (program->getOutput().contains ("Plug-in left out: " + name)) << program->getOutput();
        EXPECT_FALSE (program->getOutput().contains (loadLine)) << program->getOutput();
        window = findVisibleWindow (program->pid);
        EXPECT_NE (window, 0ul);
        juce::Image shown;
        if (window != 0)
        {
            EXPECT_TRUE (waitForSettledPicture (window, "plugin-left-out-" + juce::String (runs), shown,
                                                [] { return true; }));
        }
        return program;
    }
};

TEST_F (PluginEndsTheProgramTest,
        APluginThatEndsTheProgramWhileItIsLoadedIsLeftOutAtTheNextStartUntilChosenAgain)
{
    // It passes a scan and aborts when the program prepares it for the song's live input.
    const auto crashing = makeDefault ("Vendrall Test Load Crash");
    const juce::String loadLine = "Try loading: VST3-Vendrall Test Load Crash";
    expectTheSongToEndTheProgram (loadLine);

    unsigned long window = 0;
    const auto program = startWithoutIt ("Vendrall Test Load Crash", loadLine, window);
    ASSERT_NE (window, 0ul);

    // The song was not stored as one without a plug-in: the choice stays, to be tried again.
    {
        ostrel::Vendrall::Model::Model stored (nullptr);
        juce::FileInputStream stream (storedProjects (home.folder).getFirst());
        ASSERT_EQ (stored.file.loadFromTree (ostrel::Vendrall::Model::File::readProject (stream)), 0);
        const auto state = stored.file.getEngineState().pluginState.get();
        EXPECT_TRUE (!state.hasValue() || state.value().pluginDescription.isDuplicateOf (crashing));
    }

    // The message's "Load now" (its OK, Return) is the user's explicit choice: the plug-in is loaded again,
    // and ends the program again.
    ASSERT_TRUE (runTool ({"xdotool", "windowfocus", "--sync", juce::String (window)}).has_value());
    ASSERT_TRUE (pressKey (window, "Return"));
    const auto exit = program->waitForExit();
    ASSERT_TRUE (exit.has_value()) << program->getOutput();
    EXPECT_NE (*exit, 0);
    EXPECT_TRUE (program->getOutput().contains (loadLine)) << program->getOutput();
}

// A plug-in that ended the program in its processing, after its load had been seen through, was loaded
// again at the next start and ended it once more.
TEST_F (PluginEndsTheProgramTest, APluginThatEndsTheProgramAsItRunsIsLeftOutAtTheNextStart)
{
    // It passes a scan, loads, is prepared and runs, and aborts in its processing when told.
    makeDefault ("Vendrall Test Process Crash");
    const juce::String loadLine = "Try loading: VST3-Vendrall Test Process Crash";
    expectTheSongToEndTheProgram (loadLine, true);
    ASSERT_FALSE (HasFatalFailure());

    unsigned long window = 0;
    const auto program = startWithoutIt ("Vendrall Test Process Crash", loadLine, window);
    // The crash came inside its processing, and its own record says so.
    EXPECT_TRUE (program->getOutput().contains (
        "Plug-in left out: Vendrall Test Process Crash, which ended the last run while processing"))
        << program->getOutput();
    ASSERT_NE (window, 0ul);
    quitWithKey (window, *program);
}

// A kill, a logout or a crash outside the plug-in left the song's plug-in out at the next start with a
// question about it: the record said "running" for as long as a plug-in was loaded. A logout's SIGTERM
// ended the program without its quit, too.
TEST_F (PluginEndsTheProgramTest, AKillOrALogoutWithAPluginLoadedLeavesItInAndTheNextStartAsksNothing)
{
    makeDefault ("Vendrall Test Effect");
    const juce::String loadLine = "Try loading: VST3-Vendrall Test Effect";
    const auto asked = [] (const ProgramRun& program) { return program.linesAfter ("Shown to the user: "); };
    const auto isOpenWithItsPlugin = [&] (const ProgramRun& program)
    { return program.getOutput().contains (loadLine) && isASongOpen(); };

    // The song handed over gets the plug-in and is stored with it.
    auto program = start();
    handOverTheSong();
    ASSERT_TRUE (waitUntil ([&] { return isOpenWithItsPlugin (*program); })) << program->getOutput();

    struct Case
    {
        const char* what;
        int sig;
        int exitCode;
    };
    const Case cases[] = {{"a kill", SIGKILL, -1}, {"a logout", SIGTERM, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (::kill (program->pid, c.sig), 0);
        EXPECT_EQ (program->waitForExit(), std::optional<int> (c.exitCode)) << program->getOutput();

        // The next start reopens the song, loads its plug-in and asks nothing.
        program = start();
        ASSERT_TRUE (waitUntil ([&] { return isOpenWithItsPlugin (*program); })) << program->getOutput();
        EXPECT_FALSE (program->getOutput().contains ("left out")) << program->getOutput();
        EXPECT_EQ (asked (*program), juce::StringArray()) << program->getOutput();
    }
    const auto window = findVisibleWindow (program->pid);
    ASSERT_NE (window, 0ul);
    quitWithKey (window, *program);
    EXPECT_EQ (asked (*program), juce::StringArray());
}

// A plug-in put off with "Later" ended the program again after another plug-in had ended it: the record
// held one plug-in, and the second crash replaced the first. The question about the second said "while it
// was being loaded" of a plug-in that had crashed in its processing.
TEST_F (PluginEndsTheProgramTest, TwoPluginsThatEndTheProgramInTurnAreEachAskedAboutWithTheirCallAndStayOut)
{
    // The processing one aborts once the fixture's file exists; it stays there, so that a start that
    // loaded the plug-in again would end at once.
    const auto processing = makeDefault ("Vendrall Test Process Crash");
    const juce::String processingLoad = "Try loading: VST3-Vendrall Test Process Crash";
    const juce::String loadingLoad = "Try loading: VST3-Vendrall Test Load Crash";
    const auto otherSong = home.folder.getChildFile ("songs/Other Song.wav");
    ASSERT_TRUE (writeBeatSong (otherSong, 9));
    const auto questions = [] (const ProgramRun& program)
    {
        juce::StringArray found;
        for (const auto& line : program.linesAfter ("Shown to the user: "))
            if (line.startsWith ("\"Plug-in left out\""))
                found.add (line);
        return found;
    };
    const auto showsTheQuestion =
        [&] (ProgramRun& program, const juce::String& plugin, const juce::String& call)
    {
        return waitUntil (
            [&]
            {
                const auto shown = questions (program);
                return shown.size() == 1 &&
                       shown[0].contains ("The plug-in " + plugin + " ended the program " + call);
            });
    };
    const auto answerLater = [&] (ProgramRun& program, const juce::String& plugin)
    {
        // Its Cancel, as closeMessage gives its OK: the window has the keyboard once clicked.
        const auto window = findVisibleWindow (program.pid);
        ASSERT_NE (window, 0ul);
        ASSERT_TRUE (waitUntilIdle (window));
        ASSERT_TRUE (runTool ({"xdotool", "windowfocus", "--sync", juce::String (window)}).has_value());
        ASSERT_TRUE (clickInWindow (window, {20, 100}));
        ASSERT_TRUE (pressKey (window, "Escape"));
        ASSERT_TRUE (waitUntil (
            [&] { return program.getOutput().contains ("Plug-in kept out until chosen again: " + plugin); }))
            << program.getOutput();
    };

    // The song is stored with the plug-in as its own, and then the plug-in crashes in its processing.
    {
        auto program = start();
        handOverTheSong();
        ASSERT_TRUE (waitUntil (
            [&]
            {
                const auto projects = storedProjects (home.folder);
                if (projects.size() != 1)
                    return false;
                ostrel::Vendrall::Model::Model stored (nullptr);
                juce::FileInputStream stream (projects.getFirst());
                const auto state =
                    stored.file.loadFromTree (ostrel::Vendrall::Model::File::readProject (stream)) == 0
                        ? stored.file.getEngineState().pluginState.get()
                        : ostrel::Optional<ostrel::Vendrall::Model::PluginState>();
                return state.hasValue() && state.value().pluginDescription.isDuplicateOf (processing) &&
                       isASongOpen();
            }))
            << program->getOutput();
        ASSERT_TRUE (crashNow.replaceWithText ("now"));
        const auto exit = program->waitForExit();
        ASSERT_TRUE (exit.has_value()) << program->getOutput();
        EXPECT_NE (*exit, 0);
    }

    // The next start reopens the song without its plug-in and asks, naming the call: "Later".
    {
        auto program = start();
        ASSERT_TRUE (
            showsTheQuestion (*program, "Vendrall Test Process Crash", "while it was processing sound"))
            << program->getOutput();
        answerLater (*program, "Vendrall Test Process Crash");
        const auto window = findVisibleWindow (program->pid);
        quitWithKey (window, *program);
        EXPECT_FALSE (program->getOutput().contains (processingLoad)) << program->getOutput();
    }

    // The user then chooses another plug-in, the default for new songs, which ends the program as it is
    // loaded for one.
    makeDefault ("Vendrall Test Load Crash");
    {
        auto program = start();
        handOver (home.folder, otherSong, "handover-other.txt");
        const auto exit = program->waitForExit();
        ASSERT_TRUE (exit.has_value()) << program->getOutput();
        EXPECT_NE (*exit, 0);
        EXPECT_TRUE (program->getOutput().contains (loadingLoad)) << program->getOutput();
        EXPECT_FALSE (program->getOutput().contains (processingLoad)) << program->getOutput();
    }

    // The start after asks about that one only, with its own call: "Later" again. The first song, opened
    // again, keeps its plug-in out, and the program runs on.
    {
        auto program = start();
        ASSERT_TRUE (showsTheQuestion (*program, "Vendrall Test Load Crash", "while it was being loaded"))
            << program->getOutput();
        answerLater (*program, "Vendrall Test Load Crash");
        handOverTheSong();
        ASSERT_TRUE (waitUntil (
            [&]
            { return program->getOutput().contains ("Not loaded, left out: Vendrall Test Process Crash"); }))
            << program->getOutput();
        const auto window = findVisibleWindow (program->pid);
        quitWithKey (window, *program);
        EXPECT_EQ (questions (*program).size(), 1);
        EXPECT_FALSE (program->getOutput().contains (processingLoad)) << program->getOutput();
        EXPECT_FALSE (program->getOutput().contains (loadingLoad)) << program->getOutput();
    }

    // Any later start reopens that song, asks nothing and loads neither.
    {
        auto program = start();
        ASSERT_TRUE (waitUntil (
            [&]
            { return program->getOutput().contains ("Not loaded, left out: Vendrall Test Process Crash"); }))
            << program->getOutput();
        const auto window = findVisibleWindow (program->pid);
        quitWithKey (window, *program);
        EXPECT_TRUE (questions (*program).isEmpty()) << program->getOutput();
        EXPECT_FALSE (program->getOutput().contains (processingLoad)) << program->getOutput();
        EXPECT_FALSE (program->getOutput().contains (loadingLoad)) << program->getOutput();
    }
}

TEST_F (EndToEndTest, ASongWhosePluginFileIsMissingAtAStartKeepsItsPluginAndStateAndHasThemWhenTheFileIsBack)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    // A copy of the effect in a folder of the test's own, which the test moves away and back (an
    // unplugged drive, a package being upgraded).
    const auto plugins = home.folder.getChildFile ("plugins");
    const auto bundle = plugins.getChildFile ("Vendrall Test Effect.vst3");
    const auto away = home.folder.getChildFile ("away.vst3");
    ASSERT_TRUE (plugins.createDirectory());
    ASSERT_TRUE (juce::File (VENDRALL_TEST_PLUGIN_DIR)
                     .getChildFile ("Vendrall Test Effect.vst3")
                     .copyDirectoryTo (bundle));
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (found, bundle.getFullPathName());
    ASSERT_EQ (found.size(), 1);
    const auto effect = *found[0];
    seedPastFirstStart ([&] (ostrel::Vendrall::Model::Model& model)
                        { model.settings.defaultPluginDescription.set (effect); });
    const auto song = home.folder.getChildFile ("songs/Beat Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song));
    const auto socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
    const auto projects = [&] { return storedProjects (home.folder); };
    const juce::String loadLine = "Try loading: VST3-Vendrall Test Effect";
    const auto database = home.folder.getChildFile ("home/.config/ostrel/Vendrall/Library/Vendrall.library");
    const auto lastOpened = [&] { return readColumn (database, "SELECT lastOpened FROM library;"); };
    const auto storedState = [&]() -> ostrel::Optional<ostrel::Vendrall::Model::PluginState>
    {
        ostrel::Vendrall::Model::Model stored (nullptr);
        juce::FileInputStream stream (projects().getFirst());
        if (!stream.openedOk() ||
            stored.file.loadFromTree (ostrel::Vendrall::Model::File::readProject (stream)) != 0)
            return {};
        return stored.file.getEngineState().pluginState.get();
    };

    // One run: the song handed over (the same library row each time), then a quit, which stores it.
    int runs = 0;
    const auto run = [&] (const std::function<void (ProgramRun&, unsigned long)>& whileOpen)
    {
        const auto number = juce::String (++runs);
        ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                            home.folder.getChildFile ("output-" + number + ".txt"));
        ASSERT_TRUE (waitUntil (
            [&] {
                return ostrel::Vendrall::InstanceChannel::isServed (socket) && hasFinishedStarting (program);
            }))
            << program.getOutput();
        const auto openedBefore = lastOpened();
        handOver (home.folder, song, "handover-" + number + ".txt");
        // Stored after its analysis: the row's time of opening is new.
        ASSERT_TRUE (waitUntil ([&] { return lastOpened().size() == 1 && lastOpened() != openedBefore; }))
            << program.getOutput();
        const auto window = findVisibleWindow (program.pid);
        ASSERT_NE (window, 0ul);
        whileOpen (program, window);
        quitWithKey (window, program);
    };

    // With the file there the song takes the effect and its running state.
    run (
        [&] (ProgramRun& program, unsigned long)
        {
            EXPECT_TRUE (waitUntil ([&] { return program.getOutput().contains (loadLine); }))
                << program.getOutput();
        });
    const auto first = storedState();
    ASSERT_TRUE (first.hasValue());
    ASSERT_TRUE (first.value().pluginDescription.isDuplicateOf (effect));
    ASSERT_FALSE (first.value().state.isEmpty());

    // Moved away: the start goes on without it and says so, and the song's store keeps its plug-in.
    ASSERT_TRUE (bundle.moveFileTo (away));
    run (
        [&] (ProgramRun& program, unsigned long window)
        {
            EXPECT_TRUE (waitUntil (
                [&] {
                    return program.getOutput().contains (
                        "Plug-in not loaded, left out for now: Vendrall Test Effect");
                }))
                << program.getOutput();
            juce::Image shown;
            EXPECT_TRUE (waitForSettledPicture (window, "plugin-file-missing", shown, [] { return true; }));
            ASSERT_TRUE (runTool ({"xdotool", "windowfocus", "--sync", juce::String (window)}).has_value());
            ASSERT_TRUE (pressKey (window, "Return"));
        });
    const auto second = storedState();
    ASSERT_TRUE (second.hasValue());
    EXPECT_TRUE (second.value().pluginDescription.isDuplicateOf (effect)) << "not rewritten as no plug-in";
    EXPECT_EQ (second.value(), first.value());

    // Back: the next start loads it, and the song still has it with its state.
    ASSERT_TRUE (away.moveFileTo (bundle));
    run (
        [&] (ProgramRun& program, unsigned long)
        {
            EXPECT_TRUE (waitUntil ([&] { return program.getOutput().contains (loadLine); }))
                << program.getOutput();
            EXPECT_FALSE (program.getOutput().contains ("Fail to load plugin")) << program.getOutput();
        });
    const auto third = storedState();
    ASSERT_TRUE (third.hasValue());
    EXPECT_TRUE (third.value().pluginDescription.isDuplicateOf (effect));
    EXPECT_FALSE (third.value().state.isEmpty());
}

TEST_F (EndToEndTest, ASongHandedOverIsOpenedBehindTheLoadingOverlayWhichGoesWhenTheAnalysisIsApplied)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());

    // Long enough that its analysis takes a while.
    constexpr int songSeconds = 240;
    const auto song = home.folder.getChildFile ("songs/Long Beat Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song, songSeconds));
    handOver (home.folder, song);

    // The overlay's backdrop is the bar's colour, opaque over everything the window showed.
    const juce::Point<int> probe (20, started.getHeight() - BottomBar::height - 20);
    const auto dimmed = started.getPixelAt (2, TopBar::barHeight / 2);
    juce::Image loading;
    const auto shown =
        waitForPicture (window, "loading-song", loading,
                        [&] { return isNear (loading.getPixelAt (probe.x, probe.y), dimmed); });
    ASSERT_TRUE (shown) << program->getOutput();

    // Once the song is analysed and stored in the library, the overlay goes.
    juce::Image loaded;
    const bool gone = waitUntil (
        [&]
        {
            loaded = grabWindow (window);
            return storedProjects (home.folder).size() == 1 && loaded.isValid() &&
                   !isNear (loaded.getPixelAt (probe.x, probe.y), dimmed);
        });
    keepScreenshot (loaded, "loading-song-done");
    EXPECT_TRUE (gone) << program->getOutput();

    quitWithKey (window, *program);
}

TEST_F (EndToEndTest, AClickOnTheTopBarsLogoShowsTheAboutOverlayAndAClickClosesIt)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());

    // The logo fills the bar's 136 x 18 slot left of the help button's room.
    const int width = started.getWidth(), third = width / 3;
    const int slotLeft = 2 * third + (width - 2 * third - 294);
    ASSERT_TRUE (clickInWindow (window, {slotLeft + 136 / 2, TopBar::barHeight / 2}));

    // The About overlay's backdrop is the bar's colour at alpha 0.9 over everything.
    const juce::Point<int> probe (20, started.getHeight() - BottomBar::height - 20);
    const auto barColour = started.getPixelAt (2, TopBar::barHeight / 2);
    const auto dimmed =
        started.getPixelAt (probe.x, probe.y).overlaidWith (barColour.withAlpha (juce::uint8 (230)));
    juce::Image about;
    const auto shown = waitForPicture (window, "about", about,
                                       [&] { return isNear (about.getPixelAt (probe.x, probe.y), dimmed); });
    ASSERT_TRUE (shown) << program->getOutput();

    // On the empty backdrop, away from the logo's full-width strip.
    const juce::Point<int> away (40, 100);
    ASSERT_TRUE (clickInWindow (window, away));
    juce::Image closed;
    const auto gone =
        waitForPicture (window, "about-closed", closed,
                        [&] { return countDifferentPixels (started, closed, started.getBounds()) == 0; });
    EXPECT_TRUE (gone) << program->getOutput();

    quitWithKey (window, *program);
}

TEST_F (EndToEndTest, AClickOnTheHelpButtonShowsTheTooltipModeWhoseButtonLeadsToTheHelpModeAndF1ClosesIt)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());

    // Help is for the main view: a song is opened first, and the window as it shows the song is the
    // reference from then on.
    const juce::Point<int> probe (20, started.getHeight() - BottomBar::height - 20);
    // Until then the loading overlay's backdrop, the bar's colour, covers the window; the overlay fades
    // out, so the reference is taken once the window has settled.
    const auto loading = started.getPixelAt (2, TopBar::barHeight / 2);
    ASSERT_TRUE (handOverAndWaitForAnalysis (
        home.folder, {home.folder.getChildFile ("songs/Beat Song.wav"), beatSong()}, window, "help-song-open",
        started, [&] { return !isNear (started.getPixelAt (probe.x, probe.y), loading); }))
        << program->getOutput();

    // The colours of the first start's theme, the dark one.
    juce::LookAndFeel_V4 colours;
    ostrel::Vendrall::Appearance::applyColourScheme (
        static_cast<int> (ostrel::Vendrall::Model::ColourTheme::dark), colours);
    const auto panelColour =
        colours.findColour (ostrel::Vendrall::Appearance::HelpColours::markerPanelColourId);
    const auto toggleColour = colours.findColour (ostrel::Vendrall::Appearance::Palette::accentColourId);
    const auto dimming = colours.findColour (ostrel::Vendrall::Appearance::HelpColours::dimmingColourId);
    const auto markerFill =
        colours.findColour (ostrel::Vendrall::Appearance::HelpColours::clientMarkerFillColourId);

    // A mouse click on the help button toggles the tooltip mode: the mode's panel appears left of the
    // button, nothing is dimmed.
    const int width = started.getWidth(), third = width / 3;
    const int slotLeft = 2 * third + (width - 2 * third - 294);
    const juce::Point<int> help (slotLeft + 136 + 15 + 7 + 13, 2 + 13);
    ASSERT_TRUE (clickInWindow (window, help));
    const int row = 20;
    int panelLeft = -1;
    juce::Image tooltipMode;
    const bool panelShown = waitUntil (
        [&]
        {
            tooltipMode = grabWindow (window);
            if (!tooltipMode.isValid())
                return false;
            for (int x = help.x - 300; x < help.x; ++x)
                if (isNear (tooltipMode.getPixelAt (x, row), panelColour))
                {
                    panelLeft = x;
                    return true;
                }
            return false;
        });
    keepScreenshot (tooltipMode, "help-tooltip-mode");
    ASSERT_TRUE (panelShown) << program->getOutput();
    EXPECT_EQ (tooltipMode.getPixelAt (probe.x, probe.y), started.getPixelAt (probe.x, probe.y));

    // Its "More Help & Tutorials" button, in the middle of the panel's body, leads to the help mode.
    const int bodyCentre = panelLeft + 231 / 2;
    int buttonTop = -1, buttonBottom = -1;
    for (int y = 0; y < 120; ++y)
        if (isNear (tooltipMode.getPixelAt (bodyCentre - 60, y), toggleColour))
        {
            buttonTop = buttonTop < 0 ? y : buttonTop;
            buttonBottom = y;
        }
    ASSERT_GE (buttonTop, 0);
    ASSERT_TRUE (clickInWindow (window, {bodyCentre, (buttonTop + buttonBottom) / 2}));

    const auto dimmed = started.getPixelAt (probe.x, probe.y).overlaidWith (dimming);
    juce::Image helpMode;
    const auto dimmedShown =
        waitForPicture (window, "help-mode", helpMode,
                        [&] { return isNear (helpMode.getPixelAt (probe.x, probe.y), dimmed); });
    ASSERT_TRUE (dimmedShown) << program->getOutput();

    // Each marked component shown (the export menu of the top bar, at the overview level) is a hole in
    // the dimming under its marker's fill; everything else of the bar is dimmed.
    int marked = 0, dimmedInBar = 0;
    for (int y = 0; y < TopBar::barHeight; ++y)
        for (int x = 0; x < panelLeft - 20; ++x)
        {
            const auto before = started.getPixelAt (x, y), now = helpMode.getPixelAt (x, y);
            marked += isNear (now, before.overlaidWith (markerFill)) ? 1 : 0;
            dimmedInBar += isNear (now, before.overlaidWith (dimming)) ? 1 : 0;
        }
    EXPECT_GT (marked, 100);
    EXPECT_GT (dimmedInBar, marked);

    // The help key closes it; the window looks as before.
    ASSERT_TRUE (pressKey (window, "F1"));
    juce::Image closed;
    const bool gone = waitUntil (
        [&]
        {
            closed = grabWindow (window);
            return closed.isValid() &&
                   isNear (closed.getPixelAt (probe.x, probe.y), started.getPixelAt (probe.x, probe.y)) &&
                   !isNear (closed.getPixelAt (panelLeft + 5, row), panelColour);
        });
    keepScreenshot (closed, "help-closed");
    EXPECT_TRUE (gone) << program->getOutput();

    quitWithKey (window, *program);
}

} // namespace

namespace
{

/** The brightest pixel's brightness in the area: text shows at full strength only when enabled. */
float brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    float brightest = 0.0f;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            brightest = std::max (brightest, image.getPixelAt (x, y).getPerceivedBrightness());
    return brightest;
}

TEST_F (EndToEndTest, OnceASongIsAnalysedTheExportsAreEnabledAndCtrlBOpensTheProjectSidebarAndClosesItAgain)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());

    // The export menu under the top bar's rightmost button; closed again by a click beside it.
    const juce::Point<int> menuButton (started.getWidth() - 20, TopBar::barHeight / 2);
    const auto openExportMenu = [&] (const juce::Image& before, juce::Image& menu)
    {
        if (!clickInWindow (window, menuButton))
            return false;
        return waitUntil (
            [&]
            {
                menu = grabWindow (window);
                return menu.isValid() &&
                       differingArea (before, menu).getHeight() > 5 * EllipsisMenu::entryHeight;
            });
    };
    const auto closeMenu = [&] (const juce::Image& before)
    {
        clickInWindow (window, {before.getWidth() / 2, before.getHeight() / 2});
        return waitUntil (
            [&]
            {
                const auto now = grabWindow (window);
                return now.isValid() && countDifferentPixels (before, now, before.getBounds()) == 0;
            });
    };
    // The first entries: "Project" (state 3 only) and, after a separator, "Audio loop" (state 3 only); the
    // lead-sheet entry at the end is always enabled.
    const auto entryRows = [] (juce::Rectangle<int> menu)
    {
        const int first = menu.getY() + EllipsisMenu::headerHeight + EllipsisMenu::gapUnderHeader;
        return std::pair{
            juce::Rectangle<int> (menu.getX(), first, menu.getWidth(), EllipsisMenu::entryHeight),
            juce::Rectangle<int> (menu.getX(), menu.getBottom() - EllipsisMenu::entryHeight - 8,
                                  menu.getWidth(), EllipsisMenu::entryHeight)};
    };
    // Analysed once the song is stored and the loading overlay's backdrop has gone again; the probe lies
    // in the corner beside the loop view, clear of the shadow its content casts once shown. The picture
    // must have settled: the menus below are found by what they change.
    const juce::Point<int> probe (4, started.getHeight() - BottomBar::height - 4);
    juce::Image loaded;
    ASSERT_TRUE (handOverAndWaitForAnalysis (
        home.folder, {home.folder.getChildFile ("songs/Sidebar Song.wav"), beatSong (20)}, window,
        "sidebar-song-loaded", loaded,
        [&] { return loaded.getPixelAt (probe.x, probe.y) == started.getPixelAt (probe.x, probe.y); }))
        << program->getOutput();

    // With the analysed song the export entries that need one are enabled: their text is as bright as
    // that of the always enabled ones (a disabled entry's text has half the alpha). Before a song the
    // menu's button is disabled.
    juce::Image songMenu;
    const bool songMenuShown = openExportMenu (loaded, songMenu);
    keepScreenshot (songMenu, "export-menu-with-song");
    ASSERT_TRUE (songMenuShown) << program->getOutput();
    const auto songMenuArea = differingArea (loaded, songMenu);
    {
        const auto [songProject, songLeadSheet] = entryRows (songMenuArea);
        EXPECT_GT (brightestIn (songMenu, songLeadSheet), 0.5f);
        // The overview shines through the menu behind the first entries, a few percent; half the alpha
        // would take far more.
        EXPECT_GT (brightestIn (songMenu, songLeadSheet), 0.85f * brightestIn (songMenu, songProject));
    }
    ASSERT_TRUE (closeMenu (loaded)) << program->getOutput();

    // The sidebar: 238 px at the left edge, from below the top bar to the bottom; the rest unchanged.
    const juce::Rectangle<int> sidebarArea (0, TopBar::barHeight, 238,
                                            loaded.getHeight() - TopBar::barHeight);
    // Whether the area holds more than one colour: text or a picture shows there.
    const auto hasInk = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        const auto colour = image.getPixelAt (area.getX(), area.getY());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (!isNear (image.getPixelAt (x, y), colour))
                    return true;
        return false;
    };
    // The sidebar's parts, in the window: the cover (238 high), a 10 px gap, the title (28 high without an
    // artist, as for this song), a gap and a separator, the summary line (47: key, time signature, tempo
    // in the proportions 1.8 : 1 : 2 beside two 3 px separators), the switch and tab blocks, the list of
    // 24 px rows, and the button row (64) at the foot.
    const int top = TopBar::barHeight;
    const juce::Rectangle<int> cover (0, top, 238, 238);
    // Areas keep clear of the shade along the right edge, whose gradient would count as ink.
    const juce::Rectangle<int> title (4, top + 248, 220, 28);
    const int summaryTop = top + 248 + 28 + 10 + 3;
    const juce::Rectangle<int> key (6, summaryTop + 4, 74, 39);
    const juce::Rectangle<int> tempo (148, summaryTop + 4, 84, 39);
    const int rowsTop = summaryTop + 47 + 3 + 48 + 3 + 48;
    // The row's text, right of the star: rows alternate in colour, so each is judged on its own.
    const auto row = [&] (int i) { return juce::Rectangle<int> (56, rowsTop + 24 * i + 2, 170, 20); };
    const juce::Rectangle<int> button (16, loaded.getHeight() - 54, 207, 44);
    ASSERT_TRUE (pressKey (window, "ctrl+b"));
    juce::Image opened;
    // (The cover is decoded on the pool and shown a moment after the sidebar.)
    const auto shown = waitForPicture (
        window, "project-sidebar", opened,
        [&] { return countDifferentPixels (loaded, opened, sidebarArea) > 0 && hasInk (opened, cover); });
    ASSERT_TRUE (shown) << program->getOutput();
    for (const auto& [name, area] :
         {std::pair{"cover", cover}, {"title", title}, {"key", key}, {"tempo", tempo}, {"button", button}})
        EXPECT_TRUE (hasInk (opened, area)) << name;
    // No bookmark yet: an empty list.
    EXPECT_FALSE (hasInk (opened, row (0)));
    EXPECT_EQ (countDifferentPixels (loaded, opened, {0, 0, loaded.getWidth(), TopBar::barHeight}), 0);
    // The main view and its bottom bar moved right past the sidebar: the bar's key editor and the overview's
    // left edge now start 238 pixels further right; the right-aligned tempo editor stays where it was.
    const MainViewPlaces places (loaded.getBounds());
    const int barRow = places.bar.getY() + 2, overviewRow = places.overview.getCentreY();
    EXPECT_TRUE (isNear (opened.getPixelAt (238 + 2, barRow), loaded.getPixelAt (2, barRow)));
    EXPECT_TRUE (isNear (opened.getPixelAt (238 + places.overview.getX(), overviewRow),
                         loaded.getPixelAt (places.overview.getX(), overviewRow)));
    EXPECT_FALSE (isNear (opened.getPixelAt (238 + places.overview.getX() - 2, overviewRow),
                          loaded.getPixelAt (places.overview.getX(), overviewRow)));
    EXPECT_EQ (countDifferentPixels (loaded, opened, places.tempoLabel), 0);
    // One column more would be wider than the sidebar.
    EXPECT_FALSE (isNear (opened.getPixelAt (238, loaded.getHeight() / 2),
                          opened.getPixelAt (237, loaded.getHeight() / 2)));

    ASSERT_TRUE (pressKey (window, "ctrl+b"));
    juce::Image closed;
    const auto gone =
        waitForPicture (window, "project-sidebar-closed", closed,
                        [&] { return countDifferentPixels (loaded, closed, loaded.getBounds()) == 0; });
    EXPECT_TRUE (gone) << program->getOutput();

    // Ctrl+D bookmarks the loop; the sidebar opened again lists it in one row.
    ASSERT_TRUE (pressKey (window, "ctrl+d"));
    ASSERT_TRUE (pressKey (window, "ctrl+b"));
    juce::Image withBookmark;
    // Once the sidebar has come to rest where it stood before (its title as then), not while it moves in.
    const auto listed = waitForPicture (window, "project-sidebar-with-bookmark", withBookmark,
                                        [&] {
                                            return hasInk (withBookmark, row (0)) &&
                                                   countDifferentPixels (opened, withBookmark, title) == 0;
                                        });
    ASSERT_TRUE (listed) << program->getOutput();
    EXPECT_FALSE (hasInk (withBookmark, row (1)));
    for (const auto& [name, area] : {std::pair{"title", title}, {"key", key}, {"tempo", tempo}})
        EXPECT_EQ (countDifferentPixels (opened, withBookmark, area), 0) << name;

    // "Edit Key & Time" shows the edit page in place of the summary line and the list, and the button
    // shows its pressed state.
    ASSERT_TRUE (clickInWindow (window, button.getCentre()));
    juce::Image editPage;
    const auto switched =
        waitForPicture (window, "project-sidebar-edit-page", editPage,
                        [&] { return countDifferentPixels (withBookmark, editPage, key) > 0; });
    EXPECT_TRUE (switched) << program->getOutput();
    EXPECT_TRUE (hasInk (editPage, title));
    EXPECT_GT (countDifferentPixels (withBookmark, editPage, button),
               button.getWidth() * button.getHeight() / 2);

    quitWithKey (window, *program);
}

namespace
{
/** How many pixels of the area are within blending's rounding of the colour. */
int countPixelsLike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    return area.getIntersection (image.getBounds()).getWidth() *
               area.getIntersection (image.getBounds()).getHeight() -
           countPixelsUnlike (image, area, colour);
}
} // namespace

TEST_F (EndToEndTest,
        TheKeyFShowsTheFocusViewBesideTheLoopViewItsButtonCollapsesAndWidensItAndADragDrawsASelection)
{
    using ostrel::Vendrall::Features::FocusView::AnimatedFocusDisplay;
    using ostrel::Vendrall::Features::FocusView::Focus;
    using ostrel::Vendrall::Features::FocusView::LoopViewContent;
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());
    const MainViewPlaces places (started.getBounds());

    // The colours of the first start's theme, the dark one.
    juce::LookAndFeel_V4 colours;
    ostrel::Vendrall::Appearance::applyColourScheme (
        static_cast<int> (ostrel::Vendrall::Model::ColourTheme::dark), colours);
    const auto contentColour = colours.findColour (LoopViewContent::backgroundColourId);
    const auto displayColour = colours.findColour (AnimatedFocusDisplay::backgroundColourId);
    const auto outlineColour = colours.findColour (AnimatedFocusDisplay::outlineColourId);

    // The loop view's row: its content, then the focus view at its right end, 24 pixels while collapsed and
    // 0.4 of the main view's width (at most 578) while expanded.
    const int width = started.getWidth();
    const int rowRight = width - Main::marginRight - Main::rightBarWidth;
    const int rowTop = places.overview.getBottom() + Main::buttonRowHeight;
    const int rowBottom = places.bar.getY() - Main::marginBottom;
    const juce::Rectangle<int> collapsed (rowRight - Main::collapsedFocusWidth, rowTop,
                                          Main::collapsedFocusWidth, rowBottom - rowTop);
    const int expandedWidth =
        juce::roundToInt (std::min (Main::expandedFocusShare * (float)width, (float)Main::maximumFocusWidth));
    const auto focusArea = juce::Rectangle<int>::leftTopRightBottom (
        rowRight - expandedWidth + LoopViewContent::expandedButtonWidth, rowTop, rowRight, rowBottom);
    const auto display = focusArea.withTrimmedLeft (Focus::displayLeft)
                             .withTrimmedTop (Focus::displayTop)
                             .withWidth (focusArea.getWidth() - Focus::horizontalMargins)
                             .withHeight (focusArea.getHeight() - Focus::verticalMargins);

    // Analysed once the song is stored and the loading overlay's backdrop has gone from the bottom bar.
    juce::Image loaded;
    ASSERT_TRUE (handOverAndWaitForAnalysis (
        home.folder, {home.folder.getChildFile ("songs/Focus Song.wav"), beatSong (20)}, window,
        "focus-view-song", loaded,
        [&]
        {
            return isNear (loaded.getPixelAt (places.bar.getX() + 200, places.bar.getCentreY()),
                           colours.findColour (BottomBar::fillColourId));
        }))
        << program->getOutput();
    // No focus yet: the loop view's content reaches the right bar.
    const int collapsedArea = collapsed.getWidth() * collapsed.getHeight();
    ASSERT_LT (countPixelsLike (loaded, collapsed, contentColour), collapsedArea / 2);

    // "f": the focus view beside the loop view's content, expanded as a new song's view state has it: the
    // display's field over most of its place, labels and grid beside.
    const auto inner = display.reduced (4);
    const int innerArea = inner.getWidth() * inner.getHeight();
    const auto showsDisplay = [&] (const juce::Image& picture)
    { return countPixelsLike (picture, inner, displayColour) > innerArea * 3 / 4; };
    ASSERT_TRUE (pressKey (window, "f"));
    juce::Image expanded;
    const auto shown = waitForSettledPicture (window, "focus-view-expanded", expanded,
                                              [&] { return showsDisplay (expanded); });
    ASSERT_TRUE (shown) << program->getOutput();
    EXPECT_FALSE (showsDisplay (loaded));
    EXPECT_EQ (countPixelsLike (expanded, inner, outlineColour), 0);

    // Its chevron button, in the content's left column, collapses it to 24 pixels at the row's right end,
    // and the loop view's content takes the display's place again.
    const juce::Rectangle<int> expandedButton (rowRight - expandedWidth, rowTop,
                                               LoopViewContent::expandedButtonWidth, rowBottom - rowTop);
    ASSERT_TRUE (clickInWindow (window, expandedButton.getCentre()));
    juce::Image narrowed;
    const auto collapsedShown = waitForSettledPicture (
        window, "focus-view-collapsed", narrowed,
        [&]
        {
            return !showsDisplay (narrowed) &&
                   countPixelsLike (narrowed, collapsed, contentColour) > collapsedArea * 3 / 4;
        });
    EXPECT_TRUE (collapsedShown) << program->getOutput();
    // The chevron is drawn on it.
    EXPECT_LT (countPixelsLike (narrowed, collapsed, contentColour), collapsedArea);

    // The button, now the whole collapsed view, widens it again.
    ASSERT_TRUE (clickInWindow (window, collapsed.getCentre()));
    juce::Image widenedAgain;
    const auto widened = waitForSettledPicture (window, "focus-view-expanded-again", widenedAgain,
                                                [&] { return showsDisplay (widenedAgain); });
    ASSERT_TRUE (widened) << program->getOutput();

    // A drag from (60, 60) to (160, 140) of the display selects (38, 38) to (160, 140): the press's
    // 45-pixel square and the pointer's corner; its outline is drawn 2 pixels wide inside that rectangle.
    const auto origin = display.getPosition();
    const auto from = origin + juce::Point<int> (60, 60), to = origin + juce::Point<int> (160, 140);
    ASSERT_TRUE (dragInWindow (window, from, to));
    // Each edge of the outline near where the rule puts it (the flex row may round the view's place by a
    // pixel), along the middle of the edge.
    const auto selection = juce::Rectangle<int>::leftTopRightBottom (38, 38, 160, 140) + origin;
    const auto outlined = [&] (const juce::Image& picture)
    {
        const int midX = selection.getCentreX(), midY = selection.getCentreY();
        return countPixelsLike (picture, {selection.getX() - 2, midY - 10, 6, 20}, outlineColour) >= 20 &&
               countPixelsLike (picture, {selection.getRight() - 4, midY - 10, 6, 20}, outlineColour) >= 20 &&
               countPixelsLike (picture, {midX - 10, selection.getY() - 2, 20, 6}, outlineColour) >= 20 &&
               countPixelsLike (picture, {midX - 10, selection.getBottom() - 4, 20, 6}, outlineColour) >= 20;
    };
    juce::Image drawn;
    const auto selected =
        waitForSettledPicture (window, "focus-view-selection", drawn, [&] { return outlined (drawn); });
    EXPECT_TRUE (selected) << program->getOutput();
    // Nothing of it before; outside it, the display is shaded.
    EXPECT_FALSE (outlined (widenedAgain));
    EXPECT_LT (countPixelsLike (
                   drawn, display.withTrimmedTop (selection.getBottom() + 30 - display.getY()).reduced (4),
                   displayColour),
               innerArea / 10);

    quitWithKey (window, *program);
}

TEST_F (EndToEndTest, AltEOpensTheSidebarsEditPageWhoseBeatGridButtonDimsTheWindowAroundThePageAndTheButtons)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());

    // Analysed once the song is stored and the loading overlay's backdrop has gone again; the probe lies
    // in the corner beside the loop view, clear of the shadow its content casts once shown.
    const juce::Point<int> probe (4, started.getHeight() - BottomBar::height - 4);
    juce::Image loaded;
    ASSERT_TRUE (handOverAndWaitForAnalysis (
        home.folder, {home.folder.getChildFile ("songs/Correction Song.wav"), beatSong (20)}, window,
        "correction-song-loaded", loaded,
        [&] { return loaded.getPixelAt (probe.x, probe.y) == started.getPixelAt (probe.x, probe.y); }))
        << program->getOutput();

    // The edit page lies below the cover, the title's two lines and a separator: its rows of 47 (key,
    // time, downbeat, tempo), then the "Edit Beat Grid" button, 44 high in a block of 89.3.
    const int pageTop = TopBar::barHeight + 248 + 28 + 10 + 3;
    const juce::Rectangle<int> keyRow (4, pageTop + 4, 226, 39);
    const juce::Rectangle<int> beatGridButton (20, pageTop + 188 + 22, 198, 44);
    const juce::Rectangle<int> sidebarArea (0, TopBar::barHeight, 238,
                                            loaded.getHeight() - TopBar::barHeight);
    ASSERT_TRUE (pressKey (window, "alt+e"));
    juce::Image editPage;
    const auto opened =
        waitForSettledPicture (window, "correction-edit-page", editPage,
                               [&] { return countDifferentPixels (loaded, editPage, keyRow) > 0; });
    ASSERT_TRUE (opened) << program->getOutput();
    // The rest of the window only moved over for the sidebar: the top bar is as it was.
    EXPECT_EQ (countDifferentPixels (loaded, editPage, {0, 0, loaded.getWidth(), TopBar::barHeight}), 0);

    // Correction on: everything is dimmed but the page, the loop view and the play and metronome
    // buttons, which look as before.
    ASSERT_TRUE (clickInWindow (window, beatGridButton.getCentre()));
    const juce::Point<int> topBarPoint (loaded.getWidth() / 2, TopBar::barHeight / 2);
    const juce::Point<int> coverPoint (119, TopBar::barHeight + 119);
    // Dimmed: the colour before under black at alpha 115 of 255.
    const auto darker = [] (juce::Colour dimmedColour, juce::Colour before) {
        return isNear (dimmedColour, before.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8)115)));
    };
    juce::Image dimmed;
    const auto dims =
        waitForSettledPicture (window, "correction-dimmed", dimmed,
                               [&]
                               {
                                   return darker (dimmed.getPixelAt (topBarPoint.x, topBarPoint.y),
                                                  editPage.getPixelAt (topBarPoint.x, topBarPoint.y));
                               });
    ASSERT_TRUE (dims) << program->getOutput();
    EXPECT_TRUE (darker (dimmed.getPixelAt (coverPoint.x, coverPoint.y),
                         editPage.getPixelAt (coverPoint.x, coverPoint.y)));
    EXPECT_EQ (countDifferentPixels (editPage, dimmed, keyRow), 0);
    EXPECT_GT (countDifferentPixels (editPage, dimmed, sidebarArea), 0);

    // Off again: the dimming goes and the window is as before, but for the button's own look.
    ASSERT_TRUE (clickInWindow (window, beatGridButton.getCentre()));
    juce::Image undimmed;
    const auto cleared = waitForSettledPicture (
        window, "correction-undimmed", undimmed,
        [&] {
            return countDifferentPixels (editPage, undimmed, {0, 0, loaded.getWidth(), TopBar::barHeight}) ==
                   0;
        });
    EXPECT_TRUE (cleared) << program->getOutput();
    EXPECT_TRUE (isNear (undimmed.getPixelAt (coverPoint.x, coverPoint.y),
                         editPage.getPixelAt (coverPoint.x, coverPoint.y)));
    // The play button (the bottom bar lies the sidebar's width further right, the button in its middle) was
    // left clear: it looks the same with and without the dimming. The correction mode switched looping on,
    // so its icon is compared between these two pictures.
    const MainViewPlaces places (loaded.getBounds());
    const auto play = places.playButton.translated (238 / 2, 0).reduced (4);
    EXPECT_EQ (countDifferentPixels (dimmed, undimmed, play), 0);
    // Beside the buttons the bar was dimmed.
    const juce::Point<int> besideButtons (play.getX() - 200, play.getCentreY());
    EXPECT_TRUE (darker (dimmed.getPixelAt (besideButtons.x, besideButtons.y),
                         undimmed.getPixelAt (besideButtons.x, besideButtons.y)));

    quitWithKey (window, *program);
}

TEST_F (EndToEndTest, TheMenusSettingsEntryAndCtrlCommaShowThePreferencesAndEscapeGoesBack)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image first;
    auto program = startAndWaitForWindow (window, first);
    ASSERT_TRUE (first.isValid());
    // No window manager here: the window gets the input focus as one would give it on mapping it, so that
    // the page can take the keyboard focus when it is shown.
    ASSERT_TRUE (runTool ({"xdotool", "windowfocus", "--sync", juce::String (window)}).has_value());

    // Until the start-up chooses a view there is none to go back to: the main view is asked for first.
    ASSERT_TRUE (pressKey (window, "ctrl+t"));
    juce::Image started;
    ASSERT_TRUE (waitForSettledPicture (window, "preferences-main-view", started, [] { return true; }));
    const juce::Rectangle<int> below (0, TopBar::barHeight, started.getWidth(),
                                      started.getHeight() - TopBar::barHeight);

    // The page: group headers over the whole width below the top bar.
    const auto showsPage = [&] (const juce::Image& picture)
    { return countDifferentPixels (started, picture, below) > 1000; };
    const auto backToStart = [&] (const juce::String& name)
    {
        // Below the top bar, whose help button may still be fading after the pointer's last visit.
        juce::Image back;
        return waitForPicture (window, name, back,
                               [&] { return countDifferentPixels (started, back, below) == 0; });
    };

    ASSERT_TRUE (pressKey (window, "ctrl+comma"));
    juce::Image byKey;
    ASSERT_TRUE (waitForPicture (window, "preferences-by-key", byKey, [&] { return showsPage (byKey); }))
        << program->getOutput();
    ASSERT_TRUE (pressKey (window, "Escape"));
    EXPECT_TRUE (backToStart ("preferences-left-by-escape")) << program->getOutput();

    // The main menu's settings entry sits at the bottom of its panel.
    const juce::Point<int> menuButton (TopBar::Impl::buttonMargin + TopBar::Impl::buttonSize / 2,
                                       TopBar::barHeight / 2);
    ASSERT_TRUE (clickInWindow (window, menuButton));
    // Once the menu has slid in and settled.
    juce::Image withMenu;
    ASSERT_TRUE (waitForSettledPicture (window, "preferences-main-menu", withMenu,
                                        [&] { return countDifferentPixels (started, withMenu, below) > 0; }));
    const juce::Point<int> settingsEntry (MainWindow::mainMenuWidth / 2,
                                          started.getHeight() - MainMenu::entryMargin -
                                              MainMenu::settingsEntryHeight / 2);
    ASSERT_TRUE (clickInWindow (window, settingsEntry));
    juce::Image byMenu;
    const auto shownByMenu = waitForPicture (
        window, "preferences-by-menu", byMenu,
        [&] { return showsPage (byMenu) && countDifferentPixels (withMenu, byMenu, below) > 1000; });
    ASSERT_TRUE (shownByMenu) << program->getOutput();
    ASSERT_TRUE (pressKey (window, "Escape"));
    EXPECT_TRUE (backToStart ("preferences-left-again")) << program->getOutput();

    quitWithKey (window, *program);
}

} // namespace

namespace
{

TEST_F (EndToEndTest, ProjectHistoryFromTheMainMenuShowsTheSongsHandedOverAndADoubleClickBringsOneBack)
{
    using ostrel::Vendrall::MainMenu;
    using LibraryContent = ostrel::Vendrall::Features::LibraryView::MainWindowContent;
    using List = ostrel::Vendrall::Features::LibraryView::GroupedItemList;

    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());

    // Below the loading overlay's backdrop while a song loads; the window's own background otherwise (in
    // the corner beside the loop view, clear of the shadow its content casts once shown).
    const juce::Point<int> probe (4, started.getHeight() - BottomBar::height - 4);
    const auto background = started.getPixelAt (probe.x, probe.y);
    // The top bar shows the open song's title in its middle third.
    const juce::Rectangle<int> titleArea (started.getWidth() / 3, 0, started.getWidth() / 3,
                                          TopBar::barHeight);

    // Each song handed over by a second start is opened, analysed and stored; then the main view shows it
    // under its title.
    const auto openSong = [&] (const juce::String& name, int seconds, juce::Image& shown)
    {
        return handOverAndWaitForAnalysis (
            home.folder,
            {home.folder.getChildFile ("songs/" + name + ".wav"), beatSong (seconds), name + ".txt"}, window,
            name, shown,
            [&]
            {
                return shown.getPixelAt (probe.x, probe.y) == background &&
                       countDifferentPixels (started, shown, titleArea) > 0;
            });
    };
    juce::Image firstOpen, secondOpen;
    ASSERT_TRUE (openSong ("First Song", 8, firstOpen)) << program->getOutput();
    ASSERT_TRUE (openSong ("Second Song", 10, secondOpen)) << program->getOutput();
    ASSERT_GT (countDifferentPixels (firstOpen, secondOpen, titleArea), 0);

    // The main menu slides in below the bar; its second entry is "Project history".
    ASSERT_TRUE (clickInWindow (
        window, {TopBar::Impl::buttonMargin + TopBar::Impl::buttonSize / 2, TopBar::barHeight / 2}));
    const juce::Rectangle<int> menuArea (0, TopBar::barHeight, MainWindow::mainMenuWidth,
                                         started.getHeight() - TopBar::barHeight);
    juce::Image menu;
    ASSERT_TRUE (waitForSettledPicture (window, "history-main-menu", menu,
                                        [&]
                                        { return countDifferentPixels (secondOpen, menu, menuArea) > 0; }));
    constexpr int entryPitch = MainMenu::entryHeight + 2 * MainMenu::entryMargin;
    ASSERT_TRUE (clickInWindow (
        window, {MainWindow::mainMenuWidth / 2,
                 TopBar::barHeight + entryPitch + MainMenu::entryMargin + MainMenu::entryHeight / 2}));

    // The library view: the search row, then the first group's header and its row of tiles. A song without
    // cover shows the default cover, 150 px square, 18 px into its 186 px tile and 11 px below its top;
    // tiles sit 170 px apart from 3 px left of the window's edge.
    const int tilesTop = TopBar::barHeight + 2 * LibraryContent::searchRowMargin +
                         LibraryContent::searchRowHeight + List::headerHeight + List::gapBelowHeader;
    const auto cover = [&] (int index)
    {
        return juce::Rectangle<int> (List::tileAreaInset - List::tileWidening + 18 +
                                         index * List::tileFlexWidth,
                                     tilesTop + 11, List::Item::coverSize, List::Item::coverSize);
    };
    const auto isPlain = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        const auto colour = image.getPixelAt (area.getX(), area.getY());
        for (int y = area.getY(); y < area.getBottom(); y += 5)
            for (int x = area.getX(); x < area.getRight(); x += 5)
                if (image.getPixelAt (x, y) != colour)
                    return false;
        return true;
    };
    juce::Image history;
    const auto listed = waitForSettledPicture (window, "project-history", history,
                                               [&]
                                               {
                                                   // Two tiles with a cover each (the open song's selected,
                                                   // its cover grown around the same centre), and no third
                                                   // one.
                                                   return !isPlain (history, cover (0)) &&
                                                          !isPlain (history, cover (1)) &&
                                                          isPlain (history, cover (2));
                                               });
    ASSERT_TRUE (listed) << program->getOutput();

    // The newest first: the second song's tile, then the first song's; a double click on that brings the
    // first song back into the main view, under its own title.
    const auto firstSongsCover = cover (1).getCentre();
    ASSERT_TRUE (
        runTool ({"xdotool", "mousemove", "--window", juce::String (window), juce::String (firstSongsCover.x),
                  juce::String (firstSongsCover.y), "click", "--repeat", "2", "--delay", "60", "1"})
            .has_value());
    juce::Image reopened;
    const auto back =
        waitForSettledPicture (window, "history-song-reopened", reopened,
                               [&]
                               {
                                   return reopened.getPixelAt (probe.x, probe.y) == background &&
                                          countDifferentPixels (firstOpen, reopened, titleArea) == 0;
                               });
    EXPECT_TRUE (back) << program->getOutput();
    // The bottom bar's faded speed texts may come out a rounding step apart.
    EXPECT_EQ (countPixelsApart (firstOpen, reopened, reopened.getBounds()), 0);

    quitWithKey (window, *program);
}

/** The mean brightness of the picture below the top bar, 0 (black) to 1 (white). */
float brightnessBelowBar (const juce::Image& picture)
{
    double sum = 0.0;
    int count = 0;
    for (int y = TopBar::barHeight; y < picture.getHeight(); y += 8)
        for (int x = 0; x < picture.getWidth(); x += 8, ++count)
            sum += picture.getPixelAt (x, y).getBrightness();
    return count > 0 ? static_cast<float> (sum / count) : 0.0f;
}

TEST_F (EndToEndTest, ChoosingTheOtherColourThemeAsksAndOnOkTheProgramComesBackInThatTheme)
{
    using Page = ostrel::Vendrall::Features::Preferences::Content;
    using Group = ostrel::Vendrall::Features::Preferences::GroupContent;
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image first;
    auto program = startAndWaitForWindow (window, first);
    ASSERT_TRUE (first.isValid());
    ASSERT_TRUE (runTool ({"xdotool", "windowfocus", "--sync", juce::String (window)}).has_value());
    ASSERT_TRUE (pressKey (window, "ctrl+t"));
    ASSERT_TRUE (pressKey (window, "ctrl+comma"));
    juce::Image dark;
    ASSERT_TRUE (waitForSettledPicture (window, "theme-dark-preferences", dark, [] { return true; }));
    EXPECT_LT (brightnessBelowBar (dark), 0.3f);

    // The colour theme's first option (LIGHT) is the eighth row of the general group, the first group of
    // the page. Down: the top bar, the viewport's and the page's insets of 10, the group's header, seven
    // rows and this row's top margin. Across: the insets, the row's left margin of 20 and its caption
    // (10 of 27 parts of the row); the option is 64 wide.
    constexpr int inset = 10, rowLeftMargin = 20, optionWidth = 64, scrollBarRoom = 10;
    const int rowTop = TopBar::barHeight + 2 * inset + Page::headerHeight +
                       7 * (Group::rowHeight + 2 * Group::rowMargin) + Group::rowMargin;
    const int rowWidth = MainWindow::defaultWidth - 2 * inset - scrollBarRoom - 2 * inset - rowLeftMargin;
    const juce::Point<int> light (2 * inset + rowLeftMargin + rowWidth * 10 / 27 + optionWidth / 2,
                                  rowTop + Group::rowHeight / 2);
    ASSERT_TRUE (clickInWindow (window, light));
    // The warning darkens the whole window behind it.
    juce::Image asked;
    ASSERT_TRUE (waitForSettledPicture (window, "theme-question", asked,
                                        [&]
                                        { return brightnessBelowBar (asked) < brightnessBelowBar (dark); }))
        << program->getOutput();

    // Return is the overlay's OK: the program saves, starts again and ends.
    ASSERT_TRUE (pressKey (window, "Return"));
    EXPECT_EQ (program->waitForExit(), std::optional<int> (0)) << program->getOutput();

    // The new process is no child of this test: it is found by its window and ended by its quit key.
    unsigned long restarted = 0;
    ASSERT_TRUE (waitUntil (
        [&]
        {
            const auto found = runTool ({"xdotool", "search", "--onlyvisible", "--name", "Vendrall"});
            restarted = found.has_value()
                            ? static_cast<unsigned long> (
                                  juce::StringArray::fromLines (found->trim())[0].getLargeIntValue())
                            : 0;
            return restarted != 0 && getViewableBounds (restarted).getWidth() > 0;
        }))
        << "no window of the restarted program shown (the last found: " << restarted << ")\n"
        << program->getOutput();
    const auto pidText = runTool ({"xdotool", "getwindowpid", juce::String (restarted)});
    ASSERT_TRUE (pidText.has_value());
    const auto pid = static_cast<pid_t> (pidText->trim().getIntValue());
    ASSERT_GT (pid, 0);
    ASSERT_TRUE (runTool ({"xdotool", "windowfocus", "--sync", juce::String (restarted)}).has_value());
    ASSERT_TRUE (pressKey (restarted, "ctrl+t"));
    ASSERT_TRUE (pressKey (restarted, "ctrl+comma"));
    juce::Image lightPage;
    const auto shownLight = waitForSettledPicture (restarted, "theme-light-after-restart", lightPage,
                                                   [&] { return brightnessBelowBar (lightPage) > 0.7f; });
    ASSERT_TRUE (pressKey (restarted, "ctrl+q"));
    const bool ended = waitUntil ([pid] { return ::kill (pid, 0) != 0; });
    if (!ended)
        ::kill (pid, SIGTERM);
    EXPECT_TRUE (shownLight);
    EXPECT_TRUE (ended) << "the restarted program did not end at its quit key";

    ostrel::Vendrall::Model::Model model (nullptr);
    model.settings.loadFromFile (settingsFile, model.mixer);
    EXPECT_EQ (model.settings.colourTheme.get(), ostrel::Vendrall::Model::ColourTheme::light);
}

} // namespace

TEST_F (EndToEndTest, TheMainViewShowsTheOverviewAndTheBottomBarWithTheKeyAndTempoOfAnAnalysedSong)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());
    const MainViewPlaces places (started.getBounds());

    // The colours of the first start's theme, the dark one.
    juce::LookAndFeel_V4 colours;
    ostrel::Vendrall::Appearance::applyColourScheme (
        static_cast<int> (ostrel::Vendrall::Model::ColourTheme::dark), colours);
    const auto barColour = colours.findColour (BottomBar::fillColourId);
    const auto boxColour = colours.findColour (BottomBar::Impl::editorBackgroundColourId);
    const auto textColour = colours.findColour (BottomBar::Impl::editorTextColourId);
    const auto background = started.getPixelAt (places.overview.getX(), places.overview.getY());

    // Analysed once the song is stored, the loading overlay has gone and the key shows.
    juce::Image shown;
    ASSERT_TRUE (handOverAndWaitForAnalysis (
        home.folder, {home.folder.getChildFile ("songs/Main View Song.wav"), beatSong (20)}, window,
        "main-view-song", shown, [&] { return showsKeyOnEditorBox (shown, places, boxColour); }))
        << program->getOutput();

    // The bar across the foot of the window, its play button drawn in the middle.
    EXPECT_TRUE (isNear (shown.getPixelAt (places.bar.getX() + 200, places.bar.getCentreY()), barColour));
    EXPECT_GT (countPixelsUnlike (shown, places.playButton, barColour), 40);
    // The overview strip with the song's waveform: most of it differs from the empty window.
    EXPECT_GT (countPixelsUnlike (shown, places.overview, background), places.overview.getWidth() * 40);

    // The song's key and playback tempo, as the stored project has them.
    const auto project = storedProjects (home.folder).getFirst();
    quitWithKey (window, *program);
    juce::FileInputStream stream (project);
    ASSERT_TRUE (stream.openedOk());
    ostrel::Vendrall::Model::Model model (nullptr);
    ASSERT_EQ (model.file.loadFromTree (ostrel::Vendrall::Model::File::readProject (stream)), 0);
    const auto key = model.file.getAnalysis().key.get();
    ASSERT_NE (key.getTonic(), ostrel::MusicTheory::PitchClass::none);
    const auto mode = key.getType() == ostrel::MusicTheory::KeyType::major ? "MAJ" : "MIN";
    const juce::String tempo (juce::roundToInt (model.file.getEngineState().tempo.get().getBeatsPerMinute()));
    SCOPED_TRACE (juce::String (key.toString()) + ", " + tempo + " BPM");
    // Drawn with the program's typeface, which its default look-and-feel gives every font.
    juce::ScopedJuceInitialiser_GUI gui;
    ostrel::RobotoTypefaceLookAndFeel programLookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&programLookAndFeel);
    EXPECT_TRUE (showsEditorLabel (shown, places.keyLabel, boxColour, textColour, key.getTonic().getName(),
                                   juce::String (" ") + mode));
    EXPECT_TRUE (showsEditorLabel (shown, places.tempoLabel, boxColour, textColour, tempo, " BPM"));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

namespace
{
/** Four chords, two seconds each (C, F, G, A minor, again and again), over a kick at 120 beats per
    minute, as a WAV file. */
bool writeChordSong (const juce::File& file, int seconds)
{
    constexpr double rate = 44100.0;
    constexpr double pi = ostf::MathConstants<double>::pi;
    // The triads' tones in hertz, with the root an octave down added below.
    constexpr double chords[4][3] = {
        {261.63, 329.63, 392.0}, {349.23, 440.0, 523.25}, {392.0, 493.88, 587.33}, {440.0, 523.25, 659.25}};
    juce::AudioBuffer<float> song (2, static_cast<int> (seconds * rate));
    for (int i = 0; i < song.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const auto& chord = chords[static_cast<int> (t / 2.0) % 4];
        double v = 0.12 * std::sin (pi * chord[0] * t);
        for (double f : chord)
            v += 0.12 * std::sin (2 * pi * f * t);
        v += 0.5 * std::exp (-std::fmod (t, 0.5) * 60) * std::sin (2 * pi * 60 * t);
        song.setSample (0, i, static_cast<float> (v));
        song.setSample (1, i, static_cast<float> (v));
    }
    return writeWav (file, song, rate);
}

/** What writes a chord song of that length (see writeChordSong). */
std::function<bool (const juce::File&)> chordSong (int seconds)
{
    return [seconds] (const juce::File& file) { return writeChordSong (file, seconds); };
}

/** How many pixels of the area are brighter than the reference colour by more than the margin in every
    channel: text and lines drawn light on a dark theme. */
int countBrighter (const juce::Image& image, juce::Rectangle<int> area, juce::Colour reference, int margin)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            count += c.getRed() > reference.getRed() + margin &&
                             c.getGreen() > reference.getGreen() + margin &&
                             c.getBlue() > reference.getBlue() + margin
                         ? 1
                         : 0;
        }
    return count;
}

/** The columns of the area whose pixels are near white from its top to its bottom: the play cursor. */
std::vector<int> findCursorColumns (const juce::Image& image, juce::Rectangle<int> area)
{
    std::vector<int> columns;
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        bool white = true;
        for (int y = area.getY(); y < area.getBottom() && white; y += 10)
        {
            const auto c = image.getPixelAt (x, y);
            white = c.getRed() > 220 && c.getGreen() > 220 && c.getBlue() > 220;
        }
        if (white)
            columns.push_back (x);
    }
    return columns;
}
} // namespace

TEST_F (EndToEndTest, AnAnalysedSongShowsItsZoomedWaveformWithBarNumbersAndChordsWhoseChevronOpensTheEditor)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    // The play cursor is checked against the time since the key, so the program plays into a card that
    // takes the samples at their rate (the null device alone takes them as fast as they come).
    const auto played = home.folder.getChildFile ("played");
    ASSERT_TRUE (writeAlsaConfiguration (home.folder.getChildFile ("home"), played));
    PacedSoundCard card{played};
    ASSERT_TRUE (card.isReady());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());
    const MainViewPlaces places (started.getBounds());

    const auto loopView = places.loopView;
    // The waveform's band lies between 44 pixels under the view's top (18 under the loop view's) and 26
    // above its bottom; full-level music fills its middle row.
    constexpr int viewTop = 18, bandTop = 44, bandBottom = 26;
    const int bandMiddle = (loopView.getY() + viewTop + bandTop + loopView.getBottom() - bandBottom) / 2;
    const juce::Rectangle<int> middleRow (loopView.getX(), bandMiddle, loopView.getWidth(), 1);

    constexpr int songSeconds = 24;

    // Analysed once the song is stored, the loading overlay's backdrop has gone again (the probe, in the
    // corner beside the loop view, as at the start) and the waveform fills the band's middle row where
    // the empty view was.
    const juce::Point<int> probe (4, started.getHeight() - BottomBar::height - 4);
    juce::Image shown;
    ASSERT_TRUE (handOverAndWaitForAnalysis (
        home.folder, {home.folder.getChildFile ("songs/Chord Song.wav"), chordSong (songSeconds)}, window,
        "waveform-view-song", shown,
        [&]
        {
            return shown.getPixelAt (probe.x, probe.y) == started.getPixelAt (probe.x, probe.y) &&
                   countPixelsApart (started, shown, middleRow) > middleRow.getWidth() * 9 / 10;
        }))
        << program->getOutput();

    // The song's chords as the program stored them; the whole song is in view.
    const auto project = storedProjects (home.folder).getFirst();
    juce::FileInputStream stream (project);
    ASSERT_TRUE (stream.openedOk());
    ostrel::Vendrall::Model::Model model (nullptr);
    ASSERT_EQ (model.file.loadFromTree (ostrel::Vendrall::Model::File::readProject (stream)), 0);
    const double length = model.file.length.get().inSeconds();
    ASSERT_NEAR (length, songSeconds, 0.1);
    const auto xOf = [&] (double seconds)
    { return loopView.getX() + juce::roundToInt (seconds / length * loopView.getWidth()); };

    // A number at the start of each of the twelve bars in the strip at the top, and none mid-bar.
    const auto strip = shown.getPixelAt (loopView.getX() + 60, loopView.getY() + 3);
    constexpr double barSeconds = 2.0;
    for (int bar = 0; bar < 12; ++bar)
    {
        SCOPED_TRACE (bar + 1);
        const int x = xOf (bar * barSeconds);
        EXPECT_GT (countBrighter (shown, {x + 1, loopView.getY() + 1, 14, 14}, strip, 40), 4);
        EXPECT_EQ (countBrighter (shown, {x + 30, loopView.getY() + 1, 14, 14}, strip, 40), 0);
    }

    // The chord bar under it: one label per chord of the song, at its time, with its name written in it.
    const auto& chords = model.file.getAnalysis().chords;
    ASSERT_GE (chords.size(), 8);
    const juce::StringArray expectedRoots{"C", "F", "G", "A"};
    const int laneTop = loopView.getY() + viewTop;
    constexpr int labelWidth = 64, labelHeight = 32;
    for (int i = 0; i < chords.size(); ++i)
    {
        const double time = chords[i]->timestamp.get().inSeconds();
        const auto chord = chords[i]->chord.get();
        SCOPED_TRACE (juce::String (time) + " s " + chord.toString());
        // The generated chords change every two seconds.
        EXPECT_EQ (juce::String (chord.getRoot().getName()),
                   expectedRoots[juce::roundToInt (time / barSeconds) % 4]);
        const int x = xOf (time);
        const auto lane = shown.getPixelAt (x + labelWidth + 6, laneTop + labelHeight / 2);
        const juce::Rectangle<int> label (x + 2, laneTop + 2, labelWidth - 20, labelHeight - 4);
        EXPECT_GT (countPixelsUnlike (shown, label, lane), label.getWidth() * label.getHeight() / 2);
        EXPECT_GT (countBrighter (shown, label, lane, 80), 10);
    }

    // No play cursor until Space starts the song; then it starts at the loop's start and moves with the
    // music, through the audio device opened at start-up.
    const juce::Rectangle<int> cursorArea (loopView.getX(), loopView.getY() + 150, loopView.getWidth(), 300);
    EXPECT_TRUE (findCursorColumns (shown, cursorArea).empty());
    const auto pressed = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pressKey (window, "space"));
    juce::Image playing;
    EXPECT_TRUE (waitForPicture (window, "waveform-view-playing", playing,
                                 [&] { return !findCursorColumns (playing, cursorArea).empty(); }));
    const double secondsSincePressed = (juce::Time::getMillisecondCounterHiRes() - pressed) / 1000.0;
    const auto cursor = findCursorColumns (playing, cursorArea);
    ASSERT_FALSE (cursor.empty());
    // Started from the song's start: the cursor has come no further than the music could play since the
    // key, however slowly the pictures come (a second's grace for the device's buffers).
    EXPECT_LT (cursor.front(), xOf (std::min (length, secondsSincePressed + 1.0)));
    EXPECT_FALSE (card.getPlayed().empty()) << "the program played elsewhere than into the paced card";
    juce::Image later;
    EXPECT_TRUE (waitForPicture (window, "waveform-view-playing-later", later,
                                 [&]
                                 {
                                     const auto columns = findCursorColumns (later, cursorArea);
                                     return !columns.empty() && columns.front() > cursor.front() + 4;
                                 }));
    // While it plays, a click on the waveform moves the play cursor there, from where it plays on (within
    // two seconds of music of the click, far beyond where it came from).
    const int clickX = xOf (length / 2.0);
    ASSERT_TRUE (clickInWindow (window, {clickX, bandMiddle}));
    juce::Image moved;
    EXPECT_TRUE (waitForPicture (window, "waveform-view-cursor-moved", moved,
                                 [&]
                                 {
                                     const auto columns = findCursorColumns (moved, cursorArea);
                                     return !columns.empty() && columns.front() > clickX - 8 &&
                                            columns.front() < clickX + xOf (2.0) - xOf (0.0);
                                 }));
    ASSERT_TRUE (pressKey (window, "space"));
    juce::Image stopped;
    EXPECT_TRUE (waitForPicture (window, "waveform-view-stopped", stopped,
                                 [&] { return findCursorColumns (stopped, cursorArea).empty(); }));

    // A click on the third chord's chevron (its label's lower right corner) opens the chord editor above
    // the label, and the label shows it is being edited.
    const int third = xOf (chords[2]->timestamp.get().inSeconds());
    const juce::Rectangle<int> thirdLabel (third, laneTop, labelWidth, labelHeight);
    const juce::Rectangle<int> aboveLabel (third, laneTop - 60, 300, 40);
    ASSERT_TRUE (clickInWindow (window, {third + labelWidth - 7, laneTop + labelHeight - 6}));
    juce::Image editing;
    EXPECT_TRUE (waitForPicture (window, "waveform-view-chord-editor", editing,
                                 [&]
                                 {
                                     return countPixelsApart (stopped, editing, aboveLabel) >
                                                aboveLabel.getWidth() * 20 &&
                                            countPixelsApart (stopped, editing, thirdLabel.reduced (2)) > 200;
                                 }));

    quitWithKey (window, *program);
}

namespace
{

/** The rows in which the picture's column x shows the colour, as (first, last); (-1, -1) when none does. */
std::pair<int, int> findRowsOfColour (const juce::Image& picture, int x, juce::Range<int> rows,
                                      juce::Colour colour)
{
    int first = -1, last = -1;
    for (int y = rows.getStart(); y < juce::jmin (rows.getEnd(), picture.getHeight()); ++y)
        if (isNear (picture.getPixelAt (x, y), colour))
        {
            first = first < 0 ? y : first;
            last = y;
        }
    return {first, last};
}

TEST_F (EndToEndTest,
        TheHelpModesTutorialsButtonShowsTheWelcomeOverlayWhoseFirstStepsRunsTheTutorialUntilItsClose)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    // Nothing answers there: the welcome overlay shows the lists built into the program.
    ostrel::testing::ScopedEnvironment contentServer ("VENDRALL_CONTENT_SERVER", "http://127.0.0.1:9");
    // An opener first on the program's path that writes down what it is asked to open.
    const auto openerFolder = home.folder.getChildFile ("opener");
    const auto opened = home.folder.getChildFile ("opened.txt");
    openerFolder.createDirectory();
    openerFolder.getChildFile ("xdg-open")
        .replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + opened.getFullPathName() + "\"\n", false,
                          false, "\n");
    openerFolder.getChildFile ("xdg-open").setExecutePermission (true);
    ostrel::testing::ScopedEnvironment path ("PATH",
                                             openerFolder.getFullPathName() + ":" +
                                                 juce::SystemStats::getEnvironmentVariable ("PATH", {}));
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());

    // Help is for the main view: a song first, whose settled picture is the reference.
    juce::Image songShown;
    ASSERT_TRUE (handOverAndWaitForAnalysis (home.folder,
                                             {home.folder.getChildFile ("songs/Beat Song.wav"), beatSong()},
                                             window, "welcome-song-open", songShown))
        << program->getOutput();
    const int width = songShown.getWidth(), height = songShown.getHeight();
    const juce::Point<int> probe (20, height - BottomBar::height - 20);
    ASSERT_TRUE (waitForSettledPicture (window, "welcome-song-settled", songShown, [] { return true; }));

    // The first start's dark colours.
    juce::LookAndFeel_V4 colours;
    ostrel::Vendrall::Appearance::applyColourScheme (
        static_cast<int> (ostrel::Vendrall::Model::ColourTheme::dark), colours);
    const auto toggleColour = colours.findColour (ostrel::Vendrall::Appearance::Palette::accentColourId);
    const auto dimming = colours.findColour (ostrel::Vendrall::Appearance::HelpColours::dimmingColourId);
    const auto tutorialsButtonColour =
        colours.findColour (ostrel::Vendrall::Appearance::Palette::brightAccentColourId);
    const auto overlayButtonFace =
        colours.findColour (ostrel::Vendrall::Appearance::ButtonColours::overlayButtonColourId);
    const auto backdrop = colours.findColour (ostrel::Vendrall::Appearance::Palette::panelColourId)
                              .withAlpha (juce::uint8 (230));

    // The help button gives the tooltip mode, whose "More Help & Tutorials" gives the help mode.
    const int third = width / 3;
    const juce::Point<int> help (2 * third + (width - 2 * third - 294) + 136 + 15 + 7 + 13, 2 + 13);
    ASSERT_TRUE (clickInWindow (window, help));
    juce::Image tooltipMode;
    std::pair<int, int> moreHelp;
    // The mode's panel reaches 251 pixels left of the button (13 left of its centre); the button lies in
    // its 231 pixels wide body.
    const int moreHelpX = help.x - 13 - 251 + 231 / 2 - 60;
    ASSERT_TRUE (waitForPicture (
        window, "welcome-tooltip-mode", tooltipMode,
        [&]
        {
            // The overview's loop frame below the top bar has the button's colour too:
            // only rows the mode's panel brought count.
            moreHelp = findRowsOfColour (tooltipMode, moreHelpX, {0, 120}, toggleColour);
            const int middle = (moreHelp.first + moreHelp.second) / 2;
            return moreHelp.first >= 0 && !isNear (songShown.getPixelAt (moreHelpX, middle),
                                                   tooltipMode.getPixelAt (moreHelpX, middle));
        }))
        << program->getOutput();
    ASSERT_TRUE (clickInWindow (window, {moreHelpX, (moreHelp.first + moreHelp.second) / 2}));

    // In the help mode the tutorials button sits at the top, in the middle.
    const juce::Rectangle<int> tutorialsButton ((width - 4 - 200) / 2 + 2, 2, 200, 27);
    juce::Image helpMode;
    ASSERT_TRUE (waitForPicture (
        window, "welcome-help-mode", helpMode,
        [&]
        {
            return isNear (helpMode.getPixelAt (probe.x, probe.y),
                           songShown.getPixelAt (probe.x, probe.y).overlaidWith (dimming)) &&
                   isNear (helpMode.getPixelAt (tutorialsButton.getRight() - 5, 5), tutorialsButtonColour);
        }))
        << program->getOutput();
    EXPECT_FALSE (isNear (helpMode.getPixelAt (tutorialsButton.getRight() + 5, 5), tutorialsButtonColour));
    ASSERT_TRUE (clickInWindow (window, tutorialsButton.getCentre()));

    // The welcome overlay over the song, without the help's dimming, with its three buttons in the middle
    // row and the built-in lists above them: many pixels of link text where the song showed before.
    // The lists come after the overlay ("Updating tutorial list..." meanwhile), which on a loaded machine
    // stays still longer than a settled picture's wait: the picture is taken once the guide's link shows,
    // found by its document icon's red.
    juce::Image welcome;
    std::pair<int, int> buttons;
    juce::Point<int> guideIcon (-1, -1);
    const juce::Rectangle<int> linkArea (width / 2 - 450, height / 3, 900, height / 3);
    ASSERT_TRUE (waitForSettledPicture (
        window, "welcome-overlay", welcome,
        [&]
        {
            buttons = findRowsOfColour (welcome, width / 2, {height / 2, height}, overlayButtonFace);
            guideIcon = {-1, -1};
            for (int y = buttons.first - 1; y > height / 4 && guideIcon.x < 0; --y)
                for (int x = 0; x < width / 2 && guideIcon.x < 0; ++x)
                    if (isNear (welcome.getPixelAt (x, y), juce::Colour (0xffe0393e)))
                        guideIcon = {x, y};
            return isNear (welcome.getPixelAt (probe.x, probe.y),
                           songShown.getPixelAt (probe.x, probe.y).overlaidWith (backdrop)) &&
                   buttons.second - buttons.first + 1 == 44 && guideIcon.x >= 0;
        }))
        << program->getOutput();
    EXPECT_GT (countPixelsUnlike (welcome,
                                  linkArea.withTop (buttons.first - 300).withBottom (buttons.first - 40),
                                  songShown.getPixelAt (probe.x, probe.y).overlaidWith (backdrop)),
               2000);
    // Close, First steps and What's new, 140 wide with 20 between them: the middle one is First steps.
    // Looked at beside their texts.
    for (const int x : {width / 2 - 225, width / 2 - 65, width / 2 + 65, width / 2 + 225})
        EXPECT_TRUE (
            isNear (welcome.getPixelAt (x, (buttons.first + buttons.second) / 2), overlayButtonFace));
    EXPECT_FALSE (isNear (welcome.getPixelAt (width / 2 - 80, (buttons.first + buttons.second) / 2),
                          overlayButtonFace));

    // The guide's link opens the guide the installation keeps beside the program's folder.
    const auto guide = juce::File (VENDRALL_EXECUTABLE)
                           .getParentDirectory()
                           .getSiblingFile ("share/ostrel/Vendrall/Vendrall_quick_reference.pdf");
    ASSERT_TRUE (guide.existsAsFile());
    ASSERT_GE (guideIcon.x, 0);
    ASSERT_TRUE (clickInWindow (window, guideIcon.translated (60, 0)));
    EXPECT_TRUE (waitUntil ([&] { return opened.loadFileAsString() == guide.getFullPathName() + "\n"; }))
        << opened.loadFileAsString();

    // First steps: the lesson on the demo song, with its close button at the top. The button shows
    // over the user's song while the demo song opens, which on a loaded machine outlasts a settled
    // picture's wait, and a click then changes nothing: the lesson counts once its first message is
    // written in the middle, light on the song.
    ASSERT_TRUE (clickInWindow (window, {width / 2, (buttons.first + buttons.second) / 2}));
    const auto demo = home.folder.getChildFile ("home/.config/ostrel/Vendrall/Library/data")
                          .getChildFile ("00000000000000000000000000000001");
    const juce::Point<int> closeButton (width / 2, 15);
    juce::Image lesson;
    ASSERT_TRUE (waitForSettledPicture (
        window, "welcome-first-steps", lesson,
        [&]
        {
            return demo.isDirectory() &&
                   isNear (lesson.getPixelAt (closeButton.x - 40, 5), tutorialsButtonColour) &&
                   countBrighter (lesson, {width / 2 - 300, height * 3 / 10, 600, 100},
                                  juce::Colour (0xff909090), 60) > 1000;
        }))
        << program->getOutput();

    // Its close button ends it: the demo song leaves the library and the song comes back undimmed.
    ASSERT_TRUE (clickInWindow (window, closeButton));
    juce::Image after;
    EXPECT_TRUE (waitForSettledPicture (
        window, "welcome-tutorial-closed", after,
        [&] { return !demo.exists() && countPixelsApart (after, songShown, after.getBounds()) < 50; }))
        << program->getOutput();

    quitWithKey (window, *program);
}

} // namespace

namespace
{
/** The process's visible windows other than the one given. */
juce::Array<unsigned long> findOtherVisibleWindows (pid_t pid, unsigned long except)
{
    juce::Array<unsigned long> windows;
    if (const auto found = runTool ({"xdotool", "search", "--onlyvisible", "--pid", juce::String (pid)}))
        for (const auto& line : juce::StringArray::fromLines (found->trim()))
            if (const auto id = static_cast<unsigned long> (line.getLargeIntValue()); id != 0 && id != except)
                windows.add (id);
    return windows;
}
} // namespace

TEST_F (EndToEndTest, ThePluginWindowCommandShowsTheToolbarAndTheSongsPluginEditorAndTheCloseButtonHidesIt)
{
    using ostrel::Vendrall::Views::WindowContent;
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (
        found,
        juce::File (VENDRALL_TEST_PLUGIN_DIR).getChildFile ("Vendrall Test Effect.vst3").getFullPathName());
    ASSERT_EQ (found.size(), 1);
    seedPastFirstStart (
        [&] (ostrel::Vendrall::Model::Model& model)
        {
            model.settings.defaultPluginDescription.set (*found[0]);
            // The command has no key of its own: F8 for it, as a user gives it one in the keyboard settings.
            const juce::String mapping =
                "<KEYMAPPINGS basedOnDefaults=\"1\"><MAPPING commandId=\"" +
                juce::String::toHexString (static_cast<int> (ostrel::Vendrall::toggleShowHidePluginWindow)) +
                "\" description=\"\" key=\"F8\"/></KEYMAPPINGS>";
            model.settings.keyPressMapping.set (
                {juce::MemoryBlock (mapping.toRawUTF8(), mapping.getNumBytesAsUTF8())});
        });
    const auto song = home.folder.getChildFile ("songs/Beat Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song));
    const auto socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
    const auto projects = [&] { return storedProjects (home.folder); };

    // A song handed over and stored names the default plug-in as its own, so the window shows its editor.
    ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                        home.folder.getChildFile ("output.txt"));
    ASSERT_TRUE (waitUntil (
        [&]
        { return ostrel::Vendrall::InstanceChannel::isServed (socket) && hasFinishedStarting (program); }))
        << program.getOutput();
    handOver (home.folder, song);
    ASSERT_TRUE (waitUntil ([&] { return projects().size() == 1; })) << program.getOutput();
    const auto window = findVisibleWindow (program.pid);
    ASSERT_NE (window, 0ul);
    ASSERT_EQ (countVisibleWindows (program.pid), 1);
    const auto mainBounds = getViewableBounds (window);

    // The test effect's editor is 300 by 200 unless told otherwise: centred below the toolbar.
    constexpr int editorWidth = 300, editorHeight = 200;
    constexpr int barsHeight = WindowContent::headerHeight + WindowContent::toolbarHeight;
    const juce::Rectangle<int> editorArea ((WindowContent::minimumWidth - editorWidth) / 2, barsHeight,
                                           editorWidth, editorHeight);
    const juce::Rectangle<int> toolbarRow (0, WindowContent::headerHeight, WindowContent::minimumWidth,
                                           WindowContent::toolbarHeight);
    ASSERT_TRUE (pressKey (window, "F8"));
    unsigned long pluginWindow = 0;
    juce::Rectangle<int> pluginBounds;
    // The plug-in's own view is a window of the process too, inside the plug-in window.
    ASSERT_TRUE (waitUntil (
        [&]
        {
            for (const auto other : findOtherVisibleWindows (program.pid, window))
            {
                pluginBounds = getViewableBounds (other);
                pluginWindow = other;
                if (pluginBounds.getWidth() == WindowContent::minimumWidth &&
                    pluginBounds.getHeight() == barsHeight + editorHeight)
                    return true;
            }
            return false;
        }))
        << pluginBounds.toString() << " " << program.getOutput();
    EXPECT_LE (pluginBounds.getCentre().getDistanceFrom (mainBounds.getCentre()), 1);

    // The editor paints itself dark slate grey; the toolbar's controls stand out from the header's bare
    // background (the title is empty).
    juce::Image picture;
    const bool shown = waitUntil (
        [&]
        {
            picture = ostrel::uitest::grabWindow (pluginWindow);
            if (!picture.isValid())
                return false;
            const auto header =
                picture.getPixelAt (WindowContent::minimumWidth / 2, WindowContent::headerHeight / 2);
            return countPixelsUnlike (picture, editorArea, juce::Colours::darkslategrey) == 0 &&
                   countPixelsUnlike (picture, editorArea.expanded (1), juce::Colours::darkslategrey) > 0 &&
                   countPixelsUnlike (picture, toolbarRow, header) > toolbarRow.getWidth();
        });
    if (picture.isValid())
        keepScreenshot (picture, "plugin-window");
    EXPECT_TRUE (shown) << program.getOutput();

    ASSERT_TRUE (clickInWindow (pluginWindow, {WindowContent::minimumWidth - WindowContent::headerHeight / 2,
                                               WindowContent::headerHeight / 2}));
    EXPECT_TRUE (waitUntil ([&] { return countVisibleWindows (program.pid) == 1; })) << program.getOutput();
    EXPECT_EQ (findVisibleWindow (program.pid), window);

    quitWithKey (window, program);
}

TEST_F (EndToEndTest,
        TheRightBarShowsItsFadersAndDialItsMixerToggleOpensTheMenuBesideItAndItsFxButtonThePluginWindow)
{
    using ostrel::Vendrall::Features::MainView::MixerToggleButton;
    using ostrel::Vendrall::Features::MainView::RightBar;
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());
    const MainViewPlaces places (started.getBounds());
    const int width = started.getWidth();

    // The first start's dark theme: the bar's fill and the balance fader's two track colours.
    juce::LookAndFeel_V4 colours;
    ostrel::Vendrall::Appearance::applyColourScheme (
        static_cast<int> (ostrel::Vendrall::Model::ColourTheme::dark), colours);
    const auto barColour = colours.findColour (RightBar::backgroundColourId);
    const auto songTrack = colours.findColour (ostrel::Vendrall::Appearance::Palette::songLevelColourId);
    const auto othersTrack = colours.findColour (ostrel::Vendrall::Appearance::Palette::mixerLevelColourId);
    const auto boxColour = colours.findColour (BottomBar::Impl::editorBackgroundColourId);

    // The bar's column at the window's right edge, between the top bar and the bottom bar; its own fill
    // starts right of the shadow strip.
    const juce::Rectangle<int> column (width - Main::rightBarWidth, TopBar::barHeight, Main::rightBarWidth,
                                       places.bar.getY() - TopBar::barHeight);
    const auto fill = column.withTrimmedLeft (RightBar::shadowWidth);
    // The balance fader from 10 pixels under the bar's top, 125 high, centred in the column right of the
    // strip; the mixer toggle 7 pixels under it, 34 high.
    const juce::Rectangle<int> fader (fill.getX(), column.getY() + 10, fill.getWidth(), 125);
    const juce::Point<int> mixerToggle (fill.getCentreX(), fader.getBottom() + 7 + 17);

    juce::Image shown;
    ASSERT_TRUE (handOverAndWaitForAnalysis (
        home.folder, {home.folder.getChildFile ("songs/Right Bar Song.wav"), beatSong (20)}, window,
        "right-bar-song", shown, [&] { return showsKeyOnEditorBox (shown, places, boxColour); }))
        << program->getOutput();

    // Most of the column is the bar's fill; the balance fader's track shows both colours (the song's below
    // the thumb), and the dial and the buttons draw on the fill.
    EXPECT_GT (countPixelsNear (shown, fill, barColour), fill.getWidth() * fill.getHeight() / 2);
    EXPECT_GT (countPixelsNear (shown, fader.withHeight (fader.getHeight() / 3), othersTrack), 20);
    EXPECT_GT (countPixelsNear (shown, fader.withTrimmedTop (fader.getHeight() * 2 / 3), songTrack), 20);
    const auto lowerHalf = fill.withTrimmedTop (fill.getHeight() / 2);
    EXPECT_GT (countPixelsUnlike (shown, lowerHalf, barColour), 400);
    // Nothing of the bar is drawn left of its column.
    const juce::Rectangle<int> menuArea (width - MixerToggleButton::menuWidth, column.getY(),
                                         MixerToggleButton::menuWidth - Main::rightBarWidth,
                                         MixerToggleButton::menuHeight);
    EXPECT_LT (countPixelsNear (shown, menuArea, barColour), menuArea.getWidth() * menuArea.getHeight() / 4);

    // A click on the mixer toggle opens the menu beside it: its right edge on the window's, its top on the
    // bar's, filled with the bar's colour and showing the level faders' tracks.
    ASSERT_TRUE (clickInWindow (window, mixerToggle));
    juce::Image open;
    EXPECT_TRUE (waitForSettledPicture (window, "right-bar-mixer-menu", open,
                                        [&] {
                                            return countPixelsNear (open, menuArea, barColour) >
                                                   menuArea.getWidth() * menuArea.getHeight() / 2;
                                        }));
    EXPECT_GT (countPixelsNear (open, menuArea, othersTrack), 300);
    EXPECT_GT (countPixelsNear (open, menuArea, songTrack), 60);
    // Below the menu the loop view is as it was.
    const auto belowMenu = menuArea.withY (menuArea.getBottom() + 12).withHeight (60);
    EXPECT_LT (countPixelsApart (shown, open, belowMenu), belowMenu.getWidth() * 2);

    // Escape closes it again.
    ASSERT_TRUE (pressKey (window, "Escape"));
    juce::Image closed;
    EXPECT_TRUE (waitForSettledPicture (window, "right-bar-mixer-menu-closed", closed,
                                        [&] {
                                            return countPixelsNear (closed, menuArea, barColour) <
                                                   menuArea.getWidth() * menuArea.getHeight() / 4;
                                        }));

    // The plug-in window button, under the mixer toggle, opens the plug-in window and closes it again.
    const juce::Point<int> pluginWindowButton (column.getX() + 7 + 22, fader.getBottom() + 7 + 34 + 5 + 22);
    ASSERT_EQ (countVisibleWindows (program->pid), 1);
    ASSERT_TRUE (clickInWindow (window, pluginWindowButton));
    EXPECT_TRUE (waitUntil ([&] { return countVisibleWindows (program->pid) == 2; }))
        << countVisibleWindows (program->pid) << " windows\n"
        << program->getOutput();
    ASSERT_TRUE (clickInWindow (window, pluginWindowButton));
    EXPECT_TRUE (waitUntil ([&] { return countVisibleWindows (program->pid) == 1; }))
        << countVisibleWindows (program->pid) << " windows\n"
        << program->getOutput();
    quitWithKey (window, *program);
}

TEST_F (EndToEndTest, CtrlTwoShowsThePianoRollWithItsKeyboardPShowsTheEditToolbarAndAClickThereWritesANote)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    unsigned long window = 0;
    juce::Image started;
    auto program = startAndWaitForWindow (window, started);
    ASSERT_TRUE (started.isValid());
    const MainViewPlaces places (started.getBounds());

    // The loop view, as the waveform test finds it; the piano roll's keyboard at its left edge, the
    // spectrogram beside it, both below the markers' strip; in note-edit mode the toolbar at the bottom.
    const auto loopView = places.loopView;
    constexpr int viewTop = 18, keyboardWidth = 61, toolbarHeight = 68;
    const juce::Rectangle<int> keyboard (loopView.getX(), loopView.getY() + viewTop, keyboardWidth,
                                         loopView.getHeight() - viewTop);
    const juce::Rectangle<int> toolbar (loopView.getX(), loopView.getBottom() - toolbarHeight,
                                        loopView.getWidth(), toolbarHeight);
    const int keyColumn = keyboard.getX() + 8; // through the white keys only

    constexpr int songSeconds = 24;

    // Analysed once the song is stored and the loading overlay has gone (the probe beside the loop view is
    // as at the start); the loop view shows the waveform, no keyboard.
    const juce::Point<int> probe (4, started.getHeight() - BottomBar::height - 4);
    juce::Image waveform;
    ASSERT_TRUE (handOverAndWaitForAnalysis (
        home.folder, {home.folder.getChildFile ("songs/Piano Song.wav"), chordSong (songSeconds)}, window,
        "piano-roll-before", waveform,
        [&]
        {
            return waveform.getPixelAt (probe.x, probe.y) == started.getPixelAt (probe.x, probe.y) &&
                   countPixelsApart (started, waveform, loopView) > loopView.getWidth() * 20;
        }))
        << program->getOutput();
    const int keyBordersBefore =
        countColourChangesDown (waveform, keyColumn, keyboard.getY(), keyboard.getBottom());

    // Ctrl+2: the keyboard along the left edge (a border between every two white keys, dozens of them
    // over six octaves) beside the song's spectrogram, at its final resolution.
    const int spectrograms = countSpectrogramsReady (*program);
    ASSERT_TRUE (pressKey (window, "ctrl+2"));
    ASSERT_TRUE (waitUntil ([&] { return countSpectrogramsReady (*program) > spectrograms; }))
        << program->getOutput();
    juce::Image pianoRoll;
    EXPECT_TRUE (waitForSettledPicture (
        window, "piano-roll-shown", pianoRoll,
        [&]
        {
            return countColourChangesDown (pianoRoll, keyColumn, keyboard.getY(), keyboard.getBottom()) >
                       40 &&
                   countPixelsApart (waveform, pianoRoll, loopView.withTrimmedLeft (keyboardWidth)) >
                       loopView.getWidth() * 20;
        }))
        << keyBordersBefore;
    EXPECT_LT (keyBordersBefore, 20);

    // P: note editing. The toolbar takes the bottom 68 pixels: its buttons' texts appear where the keyboard
    // and the spectrogram were, and the keyboard ends above it.
    ASSERT_TRUE (pressKey (window, "p"));
    juce::Image editing;
    EXPECT_TRUE (waitForSettledPicture (
        window, "piano-roll-note-edit", editing,
        [&]
        {
            const juce::Rectangle<int> buttons (toolbar.getX() + keyboardWidth, toolbar.getCentreY() - 14,
                                                toolbar.getWidth() - keyboardWidth, 28);
            return countPixelsApart (pianoRoll, editing, buttons) > buttons.getWidth() * 2 &&
                   countColourChangesDown (editing, keyColumn, toolbar.getY() + 10, toolbar.getBottom()) <
                       countColourChangesDown (pianoRoll, keyColumn, toolbar.getY() + 10,
                                               toolbar.getBottom());
        }));

    // A click on empty space in the middle of the spectrogram writes a note there: a rectangle appears
    // around the click, and the song stored at quit holds exactly that note.
    const juce::Point<int> click (loopView.getX() + keyboardWidth + (loopView.getWidth() - keyboardWidth) / 2,
                                  (keyboard.getY() + toolbar.getY()) / 2);
    ASSERT_TRUE (clickInWindow (window, click));
    const auto aroundClick = juce::Rectangle<int> (40, 16).withCentre (click);
    juce::Image written;
    EXPECT_TRUE (waitForSettledPicture (window, "piano-roll-note-written", written,
                                        [&]
                                        { return countPixelsApart (editing, written, aroundClick) > 30; }));

    quitWithKey (window, *program);
    const auto projects = storedProjects (home.folder);
    ASSERT_EQ (projects.size(), 1);
    juce::FileInputStream stream (projects[0]);
    ASSERT_TRUE (stream.openedOk());
    ostrel::Vendrall::Model::Model model (nullptr);
    ASSERT_EQ (model.file.loadFromTree (ostrel::Vendrall::Model::File::readProject (stream)), 0);
    EXPECT_EQ (model.file.getAnalysis().notes.size(), 1);
}

namespace
{

/** The columns of the area in which a pixel stands out brighter than the area's left edge by more than
    the faint trace of what lies beneath a backdrop: where light text was drawn. Empty when nothing was. */
juce::Range<int> findInkColumns (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    const auto background = image.getPixelAt (area.getX(), area.getCentreY()).getBrightness();
    int left = -1, right = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > background + 0.3f)
            {
                left = left < 0 ? x : left;
                right = x + 1;
                break;
            }
    return left < 0 ? juce::Range<int>() : juce::Range<int> (left, right);
}

/** The width of the text in the program's typeface, which its default look-and-feel gives every font. */
float programTextWidth (const juce::String& text, float fontHeight)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ostrel::RobotoTypefaceLookAndFeel programLookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&programLookAndFeel);
    const auto width = juce::Font (fontHeight).getStringWidthFloat (text);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return width;
}

namespace
{
/** The screen over the window, as the user sees it: with the windows of its own that lie over it (a
    combo box's menu); an invalid image when it cannot be read. */
juce::Image grabScreenOver (unsigned long window)
{
    const auto root = runTool ({"xwininfo", "-root"});
    const auto bounds = getViewableBounds (window);
    if (!root.has_value() || bounds.isEmpty())
        return {};
    const auto rootId = root->fromFirstOccurrenceOf ("Window id: 0x", false, false)
                            .upToFirstOccurrenceOf (" ", false, false)
                            .getHexValue64();
    const auto screen = ostrel::uitest::grabWindow (static_cast<unsigned long> (rootId));
    if (!screen.isValid() || !screen.getBounds().contains (bounds))
        return {};
    return screen.getClippedImage (bounds).createCopy();
}
} // namespace

TEST_F (EndToEndTest, AScanOnThePreferencesPageListsTheEffectWhoseChoiceAsDefaultPluginOutlastsARestart)
{
    using Page = ostrel::Vendrall::Features::Preferences::Content;
    using Group = ostrel::Vendrall::Features::Preferences::GroupContent;
    using SearchPathRow = ostrel::Vendrall::Features::Preferences::SearchPathSetting;
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());

    // A folder of the user's holding the effect test plug-in is the search path. No folder of the machine
    // is searched: the framework's VST folders are an empty one, its VST3 folders lie in the home folder.
    const auto plugins = home.folder.getChildFile ("plugins");
    const auto bundle = plugins.getChildFile ("Vendrall Test Effect.vst3");
    ASSERT_TRUE (
        juce::File (VENDRALL_TEST_PLUGIN_DIR).getChildFile (bundle.getFileName()).copyDirectoryTo (bundle));
    const auto noVst = home.folder.getChildFile ("vst");
    ASSERT_TRUE (noVst.createDirectory());
    const ostrel::testing::ScopedEnvironment vstPath ("VST_PATH", noVst.getFullPathName());
    {
        // Over what the settings hold already, if anything.
        ostrel::Vendrall::Model::Model model (nullptr);
        if (settingsFile.existsAsFile())
            model.settings.loadFromFile (settingsFile, model.mixer);
        model.settings.pluginSearchPath.set (juce::FileSearchPath (plugins.getFullPathName()));
        settingsFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (saveSettingsFile (model, settingsFile));
    }

    // The page below the top bar: the viewport's and the page's insets of 10, then the groups, the
    // collapse button the last 30 pixels of a header line, which ends 10 before the scroll bar's room.
    constexpr int inset = 10, scrollBarRoom = 10, collapseButtonWidth = 30, rowLeftMargin = 20;
    const int width = MainWindow::defaultWidth, height = MainWindow::defaultHeight;
    const juce::Point<int> collapseGeneral (width - 2 * inset - scrollBarRoom - collapseButtonWidth / 2,
                                            TopBar::barHeight + 2 * inset + (Page::headerHeight - 2) / 2);
    // With the general group collapsed, the plug-in group follows its header: the search path's row, then
    // the plug-in box's row. Across: caption and value share the row 10 : 17; Scan is the top button of
    // the value's right-hand column, 64 wide with a gap of 5, 24 high; the box is 200 wide.
    const int groupTop = TopBar::barHeight + 2 * inset + 2 * Page::headerHeight + Page::groupSpacing;
    const int rowLeft = 2 * inset + rowLeftMargin;
    const int rowRight = width - 2 * inset - scrollBarRoom;
    const int valueLeft = rowLeft + (rowRight - rowLeft) * 10 / 27;
    const int searchRowTop = groupTop + Group::rowMargin;
    const juce::Point<int> scanButton (rowRight - (64 - 5) / 2, searchRowTop + 12);
    const juce::Rectangle<int> pluginBox (
        valueLeft, searchRowTop + SearchPathRow::height + 2 * Group::rowMargin, 200, Group::rowHeight);

    // Until the start-up chooses a view there is none to go back to: the main view is asked for first.
    // No window manager here: the window gets the input focus as one would give it on mapping it, which
    // the box's menu needs too (it closes when no window of the program has the focus).
    const auto showPluginGroup = [&] (unsigned long shownWindow, const juce::Image& started,
                                      const juce::String& name, juce::Image& shown)
    {
        if (!runTool ({"xdotool", "windowfocus", "--sync", juce::String (shownWindow)}).has_value() ||
            !pressKey (shownWindow, "ctrl+t") || !pressKey (shownWindow, "ctrl+comma"))
            return false;
        const juce::Rectangle<int> below (0, TopBar::barHeight, width, height - TopBar::barHeight);
        juce::Image page;
        if (!waitForSettledPicture (shownWindow, name + "-page", page,
                                    [&] { return countDifferentPixels (started, page, below) > 1000; }))
            return false;
        // The general group's rows go: the plug-in group's rows move up where they were.
        return clickInWindow (shownWindow, collapseGeneral) &&
               waitForSettledPicture (
                   shownWindow, name, shown,
                   [&]
                   { return countDifferentPixels (page, shown, pluginBox.withX (0).withWidth (width)) > 0; });
    };

    unsigned long window = 0;
    juce::Image first;
    auto program = startAndWaitForWindow (window, first);
    ASSERT_TRUE (first.isValid());
    juce::Image group;
    ASSERT_TRUE (showPluginGroup (window, first, "scan-plugin-group", group)) << program->getOutput();

    // Scan covers the window with the progress overlay: a title, the list of 700 centred below it with
    // its inset of 5 and one line of 20 (margin 2) per file, and the button at the bottom.
    ASSERT_TRUE (clickInWindow (window, scanButton));
    const juce::Rectangle<int> title (0, 30, width, 30);
    const juce::Rectangle<int> firstLine ((width - 700) / 2 + 5 + 2, 30 + 30 + 10 + 5 + 2, 700 - 14 - 20, 20);
    const auto secondLine = firstLine.translated (0, 24);
    const auto foundWidth = programTextWidth ("Vendrall Test Effect (VST3)", 15.0f);
    const auto doneWidth = programTextWidth ("Available plug-ins", 18.0f);
    const auto scanningWidth = programTextWidth ("Scanning plug-ins...", 18.0f);
    const auto near = [] (juce::Range<int> ink, float textWidth)
    { return std::abs (static_cast<float> (ink.getLength()) - textWidth) <= 3.0f; };
    juce::Image scanned;
    const auto listed =
        waitForSettledPicture (window, "scan-plugin-progress", scanned,
                               [&]
                               {
                                   // The one line names the plug-in found, the title says the scan has ended.
                                   const auto titleInk = findInkColumns (scanned, title);
                                   return near (findInkColumns (scanned, firstLine), foundWidth) &&
                                          findInkColumns (scanned, secondLine).isEmpty() &&
                                          std::abs (titleInk.getLength() - doneWidth) <
                                              std::abs (titleInk.getLength() - scanningWidth);
                               });
    ASSERT_TRUE (listed) << "line " << findInkColumns (scanned, firstLine).getLength() << " of " << foundWidth
                         << ", title " << findInkColumns (scanned, title).getLength() << " of " << doneWidth
                         << " " << program->getOutput();

    // The button, Close now, takes the overlay away; the page is as it was, the box still shows no plug-in.
    ASSERT_TRUE (clickInWindow (window, {width / 2, height - 30 - 25}));
    juce::Image closed;
    ASSERT_TRUE (waitForSettledPicture (window, "scan-plugin-closed", closed,
                                        [&]
                                        {
                                            return countDifferentPixels (group, closed, title) == 0 &&
                                                   countDifferentPixels (group, closed, pluginBox) == 0;
                                        }))
        << program->getOutput();

    // The box's menu opens below it, a window of its own over the page: "No plug-in", then the plug-in,
    // 28 high each inside a border of 2.
    ASSERT_TRUE (clickInWindow (window, pluginBox.getCentre()));
    const auto menuItem = [&] (int index)
    { return juce::Rectangle<int> (pluginBox.getX(), pluginBox.getBottom() + 2 + 28 * index, 200, 28); };
    juce::Image menu;
    ASSERT_TRUE (waitForSettledPicture (
        window, "scan-plugin-box-menu", menu,
        [&]
        {
            return countDifferentPixels (closed, menu, menuItem (0)) > 0 &&
                   countDifferentPixels (closed, menu, menuItem (1)) > 0;
        },
        grabScreenOver))
        << program->getOutput();
    // The second item names the plug-in; there is no third.
    EXPECT_TRUE (near (findInkColumns (menu, menuItem (1)), foundWidth))
        << findInkColumns (menu, menuItem (1)).getLength() << " of " << foundWidth;
    EXPECT_EQ (countDifferentPixels (closed, menu, menuItem (2).withTrimmedTop (6)), 0);
    // The menu starts at the stored choice; the next item is the plug-in, which Return chooses.
    ASSERT_TRUE (pressKey (window, "Down"));
    ASSERT_TRUE (pressKey (window, "Return"));
    // The pointer leaves the box for its caption, so that the box is drawn as it is without it.
    ASSERT_TRUE (runTool ({"xdotool", "mousemove", "--window", juce::String (window), juce::String (rowLeft),
                           juce::String (pluginBox.getCentreY())})
                     .has_value());
    juce::Image chosen;
    const auto boxShowsChoice =
        waitForSettledPicture (window, "scan-plugin-chosen", chosen,
                               [&]
                               {
                                   return countDifferentPixels (closed, chosen, menuItem (1)) == 0 &&
                                          countDifferentPixels (closed, chosen, pluginBox) > 0;
                               });
    ASSERT_TRUE (boxShowsChoice) << program->getOutput();
    quitWithKey (window, *program);

    // The settings hold the scan's list and the choice as the default plug-in.
    {
        ostrel::Vendrall::Model::Model stored (nullptr);
        stored.settings.loadFromFile (settingsFile, stored.mixer);
        juce::KnownPluginList known;
        ostrel::Vendrall::restoreKnownPluginList (known, stored.settings.knownPluginList.get().block);
        ASSERT_EQ (known.getNumTypes(), 1);
        EXPECT_EQ (known.getTypes()[0].fileOrIdentifier, bundle.getFullPathName());
        const auto choice = stored.settings.defaultPluginDescription.get();
        ASSERT_TRUE (choice.hasValue());
        EXPECT_TRUE (choice.value().isDuplicateOf (known.getTypes()[0]));
        EXPECT_EQ (choice.value().name, "Vendrall Test Effect");
    }

    // Started again, the page's box shows the plug-in as it did right after the choice.
    program = startAndWaitForWindow (window, first);
    ASSERT_TRUE (first.isValid());
    juce::Image restarted;
    ASSERT_TRUE (showPluginGroup (window, first, "scan-plugin-after-restart", restarted))
        << program->getOutput();
    EXPECT_EQ (countDifferentPixels (chosen, restarted, pluginBox), 0);
    quitWithKey (window, *program);
}

TEST_F (EndToEndFirstStartTest, TheFirstStartShowsItsPromptsInOrderAndALaterStartOpensTheSongOfItsCommandLine)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_FALSE (settingsFile.exists());
    const auto projects = [&] { return storedProjects (home.folder); };
    {
        ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                            home.folder.getChildFile ("first.txt"));
        unsigned long window = 0;
        ASSERT_TRUE (waitUntil ([&] { return (window = findVisibleWindow (program.pid)) != 0; }))
            << program.getOutput();

        // Each prompt covers the window in its turn and is closed as a user would.
        juce::Image uncovered;
        closeFirstStartPrompts (program, window, uncovered, "post-launch-");
        ASSERT_FALSE (HasFatalFailure());
        EXPECT_EQ (program.linesAfter ("Post-launch step: "),
                   (juce::StringArray{"audio device", "what's new", "AmpliTube search", "library",
                                      "main view", "initial audio settings", "demo project",
                                      "demo project progress", "welcome", "feedback warning"}))
            << program.getOutput();
        // The demo song was imported and opened.
        EXPECT_EQ (projects().size(), 1);
        quitWithKey (window, program);
        EXPECT_TRUE (program.getOutput().contains ("exiting application"));
    }

    // A later start with a song: once what's new is closed, the song of the command line is opened,
    // analysed and stored, and the last project is not reopened.
    const auto song = home.folder.getChildFile ("songs/Beat Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song));
    ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {song.getFullPathName()}, home.folder,
                        home.folder.getChildFile ("later.txt"));
    unsigned long window = 0;
    ASSERT_TRUE (waitUntil ([&] { return (window = findVisibleWindow (program.pid)) != 0; }))
        << program.getOutput();
    juce::Image shown;
    closePromptOfStep (program, window, "what's new", "post-launch-later-whats-new", shown);
    ASSERT_FALSE (HasFatalFailure());
    const auto songStored = [&]
    {
        for (const auto& project : projects())
            if (project.getSiblingFile ("audio.wav").hasIdenticalContentTo (song))
                return true;
        return false;
    };
    ASSERT_TRUE (waitUntil (songStored)) << program.getOutput();
    const auto steps = program.linesAfter ("Post-launch step: ");
    EXPECT_TRUE (steps.contains ("command-line file")) << program.getOutput();
    EXPECT_FALSE (steps.contains ("last project"));
    EXPECT_EQ (program.linesAfter ("Opening "), juce::StringArray (juce::URL (song).toString (false)));
    closePromptOfStep (program, window, "welcome", "post-launch-later-welcome", shown);
    ASSERT_FALSE (HasFatalFailure());
    quitWithKey (window, program);
}

} // namespace
