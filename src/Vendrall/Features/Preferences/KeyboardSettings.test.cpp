/*
 * Drives the keyboard-shortcut group through the real main window, with clicks and key presses
 * sent to its peer as a user gives them, and compares the application's key-mapping set with what
 * the rows show. The fixture builds application, window and features in a fixed order and takes
 * them down in the destructor; its helpers find rows, open the edit overlay, choose from a box's
 * menu and answer confirmations. Since the mapping set reports changes by message, the tests wait
 * on a condition instead of reading the rows straight after an edit. Each test starts from a fresh
 * fixture, and two picture tests compare rendered images for both colour themes.
 */
#include "KeyboardSettings.h"
#include "Page.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/HelpOverlays/Feature.h>
#include <Vendrall/Features/MainView/Commands.h>
#include <Vendrall/Features/MainView/MainViewTestSupport.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/MessageOverlay.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>
#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>

#include <set>

namespace
{
using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::Preferences;
using Row = KeyboardSettings::CommandComponent;
using EditOverlay = Row::ValueComponent::EditOverlay;
using MainWindowContent = ostrel::Vendrall::Model::MainWindowContent;
namespace Ids = ostrel::Vendrall;

/** The main view's real command set, registered as the main-view feature registers it. */
struct MainViewCommands : FeatureBase
{
    // The base gets a pointer to a member of this object. That stays valid because the feature is
    // made on the heap and handed over as a unique_ptr, so it is not moved afterwards.
    explicit MainViewCommands (Application& application)
    {
        Features::MainView::addMainViewCommands (target, application, throttle);
        commandTarget = &target;
    }
    // Declared before the target, so it is destroyed after it: the commands added to the target
    // were given this throttle.
    Features::MainView::ScrollThrottle throttle;
    CommandTarget target;
};

/**
    The features in the application's order around the page: the main view's commands before it, the help
    overlays after it, in the real main window ({60, 40, 1200, 700} of the screen, no window manager).
*/
struct KeyboardGroup : Vendrall::testing::ControllerTest
{
    // 1 is the dark theme and 0 the light one, as for the key-press boxes' look-and-feel. Icons,
    // colour scheme, model setting, default look-and-feel and strings are all in place before the
    // first component is made.
    explicit KeyboardGroup (int colourTheme = 1)
    {
        Appearance::applyIconTheme (colourTheme);
        Appearance::applyColourScheme (colourTheme, lookAndFeel);
        model().settings.colourTheme.set (colourTheme == 1 ? Model::ColourTheme::dark
                                                           : Model::ColourTheme::light);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // The current mappings take ownership of the strings, hence the release. They are English
        // because the tests compare visible texts such as "Add" and "RESTART".
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        application->addController (std::make_unique<EngineStateController> (*application));
        application->addController (std::make_unique<ViewStateController> (*application));

        bar =
            ostrel::Vendrall::Features::MainView::testing::openMainWindow (*application, {60, 40, 1200, 700});

        // The order decides which commands get a row: the group makes its rows while the
        // preferences feature is built, so commands of the main view are in and the help command,
        // registered afterwards, is not.
        application->addFeature (std::make_unique<MainViewCommands> (*application));
        application->addFeature (std::make_unique<Feature> (*application));
        application->addFeature (std::make_unique<Features::HelpOverlays::Feature> (*application));
        feature = application->getFeature<Feature>();
        viewState().mainWindowContent.set (MainWindowContent::preferencesView);
        ostrel::Vendrall::Features::MainView::testing::bringMainWindowToFront (*application);
        // Keys sent to the peer go to the focused component, so a test begins once the preferences
        // view has the focus.
        uitest::pumpUntil ([this] { return feature->getContent().hasKeyboardFocus (true); });
    }

    ~KeyboardGroup() override
    {
        // Overlays go first, while the window that holds them still exists, and the short pump
        // lets their closing run. The content is taken out of the window before the window closes.
        application->closeAllOverlays();
        // The search returns a list of its own, so hiding an overlay does not disturb the loop
        // over the window's children.
        for (auto* overlay : findOverlays<MessageOverlay>())
            OverlayFrame::hideThrough (overlay->getHideToken(), false, true);
        uitest::pump (20);
        window().setMainContent (nullptr, false);
        ostrel::Vendrall::Features::MainView::testing::closeMainWindow (*application, bar);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        // JUCE does not own the default look-and-feel. This one is a member and dies before the
        // base class part with the application, so the default is reset while the object still
        // exists.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // The result of the cast is used unchecked: the main window has to be open, which holds from
    // the constructor until the destructor closes it.
    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::ViewState& viewState() { return model().file.getViewState(); }
    juce::ApplicationCommandManager& commands() { return application->getCommandManager(); }
    juce::KeyPressMappingSet& mappings() { return *commands().getKeyMappings(); }
    Content& page() { return feature->getContent().getPage(); }
    // The keyboard group is the seventh entry of the page, a pair of header and group. If the
    // groups are reordered the reference cast throws instead of letting the tests run on another
    // group; the picture check uses the same index.
    KeyboardSettings& group() { return dynamic_cast<KeyboardSettings&> (*page().getGroups()[6].second); }

    // Null when the command has no row, as for one registered after the page was built. The rows
    // themselves stay for the life of the group, so the pointer may be kept across edits; the
    // key-press boxes inside a row may not.
    Row* rowOf (juce::CommandID id)
    {
        for (auto& [name, category] : group().getCategories())
            for (auto& row : category.rows)
                if (row->getCommandId() == id)
                    return row.get();
        return nullptr;
    }

    /** Scrolls the page so that the component is in view. */
    void scrollTo (juce::Component& c)
    {
        auto& viewport = feature->getContent().getViewport();
        // Leaves 100 pixels above the component: one at y 500 of the page gives a view position of
        // 400. The viewport limits the position to its content, so near either end of the page the
        // component lands elsewhere but is still in view.
        viewport.setViewPosition (0, page().getLocalArea (&c, c.getLocalBounds()).getY() - 100);
        uitest::pump (5);
    }

    // In the window's coordinates, which are those the peer expects for mouse events.
    juce::Point<float> centreOf (juce::Component& c)
    {
        return window().getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    void click (juce::Component& c) { uitest::click (peer(), centreOf (c)); }

    // Overlays of the given type in the window, from back to front. One whose container is already
    // closing is left out, so a test sees it as gone from the moment it starts to close, not when
    // its component is deleted.
    template <typename OverlayType> std::vector<OverlayType*> findOverlays()
    {
        std::vector<OverlayType*> found;
        if (auto* content = window().getContentComponent())
            for (auto* child : content->getChildren())
                if (auto* container = dynamic_cast<OverlayPlacer::Container*> (child))
                    if (!container->isClosing())
                        if (auto* overlay = dynamic_cast<OverlayType*> (container->getOverlay()))
                            found.push_back (overlay);
        return found;
    }

    // The frontmost edit overlay, or null when none is open.
    EditOverlay* editOverlay()
    {
        const auto found = findOverlays<EditOverlay>();
        return found.empty() ? nullptr : found.back();
    }

    /** The row's add button or its box's "Change", with a click as a user gives it; the overlay has the keys.
     */
    EditOverlay* openEditor (juce::CommandID id, int keyIndex)
    {
        // A negative index means the add button; from 0 on it is the position of the key press in
        // the row. Each step that fails gives null, so callers assert on the result before they
        // use it.
        auto* row = rowOf (id);
        if (row == nullptr)
            return nullptr;
        auto& keys = row->getKeyPresses();
        if (keyIndex < 0)
        {
            scrollTo (keys.getAddButton());
            click (keys.getAddButton());
        }
        else
        {
            if (!chooseFromMenu (id, keyIndex, Row::ValueComponent::KeyPressComponent::changeItem))
                return nullptr;
        }
        // Waiting for the overlay alone is not enough: a key pressed before it has the focus would
        // go to the page behind it and might run a command.
        if (!uitest::pumpUntil (
                [this] { return editOverlay() != nullptr && editOverlay()->hasKeyboardFocus (true); }))
            return nullptr;
        return editOverlay();
    }

    /**
        Opens the box's menu with a click (the menu opens inside the window) and chooses the item as a
        screen reader does: the menu ignores a mouse-up in its first quarter second, which a test would
        have to sit out.
    */
    bool chooseFromMenu (juce::CommandID id, int keyIndex, int itemId)
    {
        // Looked up again after scrolling: a change message of the mapping set may rebuild the row's boxes
        // while messages are served, and a user only ever clicks a box that is there.
        const auto boxOf = [this, id, keyIndex]() -> juce::ComboBox&
        {
            return rowOf (id)
                ->getKeyPresses()
                .getKeyPressComponents()
                .at (static_cast<size_t> (keyIndex))
                ->getComboBox();
        };
        scrollTo (boxOf());
        auto& box = boxOf();
        // Read before the click, so that nothing after it needs the box, which a rebuild could
        // delete while messages are served.
        const auto numItems = box.getNumItems();
        const auto itemIndex = box.indexOfItemId (itemId);
        auto* content = window().getContentComponent();
        // The menu is recognised as a child the window content did not have before the click;
        // being the newest, it is the last one.
        const auto before = content->getNumChildComponents();
        click (box);
        if (!uitest::pumpUntil ([&] { return content->getNumChildComponents() > before; }))
            return false;
        // Turns null when the menu is deleted, which the waits below rely on: the first must not
        // touch a menu that has gone, and the last takes its disappearance as the sign that the
        // choice was made.
        juce::Component::SafePointer<juce::Component> menu (
            content->getChildComponent (content->getNumChildComponents() - 1));
        if (!uitest::pumpUntil ([&] { return menu != nullptr && menu->getNumChildComponents() >= numItems; }))
            return false;
        // Once the menu has at least as many children as the box has items, the item's index in
        // the box is used as its child index in the menu.
        auto* handler = menu->getChildComponent (itemIndex)->getAccessibilityHandler();
        if (handler == nullptr || !handler->getActions().invoke (juce::AccessibilityActionType::press))
            return false;
        return uitest::pumpUntil ([&] { return menu == nullptr; });
    }

    /** The combination as the window system would deliver it, and whether it was used. */
    bool press (const juce::KeyPress& key) { return uitest::pressKey (peer(), key); }

    /** Answers the confirmation of a re-assignment with the given button. */
    bool answer (MessageOverlay::Options::Buttons button)
    {
        // The confirmation opens in answer to the editor's OK and may take some messages to
        // appear. Waiting afterwards until none is left keeps the next step from clicking on a
        // message that is still open.
        if (!uitest::pumpUntil ([this] { return !findOverlays<MessageOverlay>().empty(); }))
            return false;
        auto* message = findOverlays<MessageOverlay>().back();
        click (button == MessageOverlay::Options::ok ? static_cast<juce::Button&> (message->getOkButton())
                                                     : message->getCancelButton());
        return uitest::pumpUntil ([this] { return findOverlays<MessageOverlay>().empty(); });
    }

    // In the mapping set's order and in upper case, the form in which the boxes show them, so the
    // result can be compared directly with that of boxesOf.
    juce::StringArray keysOf (juce::CommandID id)
    {
        juce::StringArray texts;
        for (const auto& key : mappings().getKeyPressesAssignedToCommand (id))
            texts.add (key.getTextDescription().toUpperCase());
        return texts;
    }

    // The command must have a row; the result of rowOf is not checked here.
    juce::StringArray boxesOf (juce::CommandID id)
    {
        juce::StringArray texts;
        for (auto& box : rowOf (id)->getKeyPresses().getKeyPressComponents())
            texts.add (box->getComboBox().getText());
        return texts;
    }

    /** Every row shows what the mapping set holds, once the set's change messages are served. */
    bool rowsShowTheMappings()
    {
        // A row rebuilds its boxes when the set's change message arrives, which is after the edit
        // itself. The comparison is therefore repeated until all rows agree, order of the key
        // presses included, or the wait gives up.
        return uitest::pumpUntil (
            [this]
            {
                for (auto& [name, category] : group().getCategories())
                    for (auto& row : category.rows)
                        if (boxesOf (row->getCommandId()) != keysOf (row->getCommandId()))
                            return false;
                return true;
            });
    }

    RobotoTypefaceLookAndFeel lookAndFeel;
    std::unique_ptr<Views::TopBar> bar;
    // Owned by the application; valid until that is destroyed.
    Feature* feature = nullptr;
};

// No command holds this combination by default, which the tests of a free combination depend on.
// Alt + F below is the default of the main menu's toggle, and Shift + Up the first of two for the
// zoom step size.
const juce::KeyPress free1 ('k', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress altF ('f', juce::ModifierKeys::altModifier, 0);
// Held by "Show main view"; never Ctrl + R here, which would restart the test program.
const juce::KeyPress ctrlT ('t', juce::ModifierKeys::ctrlModifier, 0);
const juce::KeyPress shiftUp (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0);

TEST_F (KeyboardGroup, OneRowPerCommandRegisteredBeforeThePageUnderItsCategoryInOrder)
{
    // Both commands are registered after the page was built. They are left out of the expected
    // rows here and checked for being registered at the end, since otherwise leaving them out
    // would prove nothing.
    const std::set<juce::CommandID> later{100002, Features::HelpOverlays::Feature::helpCommand};
    std::set<juce::CommandID> withRows;
    juce::StringArray names;
    for (auto& [name, category] : group().getCategories())
    {
        names.add (category.header->title.getText());
        // In the command manager's order.
        juce::Array<juce::CommandID> rowIds, registered;
        for (auto& row : category.rows)
        {
            withRows.insert (row->getCommandId());
            rowIds.add (row->getCommandId());
        }
        for (auto id : commands().getCommandsInCategory (name))
            if (later.count (id) == 0)
                registered.add (id);
        // Compares order within the category; the set comparison further down catches a command
        // that is missing altogether or has a row it should not have.
        EXPECT_EQ (rowIds, registered) << name;
    }
    EXPECT_EQ (names, juce::StringArray ({"APPLICATION", "EXPORT", "NAVIGATION", "PLAYBACK", "VIEW"}));

    // Registered after the page was built: no row. Every command registered before: a row.
    std::set<juce::CommandID> expected;
    for (auto& name : commands().getCommandCategories())
        for (auto id : commands().getCommandsInCategory (name))
            expected.insert (id);
    for (auto id : later)
        expected.erase (id);
    EXPECT_EQ (withRows, expected);
    EXPECT_NE (commands().getCommandForID (100002), nullptr);
    EXPECT_NE (commands().getCommandForID (Features::HelpOverlays::Feature::helpCommand), nullptr);
    ASSERT_NE (rowOf (Ids::restart), nullptr);
    EXPECT_EQ (rowOf (Ids::restart)->getLabel().getText(), "RESTART");
    EXPECT_TRUE (group().getCategories().at ("Application").header != nullptr);

    // A command without key presses shows only its add button.
    auto& pluginWindow = rowOf (Ids::toggleShowHidePluginWindow)->getKeyPresses();
    EXPECT_TRUE (pluginWindow.getKeyPressComponents().empty());
    EXPECT_EQ (pluginWindow.getAddButton().getButtonText(), "Add");
    EXPECT_TRUE (rowsShowTheMappings());
}

TEST_F (KeyboardGroup, CollapsingACategoryHidesItsRowsAndTheHeightsFollow)
{
    const auto& categories = group().getCategories();
    int rows = 0;
    for (auto& [name, category] : categories)
        rows += static_cast<int> (category.rows.size());
    const auto full = group().getContentHeight();
    // 16 at the top, 46 for each of the five headers (height 30 and spacing 16) and 60 for each
    // row shown. With 10 rows that makes 16 + 230 + 600 = 846.
    EXPECT_EQ (full, 16 + 46 * 5 + 60 * rows);
    EXPECT_EQ (group().getHeight(), full);
    const auto pageHeight = page().getHeight();

    auto& navigation = categories.at ("Navigation");
    const auto hidden = 60 * static_cast<int> (navigation.rows.size());
    ASSERT_GT (hidden, 0);
    scrollTo (*navigation.header);
    click (navigation.header->collapseButton);
    EXPECT_FALSE (navigation.header->isExpanded());
    for (auto& row : navigation.rows)
        EXPECT_FALSE (row->isVisible());
    EXPECT_TRUE (navigation.header->isVisible());
    // Only the rows' share goes, as the header stays: collapsing 4 rows takes off 240. The group's
    // own height and the page's must shrink by the same amount, which shows that the page was
    // told.
    EXPECT_EQ (group().getContentHeight(), full - hidden);
    EXPECT_EQ (group().getHeight(), full - hidden);
    EXPECT_EQ (page().getHeight(), pageHeight - hidden);

    // The next category starts right after the header and its spacing.
    auto& playback = categories.at ("Playback");
    EXPECT_EQ (playback.header->getY(), navigation.header->getBottom() + 16);
    EXPECT_EQ (playback.rows.front()->getBounds(),
               juce::Rectangle<int> (40, playback.header->getBottom() + 16, group().getWidth() - 40, 28));

    click (navigation.header->collapseButton);
    EXPECT_EQ (group().getContentHeight(), full);
    EXPECT_EQ (page().getHeight(), pageHeight);
    for (auto& row : navigation.rows)
        EXPECT_TRUE (row->isVisible());
}

TEST_F (KeyboardGroup, AddChangeAndRemoveEditTheMappingSetAsTheUserAnswers)
{
    // What to press in the confirmation; none means that no confirmation may appear.
    enum class Answer
    {
        none,
        ok,
        cancel
    };
    struct Case
    {
        const char* what;
        juce::CommandID command;
        int changedKey; // -1: added
        // Empty when OK is clicked without any key pressed before.
        std::optional<juce::KeyPress> pressed;
        Answer confirmation;
        bool okInEditor;
        // The expected keys of the edited command afterwards, in order; the next field holds those
        // of "Show main view", from which Ctrl + T may be taken.
        juce::StringArray commandKeys;
        juce::StringArray otherKeys;
    };
    const auto f = altF.getTextDescription().toUpperCase(), t = ctrlT.getTextDescription().toUpperCase(),
               k = free1.getTextDescription().toUpperCase();
    // Each case starts from {f} for the menu toggle and {t} for "Show main view". Adding free1
    // gives {f, k}, changing to it gives {k}. Taking Ctrl + T after a confirmed OK empties the
    // other command's list, and there the edited command is expected to hold {f, t} for a change
    // as well as for an addition.
    const Case cases[] = {
        {"add a free combination", Ids::toggleMainMenu, -1, free1, Answer::none, true, {f, k}, {t}},
        {"change to a free combination", Ids::toggleMainMenu, 0, free1, Answer::none, true, {k}, {t}},
        {"add another command's, OK", Ids::toggleMainMenu, -1, ctrlT, Answer::ok, true, {f, t}, {}},
        {"change to another command's, OK", Ids::toggleMainMenu, 0, ctrlT, Answer::ok, true, {f, t}, {}},
        {"change to another command's, Cancel",
         Ids::toggleMainMenu,
         0,
         ctrlT,
         Answer::cancel,
         true,
         {f},
         {t}},
        {"change, OK before any key", Ids::toggleMainMenu, 0, std::nullopt, Answer::none, true, {f}, {t}},
        {"add, OK before any key", Ids::toggleMainMenu, -1, std::nullopt, Answer::none, true, {f}, {t}},
        {"add a free combination, Cancel", Ids::toggleMainMenu, -1, free1, Answer::none, false, {f}, {t}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Undoes the edits of the case before. The rows must have caught up before the editor is
        // opened, because the key to change is picked by its index among the boxes.
        mappings().resetToDefaultMappings();
        ASSERT_TRUE (rowsShowTheMappings());

        auto* overlay = openEditor (c.command, c.changedKey);
        ASSERT_NE (overlay, nullptr);
        if (c.pressed.has_value())
        {
            EXPECT_TRUE (press (*c.pressed));
        }
        click (c.okInEditor ? static_cast<juce::Button&> (overlay->getOkButton())
                            : overlay->getCancelButton());
        if (c.confirmation != Answer::none)
        {
            ASSERT_TRUE (answer (c.confirmation == Answer::ok ? MessageOverlay::Options::ok
                                                              : MessageOverlay::Options::cancel));
        }
        // The editor is expected to close whichever way the confirmation was answered. The check
        // after it finds a confirmation that came up although the case expects none.
        EXPECT_TRUE (uitest::pumpUntil ([this] { return editOverlay() == nullptr; }));
        EXPECT_TRUE (findOverlays<MessageOverlay>().empty());

        EXPECT_EQ (keysOf (c.command), c.commandKeys);
        EXPECT_EQ (keysOf (Ids::showMainView), c.otherKeys);
        EXPECT_TRUE (rowsShowTheMappings());
    }
}

// Adding a combination the command already holds still names a holder, the command itself, and
// asks. After OK it is held once, not twice: {Shift + Up, other} becomes {other, Shift + Up}.
TEST_F (KeyboardGroup, AConfirmedCombinationOfTheSameCommandMovesToTheEndOfItsList)
{
    const auto before = keysOf (Ids::increaseZoomStepSize);
    ASSERT_EQ (before.size(), 2);
    ASSERT_EQ (before[0], shiftUp.getTextDescription().toUpperCase());

    auto* overlay = openEditor (Ids::increaseZoomStepSize, -1);
    ASSERT_NE (overlay, nullptr);
    press (shiftUp);
    EXPECT_TRUE (
        overlay->getNoteLabel().getText().contains (commands().getNameOfCommand (Ids::increaseZoomStepSize)));
    click (overlay->getOkButton());
    ASSERT_TRUE (answer (MessageOverlay::Options::ok));
    EXPECT_EQ (keysOf (Ids::increaseZoomStepSize), juce::StringArray (before[1], before[0]));
    EXPECT_TRUE (rowsShowTheMappings());
}

TEST_F (KeyboardGroup, TheEditOverlayTakesEveryKeyAndNamesTheCommandHoldingIt)
{
    auto* overlay = openEditor (Ids::toggleMainMenu, 0);
    ASSERT_NE (overlay, nullptr);
    // Alt + F, pressed first below, is this toggle's own shortcut, so a changed value afterwards
    // would show that the key got past the overlay and ran the command.
    const auto menuShown = viewState().isMainMenuShowing.get();

    struct Case
    {
        juce::KeyPress key;
        juce::CommandID holder;
    };
    // All keys go to the same open overlay, each replacing the one before, so the note must also
    // be cleared again when a free combination follows a held one. Holder 0 means no command, and
    // the last holder has no row in the group but is still found and named.
    const Case cases[] = {
        {altF, Ids::toggleMainMenu},
        {juce::KeyPress (juce::KeyPress::escapeKey), 0},
        {free1, 0},
        {ctrlT, Ids::showMainView},
        {juce::KeyPress (',', juce::ModifierKeys::ctrlModifier, 0), 100002},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        EXPECT_TRUE (press (c.key));
        EXPECT_EQ (overlay->getPendingKeyPress(), c.key);
        EXPECT_EQ (overlay->getPendingLabel().getText(), c.key.getTextDescription().toUpperCase());
        const auto note = c.holder == 0 ? juce::String()
                                        : "This combination is currently assigned to \"" +
                                              commands().getNameOfCommand (c.holder) + "\".";
        EXPECT_EQ (overlay->getNoteLabel().getText(), note);
    }
    // Nothing ran and the overlay is still up: Escape too was only a combination.
    uitest::pump (20);
    EXPECT_EQ (viewState().isMainMenuShowing.get(), menuShown);
    EXPECT_EQ (viewState().mainWindowContent.get(), MainWindowContent::preferencesView);
    EXPECT_EQ (editOverlay(), overlay);
    click (overlay->getCancelButton());
    EXPECT_TRUE (uitest::pumpUntil ([this] { return editOverlay() == nullptr; }));
    EXPECT_EQ (keysOf (Ids::toggleMainMenu), juce::StringArray (altF.getTextDescription().toUpperCase()));

    // The page has the keys again without a click: Escape leaves it.
    EXPECT_TRUE (uitest::pumpUntil ([this] { return feature->getContent().hasKeyboardFocus (true); }));
    // Sent without a click in between, so it works only if the focus came back to the page; the
    // same key was just a combination while the overlay was open.
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (uitest::pumpUntil (
        [this] { return viewState().mainWindowContent.get() != MainWindowContent::preferencesView; }));
}

TEST_F (KeyboardGroup, AChangedShortcutWorksAtOnceAndTheOldOneNoLonger)
{
    auto* overlay = openEditor (Ids::toggleMainMenu, 0);
    ASSERT_NE (overlay, nullptr);
    press (free1);
    click (overlay->getOkButton());
    ASSERT_TRUE (uitest::pumpUntil ([this] { return editOverlay() == nullptr; }));

    const auto menuShown = viewState().isMainMenuShowing.get();
    press (altF);
    // That nothing happens cannot be waited for as a condition, so the test gives the old shortcut
    // a fixed time to act. The new one has an effect to wait for.
    uitest::pump (20);
    EXPECT_EQ (viewState().isMainMenuShowing.get(), menuShown);
    press (free1);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return viewState().isMainMenuShowing.get() != menuShown; }));
}

TEST_F (KeyboardGroup, RemoveTakesTheKeyPressOffAtOnce)
{
    // Index 0 is Shift + Up, the first of the command's two key presses. Removing opens neither
    // editor nor confirmation, and afterwards no command holds the combination.
    ASSERT_TRUE (
        chooseFromMenu (Ids::increaseZoomStepSize, 0, Row::ValueComponent::KeyPressComponent::removeItem));
    EXPECT_TRUE (uitest::pumpUntil ([this] { return keysOf (Ids::increaseZoomStepSize).size() == 1; }));
    EXPECT_EQ (mappings().findCommandForKeyPress (shiftUp), 0);
    EXPECT_TRUE (rowsShowTheMappings());
}

} // namespace

namespace
{
// The test macro makes its fixture without arguments, so the light theme needs a type of its own.
struct KeyboardGroupLight : KeyboardGroup
{
    KeyboardGroupLight() : KeyboardGroup (0) {}
};

/** The group from its first header, then the edit overlay naming the command that holds a combination. */
void checkPictures (KeyboardGroup& test, const juce::String& theme)
{
    auto& keyboardHeader = *test.page().getGroups()[6].first;
    test.scrollTo (keyboardHeader);
    auto& viewport = test.feature->getContent().getViewport();
    // scrollTo leaves a margin above the component; the picture is to start exactly at the group's
    // header, so the position is set once more.
    viewport.setViewPosition (0, keyboardHeader.getY());
    ostrel::uitest::pump (20);
    auto& content = *test.window().getContentComponent();
    const auto group = ostrel::uitest::render (content);
    Vendrall::testing::keepScreenshot (group, "keyboard-group-" + theme + ".png");
    ostrel::uitest::expectMatchesReference (
        group, juce::File (VENDRALL_PREFERENCES_TESTDATA).getChildFile ("keyboard-group-" + theme + ".png"));

    // Opened for adding, then given a combination that "Show main view" holds, so the picture
    // includes the note naming that command. The editor stays open and is closed by the fixture's
    // destructor.
    auto* overlay = test.openEditor (Ids::toggleMainMenu, -1);
    ASSERT_NE (overlay, nullptr);
    test.press (ctrlT);
    const auto editor = ostrel::uitest::render (content);
    Vendrall::testing::keepScreenshot (editor, "keyboard-edit-" + theme + ".png");
    ostrel::uitest::expectMatchesReference (
        editor, juce::File (VENDRALL_PREFERENCES_TESTDATA).getChildFile ("keyboard-edit-" + theme + ".png"));
}

TEST_F (KeyboardGroup, LooksAsItsReferencePicturesInTheDarkTheme)
{
    checkPictures (*this, "dark");
}

TEST_F (KeyboardGroupLight, LooksAsItsReferencePicturesInTheLightTheme)
{
    checkPictures (*this, "light");
}
} // namespace
