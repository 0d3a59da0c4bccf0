#include "EllipsisMenuButton.h"
#include "MainMenu.h"
#include "MainWindow.h"
#include "TopBar.h"
#include "ViewsTestData.h"
#include "ViewsTestSupport.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Overlays/TooltipIds.h>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::MainMenu;
using Vendrall::MainMenuButton;
using Vendrall::MainMenuIconEnablementValueSource;
using Vendrall::Model::MainWindowContent;
using Vendrall::testing::RecordingCommandTarget;
using Vendrall::testing::ShellWindow;
using Vendrall::testing::WindowHooks;

using Vendrall::testing::testData;

// The menu slides in and out in 200 ms; a check that nothing moves waits this long.
constexpr int slideWaitMs = 450;

struct MainMenus : Vendrall::testing::ViewTest
{
    MainMenus() : target ({100000, 100001, 100002, 100007})
    {
        offerCommands (target);
        controller =
            &application->addController (std::make_unique<Vendrall::ViewStateController> (*application));
        viewState().mainWindowContent.set (MainWindowContent::mainView);
    }

    ~MainMenus() override
    {
        controller->setMainViewHooks (nullptr);
        withdrawCommands();
    }

    Vendrall::Model::ViewState& viewState() { return model().file.getViewState(); }

    /** The window, with the view-state controller reaching its main menu. */
    struct Window : ShellWindow
    {
        explicit Window (MainMenus& test) : ShellWindow (*test.application), hooks (window)
        {
            test.controller->setMainViewHooks (&hooks);
            centre.setBounds (0, 0, 10, 10);
            window.setMainContent (&centre, false);
            centre.addAndMakeVisible (besideTheMenu);
            besideTheMenu.setBounds (400, 300, 100, 40);
            besideTheMenu.onClick = [this] { ++clicksBesideTheMenu; };
        }

        /** The open menu: the one inside a container over the content. */
        MainMenu* menu()
        {
            for (auto* child : content().getChildren())
                if (auto* container = dynamic_cast<OverlayPlacer::Container*> (child))
                    if (auto* m = dynamic_cast<MainMenu*> (container->getOverlay()))
                        return m;
            return nullptr;
        }

        /** Until the menu has slid in to its place under the bar. */
        void waitUntilOpen()
        {
            EXPECT_TRUE (pumpUntil ([this] { return menu() != nullptr && menuArea().getX() == 0; }));
            pump();
        }

        /** Until the menu has slid out and its container is gone. */
        void waitUntilClosed()
        {
            EXPECT_TRUE (pumpUntil ([this] { return menu() == nullptr; }));
            pump();
        }

        MainMenuButton& button() { return bar.getImpl()->getMainMenuButton(); }
        juce::Rectangle<int> menuArea() { return window.getLocalArea (menu(), menu()->getLocalBounds()); }

        WindowHooks hooks;
        juce::Component centre;
        juce::TextButton besideTheMenu;
        int clicksBesideTheMenu = 0;
    };

    RecordingCommandTarget target;
    Vendrall::ViewStateController* controller = nullptr;
};

TEST_F (MainMenus, TheValueIsOnWhileTheMenuIsOpenOrThePreferencesAreShownAndWritingItActsOnThoseTwo)
{
    struct Case
    {
        bool menuShowing;
        MainWindowContent content;
        bool value;
        bool written;
        bool menuShowingAfter;
        MainWindowContent contentAfter;
    };
    using C = MainWindowContent;
    const Case cases[]{
        {false, C::mainView, false, true, true, C::mainView},
        {false, C::preferencesView, true, true, true, C::preferencesView},
        {true, C::libraryView, true, false, false, C::libraryView},
        // Closing the menu while the preferences are shown leaves the preferences.
        {true, C::preferencesView, true, false, false, C::preferencesView},
        {false, C::preferencesView, true, false, false, C::mainView},
        {false, C::libraryView, false, false, false, C::libraryView},
        {false, C::mainView, false, false, false, C::mainView},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int)c.menuShowing) + " " + juce::String ((int)c.content) + " written " +
                      juce::String ((int)c.written));
        auto* source = new MainMenuIconEnablementValueSource (viewState());
        juce::Value value (source);
        viewState().isMainMenuShowing.set (c.menuShowing);
        viewState().mainWindowContent.set (c.content);
        EXPECT_EQ (static_cast<bool> (source->getValue()), c.value);

        source->setValue (c.written);
        EXPECT_EQ (viewState().isMainMenuShowing.get(), c.menuShowingAfter);
        EXPECT_EQ (viewState().mainWindowContent.get(), c.contentAfter);
    }
    viewState().isMainMenuShowing.set (false);
}

TEST_F (MainMenus, TheButtonOpensTheMenuWhichSlidesInFromTheLeftUnderTheBar)
{
    Window w (*this);
    auto& button = w.button();
    EXPECT_EQ (button.getName(), "MainMenu");
    EXPECT_EQ (Vendrall::Features::HelpOverlays::getTooltipId (button), "tooltipMainMenu");
    EXPECT_EQ (Vendrall::Features::HelpOverlays::getTooltipMode (button).value(), 1);
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (7, 2, 27, 27));
    const auto* closedImage = button.getCurrentImage();
    ASSERT_NE (closedImage, nullptr);
    EXPECT_FALSE (button.getToggleState());

    // The press and release without the message loop in between: the slide's timer may move the
    // menu at the first turn of the loop, all the way on a machine that kept the test waiting.
    const auto centre = w.centreOf (button);
    mouseEvent (w.peer(), centre, juce::ModifierKeys());
    mouseEvent (w.peer(), centre, juce::ModifierKeys::leftButtonModifier);
    mouseEvent (w.peer(), centre, juce::ModifierKeys());
    EXPECT_TRUE (viewState().isMainMenuShowing.get());
    ASSERT_NE (w.menu(), nullptr);
    // It starts out of sight at the left and slides to its place under the bar.
    EXPECT_LT (w.menuArea().getX(), 0);
    EXPECT_EQ (w.menuArea().getY(), 32);
    w.waitUntilOpen();
    EXPECT_EQ (w.menuArea(), juce::Rectangle<int> (0, 32, 238, w.window.getHeight() - 32));
    ASSERT_EQ (w.window.getImpl().getOverlays().size(), 1u);
    EXPECT_EQ (w.window.getImpl().getOverlays()[0].getContainer()->getOverlay(), w.menu());
    // The button shows its second image while the menu is open.
    EXPECT_TRUE (button.getToggleState());
    EXPECT_NE (button.getCurrentImage(), closedImage);

    // A click beside the menu closes it and does not reach the button beneath; it slides out.
    click (w.peer(), w.centreOf (w.besideTheMenu));
    EXPECT_FALSE (viewState().isMainMenuShowing.get());
    ASSERT_NE (w.menu(), nullptr);
    w.waitUntilClosed();
    EXPECT_EQ (w.menu(), nullptr);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getCurrentImage(), closedImage);

    // The button beside the menu does get clicks once the menu is gone.
    EXPECT_EQ (w.clicksBesideTheMenu, 0);
    click (w.peer(), w.centreOf (w.besideTheMenu));
    EXPECT_EQ (w.clicksBesideTheMenu, 1);
    EXPECT_TRUE (target.performed.empty());
}

TEST_F (MainMenus, TheMenuOpensFromThePropertyAndClosesByEscapeAndByTheProperty)
{
    Window w (*this);
    for (const bool byEscape : {true, false})
    {
        SCOPED_TRACE (byEscape ? "Escape" : "property");
        viewState().isMainMenuShowing.set (true);
        ASSERT_NE (w.menu(), nullptr);
        w.waitUntilOpen();
        EXPECT_TRUE (w.button().getToggleState());

        // Escape goes to the container, which took the keyboard focus when it opened. (Under a bare X
        // server the window's own focus events may take that focus back later, so the key is handed to
        // the container as the window would hand it.)
        const auto& open = w.window.getImpl().getOverlays();
        ASSERT_EQ (open.size(), 1u);
        ASSERT_NE (open[0].getContainer(), nullptr);
        EXPECT_TRUE (open[0].getContainer()->getWantsKeyboardFocus());
        if (byEscape)
            EXPECT_TRUE (open[0].getContainer()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            viewState().isMainMenuShowing.set (false);
        EXPECT_FALSE (viewState().isMainMenuShowing.get());
        w.waitUntilClosed();
        EXPECT_EQ (w.menu(), nullptr);
        EXPECT_FALSE (w.button().getToggleState());
    }
}

TEST_F (MainMenus, AnEntryInvokesItsCommandAndClosesTheMenu)
{
    Window w (*this);
    struct Case
    {
        int entry;
        juce::CommandID command;
        const char* caption;
    };
    const Case cases[]{{MainMenu::currentProject, 100001, "CURRENT PROJECT"},
                       {MainMenu::projectHistory, 100007, "PROJECT HISTORY"},
                       {MainMenu::open, 100000, "OPEN"},
                       {MainMenu::settings, 100002, "SETTINGS"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.caption);
        target.performed.clear();
        viewState().isMainMenuShowing.set (true);
        w.waitUntilOpen();
        auto* menu = w.menu();
        ASSERT_NE (menu, nullptr);
        auto& entry = menu->getEntry (c.entry);
        EXPECT_EQ (entry.getCaption().getText(), c.caption);
        EXPECT_EQ (entry.getCommandID(), c.command);

        click (w.peer(), w.centreOf (entry));
        EXPECT_FALSE (viewState().isMainMenuShowing.get());
        w.waitUntilClosed();
        EXPECT_EQ (target.performed, std::vector<juce::CommandID> ({c.command}));
        EXPECT_EQ (w.menu(), nullptr);
    }
}

TEST_F (MainMenus, AnUnavailableCommandLeavesItsEntryDisabledAndUnclickable)
{
    target.disabled.insert (100007);
    application->getCommandManager().commandStatusChanged();
    Window w (*this);
    viewState().isMainMenuShowing.set (true);
    w.waitUntilOpen();
    auto& history = w.menu()->getEntry (MainMenu::projectHistory);
    EXPECT_FALSE (history.isEnabled());
    EXPECT_TRUE (w.menu()->getEntry (MainMenu::open).isEnabled());

    click (w.peer(), w.centreOf (history));
    pump (slideWaitMs);
    EXPECT_TRUE (target.performed.empty());
    EXPECT_TRUE (viewState().isMainMenuShowing.get());
    EXPECT_NE (w.menu(), nullptr);
}

TEST_F (MainMenus, ClosingAllOverlaysRemovesTheMenuAtOnceAndResetsTheProperty)
{
    Window w (*this);
    click (w.peer(), w.centreOf (w.button()));
    ASSERT_NE (w.menu(), nullptr);

    // While it is still sliding in: gone at once, without sliding out.
    w.window.closeAllOverlays();
    EXPECT_EQ (w.menu(), nullptr);
    EXPECT_FALSE (viewState().isMainMenuShowing.get());
    EXPECT_TRUE (w.window.getImpl().getOverlays().empty());
    pump (100);
    EXPECT_FALSE (w.button().getToggleState());

    // The application's own closing (a quit, a restart) reaches the window's list.
    click (w.peer(), w.centreOf (w.button()));
    ASSERT_NE (w.menu(), nullptr);
    application->closeAllOverlays();
    EXPECT_EQ (w.menu(), nullptr);
    EXPECT_FALSE (viewState().isMainMenuShowing.get());
    pump (100);

    // The export menu is one of the window's overlays as well.
    click (w.peer(), w.centreOf (w.bar.getImpl()->getExportMenuButton()));
    EXPECT_TRUE (viewState().isExportMenuShowing.get());
    ASSERT_EQ (w.window.getImpl().getOverlays().size(), 1u);
    w.window.closeAllOverlays();
    EXPECT_FALSE (viewState().isExportMenuShowing.get());
    EXPECT_FALSE (w.bar.getImpl()->getExportMenuButton().getToggleState());
    EXPECT_TRUE (w.window.getImpl().getOverlays().empty());
}

TEST_F (MainMenus, InThePreferencesTheButtonStaysLitAndAClickShowsTheMainView)
{
    Window w (*this);
    viewState().isMainMenuShowing.set (true);
    w.waitUntilOpen();
    click (w.peer(), w.centreOf (w.menu()->getEntry (MainMenu::settings)));
    w.waitUntilClosed();
    EXPECT_EQ (target.performed, std::vector<juce::CommandID> ({100002}));
    // What the preferences command does.
    viewState().mainWindowContent.set (MainWindowContent::preferencesView);
    pump (50);
    EXPECT_EQ (w.menu(), nullptr);
    EXPECT_TRUE (w.button().getToggleState());

    click (w.peer(), w.centreOf (w.button()));
    pump (50);
    EXPECT_EQ (viewState().mainWindowContent.get(), MainWindowContent::mainView);
    EXPECT_FALSE (viewState().isMainMenuShowing.get());
    EXPECT_EQ (w.menu(), nullptr);
    EXPECT_FALSE (w.button().getToggleState());
}

TEST_F (MainMenus, AfterQuittingNoEntryIsAttachedToTheCommandManager)
{
    Window w (*this);
    const int listenersBefore = application->getNumListeners();
    viewState().isMainMenuShowing.set (true);
    w.waitUntilOpen();
    auto* menu = w.menu();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->isRegistered());
    EXPECT_EQ (application->getNumListeners(), listenersBefore + 1);
    target.disabled.insert (100000);
    application->getCommandManager().commandStatusChanged();
    pump (50);
    ASSERT_FALSE (menu->getEntry (MainMenu::open).isEnabled());

    application->callListeners ([] (Vendrall::Application::Listener& l) { l.applicationQuitting(); });
    EXPECT_FALSE (menu->isRegistered());
    EXPECT_EQ (application->getNumListeners(), listenersBefore);
    for (int i = 0; i < MainMenu::numEntries; ++i)
    {
        EXPECT_EQ (menu->getEntry (i).getCommandID(), 0) << i;
        EXPECT_TRUE (menu->getEntry (i).isEnabled()) << i;
    }
    // Status changes of the commands no longer reach the entries.
    target.disabled.insert (100001);
    application->getCommandManager().commandStatusChanged();
    pump (50);
    EXPECT_TRUE (menu->getEntry (MainMenu::currentProject).isEnabled());
    // The menu no longer follows the property either; the window's closing takes it down.
    viewState().isMainMenuShowing.set (false);
    w.waitUntilOpen();
    EXPECT_EQ (w.menu(), menu);
    w.window.closeAllOverlays();
    EXPECT_EQ (w.menu(), nullptr);
}

TEST_F (MainMenus, EntriesStackAtTheTopWithTheSettingsAtTheBottomAndLookAsTheirPicture)
{
    model().settings.lastMainWindowBounds.set ({60, 40, 1200, 700});
    Window w (*this);
    viewState().isMainMenuShowing.set (true);
    pump (slideWaitMs);
    auto* menu = w.menu();
    ASSERT_NE (menu, nullptr);
    const int h = 700 - 32;
    ASSERT_EQ (menu->getHeight(), h);

    EXPECT_EQ (menu->getEntry (MainMenu::currentProject).getBounds(), juce::Rectangle<int> (5, 5, 228, 58));
    EXPECT_EQ (menu->getEntry (MainMenu::projectHistory).getBounds(), juce::Rectangle<int> (5, 73, 228, 58));
    EXPECT_EQ (menu->getEntry (MainMenu::open).getBounds(), juce::Rectangle<int> (5, 141, 228, 58));
    EXPECT_EQ (menu->getSeparator (0).getBounds(), juce::Rectangle<int> (0, 204, 238, 4));
    EXPECT_EQ (menu->getSeparator (1).getBounds(), juce::Rectangle<int> (0, h - 63 - 4, 238, 4));
    EXPECT_EQ (menu->getEntry (MainMenu::settings).getBounds(), juce::Rectangle<int> (5, h - 58, 228, 53));

    // In an entry: 14 pixels, the 23 × 23 icon centred across the row, 14 pixels, the caption.
    auto& entry = menu->getEntry (MainMenu::open);
    ASSERT_NE (entry.getIcon(), nullptr);
    const auto* icon = entry.getIcon();
    EXPECT_EQ (entry.getIconArea(), juce::Rectangle<float> (0.0f, 0.0f, 23.0f, 23.0f));
    EXPECT_EQ (entry.getIconArea().transformedBy (icon->getTransform()),
               juce::Rectangle<float> (14.0f, 17.5f, 23.0f, 23.0f));
    EXPECT_EQ (entry.getCaption().getBounds(), juce::Rectangle<int> (51, 0, 228 - 51, 58));
    EXPECT_EQ (entry.getCaption().findColour (juce::Label::textColourId),
               lookAndFeel.findColour (ostrel::Vendrall::Appearance::Palette::textColourId));

    // Under the pointer an entry is drawn dimmed.
    EXPECT_EQ (entry.getComponentEffect(), nullptr);
    moveTo (w.peer(), w.centreOf (entry));
    EXPECT_NE (entry.getComponentEffect(), nullptr);
    moveTo (w.peer(), w.centreOf (w.besideTheMenu).translated (300.0f, 0.0f));
    EXPECT_EQ (entry.getComponentEffect(), nullptr);

    const auto picture = w.content().createComponentSnapshot ({0, 0, 480, 700}, true, 1.0f);
    Vendrall::testing::keepScreenshot (picture, "main-menu-open.png");
    expectMatchesReference (picture, testData.getChildFile ("main-menu-open.png"));
}

} // namespace
