// The built program from outside: started under a home folder of its own on the X display, driven with
// xdotool, looked at with xwd, and quit with its quit key. What it showed is kept in the build folder.

#include "DesktopProbe.h"

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Views/MainWindow.h>
#include <Vendrall/Views/TopBar.h>

#include <gtest/gtest.h>

namespace
{

using namespace ostrel::Vendrall::testing;
using ostrel::Vendrall::Views::MainWindow;
using ostrel::Vendrall::Views::TopBar;

void keepScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (VENDRALL_STARTUP_SCREENSHOTS).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

struct EndToEndTest : ::testing::Test
{
    ScopedHome home;
    const juce::File settingsFile =
        home.folder.getChildFile ("home/.config/ostrel/Vendrall/Vendrall.settings");
};

TEST_F (EndToEndTest, StartsWithWindowTopBarAndMainMenuAndQuitsCleanlyWithItsSettingsWritten)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_FALSE (settingsFile.exists());
    ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                        home.folder.getChildFile ("output.txt"));

    unsigned long window = 0;
    juce::Rectangle<int> bounds;
    ASSERT_TRUE (waitUntil (
        [&]
        {
            window = findVisibleWindow (program.pid);
            bounds = window != 0 ? getViewableBounds (window) : juce::Rectangle<int>();
            return !bounds.isEmpty() || !program.isRunning();
        }))
        << program.getOutput();
    ASSERT_TRUE (program.isRunning()) << program.getOutput();
    // The first start's size, centred on the screen.
    EXPECT_EQ (bounds.getWidth(), MainWindow::defaultWidth);
    EXPECT_EQ (bounds.getHeight(), MainWindow::defaultHeight);

    // The top bar is drawn once the bar's buttons differ from the plain background below them.
    const juce::Rectangle<int> menuArea (0, TopBar::barHeight, MainWindow::mainMenuWidth,
                                         bounds.getHeight() - TopBar::barHeight);
    juce::Image started;
    ASSERT_TRUE (waitUntil (
        [&]
        {
            started = grabWindow (window);
            return started.isValid() &&
                   started.getPixelAt (0, 0) != started.getPixelAt (0, bounds.getHeight() - 1);
        }));
    keepScreenshot (started, "started");

    // The main-menu button sits at the left end of the bar; its menu slides in below the bar.
    const juce::Point<int> menuButton (TopBar::Impl::buttonMargin + TopBar::Impl::buttonSize / 2,
                                       TopBar::barHeight / 2);
    ASSERT_TRUE (clickInWindow (window, menuButton));
    juce::Image withMenu, previous;
    const bool menuSettled = waitUntil (
        [&]
        {
            previous = withMenu;
            withMenu = grabWindow (window);
            // Its entries' icons and labels, still for two pictures in a row: the slide has ended.
            return withMenu.isValid() && previous.isValid() &&
                   countDifferentPixels (started, withMenu, menuArea) > 0 &&
                   countDifferentPixels (previous, withMenu, bounds.withZeroOrigin()) == 0;
        });
    keepScreenshot (withMenu, "main-menu");
    ASSERT_TRUE (menuSettled);
    // The menu covers only its strip and its shadow: the rest of the window is as it was.
    constexpr int shadowRoom = 16; // the menu's drop shadow is 8 pixels wide
    const auto rest = bounds.withZeroOrigin()
                          .withTrimmedLeft (MainWindow::mainMenuWidth + shadowRoom)
                          .withTrimmedTop (TopBar::barHeight);
    EXPECT_EQ (countDifferentPixels (started, withMenu, rest), 0);

    ASSERT_TRUE (pressKey (window, "ctrl+q"));
    EXPECT_EQ (program.waitForExit(), std::optional<int> (0)) << program.getOutput();
    EXPECT_TRUE (program.getOutput().contains ("exiting application")) << program.getOutput();

    // The settings file holds where the window was.
    ASSERT_TRUE (settingsFile.existsAsFile());
    ostrel::Vendrall::Model::Model model (nullptr);
    model.settings.loadFromFile (settingsFile, model.mixer);
    EXPECT_EQ (model.settings.lastMainWindowBounds.get(), bounds);
}

} // namespace
