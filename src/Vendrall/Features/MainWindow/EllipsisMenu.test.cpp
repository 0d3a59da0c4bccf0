#include "EllipsisMenu.h"
#include "EllipsisMenuButton.h"
#include "TopBar.h"
#include "ViewsTestData.h"
#include "ViewsTestSupport.h"

#include <Vendrall/Appearance/SeparatorLine.h>
#include <Vendrall/Overlays/TooltipIds.h>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::EllipsisMenu;
using Vendrall::EllipsisMenuButton;
using Vendrall::Model::MainWindowContent;
using Vendrall::testing::RecordingCommandTarget;
using Vendrall::Views::TopBar;

using Vendrall::testing::testData;

const std::vector<juce::CommandID> menuCommands{100003, 100020, 100021, 100022, 100023,
                                                100024, 100025, 100026, 100027, 100028};

constexpr int windowWidth = 1000;
// The menu unfolds and folds in 150 ms; a check that nothing changes waits this long.
constexpr int unfoldWaitMs = 400;

/** A window whose content is a top bar over an empty view, as the main window's content is. */
struct MenuWindow
{
    explicit MenuWindow (Vendrall::Application& application) : window ({60, 40, windowWidth, 600})
    {
        window.addAndMakeVisible (bar);
        bar.setBounds (0, 0, windowWidth, TopBar::barHeight);
        bar.initialise (application);
        pump (30);
    }

    /** Until the open menu has unfolded to its full height and shows fully. */
    void waitUntilSettled()
    {
        EXPECT_TRUE (pumpUntil (
            [this]
            {
                auto* m = menu();
                return m != nullptr && m->juce::Component::getHeight() == m->getHeight() &&
                       m->getAlpha() == 1.0f;
            }));
        pump();
    }

    /** Until the menu has folded and its container is gone. */
    void waitUntilClosed()
    {
        EXPECT_TRUE (pumpUntil ([this] { return menu() == nullptr; }));
        pump();
    }

    EllipsisMenuButton& button() { return bar.getImpl()->getExportMenuButton(); }
    juce::Point<float> buttonCentre() { return button().getBounds().getCentre().toFloat(); }

    /** The open menu: the only one inside a container over the window. */
    EllipsisMenu* menu() const
    {
        for (auto* child : window.getChildren())
            if (auto* container = dynamic_cast<OverlayPlacer::Container*> (child))
                return dynamic_cast<EllipsisMenu*> (container->getOverlay());
        return nullptr;
    }

    /** The centre of a component inside the menu, in the window. */
    juce::Point<float> centreOf (juce::Component& c) const
    {
        return window.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    TestWindow window;
    TopBar bar;
};

struct EllipsisMenus : Vendrall::testing::ViewTest
{
    EllipsisMenus() : target (menuCommands)
    {
        offerCommands (target);
        // Hiding the export menu goes through the view's controller, which installs the settings' colour
        // theme; the pictures keep the test's own.
        application->addController (std::make_unique<Vendrall::ViewStateController> (*application));
        Vendrall::Appearance::applyColourScheme (0, lookAndFeel);
    }
    ~EllipsisMenus() override { withdrawCommands(); }

    Vendrall::Model::ViewState& viewState() { return model().file.getViewState(); }

    RecordingCommandTarget target;
};

TEST_F (EllipsisMenus, HeightsCountHeaderGapEntriesSubEntriesAndSeparatorsHiddenOnesToo)
{
    auto main = EllipsisMenuButton::createMenu (*application, 1);
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (main->getHeader().getLabel().getText(), "Export");
    EXPECT_EQ (main->getNumRows(), 9);
    EXPECT_EQ (main->getHeight(), 38 + 4 + 5 * 36 + 4 * 3); // 234

    auto* notes = main->findEntry ("MIDI Notes");
    ASSERT_NE (notes, nullptr);
    main->setBounds (0, 0, 223, main->getHeight());
    main->toggleEntry (*notes);
    EXPECT_EQ (main->getHeight(), 234 + 3 * 39); // 351
    EXPECT_EQ (main->juce::Component::getHeight(), 351);
    EXPECT_EQ (main->getY(), 0);

    auto library = EllipsisMenuButton::createMenu (*application, 2);
    ASSERT_NE (library, nullptr);
    EXPECT_EQ (library->getHeader().getLabel().getText(), "Selected project");
    EXPECT_EQ (library->getHeight(), 78);

    for (const int content : {0, 3, 4})
        EXPECT_EQ (EllipsisMenuButton::createMenu (*application, content), nullptr) << content;
}

TEST_F (EllipsisMenus, MenusOfferTheTextsAndCommandsOfTheirView)
{
    struct Row
    {
        const char* entry;
        const char* sub; // null for the entry's own row
        juce::CommandID command;
    };
    const Row rows[]{
        {"Project", nullptr, 100020},          {"Audio Loop", nullptr, 100021},
        {"MIDI Notes", "Song", 100022},        {"MIDI Notes", "Loop", 100023},
        {"MIDI Notes", "Loop & Open", 100024}, {"MIDI Chords", "Song", 100025},
        {"MIDI Chords", "Loop", 100026},       {"Lead sheet", "Song", 100027},
        {"Lead sheet", "Loop", 100028},
    };
    auto menu = EllipsisMenuButton::createMenu (*application, 1);
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.entry) + " / " + (r.sub != nullptr ? r.sub : ""));
        auto* entry = menu->findEntry (r.entry);
        ASSERT_NE (entry, nullptr);
        if (r.sub == nullptr)
        {
            EXPECT_FALSE (entry->hasSubEntries());
            EXPECT_EQ (entry->getMainButton().getCommandID(), r.command);
            continue;
        }
        EXPECT_EQ (entry->getMainButton().getCommandID(), 0);
        bool found = false;
        for (int i = 0; i < entry->getNumSubEntries(); ++i)
            if (entry->getSubEntry (i).getButtonText() == r.sub)
            {
                found = true;
                EXPECT_EQ (entry->getSubEntry (i).getCommandID(), r.command);
            }
        EXPECT_TRUE (found);
    }
    // Separators between the five entries, nowhere else.
    for (int i = 0; i < menu->getNumRows(); ++i)
        EXPECT_EQ (dynamic_cast<Vendrall::SeparatorLine*> (menu->getRow (i)) != nullptr, i % 2 == 1) << i;

    auto library = EllipsisMenuButton::createMenu (*application, 2);
    ASSERT_EQ (library->getNumRows(), 1);
    auto* remove = library->findEntry ("Remove");
    ASSERT_NE (remove, nullptr);
    EXPECT_EQ (remove->getMainButton().getCommandID(), 100003);

    // A sub-entry for an entry that does not exist is dropped.
    library->addSubEntry ("Nothing", "Song", 100022);
    EXPECT_FALSE (remove->hasSubEntries());
    EXPECT_EQ (library->getHeight(), 78);
}

TEST_F (EllipsisMenus, TheExpandIconAppearsWithTheFirstSubEntryAtTheRightEndOfTheFirstRow)
{
    EllipsisMenu menu (*application, "Header");
    auto& entry = menu.addEntry ("Entry", 0);
    EXPECT_EQ (entry.getExpandIcon().getParentComponent(), nullptr);
    EXPECT_FALSE (entry.getExpandIcon().isVisible());

    entry.addSubEntry ("Sub", 100022, application->getCommandManager());
    menu.setBounds (0, 0, 223, menu.getHeight());
    EXPECT_EQ (entry.getExpandIcon().getParentComponent(), &entry);
    EXPECT_TRUE (entry.getExpandIcon().isVisible());
    EXPECT_FALSE (entry.getSubEntry (0).isVisible());

    // First row: 30 in from the left, 20 from the right. The icon is as wide as the chevron drawn in
    // it plus one pixel: the stroke from x 7.83 to 19.17 with round caps of width 1.93 covers 13.27.
    EXPECT_EQ (entry.getMainButton().getBounds(), juce::Rectangle<int> (30, 0, 223 - 50, 36));
    EXPECT_EQ (entry.getExpandIcon().getBounds(), juce::Rectangle<int> (223 - 20 - 14, 0, 14, 36));
    bool clicks = true, childClicks = true;
    entry.getExpandIcon().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    menu.toggleEntry (entry);
    EXPECT_TRUE (entry.getExpandIcon().getToggleState());
    EXPECT_TRUE (entry.getSubEntry (0).isVisible());
    EXPECT_EQ (entry.getSubEntry (0).getBounds(), juce::Rectangle<int> (40, 36, 223 - 60, 39));
}

TEST_F (EllipsisMenus, TheButtonIsEnabledOnlyForTheMainAndTheLibraryViewAndCarriesItsTooltipId)
{
    MenuWindow w (*application);
    auto& button = w.button();
    EXPECT_EQ (button.getName(), "EllipsisMenu");
    EXPECT_EQ (Vendrall::Features::HelpOverlays::getTooltipId (button), "tooltipEllipsisMenu");
    EXPECT_EQ (Vendrall::Features::HelpOverlays::getTooltipMode (button).value(), 1);
    EXPECT_TRUE (button.isEnabled()); // until the content is first set

    const std::pair<MainWindowContent, bool> cases[]{
        {MainWindowContent::preferencesView, false}, {MainWindowContent::mainView, true},
        {MainWindowContent::libraryView, true},      {MainWindowContent::none, false},
        {MainWindowContent::libraryView, true},      {MainWindowContent::preferencesView, false},
    };
    for (const auto& [content, enabled] : cases)
    {
        viewState().mainWindowContent.set (content);
        EXPECT_EQ (button.isEnabled(), enabled) << static_cast<int> (content);
    }

    // Before any content is set a click opens nothing.
    MenuWindow fresh (*application);
    viewState().mainWindowContent.set (MainWindowContent::none);
    fresh.button().setEnabled (true);
    fresh.button().triggerClick();
    pump (50);
    EXPECT_EQ (fresh.menu(), nullptr);
    EXPECT_FALSE (viewState().isExportMenuShowing.get());
}

TEST_F (EllipsisMenus, TheMenuUnfoldsUnderTheBarRightAlignedAndASecondClickClosesIt)
{
    viewState().mainWindowContent.set (MainWindowContent::mainView);
    MenuWindow w (*application);
    std::vector<OverlayPlacer::HideToken> registered;
    w.button().registerOpenOverlay = [&] (const OverlayPlacer::HideToken& token)
    { registered.push_back (token); };

    // The click without a turn of the message loop: the unfolding steps on a timer, so the menu is seen
    // as it starts.
    const auto left = juce::ModifierKeys::leftButtonModifier;
    mouseEvent (w.window.peer(), w.buttonCentre(), {});
    mouseEvent (w.window.peer(), w.buttonCentre(), left);
    mouseEvent (w.window.peer(), w.buttonCentre(), {});
    auto* menu = w.menu();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (viewState().isExportMenuShowing.get());
    EXPECT_TRUE (w.button().getToggleState());
    ASSERT_EQ (registered.size(), 1u);
    EXPECT_EQ (registered[0].getContainer()->getOverlay(), menu);

    // It starts as a line under the bar, unseen, and grows downwards as it fades in.
    EXPECT_EQ (w.window.getLocalArea (menu, menu->getLocalBounds()),
               juce::Rectangle<int> (windowWidth - 223, 32, 223, 0));
    EXPECT_EQ (menu->getAlpha(), 0.0f);
    w.waitUntilSettled();
    EXPECT_EQ (w.window.getLocalArea (menu, menu->getLocalBounds()),
               juce::Rectangle<int> (windowWidth - 223, 32, 223, 234));
    EXPECT_FLOAT_EQ (menu->getAlpha(), 1.0f);

    // The button lies under the menu's container now: the second click lands there and closes the menu.
    click (w.window.peer(), w.buttonCentre());
    w.waitUntilClosed();
    EXPECT_EQ (w.menu(), nullptr);
    EXPECT_FALSE (viewState().isExportMenuShowing.get());
    EXPECT_FALSE (w.button().getToggleState());
    EXPECT_TRUE (registered[0].isEmpty());
    EXPECT_TRUE (target.performed.empty());
}

TEST_F (EllipsisMenus, OneEntryIsExpandedAtATimeItsSeparatorHidesAndSubEntriesInvokeTheirCommands)
{
    viewState().mainWindowContent.set (MainWindowContent::mainView);
    target.disabled.insert (100023); // the notes of the loop cannot be exported
    application->getCommandManager().commandStatusChanged();
    MenuWindow w (*application);
    click (w.window.peer(), w.buttonCentre());
    w.waitUntilSettled();
    auto* menu = w.menu();
    ASSERT_NE (menu, nullptr);
    auto& notes = *menu->findEntry ("MIDI Notes");
    auto& chords = *menu->findEntry ("MIDI Chords");
    auto* lineUnderNotes = menu->getRow (5);
    auto* lineUnderChords = menu->getRow (7);

    // Clicking the first row of an expandable entry keeps the menu open and grows it downwards.
    click (w.window.peer(), w.centreOf (notes.getMainButton()));
    w.waitUntilSettled();
    ASSERT_EQ (w.menu(), menu);
    EXPECT_TRUE (notes.isExpanded());
    EXPECT_EQ (w.window.getLocalArea (menu, menu->getLocalBounds()),
               juce::Rectangle<int> (windowWidth - 223, 32, 223, 351));
    EXPECT_FALSE (lineUnderNotes->isVisible());
    EXPECT_TRUE (lineUnderChords->isVisible());

    click (w.window.peer(), w.centreOf (chords.getMainButton()));
    w.waitUntilSettled();
    EXPECT_FALSE (notes.isExpanded());
    EXPECT_TRUE (chords.isExpanded());
    EXPECT_TRUE (lineUnderNotes->isVisible());
    EXPECT_FALSE (lineUnderChords->isVisible());
    EXPECT_EQ (menu->juce::Component::getHeight(), 234 + 2 * 39);

    // Collapsing shows every line again.
    click (w.window.peer(), w.centreOf (chords.getMainButton()));
    w.waitUntilSettled();
    EXPECT_FALSE (chords.isExpanded());
    EXPECT_TRUE (lineUnderChords->isVisible());
    EXPECT_EQ (menu->juce::Component::getHeight(), 234);

    // An unavailable sub-entry is disabled and a click on it does nothing.
    click (w.window.peer(), w.centreOf (notes.getMainButton()));
    w.waitUntilSettled();
    auto& loopNotes = notes.getSubEntry (1);
    EXPECT_FALSE (loopNotes.isEnabled());
    EXPECT_TRUE (notes.getSubEntry (0).isEnabled());
    click (w.window.peer(), w.centreOf (loopNotes));
    pump (unfoldWaitMs);
    EXPECT_TRUE (target.performed.empty());
    EXPECT_EQ (w.menu(), menu);
    Vendrall::testing::keepScreenshot (render (*menu), "export-menu-expanded.png");
    expectMatchesReference (render (*menu), testData.getChildFile ("export-menu-expanded.png"));

    // An available one invokes its command and closes the menu.
    click (w.window.peer(), w.centreOf (notes.getSubEntry (2)));
    w.waitUntilClosed();
    EXPECT_EQ (target.performed, std::vector<juce::CommandID> ({100024}));
    EXPECT_EQ (w.menu(), nullptr);
    EXPECT_FALSE (viewState().isExportMenuShowing.get());
    EXPECT_FALSE (w.button().getToggleState());
}

TEST_F (EllipsisMenus, ADisabledEntryIsDrawnAtHalfTheTextAlpha)
{
    target.disabled.insert (100021);
    application->getCommandManager().commandStatusChanged();
    pump (30);
    auto menu = EllipsisMenuButton::createMenu (*application, 1);
    menu->setBounds (0, 0, 223, menu->getHeight());
    pump (30);
    auto& project = menu->findEntry ("Project")->getMainButton();
    auto& loop = menu->findEntry ("Audio Loop")->getMainButton();
    ASSERT_TRUE (project.isEnabled());
    ASSERT_FALSE (loop.isEnabled());

    // The darkest text pixel over the menu's background, as a share of the full text colour.
    const auto strongest = [] (juce::Component& c)
    {
        const auto image = render (c);
        int most = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                most = juce::jmax (most, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
        return most;
    };
    const int full = strongest (project), dimmed = strongest (loop);
    EXPECT_GE (full, 250);
    EXPECT_NEAR (dimmed, full / 2, 3);
}

TEST_F (EllipsisMenus, ClosingTheRegisteredContainerAtOnceClosesTheMenuAndResetsTheProperty)
{
    viewState().mainWindowContent.set (MainWindowContent::libraryView);
    MenuWindow w (*application);
    std::vector<OverlayPlacer::HideToken> registered;
    w.button().registerOpenOverlay = [&] (const OverlayPlacer::HideToken& token)
    { registered.push_back (token); };
    click (w.window.peer(), w.buttonCentre());
    ASSERT_NE (w.menu(), nullptr);
    ASSERT_EQ (registered.size(), 1u);

    // As the window closes every open overlay before a quit: at once, without the fold.
    registered[0].getContainer()->hide (false, true);
    EXPECT_EQ (w.menu(), nullptr);
    EXPECT_FALSE (viewState().isExportMenuShowing.get());
    EXPECT_FALSE (w.button().getToggleState());
}

TEST_F (EllipsisMenus, WithoutAContainerTheButtonStaysOffAndThePropertyFalse)
{
    viewState().mainWindowContent.set (MainWindowContent::mainView);
    // A window without content gives the overlay placer nothing to put a container on.
    juce::ResizableWindow window ("bare", false);
    TopBar bar;
    window.juce::Component::addAndMakeVisible (bar);
    bar.setBounds (0, 0, 800, 32);
    bar.initialise (*application);
    int registrations = 0;
    bar.getImpl()->getExportMenuButton().registerOpenOverlay = [&] (const OverlayPlacer::HideToken&)
    { ++registrations; };

    bar.getImpl()->getExportMenuButton().triggerClick();
    pump (50);
    EXPECT_FALSE (viewState().isExportMenuShowing.get());
    EXPECT_FALSE (bar.getImpl()->getExportMenuButton().getToggleState());
    EXPECT_EQ (registrations, 0);
    EXPECT_EQ (window.getNumChildComponents(), 1 + (window.getContentComponent() != nullptr ? 1 : 0));
}

TEST_F (EllipsisMenus, QuittingEmptiesTheMenuAndItLeavesTheApplicationListeners)
{
    const int before = application->getNumListeners();
    auto menu = EllipsisMenuButton::createMenu (*application, 1);
    EXPECT_EQ (application->getNumListeners(), before + 1);

    application->callListeners ([] (Vendrall::Application::Listener& l) { l.applicationQuitting(); });
    EXPECT_EQ (menu->getNumRows(), 0);
    EXPECT_EQ (menu->getHeight(), 42);
    EXPECT_EQ (application->getNumListeners(), before);
    menu = nullptr;
    EXPECT_EQ (application->getNumListeners(), before);
}

} // namespace
