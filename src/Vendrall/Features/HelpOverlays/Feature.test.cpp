/*
 * Tests the help feature from the outside: the command is queried and invoked through the command
 * manager, the mode is set in the view state, and F1 is sent as a key press. What is checked is
 * the resulting helpMode, the overlays found on screen and the handle the feature keeps. Hiding
 * goes through the message loop, so tests pump it before they look for an overlay that should be
 * gone, except where a hide must be immediate. The last test joins the tutorial flag to a file
 * controller.
 */
#include "HelpOverlaysTestSupport.h"

#include <Vendrall/Controllers/FileController.h>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using namespace ostrel::Vendrall::Features::HelpOverlays;
using ostrel::Vendrall::Model::HelpMode;
using ostrel::Vendrall::Model::MainWindowContent;

struct HelpFeature : Vendrall::testing::HelpTest
{
    // Asks the command manager for the target, which fills in the info afresh, so the tick and the
    // disabled flag belong to the view state at the moment of the call. Call it again after each
    // change.
    juce::ApplicationCommandInfo commandInfo()
    {
        juce::ApplicationCommandInfo info (Feature::helpCommand);
        EXPECT_NE (application->getCommandManager().getTargetForCommand (Feature::helpCommand, info),
                   nullptr);
        return info;
    }
};

TEST_F (HelpFeature, TheHelpCommandTogglesTheTooltipsAndIsTickedWhileHelpShowsAndOnlyOnTheMainView)
{
    const auto info = commandInfo();
    // juce::translate returns the key itself when it has no mapping, so these texts also show that
    // the translations are loaded.
    EXPECT_EQ (info.shortName, "Toggle tooltips");
    EXPECT_EQ (info.description, "Show/hide tooltips");
    EXPECT_EQ (info.categoryName, "Application");
    EXPECT_EQ (info.defaultKeypresses, juce::Array<juce::KeyPress> (juce::KeyPress (juce::KeyPress::F1Key)));
    // The info only proposes F1; the key mappings decide which command a key press invokes, so
    // both are checked.
    EXPECT_EQ (application->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (
                   Feature::helpCommand),
               juce::Array<juce::KeyPress> (juce::KeyPress (juce::KeyPress::F1Key)));
    EXPECT_EQ (application->getCommandManager().getCommandForID (Feature::helpCommand)->shortName,
               "Toggle tooltips");

    struct Case
    {
        HelpMode mode;
        MainWindowContent content;
        bool ticked, disabled;
        // Not compared in the rows with disabled set, where the mode has to stay as it was.
        HelpMode afterPerform;
    };
    const Case cases[]{
        {HelpMode::none, MainWindowContent::mainView, false, false, HelpMode::onlyAutoTooltips},
        {HelpMode::onlyAutoTooltips, MainWindowContent::mainView, true, false, HelpMode::none},
        {HelpMode::overlay, MainWindowContent::mainView, true, false, HelpMode::none},
        {HelpMode::none, MainWindowContent::libraryView, false, true, HelpMode::onlyAutoTooltips},
        {HelpMode::none, MainWindowContent::preferencesView, false, true, HelpMode::onlyAutoTooltips},
        {HelpMode::overlay, MainWindowContent::libraryView, true, true, HelpMode::none},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (static_cast<int> (c.mode)) + " " +
                      juce::String (static_cast<int> (c.content)));
        viewState().mainWindowContent.set (c.content);
        viewState().helpMode.set (c.mode);
        // Queried after both properties are set. Tick and enablement are independent: with overlay
        // on libraryView the command is ticked and yet disabled.
        const auto now = commandInfo();
        EXPECT_EQ ((now.flags & juce::ApplicationCommandInfo::isTicked) != 0, c.ticked);
        EXPECT_EQ ((now.flags & juce::ApplicationCommandInfo::isDisabled) != 0, c.disabled);

        // The command's own action; the manager refuses it while disabled.
        EXPECT_EQ (application->getCommandManager().invokeDirectly (Feature::helpCommand, false),
                   !c.disabled);
        // For example, overlay on mainView ends as none, while overlay on libraryView is refused
        // and stays overlay.
        EXPECT_EQ (viewState().helpMode.get(), c.disabled ? c.mode : c.afterPerform);
        // Starts the next row without help, and lets the message loop finish the hiding.
        viewState().helpMode.set (HelpMode::none);
        pump (5);
    }
}

TEST_F (HelpFeature, EachChangeOfTheHelpModeReplacesTheOverlayAfterClosingTheRegisteredOnes)
{
    // An overlay registered with the main window, such as the welcome overlay.
    std::unique_ptr<juce::Component> other = std::make_unique<juce::Component>();
    const auto otherToken =
        OverlayPlacer::show (other, &window(), Vendrall::OverlayFrame::makePlacerOptions());
    application->addOverlay (otherToken);
    // Proves the overlay was placed, so that a null container further down means it was closed.
    ASSERT_NE (otherToken.getContainer(), nullptr);

    struct Step
    {
        HelpMode mode;
        bool shown, tooltipMode;
    };
    // Covers both direct switches between the two help modes, as well as leaving and entering help
    // through none.
    const Step steps[]{
        {HelpMode::onlyAutoTooltips, true, true}, {HelpMode::overlay, true, false},
        {HelpMode::onlyAutoTooltips, true, true}, {HelpMode::none, false, false},
        {HelpMode::overlay, true, false},         {HelpMode::none, false, false},
    };
    // Compared by address only and not dereferenced, since the overlay it points to may already be
    // deleted.
    TooltipOverlay* previous = nullptr;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (static_cast<int> (step.mode));
        viewState().helpMode.set (step.mode);
        // Closed by the first step; the later steps check that it stays closed.
        EXPECT_EQ (otherToken.getContainer(), nullptr);
        auto& handle = feature->getImpl().overlayHandle;
        auto* overlay = shownOverlay();
        if (!step.shown)
        {
            EXPECT_TRUE (findOverlays<TooltipOverlay>().empty());
            // After a step without help the old overlay is gone and a new one may get the same
            // address, so there is nothing left to compare with.
            previous = nullptr;
            continue;
        }
        ASSERT_NE (overlay, nullptr);
        // A direct switch has to build a new overlay, not change the mode of the one on screen.
        EXPECT_NE (overlay, previous);
        EXPECT_EQ (overlay->getImpl().isTooltipMode(), step.tooltipMode);
        // The feature's handle and the overlay's own token must name the same container, or the
        // next change would hide the wrong thing.
        EXPECT_EQ (handle.getContainer(), overlay->getHideToken().getContainer());
        // Not among the overlays a quit request closes: the feature keeps it.
        EXPECT_TRUE (std::none_of (registered.begin(), registered.end(),
                                   [&] (const OverlayPlacer::HideToken& t)
                                   { return t.getContainer() == handle.getContainer(); }));
        previous = overlay;
    }
}

TEST_F (HelpFeature, AnOverlayThatCannotBePlacedChangesNothingAndTheQuitRequestHidesTheOverlay)
{
    viewState().helpMode.set (HelpMode::overlay);
    ASSERT_NE (shownOverlay(), nullptr);
    // Only the notification is sent, nothing quits, so the test can go on with the same
    // application.
    application->callListeners ([] (Vendrall::Application::Listener& l) { l.applicationAboutToQuit(); });
    // At once, not from the message loop.
    EXPECT_TRUE (findOverlays<TooltipOverlay>().empty());
    EXPECT_EQ (feature->getImpl().overlayHandle.getContainer(), nullptr);
    // Puts the model back in step with the screen; the quit notification removed the overlay
    // without this test relying on what it does to helpMode.
    viewState().helpMode.set (HelpMode::none);

    // A main window without content has nothing to show an overlay over.
    application->setMainWindow (std::make_unique<Vendrall::testing::StandInMainWindow> (
        juce::Rectangle<int> (60, 40, 1200, 700), false));
    viewState().helpMode.set (HelpMode::onlyAutoTooltips);
    pump (5);
    EXPECT_EQ (feature->getImpl().overlayHandle.getContainer(), nullptr);
    // The mode stays as written although no overlay came up: a failed show is not reported back to
    // the model.
    EXPECT_EQ (viewState().helpMode.get(), HelpMode::onlyAutoTooltips);
}

TEST_F (HelpFeature, TheHelpKeyOpensTheTooltipModeAndClosesItAgain)
{
    // The main window lets the command manager's key mappings hear its keys.
    window().addKeyListener (application->getCommandManager().getKeyMappings());
    // A key press goes to the focused component first and then up through its parents, so focus
    // inside the window lets F1 reach the listener added above.
    tempoEditor.setWantsKeyboardFocus (true);
    tempoEditor.grabKeyboardFocus();

    pressKey (peer(), juce::KeyPress (juce::KeyPress::F1Key));
    ASSERT_TRUE (pumpUntil ([this] { return viewState().helpMode.get() == HelpMode::onlyAutoTooltips; }));
    auto* overlay = shownOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (overlay->getImpl().isTooltipMode());
    // The second F1 has to arrive while the overlay holds the focus, which is the case a user
    // meets when closing help by key.
    ASSERT_TRUE (pumpUntil ([overlay] { return overlay->hasKeyboardFocus (false); }));

    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::F1Key)));
    // Checked without pumping: the mode changes within the key press, and only the overlay's
    // removal needs the message loop.
    EXPECT_EQ (viewState().helpMode.get(), HelpMode::none);
    pump (5);
    EXPECT_TRUE (findOverlays<TooltipOverlay>().empty());
}

TEST_F (HelpFeature, TheTutorialFlagMakesTheFileControllerRefuseAnUnforcedOpenUntilItIsCleared)
{
    std::vector<juce::String> messages;
    application->setMessagePresenter ([&messages] (Vendrall::Application::Message&& message)
                                      { messages.push_back (message.title + ": " + message.message); });
    // Counts the calls of the callback given below, which shows whether an open got past the
    // tutorial check.
    int loadingOverlays = 0;
    // The environment the application builder gives the file controller.
    Vendrall::FileController files (*application, Vendrall::makeApplicationFileControllerEnvironment (
                                                      *application, [&loadingOverlays] { ++loadingOverlays; },
                                                      [this]
                                                      {
                                                          // Looks the flag up at each call, so setting and
                                                          // clearing it takes effect on the same controller
                                                          // without building it again.
                                                          auto* help = application->getFeature<Feature>();
                                                          return help != nullptr && help->isTutorialRunning();
                                                      }));
    Vendrall::LibraryItem item;
    item.id = "00000000000000000000000000000002";

    EXPECT_FALSE (feature->isTutorialRunning());
    feature->setTutorialRunning (true);
    EXPECT_TRUE (feature->isTutorialRunning());
    // Start away from the main view, so that a refused open is seen to leave the view alone and an
    // accepted one to switch it.
    viewState().mainWindowContent.set (MainWindowContent::libraryView);

    files.openSongOrProject (item, false);
    files.openFile (juce::URL (juce::File ("/nowhere/song.wav")));
    // Two copies, one for each of the two refused calls above.
    const std::vector<juce::String> refused (
        2, "Tutorial is running: Close the Tutorial first to load a new song");
    EXPECT_EQ (messages, refused);
    EXPECT_EQ (loadingOverlays, 0);
    EXPECT_EQ (viewState().mainWindowContent.get(), MainWindowContent::libraryView);

    // Once the tutorial has ended the same open goes ahead (and fails on the missing file).
    feature->setTutorialRunning (false);
    files.openFile (juce::URL (juce::File ("/nowhere/song.wav")));
    EXPECT_EQ (loadingOverlays, 1);
    EXPECT_EQ (viewState().mainWindowContent.get(), MainWindowContent::mainView);
    // Two refusals plus the failure of the open just made, whose text has to differ from the
    // refusal.
    ASSERT_EQ (messages.size(), 3u);
    EXPECT_NE (messages.back(), refused.front());
    // Lets loading end while the controller and the locals its callbacks refer to still exist.
    files.waitForLoadingToFinish();
}

} // namespace
