/*
 * Drives ButtonWithMenu with real pointer and key events in a shown window, and checks its two
 * placement formulas on plain numbers. A small derived class supplies the hooks and counts the
 * menus it makes and the handles it is told of, so a test can tell a menu that failed from one
 * that was never asked for. Commands and deletions arrive through the message loop, so the tests
 * pump it before they judge a result. Tests that send input first assert that there is a display.
 */
#include "ButtonWithMenu.h"
#include "ButtonWithMenuTestSupport.h"

#include <Vendrall/Features/HelpOverlays/TooltipContent.h>

#include <vector>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;

/** A button with a menu whose main button runs the play command; it counts the menus it makes. */
struct TestButtonWithMenu : ButtonWithMenu
{
    explicit TestButtonWithMenu (Application& app) : application (app)
    {
        // With a command attached, the button's enabled state follows the command's status as
        // well. The disabled click below relies on that.
        main.setCommandToTrigger (&application.getCommandManager(), 100029, true);
    }

    juce::Button& getMainButton() override { return main; }
    std::unique_ptr<Menu> createMenu() override
    {
        // Counted before the null case, so a menu that could not be made still shows as one
        // attempt.
        ++menusMade;
        return makesNoMenu ? nullptr : std::make_unique<Menu>();
    }
    bool isMenuEnabled() override { return menuEnabled; }
    juce::Rectangle<int> getMenuBounds() override { return menuSize; }
    int getMenuPlacement() override { return placement; }
    void registerMenuOverlay (const OverlayPlacer::HideToken& token) override
    {
        // Counts empty handles too. The application's registry is what openMenuIsRegistered
        // searches.
        ++registrations;
        application.addOverlay (token);
    }

    Application& application;
    juce::TextButton main{"Main"};
    bool menuEnabled = true, makesNoMenu = false;
    juce::Rectangle<int> menuSize{0, 0, 64, 64};
    int placement = above;
    int menusMade = 0, registrations = 0;
};

struct ButtonWithMenuWindow : Features::MainView::testing::ButtonWithMenuTest
{
    // The base fixture has already shown the window, so the button becomes visible here and takes
    // its main button in. As a member of this class it is destroyed before the base destructor
    // clears the bar.
    ButtonWithMenuWindow() { place (button, {500, 400, 64, 64}); }

    // The point (16, 16) lies in the upper left quarter, clear of the chevron, which starts at
    // (32, 41).
    juce::Point<float> mainArea() { return at (button, {16, 16}); }
    juce::Point<float> chevron() { return centreOf (button.getExpandButton()); }
    // Far from the button at (500, 400) and from its menu just above it, so a click here counts as
    // outside both.
    juce::Point<float> outside() { return at (bottomBar, {100, 100}); }

    bool chevronOn() { return button.getExpandButton().getToggleState(); }
    bool openMenuIsRegistered()
    {
        // The null check matters: an empty token and a button without a menu both give a null
        // container and would otherwise match.
        for (const auto& token : window().getImpl().getOverlays())
            if (token.getContainer() != nullptr &&
                token.getContainer() == button.getMenuOverlay().getContainer())
                return true;
        return false;
    }

    TestButtonWithMenu button{*application};
};

TEST (ButtonWithMenuGeometry, TheChevronAndTheMenuGoWhereTheFormulasSay)
{
    // For h = 64 the top is 0.65 * 64 = 41.6, cut to 41. Of the 23 pixels below it, 12.8 cut to 12
    // stay free, which leaves a height of 11.
    EXPECT_EQ (ButtonWithMenu::computeExpandButtonBounds (64, 64), juce::Rectangle<int> (32, 41, 32, 11));
    // Wider than high: the square of side h is centred, the chevron in its lower right quarter.
    EXPECT_EQ (ButtonWithMenu::computeExpandButtonBounds (100, 40), juce::Rectangle<int> (50, 26, 20, 6));
    EXPECT_EQ (ButtonWithMenu::computeExpandButtonBounds (0, 0), juce::Rectangle<int> (0, 0, 0, 0));

    const juce::Rectangle<int> button (500, 900, 64, 64);
    // The button's right edge is 564 and its top 900, so a 64 by 64 menu starts at 564 - 64 = 500
    // and 900 - 64 = 836. The wider menu below starts at 564 - 147 = 417 and 900 - 81 = 819.
    EXPECT_EQ (ButtonWithMenu::computeMenuBounds (button, {0, 0, 64, 64}, ButtonWithMenu::above),
               juce::Rectangle<int> (500, 836, 64, 64));
    EXPECT_EQ (ButtonWithMenu::computeMenuBounds (button, {0, 0, 147, 81}, ButtonWithMenu::above),
               juce::Rectangle<int> (417, 819, 147, 81));
    // To the left, the menu ends at the button's left edge, 500 - 147 = 353, and shares its bottom
    // edge, 964 - 81 = 883.
    EXPECT_EQ (ButtonWithMenu::computeMenuBounds (button, {0, 0, 147, 81}, ButtonWithMenu::leftOf),
               juce::Rectangle<int> (353, 883, 147, 81));
    // A placement outside the enum leaves the menu's rectangle at the origin.
    EXPECT_EQ (ButtonWithMenu::computeMenuBounds (button, {0, 0, 147, 81}, 7),
               juce::Rectangle<int> (0, 0, 147, 81));
}

TEST_F (ButtonWithMenuWindow, TheMainButtonFillsTheButtonAndTakesNoClicks)
{
    EXPECT_EQ (button.main.getParentComponent(), &button);
    EXPECT_EQ (button.main.getBounds(), button.getLocalBounds());
    bool self = true, children = true;
    button.main.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (button.getExpandButton().getBounds(), juce::Rectangle<int> (32, 41, 32, 11));
    EXPECT_EQ (button.getExpandButton().getName(), "ExpandCollapse");
}

TEST_F (ButtonWithMenuWindow, ALeftClickRunsTheMainCommandOnceAndOpensNoMenu)
{
    ASSERT_TRUE (hasDisplay);
    click (mainArea());
    // Waits for the first run, then empties the queue, so that a second run from the same click
    // would show as 2.
    ASSERT_TRUE (uitest::pumpUntil ([this] { return performed (playCommand) > 0; }));
    modeltest::serveQueuedMessages();
    EXPECT_EQ (performed (playCommand), 1);
    EXPECT_EQ (button.menusMade, 0);
    EXPECT_FALSE (button.isMenuShowing());

    // A disabled main button ignores the click when it comes.
    commands.disabled.insert (playCommand);
    // The status change reaches the button through the message loop. Clicking before it is
    // disabled would still run the command.
    application->getCommandManager().commandStatusChanged();
    uitest::pumpUntil ([this] { return !button.main.isEnabled(); });
    click (mainArea());
    EXPECT_EQ (performed (playCommand), 1);
}

TEST_F (ButtonWithMenuWindow, RightClickHoldAndTheChevronOpenTheMenuWithoutTheCommandAndEveryCloserClosesIt)
{
    ASSERT_TRUE (hasDisplay);
    using Opener = std::function<void()>;
    using Closer = std::function<void()>;
    const std::vector<std::pair<const char*, Opener>> openers{
        {"right click", [this] { click (mainArea(), juce::ModifierKeys::rightButtonModifier); }},
        {"chevron", [this] { click (chevron()); }},
        {"hold",
         [this]
         {
             // The press is held until the menu shows, because a quick release would count as a
             // click. The later release must not run the main command either.
             press (mainArea());
             uitest::pumpUntil ([this] { return button.isMenuShowing(); });
             release (mainArea());
             modeltest::serveQueuedMessages();
         }},
    };
    const std::vector<std::pair<const char*, Closer>> closers{
        {"outside click", [this] { click (outside()); }},
        {"Escape", [this] { pressEscape(); }},
        {"closing all overlays", [this] { window().closeAllOverlays(); }},
    };

    int opened = 0;
    // Three openers by three closers give nine rounds on the same button, so each round also shows
    // that the one before left it ready to open again.
    for (const auto& [openerName, open] : openers)
        for (const auto& [closerName, close] : closers)
        {
            SCOPED_TRACE (juce::String (openerName) + ", then " + closerName);
            open();
            ASSERT_NE (shownMenu (button), nullptr);
            ++opened;
            EXPECT_EQ (button.menusMade, opened) << "one menu per opening";
            EXPECT_TRUE (button.isMenuShowing());
            EXPECT_TRUE (chevronOn());
            EXPECT_TRUE (openMenuIsRegistered());

            // The menu sits above the button, right edges aligned.
            const auto* menu = shownMenu (button);
            EXPECT_EQ (menu->getScreenBounds(),
                       ButtonWithMenu::computeMenuBounds (button.getScreenBounds(), button.menuSize,
                                                          ButtonWithMenu::above));

            close();
            // Checked before any waiting: the flag and the chevron must be reset by the closing
            // itself, while the menu's container may live on until the message loop deletes it.
            EXPECT_FALSE (button.isMenuShowing());
            EXPECT_FALSE (chevronOn());
            EXPECT_TRUE (waitUntilClosed (button));
            // Gives a late command the chance to arrive, so that the zero below means something.
            modeltest::serveQueuedMessages();
            EXPECT_EQ (performed (playCommand), 0);
        }
    EXPECT_EQ (button.registrations, opened);
}

TEST_F (ButtonWithMenuWindow, NothingOpensWhileTheMenuIsNotEnabled)
{
    ASSERT_TRUE (hasDisplay);
    button.menuEnabled = false;

    click (mainArea(), juce::ModifierKeys::rightButtonModifier);
    press (mainArea());
    // Until the recogniser has told its hold, which would open a menu.
    uitest::pumpUntil ([this]
                       { return button.getGestureRecognizer().getGestureRelativeTo (&button).isLongPress; });
    release (mainArea());
    // A direct call has to respect the disabled menu just as the gestures do.
    button.showMenu();
    modeltest::serveQueuedMessages();

    EXPECT_EQ (button.menusMade, 0);
    EXPECT_FALSE (button.isMenuShowing());
    EXPECT_FALSE (chevronOn());
    EXPECT_EQ (button.registrations, 0);
}

TEST_F (ButtonWithMenuWindow, AMenuThatCannotBeShownLeavesTheButtonUsable)
{
    ASSERT_TRUE (hasDisplay);
    button.makesNoMenu = true;
    click (mainArea(), juce::ModifierKeys::rightButtonModifier);
    // The hook was asked once and gave null. The state must then stay closed, or the chevron would
    // be lit with nothing to close.
    EXPECT_EQ (button.menusMade, 1);
    EXPECT_EQ (button.registrations, 1) << "told of the empty handle";
    EXPECT_FALSE (button.isMenuShowing());
    EXPECT_FALSE (chevronOn());

    click (mainArea());
    EXPECT_TRUE (uitest::pumpUntil ([this] { return performed (playCommand) == 1; }));
}

TEST_F (ButtonWithMenuWindow, AButtonThatGoesTakesItsMenuWithIt)
{
    ASSERT_TRUE (hasDisplay);
    auto second = std::make_unique<TestButtonWithMenu> (*application);
    place (*second, {700, 400, 64, 64});
    second->showMenu();
    ASSERT_NE (shownMenu (*second), nullptr);
    // A copy, because the getter returns a reference into the button, which is destroyed next.
    const OverlayPlacer::HideToken token = second->getMenuOverlay();

    second = nullptr;
    EXPECT_TRUE (uitest::pumpUntil ([&token] { return token.isEmpty(); }));
}

TEST_F (ButtonWithMenuWindow, TheHelpTextsAreThoseOfTheMainButton)
{
    using namespace Features::HelpOverlays;
    // The id is set on the main button only, so the texts found for the outer component below must
    // come from there.
    setTooltipId (button.main, "tooltipChordBar", TooltipMode::detailed);

    const auto own = getTooltipContent (*application, &button, false);
    EXPECT_EQ (own.title, "Chords");
    EXPECT_EQ (own.description, juce::translate ("tooltipChordBarDescription"));

    // Asked from the chevron, which has no texts, the search reaches the button and so its main button.
    const auto fromChevron = findTooltipContent (*application, &button.getExpandButton(), false, {});
    EXPECT_EQ (fromChevron.title, "Chords");
    EXPECT_EQ (fromChevron.component, &button);

    // Before it is shown the button has no main button among its children and answers for itself.
    TestButtonWithMenu hidden (*application);
    setTooltipId (hidden, "tooltipBottomBar", TooltipMode::detailed);
    EXPECT_EQ (getTooltipContent (*application, &hidden, false).title, "Play bar");
}

} // namespace
