#pragma once

// What the window tests of the views share: an application object under a data folder of its own,
// the application's look-and-feel with the light scheme and icons, the English texts, and a
// command target that records invocations of the commands the views are bound to.

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>
#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>

#include <map>
#include <set>
#include <vector>

namespace ostrel::Vendrall::testing
{

/** Answers for a set of command ids: disabled or ticked as told, and records what was performed. */
class RecordingCommandTarget : public juce::ApplicationCommandTarget
{
public:
    explicit RecordingCommandTarget (std::vector<juce::CommandID> idsToOffer) : ids (std::move (idsToOffer))
    {
    }

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override
    {
        for (auto id : ids)
            commands.add (id);
    }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("command " + juce::String (id), "description " + juce::String (id), "test", 0);
        info.setActive (disabled.count (id) == 0);
        info.setTicked (ticked.count (id) != 0);
    }
    bool perform (const InvocationInfo& info) override
    {
        performed.push_back (info.commandID);
        return true;
    }

    std::vector<juce::CommandID> ids;
    std::set<juce::CommandID> disabled, ticked;
    std::vector<juce::CommandID> performed;
};

/** The application, its look-and-feel as the default one, and a test window. */
struct ViewTest : ControllerTest
{
    ViewTest()
    {
        Appearance::applyColourScheme (0, lookAndFeel);
        Appearance::applyIconTheme (0);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
    }

    ~ViewTest() override
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Offers the commands through the application's command manager. */
    void offerCommands (RecordingCommandTarget& target)
    {
        auto& commands = application->getCommandManager();
        commands.registerAllCommandsForTarget (&target);
        commands.setFirstCommandTarget (&target);
        commands.commandStatusChanged();
        uitest::pump (30);
    }

    void withdrawCommands()
    {
        auto& commands = application->getCommandManager();
        commands.setFirstCommandTarget (nullptr);
        commands.clearCommands();
    }

    RobotoTypefaceLookAndFeel lookAndFeel;
};

/** Writes what a window test saw into the build folder, for a look after the run. */
inline void keepScreenshot (const juce::Image& image, const juce::String& fileName)
{
    const auto file = juce::File (VENDRALL_VIEWS_SCREENSHOTS).getChildFile (fileName);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Stands in for the main view: the view-state controller's main-menu request reaches the window. */
struct WindowHooks : ViewStateController::MainViewHooks
{
    explicit WindowHooks (Views::MainWindow& w) : window (w) {}
    void showMainMenu() override { window.showMainMenu(); }
    void showProjectSidebar() override {}
    void setLoopViewContent (juce::Component*) override {}

    Views::MainWindow& window;
};

/**
    The main window with its top bar, built in the application's order: bar, window, the window's
    initialise, then the bar's. The bar goes before the window, as at shutdown; open overlays are
    closed first, as a quit does.
*/
struct ShellWindow
{
    explicit ShellWindow (Application& application)
    {
        // The pointer is parked where the window will not be, so that it shows no hover states.
        uitest::movePointer ({1910, 1070});
        window.initialise (application, &bar);
        bar.initialise (application);
        // The user's active window: without a window manager nobody else gives it the keyboard.
        EXPECT_TRUE (uitest::bringToFront (window));
    }

    ~ShellWindow() { window.closeAllOverlays(); }

    juce::ComponentPeer& peer() { return *window.getPeer(); }
    juce::Component& content() { return *window.getContentComponent(); }

    /** The centre of a component in the peer's coordinates. */
    juce::Point<float> centreOf (juce::Component& c)
    {
        return window.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    Views::MainWindow window;
    Views::TopBar bar;
};

} // namespace ostrel::Vendrall::testing
