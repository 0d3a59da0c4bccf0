/*
 * Drives the play and metronome buttons of the bottom bar with real clicks and checks the engine
 * state, the icons and the pop-up menus against each other. Count-in switches are first tested
 * alone, as value sources over a plain number; the later tests use a fixture that places both
 * buttons in a window and creates the engine. A right click opens a button's menu, clicks in the
 * menu write to the engine state, and buttons and menus follow that state whoever changed it. Some
 * effects arrive through the message loop, so tests serve the queue or pump before they look.
 */
#include "ButtonWithMenuTestSupport.h"
#include "PlayAndMetronomeButtons.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;
using PointType = Model::Grid::Point::Type;

struct CountingListener : juce::Value::Listener
{
    void valueChanged (juce::Value&) override { ++notices; }
    int notices = 0;
};

struct CountInValueSourceTest : uitest::GuiTest
{
};

TEST_F (CountInValueSourceTest, LitForItsOwnCountSetsItOnTrueAndNoneOtherwise)
{
    // Both sources wrap this one number, so writing through either shows in the other. juce::Value
    // keeps its source by reference count, so the sources made with new need no delete.
    juce::Value bars (juce::var (2));
    juce::Value one (new CountInValueSource (bars, 1));
    juce::Value two (new CountInValueSource (bars, 2));
    CountingListener twoListener;
    two.addListener (&twoListener);
    EXPECT_EQ (one.getValue(), juce::var (false));
    EXPECT_EQ (two.getValue(), juce::var (true));

    // The count goes from 2 to 1. That turns two off without a write to it, because it reads true
    // just while the count equals its own 2.
    one = true;
    EXPECT_EQ (bars.getValue(), juce::var (1));
    EXPECT_EQ (two.getValue(), juce::var (false));
    // The wrapped value tells the source on the message loop, and the source tells its users right then.
    modeltest::serveQueuedMessages();
    EXPECT_EQ (twoListener.notices, 1);

    // Switching the lit count-in off leaves no count-in; any value that reads true sets the count.
    one = false;
    EXPECT_EQ (bars.getValue(), juce::var (0));
    // The 7 counts merely as true: the source stores its own count, 2, and not the number it was
    // given.
    two = 7;
    EXPECT_EQ (bars.getValue(), juce::var (2));
    two = "";
    EXPECT_EQ (bars.getValue(), juce::var (0));
    // Locals are destroyed in reverse order, so twoListener goes before two; without this line two
    // would be left holding a pointer to a dead listener.
    two.removeListener (&twoListener);
}

/** The two buttons side by side in the bottom bar, over an analysed song; the engine exists. */
struct TransportButtons : Features::MainView::testing::ButtonWithMenuTest
{
    TransportButtons()
    {
        application->getEngine().createImplementation (*application);
        // The start position equals the loop's start, 2 s, so the engine reports being at the play
        // start and the count-ins begin enabled. Tests that need them disabled move the position
        // away.
        engineState().loopBounds.set ({juce::RelativeTime (2.0), juce::RelativeTime (6.0)});
        engineState().startPosition.set (juce::RelativeTime (2.0));
        place (play, {500, 500, 64, 64});
        place (metronome, {580, 500, 64, 64});
    }

    // Open menus are closed and the loop is pumped first, while the buttons and the engine are
    // still there. The button members are destroyed after this body has run.
    ~TransportButtons() override
    {
        window().closeAllOverlays();
        uitest::pump (20);
        application->getEngine().deleteImplementation();
    }

    Model::EngineState& engineState() { return file().getEngineState(); }

    // Gives null when no menu shows, which the tests use as the sign that opening was refused.
    // Fetch the pointer anew after each close, as it belongs to one showing of the menu.
    PlayButton::PlayModeMenu* openPlayModeMenu()
    {
        click (centreOf (play), juce::ModifierKeys::rightButtonModifier);
        return shownMenu<PlayButton::PlayModeMenu> (play);
    }
    MetronomeButton::MetronomeMenu* openMetronomeMenu()
    {
        click (centreOf (metronome), juce::ModifierKeys::rightButtonModifier);
        return shownMenu<MetronomeButton::MetronomeMenu> (metronome);
    }

    PlayButton play{*application};
    MetronomeButton metronome{*application};
};

TEST_F (TransportButtons, AClickRunsTheButtonsCommandWithTheCommandsTooltip)
{
    ASSERT_TRUE (hasDisplay);
    click (centreOf (play));
    ASSERT_TRUE (uitest::pumpUntil ([this] { return performed (playCommand) == 1; }));
    click (centreOf (metronome));
    ASSERT_TRUE (uitest::pumpUntil ([this] { return performed (metronomeCommand) == 1; }));
    modeltest::serveQueuedMessages();
    // Checked again after the metronome's click and another turn of the queue: neither may have
    // run the play command a second time.
    EXPECT_EQ (performed (playCommand), 1);
    EXPECT_EQ (play.getPlayIconButton().getTooltip(), "description 100029");
    EXPECT_EQ (metronome.getMetronomeIconButton().getTooltip(), "description 100031");

    // The command's ticked state is the icon's "on" state.
    commands.ticked.insert (metronomeCommand);
    // The command manager sends this broadcast asynchronously, so the toggle state has to be
    // waited for.
    application->getCommandManager().commandStatusChanged();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return metronome.getMetronomeIconButton().getToggleState(); }));
}

TEST_F (TransportButtons, NoMenuOpensBeforeTheAnalysisOrDuringTheBeatGridCorrection)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        int state;
        bool correcting, opens;
    };
    // The second and third cases differ in the correction flag alone, so it must be the correction
    // that keeps the menus shut on an analysed song.
    for (const auto& c : {Case{Model::File::audioLoaded, false, false},
                          Case{Model::File::analysed, true, false}, Case{Model::File::analysed, false, true}})
    {
        SCOPED_TRACE ("state " + juce::String (c.state) + (c.correcting ? ", correcting" : ""));
        file().setState (c.state);
        file().getEditState().isInCorrectionMode.set (c.correcting);
        EXPECT_EQ (openPlayModeMenu() != nullptr, c.opens);
        window().closeAllOverlays();
        EXPECT_EQ (openMetronomeMenu() != nullptr, c.opens);
        window().closeAllOverlays();
        // Both menus must be gone before the next case, or a leftover one could pass for a newly
        // opened one.
        EXPECT_TRUE (waitUntilClosed (play) && waitUntilClosed (metronome));
    }
}

TEST_F (TransportButtons, ThePlayIconFollowsThePlayModeAndEveryChangeOfItClosesThePlayModeMenu)
{
    ASSERT_TRUE (hasDisplay);
    // Reads the style at each call, so the same lambda shows the icon after every change below.
    const auto icon = [this] { return play.getPlayIconButton().getStyle().normalIcon; };
    EXPECT_EQ (icon(), Appearance::Icons::PlayOff_svg);
    EXPECT_EQ (play.getPlayIconButton().getStyle().iconColourId, Appearance::Palette::inactiveColourId);

    // The menu's own toggle: looping off is playing to the end; the menu goes at once.
    auto* menu = openPlayModeMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getBounds().getWidth(), PlayButton::menuSize);
    EXPECT_EQ (menu->getScreenBounds().getBottom(), play.getScreenBounds().getY());
    EXPECT_TRUE (menu->getPlayToStopButton().getToggleState());
    click (centreOf (menu->getPlayToStopButton()));
    EXPECT_FALSE (engineState().isLooping.get());
    EXPECT_TRUE (waitUntilClosed (play));
    EXPECT_FALSE (play.isMenuShowing());
    EXPECT_EQ (icon(), Appearance::Icons::Play_to_stop_Off_svg);

    // A change from elsewhere closes it too.
    ASSERT_NE (openPlayModeMenu(), nullptr);
    // The click above left looping off, so this is a real change; setting the value it already had
    // would not test the closing.
    engineState().isLooping.set (true);
    EXPECT_TRUE (waitUntilClosed (play));
    EXPECT_EQ (icon(), Appearance::Icons::PlayOff_svg);

    // Undo is a change as well.
    ASSERT_NE (openPlayModeMenu(), nullptr);
    // Undo reverts a whole transaction. Starting a new one here keeps the earlier changes out of
    // the step that is undone below.
    application->getUndoManager().beginNewTransaction();
    engineState().isLooping.set (false);
    EXPECT_TRUE (waitUntilClosed (play));
    // The change itself closed the menu, so it is opened again to give the undo one to close.
    ASSERT_NE (openPlayModeMenu(), nullptr);
    application->getUndoManager().undo();
    EXPECT_TRUE (engineState().isLooping.get());
    EXPECT_TRUE (waitUntilClosed (play));
}

TEST_F (TransportButtons, ThePlayIconShowsPlayingToTheEndFromTheStart)
{
    engineState().isLooping.set (false);
    // Built after looping was switched off, so it gets no change notice and must take its icon
    // from the state it finds.
    PlayButton another (*application);
    EXPECT_EQ (another.getPlayIconButton().getStyle().normalIcon, Appearance::Icons::Play_to_stop_Off_svg);
}

TEST_F (TransportButtons, TheMetronomeMenuSetsCountInAndResolutionByTheirRules)
{
    ASSERT_TRUE (hasDisplay);
    engineState().numPrerollBars.set (2);
    engineState().metronomeResolution.set (PointType::eighth);
    auto* menu = openMetronomeMenu();
    ASSERT_NE (menu, nullptr);
    // The menu is right-aligned with the button and stands on its top edge. Three columns of 49
    // make the width of 147; two rows of 40 and the pixel between them make the height of 81.
    EXPECT_EQ (menu->getScreenBounds(),
               juce::Rectangle<int> (metronome.getScreenBounds().getRight() - 147,
                                     metronome.getScreenBounds().getY() - 81, 147, 81));
    // Two rows of three, one pixel apart.
    EXPECT_EQ (menu->getRepeatCountInButton().getBounds(), juce::Rectangle<int> (0, 0, 49, 40));
    EXPECT_EQ (menu->getResolutionButton (2).getBounds(), juce::Rectangle<int> (98, 41, 49, 40));

    auto& oneBar = menu->getOneBarCountInButton();
    auto& twoBars = menu->getTwoBarCountInButton();
    auto& sixteenths = menu->getResolutionButton (0);
    auto& eighths = menu->getResolutionButton (1);
    EXPECT_TRUE (twoBars.getToggleState());
    EXPECT_TRUE (eighths.getToggleState());

    click (centreOf (oneBar));
    EXPECT_EQ (engineState().numPrerollBars.get(), 1);
    EXPECT_FALSE (twoBars.getToggleState()) << "through its own source";
    // A second click on the lit count-in turns it off, so the count goes from 1 to 0 and not back
    // to the earlier 2.
    click (centreOf (oneBar));
    EXPECT_EQ (engineState().numPrerollBars.get(), 0);
    EXPECT_FALSE (oneBar.getToggleState());

    // The count is 0 here, so repeating can be switched on without a count-in being chosen.
    click (centreOf (menu->getRepeatCountInButton()));
    EXPECT_TRUE (engineState().repeatPreroll.get());

    // The lit resolution stays lit; another one takes over on the next loop turn.
    click (centreOf (eighths));
    EXPECT_EQ (engineState().metronomeResolution.get(), PointType::eighth);
    EXPECT_TRUE (eighths.getToggleState());
    click (centreOf (sixteenths));
    EXPECT_EQ (engineState().metronomeResolution.get(), PointType::sixteenth);
    modeltest::serveQueuedMessages();
    EXPECT_TRUE (sixteenths.getToggleState());
    EXPECT_FALSE (eighths.getToggleState());

    // A stored text that is no resolution lights none of them.
    engineState().metronomeResolution.tree.setProperty ("metronomeResolution", "triplets", nullptr);
    modeltest::serveQueuedMessages();
    modeltest::serveQueuedMessages();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (menu->getResolutionButton (i).getToggleState()) << i;
    EXPECT_TRUE (metronome.isMenuShowing()) << "the clicks in the menu leave it open";
}

TEST_F (TransportButtons, CountInsCanBeChangedOnlyAtThePlayRangeStartButAlwaysShowTheirState)
{
    ASSERT_TRUE (hasDisplay);
    ASSERT_TRUE (application->getEngine().isAtPlayStart());
    auto* menu = openMetronomeMenu();
    ASSERT_NE (menu, nullptr);
    const auto countInsEnabled = [menu]
    {
        return menu->getRepeatCountInButton().isEnabled() && menu->getOneBarCountInButton().isEnabled() &&
               menu->getTwoBarCountInButton().isEnabled();
    };
    // Spelled out instead of negating countInsEnabled, which would already be satisfied by a
    // single disabled button.
    const auto countInsDisabled = [menu]
    {
        return !menu->getRepeatCountInButton().isEnabled() && !menu->getOneBarCountInButton().isEnabled() &&
               !menu->getTwoBarCountInButton().isEnabled();
    };
    EXPECT_TRUE (countInsEnabled());

    // 4 s is inside the loop from 2 to 6 s but not at its start. No message is served before the
    // checks, so the open menu has to follow at once.
    engineState().startPosition.set (juce::RelativeTime (4.0));
    EXPECT_FALSE (application->getEngine().isAtPlayStart());
    EXPECT_TRUE (countInsDisabled());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (menu->getResolutionButton (i).isEnabled()) << i;

    // The model may still change while the buttons are disabled, and the lit one has to show it.
    engineState().numPrerollBars.set (1);
    EXPECT_TRUE (menu->getOneBarCountInButton().getToggleState());
    click (centreOf (menu->getTwoBarCountInButton()));
    EXPECT_EQ (engineState().numPrerollBars.get(), 1) << "a disabled count-in takes no click";

    engineState().startPosition.set (juce::RelativeTime (2.0));
    EXPECT_TRUE (countInsEnabled());

    // A menu opened away from the start begins disabled.
    window().closeAllOverlays();
    ASSERT_TRUE (waitUntilClosed (metronome));
    engineState().startPosition.set (juce::RelativeTime (5.0));
    // Both lambdas copied the first menu's pointer, so they must not be used from here on; the new
    // menu is asked directly.
    menu = openMetronomeMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_FALSE (menu->getOneBarCountInButton().isEnabled());
}

} // namespace
