/*
 * Drives the preferences page in a real main window with simulated clicks, wheel turns and keys,
 * then checks the view state, the focus, the scroll position and the page's geometry. The
 * PreferencesPage fixture builds the application's parts in the order they need; OtherViews swaps
 * in plain components for the other views, so that leaving the page has somewhere to lead. Effects
 * that arrive through posted messages or the window system are awaited with pumpUntil, the others
 * are checked at once. The last test needs no window: it feeds groups of chosen heights to
 * Content's static layout functions.
 */
#include "Page.h"

#include "GeneralSettings.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/MainView/MainViewTestSupport.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>
#include "PluginSettings.h"
#include "PluginSettingsTestSupport.h"

namespace
{
using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::Preferences;
using Content = ostrel::Vendrall::Features::Preferences::Content;
using MainWindowContent = ostrel::Vendrall::Model::MainWindowContent;

/** Stands for the main-view and library features: puts a page of its own into the window for each. */
struct OtherViews : ModelPropertyListener
{
    OtherViews (Model::ViewState& viewStateIn, Views::MainWindow& windowIn)
        : viewState (viewStateIn), window (windowIn)
    {
        listenTo (viewState.mainWindowContent);
    }
    ~OtherViews() override { unlistenAll(); }

    // The changed property is not examined, since mainWindowContent is the only one listened to.
    // For the preferences nothing is done here, as the feature puts in its own page.
    void propertyChanged (const ModelPropertySpec&) override
    {
        const auto content = viewState.mainWindowContent.get();
        if (content == MainWindowContent::mainView)
            window.setMainContent (&mainView, false);
        else if (content == MainWindowContent::libraryView)
            window.setMainContent (&libraryView, false);
    }

    Model::ViewState& viewState;
    Views::MainWindow& window;
    // The window shows these by pointer, so they must be out of it before this object goes; the
    // fixture's destructor sees to that.
    juce::Component mainView, libraryView;
};

/**
    The feature as the builder makes it, in the real main window with its top bar (the window fills
    {60, 40, 1200, 700} of the screen; no window manager), the main view chosen.
*/
struct PreferencesPage : Vendrall::testing::ControllerTest
{
    /** Without a first page: as at start-up, before the main view is shown. */
    explicit PreferencesPage (bool showMainViewFirst = true)
    {
        // Icons, colours and look-and-feel come before the feature: each GroupHeader reads its
        // colours once, in its constructor.
        Appearance::applyIconTheme (1);
        Appearance::applyColourScheme (1, lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // Also needed before the feature, because Content translates the group titles while it is
        // being constructed. The tests compare them with the English texts.
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        // The command and Escape look up the ViewStateController when they run; without it neither
        // would change the view.
        application->addController (std::make_unique<EngineStateController> (*application));
        application->addController (std::make_unique<ViewStateController> (*application));

        bar =
            ostrel::Vendrall::Features::MainView::testing::openMainWindow (*application, {60, 40, 1200, 700});

        application->addFeature (std::make_unique<Feature> (*application));
        feature = application->getFeature<Feature>();
        feature->initialise();
        others = std::make_unique<OtherViews> (viewState(), window());
        if (showMainViewFirst)
        {
            // Gives Escape a view to go back to. Without this step mainWindowContent stays at
            // none, which is the case PreferencesPageAtStartUp is for.
            viewState().mainWindowContent.set (MainWindowContent::mainView);
            window().setMainContent (&others->mainView, false);
        }
        ostrel::Vendrall::Features::MainView::testing::bringMainWindowToFront (*application);
    }

    ~PreferencesPage() override
    {
        // The order matters: the shown page leaves the window before OtherViews deletes its
        // components, and only then is the window closed. The default look-and-feel is a member of
        // this fixture, which is destroyed before the base class's parts, so the global pointer to
        // it is reset here.
        window().setMainContent (nullptr, false);
        others = nullptr;
        ostrel::Vendrall::Features::MainView::testing::closeMainWindow (*application, bar);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Valid only between openMainWindow and closeMainWindow, as the result of the cast is used
    // unchecked.
    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::ViewState& viewState() { return model().file.getViewState(); }
    MainWindowContent shown() { return viewState().mainWindowContent.get(); }
    Features::Preferences::MainWindowContent& content() { return feature->getContent(); }
    Content& page() { return content().getPage(); }

    bool pressCommandKey()
    {
        // Sent into the window's peer; the result tells whether something used the key.
        return uitest::pressKey (peer(), juce::KeyPress (',', juce::ModifierKeys::ctrlModifier, 0));
    }

    /** A point of the component, in the peer's coordinates. */
    juce::Point<float> inWindow (juce::Component& c, juce::Point<int> local)
    {
        return window().getLocalPoint (&c, local).toFloat();
    }

    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<Views::TopBar> bar;
    std::unique_ptr<OtherViews> others;
    // Owned by the application; this is only a shortcut to it.
    Feature* feature = nullptr;
};

TEST_F (PreferencesPage, TheCommandKeyShowsThePageWithTheSevenGroupsAndFocusesIt)
{
    EXPECT_FALSE (content().isShowing());
    EXPECT_TRUE (pressCommandKey());
    EXPECT_EQ (shown(), MainWindowContent::preferencesView);
    EXPECT_TRUE (content().isShowing());
    EXPECT_FALSE (others->mainView.isShowing());
    // The page grabs the focus when it enters the window, but the window system may confirm it
    // later, hence the wait. The argument false asks for the page itself, not for one of its
    // children.
    EXPECT_TRUE (uitest::pumpUntil ([this] { return content().hasKeyboardFocus (false); }));

    // Display order, titles in upper case and never squeezed.
    const juce::StringArray titles{"GENERAL SETTINGS",  "PLUG-IN SETTINGS",         "MIDI EXPORT SETTINGS",
                                   "DEFAULT APPS",      "PROJECT LIBRARY SETTINGS", "AUDIO SETTINGS",
                                   "KEYBOARD SHORTCUTS"};
    const auto& groups = page().getGroups();
    ASSERT_EQ (groups.size(), 7u);
    // Starts below any valid position, so that the first header passes the "further down than the
    // one before" check too.
    int previousY = -1;
    int contentHeights = 0;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        auto* header = groups[i].first;
        EXPECT_EQ (header->title.getText(), titles[static_cast<int> (i)]);
        EXPECT_EQ (header->title.getMinimumHorizontalScale(), 1.0f);
        EXPECT_TRUE (header->isExpanded());
        EXPECT_TRUE (header->isShowing());
        EXPECT_GT (header->getY(), previousY);
        EXPECT_EQ (header->getHeight(), Content::headerHeight);
        previousY = header->getY();
        // All groups start expanded, so the page must have room for the full height of each.
        contentHeights += groups[i].second->getContentHeight();
    }
    // 10 is the inset that Content::layOut starts the column with.
    EXPECT_EQ (groups[0].first->getY(), 10);
    // 46 is a header of 30 plus a spacing of 16, counted for each of the seven groups: 322 pixels
    // before any content.
    EXPECT_EQ (page().getHeight(), 7 * 46 + contentHeights);

    // The page leaves room for the scroll bar and never scrolls sideways.
    auto& viewport = content().getViewport();
    // These are the margins from MainWindowContent::resized: 10 on each side of the viewport, then
    // 10 less for the page's width.
    EXPECT_EQ (viewport.getBounds(), content().getLocalBounds().reduced (10));
    EXPECT_EQ (page().getWidth(), viewport.getWidth() - 10);
    EXPECT_FALSE (viewport.isHorizontalScrollBarShown());
}

TEST_F (PreferencesPage, EscapeWithoutModifiersGoesBackToTheViewShownBefore)
{
    struct Case
    {
        MainWindowContent before;
        juce::ModifierKeys modifiers;
        bool leaves;
    };
    // Both views appear with plain Escape, which shows that the page goes back to the view it came
    // from and not to a fixed one. Each of the three modifiers blocks it.
    const Case cases[] = {
        {MainWindowContent::mainView, {}, true},
        {MainWindowContent::libraryView, {}, true},
        {MainWindowContent::mainView, juce::ModifierKeys::shiftModifier, false},
        {MainWindowContent::mainView, juce::ModifierKeys::ctrlModifier, false},
        {MainWindowContent::libraryView, juce::ModifierKeys::altModifier, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (static_cast<int> (c.before)) + " " +
                      juce::String (c.modifiers.getRawFlags()));
        // Makes the wanted view the one shown before. It also clears up after a case in which
        // Escape did not leave, since the preferences are then still showing when the next round
        // starts.
        viewState().mainWindowContent.set (c.before);
        ASSERT_TRUE (pressCommandKey());
        ASSERT_EQ (shown(), MainWindowContent::preferencesView);
        ASSERT_TRUE (uitest::pumpUntil ([this] { return content().hasKeyboardFocus (false); }));

        // The result is not checked, because it differs between the cases; the view state below
        // tells what happened.
        uitest::pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey, c.modifiers, 0));
        EXPECT_EQ (shown(), c.leaves ? c.before : MainWindowContent::preferencesView);
        EXPECT_EQ (content().isShowing(), !c.leaves);
    }
}

/** The framework's own folder chooser, open as a window of its own; null when none is. */
juce::FileChooserDialogBox* findOpenChooser()
{
    // Windows of their own are found among the desktop's top-level components. A dialog that
    // exists but is hidden is passed over, so null also means "closed" to the waiting callers.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* dialog =
                dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)))
            if (dialog->isShowing())
                return dialog;
    return nullptr;
}

juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    // Searches depth first and returns the first match. The root itself is not compared, and null
    // comes back when no button has exactly this text.
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}

TEST_F (PreferencesPage, EscapeGoesBackAlsoAfterTheFolderChooserWasOpenedAndCancelled)
{
    ASSERT_TRUE (pressCommandKey());
    ASSERT_EQ (shown(), MainWindowContent::preferencesView);
    // Closes the other groups and scrolls to the plug-in group, so that its Add button lies in the
    // visible part and can be clicked.
    content().showPluginSettings();
    // Index 1 is the plug-in group's place in Content::updateGroups. If that order changes, the
    // cast to a reference throws and the test fails here.
    auto& plugins = dynamic_cast<PluginSettings&> (*page().getGroups()[1].second);
    auto& add = plugins.getSearchPathRow().getPathComponent().addButton;
    ASSERT_TRUE (add.isShowing());
    uitest::click (peer(), inWindow (add, add.getLocalBounds().getCentre()));

    // The chooser takes the focus; its Cancel closes it.
    juce::FileChooserDialogBox* dialog = nullptr;
    // The chooser does not have to be open when the click returns, so the test looks for it until
    // it is there.
    ASSERT_TRUE (uitest::pumpUntil ([&] { return (dialog = findOpenChooser()) != nullptr; }));
    ASSERT_TRUE (uitest::bringToFront (*dialog));
    auto* cancel = findButton (*dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    // The dialog has a peer of its own, so the point is converted to the dialog's coordinates, not
    // to those of the main window.
    uitest::click (*dialog->getPeer(),
                   dialog->getLocalPoint (cancel, cancel->getLocalBounds().getCentre()).toFloat());
    ASSERT_TRUE (uitest::pumpUntil ([] { return findOpenChooser() == nullptr; }));

    // The page has the keyboard again, without a click into it: Escape leaves it.
    EXPECT_TRUE (uitest::pumpUntil ([this] { return content().hasKeyboardFocus (true); }));
    // Goes directly into the main window's peer and so tests where the framework sends the key.
    // Whether the window system would deliver it is left to the keyboard test further down.
    uitest::pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (shown(), MainWindowContent::mainView);
    EXPECT_FALSE (content().isShowing());
}

/** Stands for the plug-in window: a window of its own whose button opens the preferences at the plug-in
    group, as the window's settings button does. */
struct PluginWindowStandIn : uitest::TestWindow
{
    // Starts at x = 1400, clear of the main window, which ends at 60 + 1200 = 1260, so neither
    // covers the other.
    explicit PluginWindowStandIn (Feature& feature) : uitest::TestWindow ({1400, 100, 300, 200})
    {
        button.setBounds (getLocalBounds());
        button.onClick = [&feature] { feature.showPluginSettings(); };
        addAndMakeVisible (button);
    }

    juce::TextButton button{"Open plug-in settings"};
};

// Escape as a keyboard sends it, to the window the window system gives the keys, was lost: after the
// folder chooser the framework handed the keyboard focus to the main window itself when the window got the
// window system's focus back; after the plug-in box's menu, a window of its own, no window had the window
// system's focus and no component the framework's; entered from the plug-in window, the window got the
// focus back the same way. A key sent into the window's peer reached the page all along.
TEST_F (PreferencesPage, EscapeFromTheKeyboardLeavesThePageHoweverItWasEnteredAndWhateverWasDoneThere)
{
    PluginWindowStandIn pluginWindow (*feature);
    // Each way in is combined with each action below: 2 * 4 = 8 rounds. A function returns false
    // when its own steps fail, which ends the test before Escape is judged.
    const std::vector<std::pair<const char*, std::function<bool()>>> waysIn{
        {"the command key",
         [&]
         {
             // A typed key goes to the window that has the window system's focus, so the main
             // window is brought to the front first. The key arrives through the event queue,
             // hence the wait.
             return uitest::bringToFront (window()) && uitest::typeKeyAsKeyboard ("comma", true) &&
                    uitest::pumpUntil ([&] { return shown() == MainWindowContent::preferencesView; });
         }},
        {"the plug-in window's button",
         [&]
         {
             if (!uitest::bringToFront (pluginWindow))
                 return false;
             uitest::click (pluginWindow.peer(), pluginWindow.getLocalBounds().getCentre().toFloat());
             // No wait here: the click runs the button's onClick, and with it
             // Feature::showPluginSettings, before it returns.
             return shown() == MainWindowContent::preferencesView;
         }},
    };
    auto& plugins = dynamic_cast<PluginSettings&> (*page().getGroups()[1].second);
    // Opens the folder chooser from the plug-in group's Add and closes it with its button of that text.
    const auto closeChooserWith = [&] (const juce::String& buttonText)
    {
        // Done again for each chooser, as the page may have been entered with other groups open or
        // scrolled elsewhere.
        content().showPluginSettings();
        auto& add = plugins.getSearchPathRow().getPathComponent().addButton;
        uitest::click (peer(), inWindow (add, add.getLocalBounds().getCentre()));
        juce::FileChooserDialogBox* dialog = nullptr;
        if (!uitest::pumpUntil ([&] { return (dialog = findOpenChooser()) != nullptr; }) ||
            !uitest::bringToFront (*dialog))
            return false;
        auto* button = findButton (*dialog, buttonText);
        // A click on a disabled button has no effect, so the test waits until the dialog has
        // enabled it.
        if (button == nullptr || !uitest::pumpUntil ([button] { return button->isEnabled(); }))
            return false;
        uitest::click (*dialog->getPeer(),
                       dialog->getLocalPoint (button, button->getLocalBounds().getCentre()).toFloat());
        // Success means that the window has gone, not merely that the button was clicked; the
        // focus only moves on from there.
        return uitest::pumpUntil ([] { return findOpenChooser() == nullptr; });
    };
    const std::vector<std::pair<const char*, std::function<bool()>>> actions{
        {"nothing", [] { return true; }},
        {"the folder chooser, cancelled", [&] { return closeChooserWith ("Cancel"); }},
        // The folder the chooser shows first is added to the search path.
        {"the folder chooser, a folder chosen", [&] { return closeChooserWith ("Open"); }},
        {"the default plug-in's menu",
         [&]
         {
             content().showPluginSettings();
             auto& box = plugins.getComboBox();
             // The pointer stays where the menu's entry was, over the page, as after a click.
             uitest::movePointer (box.getScreenBounds().getCentre().translated (0, box.getHeight()));
             const bool chosen = Vendrall::testing::chooseByClicks (window(), box, box.getItemText (0));
             // The menu is a window too, and the page takes the focus back after it. Going on
             // while it is still open would send Escape to the menu.
             return chosen && uitest::pumpUntil ([&] { return !box.isPopupActive(); });
         }},
    };
    for (const auto& [wayIn, enter] : waysIn)
        for (const auto& [name, act] : actions)
        {
            SCOPED_TRACE (juce::String (wayIn) + ", " + name);
            // Each round starts from the main view. This takes the page out of the window if the
            // round before left it there, and makes the main view the one Escape has to return to.
            viewState().mainWindowContent.set (MainWindowContent::mainView);
            ASSERT_TRUE (enter());
            ASSERT_TRUE (act());
            // Lets posted messages run, among them the one from takeFocusBackAfterWindow that
            // gives the page its focus back.
            uitest::pump (50);

            // Typed as a keyboard would, through the window system: the key is lost if no window
            // has the focus, which a key sent into the peer would not show.
            ASSERT_TRUE (uitest::typeKeyAsKeyboard ("Escape"));
            EXPECT_TRUE (uitest::pumpUntil ([&] { return shown() == MainWindowContent::mainView; }));
        }
}

struct PreferencesPageAtStartUp : PreferencesPage
{
    PreferencesPageAtStartUp() : PreferencesPage (false) {}
};

TEST_F (PreferencesPageAtStartUp, EscapeShowsTheMainViewWhenNoPageWasShownBefore)
{
    // Makes sure of the starting point: with another view already recorded, the test would only
    // repeat the ordinary way back.
    ASSERT_EQ (shown(), MainWindowContent::none);
    ASSERT_TRUE (pressCommandKey());
    ASSERT_EQ (shown(), MainWindowContent::preferencesView);
    ASSERT_TRUE (uitest::pumpUntil ([this] { return content().hasKeyboardFocus (false); }));

    EXPECT_TRUE (uitest::pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (shown(), MainWindowContent::mainView);
    EXPECT_FALSE (content().isShowing());
    // OtherViews reacts to the property, so the view is not just recorded but really in the
    // window.
    EXPECT_TRUE (others->mainView.isShowing());
}

TEST_F (PreferencesPage, CollapseButtonsHideTheirGroupAndTheCommandWhileShownChangesNothing)
{
    ASSERT_TRUE (pressCommandKey());
    const auto fullHeight = page().getHeight();
    // Audio and keyboard are the last two groups, at 5 and 6, so the keyboard header shows how far
    // the content below a collapsed group moves up.
    auto& audio = *page().getGroups()[5].first;
    auto& keyboard = *page().getGroups()[6].first;
    const auto keyboardY = keyboard.getY();

    // A click on the chevron, as a user gives it, once the page is scrolled to it.
    auto& viewport = content().getViewport();
    // The click goes to a point of the window, so the chevron must be scrolled into view or the
    // click would miss it.
    viewport.setViewPosition (0, audio.getY());
    uitest::pump (5);
    auto& chevron = audio.collapseButton;
    uitest::click (peer(), inWindow (chevron, chevron.getLocalBounds().getCentre()));
    EXPECT_FALSE (audio.isExpanded());
    EXPECT_FALSE (page().getGroups()[5].second->isVisible());
    // Only the group's content height goes; its header and spacing of 46 stay. The header below
    // moves up by the same amount.
    EXPECT_EQ (page().getHeight(), fullHeight - page().getGroups()[5].second->getContentHeight());
    EXPECT_EQ (keyboard.getY(), keyboardY - page().getGroups()[5].second->getContentHeight());

    // Shown again: nothing of the page changes.
    const auto scrolled = viewport.getViewPositionY();
    // The view state already holds the preferences, so choosing them again must neither expand the
    // group nor move the view.
    ASSERT_TRUE (pressCommandKey());
    EXPECT_FALSE (audio.isExpanded());
    EXPECT_EQ (viewport.getViewPositionY(), scrolled);

    // The point is worked out anew, as the view may have moved when the page became shorter.
    uitest::click (peer(), inWindow (chevron, chevron.getLocalBounds().getCentre()));
    EXPECT_TRUE (audio.isExpanded());
    EXPECT_TRUE (page().getGroups()[5].second->isVisible());
    EXPECT_EQ (page().getHeight(), fullHeight);
}

TEST_F (PreferencesPage, ShowPluginSettingsLeavesOnlyThePluginGroupOpenWithItsHeaderAtTheTop)
{
    // A tall window shows the whole page, so the view stays at its top; a low one scrolls to the header.
    struct Case
    {
        int windowHeight;
        bool clamped;
    };
    // "Clamped" means that the furthest scroll position lies above the header's y, so the header
    // cannot reach the top of the view.
    for (const auto c : {Case{700, true}, Case{200, false}})
    {
        SCOPED_TRACE (c.windowHeight);
        window().setBounds (60, 40, 1200, c.windowHeight);
        // Leaves the preferences, so that showPluginSettings has to bring the page back in at the
        // new window size.
        viewState().mainWindowContent.set (MainWindowContent::mainView);
        uitest::pump (20);

        feature->showPluginSettings();
        EXPECT_EQ (shown(), MainWindowContent::preferencesView);
        EXPECT_TRUE (content().isShowing());
        const auto& groups = page().getGroups();
        for (size_t i = 0; i < groups.size(); ++i)
            EXPECT_EQ (groups[i].first->isExpanded(), i == 1) << i;
        // The six collapsed groups count for 46 each, the open one for 46 plus its content.
        EXPECT_EQ (page().getHeight(), 7 * 46 + groups[1].second->getContentHeight());

        auto& viewport = content().getViewport();
        const auto headerY = page().getPluginHeader().getY();
        // The furthest the viewport can scroll, 0 if the page fits in. With the header at 56, a
        // limit of 20 would leave the view at 20, and a limit of 300 would let it reach 56.
        const auto maxY = std::max (0, page().getHeight() - viewport.getViewHeight());
        EXPECT_EQ (viewport.getViewPositionY(), std::min (headerY, maxY));
        EXPECT_EQ (viewport.getViewPositionY() == headerY, !c.clamped);
    }
}

/** The components of the page a user sets a value with, in page order. */
void collectValueControls (juce::Component& component, std::vector<juce::Component*>& controls)
{
    // Hidden children are left out with all they contain, and so are collapsed groups. A component
    // that matches is not searched further, so that the parts a slider or combo box is made of are
    // not listed as controls of their own.
    for (auto* child : component.getChildren())
    {
        if (!child->isVisible())
            continue;
        if (dynamic_cast<juce::Slider*> (child) != nullptr ||
            dynamic_cast<juce::ComboBox*> (child) != nullptr ||
            dynamic_cast<juce::Button*> (child) != nullptr ||
            dynamic_cast<juce::TextEditor*> (child) != nullptr ||
            dynamic_cast<juce::Label*> (child) != nullptr)
            controls.push_back (child);
        else
            collectValueControls (*child, controls);
    }
}

TEST_F (PreferencesPage, TheWheelScrollsThePageOverEveryValueControlAndMovesAFaderOnlyOnceClicked)
{
    ASSERT_TRUE (pressCommandKey());
    uitest::pump (20);
    auto& viewport = content().getViewport();
    // If the page fitted into the view, nothing could scroll and the checks below would say
    // nothing.
    ASSERT_GT (page().getHeight(), viewport.getViewHeight());
    // The whole trees are kept as text, so a change to any value is noticed, not just to that of
    // the control under the pointer.
    const auto settings = model().settings.getTree().toXmlString();
    const auto mixer = model().mixer.getTree().toXmlString();

    const auto wheel = [this] (juce::Point<float> at, float deltaY)
    {
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, uitest::eventTime(),
                                 {0.0f, deltaY, false, false, false});
        uitest::pump (5);
    };
    // Each control in the middle of the view, the wheel turned over it down and up again, as a user
    // scrolling through the page passes over it.
    const auto scrollOver = [&] (juce::Component& control)
    {
        // Puts the control's top half a view below the upper edge: at y = 500 in a view 400 high,
        // the position is 300 and the control appears at 200. Near the top of the page the limit
        // of 0 applies.
        const auto top = page().getLocalPoint (&control, juce::Point<int>()).y;
        viewport.setViewPosition (0, std::max (0, top - viewport.getViewHeight() / 2));
        uitest::pump (5);
        const auto at = inWindow (control, control.getLocalBounds().getCentre());
        uitest::moveTo (peer(), at);
        const auto before = viewport.getViewPositionY();
        wheel (at, -0.25f);
        const auto scrolledDown = viewport.getViewPositionY() > before;
        // Turned back up, so that a value that followed the wheel down could return to where it
        // was; a fader must therefore also have let the view scroll, which the result reports.
        wheel (at, 0.25f);
        return scrolledDown;
    };

    std::vector<juce::Component*> controls;
    collectValueControls (page(), controls);
    int faders = 0;
    for (auto* control : controls)
    {
        SCOPED_TRACE (juce::String (typeid (*control).name()) + " at " +
                      page().getLocalPoint (control, juce::Point<int>()).toString());
        const auto scrolled = scrollOver (*control);
        // Scrolling is only demanded over faders. Other controls may sit so near the end of the
        // page that the view is already at its last position.
        if (dynamic_cast<juce::Slider*> (control) != nullptr)
        {
            ++faders;
            EXPECT_TRUE (scrolled);
        }
        EXPECT_EQ (model().settings.getTree().toXmlString(), settings);
        EXPECT_EQ (model().mixer.getTree().toXmlString(), mixer);
    }
    // Guards against a loop that met no faders at all and so proved nothing about them.
    EXPECT_GE (faders, 2);

    // Clicked, the fader takes the wheel until the pointer leaves it.
    auto* general = dynamic_cast<GeneralSettings*> (page().getGroups()[0].second);
    ASSERT_NE (general, nullptr);
    auto& tuning = general->getTuningRow().getSlider();
    // Brings the first group's tuning fader into view and sets the known position that the scroll
    // checks below compare with.
    viewport.setViewPosition (0, 0);
    uitest::pump (5);
    const auto thumb =
        inWindow (tuning, {dynamic_cast<Features::MainView::Fader&> (tuning).getThumbPixelPosition(),
                           tuning.getHeight() / 2});
    uitest::click (peer(), thumb);
    // Read after the click, so a change made by the click itself is not taken for the wheel's.
    const auto clicked = tuning.getValue();
    wheel (thumb, 0.25f);
    EXPECT_GT (tuning.getValue(), clicked);
    EXPECT_EQ (viewport.getViewPositionY(), 0);

    const auto moved = tuning.getValue();
    // Leaving the fader for its label and coming back is enough to give the wheel to the page
    // again, without a click elsewhere.
    uitest::moveTo (peer(), inWindow (general->getTuningRow().getLabel(), {5, 5}));
    uitest::moveTo (peer(), thumb);
    // Turned down this time: from position 0 the view can move in that direction only.
    wheel (thumb, -0.25f);
    EXPECT_EQ (tuning.getValue(), moved);
    EXPECT_GT (viewport.getViewPositionY(), 0);
}

/**
    Stands for the plug-in window controller: a window of its own showing the song-mode group, deleted
    (with the group) as soon as "isPluginWindowShown" turns false.
*/
struct StandInPluginWindow : ModelPropertyListener
{
    explicit StandInPluginWindow (Application& application)
        : viewState (application.getModel().file.getViewState())
    {
        // Set before listening starts, so that this change does not come back to propertyChanged.
        viewState.isPluginWindowShown.set (true);
        window = std::make_unique<uitest::TestWindow> (juce::Rectangle<int> (300, 200, 700, 300));
        group = std::make_unique<PluginSettings> (application, false, nullptr);
        group->setBounds (0, 0, 700, group->getContentHeight());
        window->addAndMakeVisible (*group);
        listenTo (viewState.isPluginWindowShown);
    }
    ~StandInPluginWindow() override { unlistenAll(); }

    void propertyChanged (const ModelPropertySpec&) override
    {
        if (!viewState.isPluginWindowShown.get())
        {
            // The group goes before the window whose child it is. In the test this happens inside
            // the click on the group's own button, so that code must not touch the group after it
            // turns the property off.
            group = nullptr;
            window = nullptr;
        }
    }

    Model::ViewState& viewState;
    std::unique_ptr<uitest::TestWindow> window;
    std::unique_ptr<PluginSettings> group;
};

TEST_F (PreferencesPage, OpenPluginSettingsShowsThePluginGroupAloneAndClosesThePluginWindowLast)
{
    // Low enough for the page to scroll as far as the plug-in header, as in the case with a height
    // of 200 above.
    window().setBounds (60, 40, 1200, 200);
    viewState().mainWindowContent.set (MainWindowContent::mainView);
    StandInPluginWindow pluginWindow (*application);
    uitest::pump (20);

    // This reference is dead after the click, because the button is deleted with its group;
    // nothing below may use it.
    auto& button = pluginWindow.group->getOpenSettingsButton();
    uitest::click (
        *pluginWindow.window->getPeer(),
        pluginWindow.window->getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat());

    // The click's last step deleted the window with the button (the address sanitizer sees any touch).
    EXPECT_EQ (pluginWindow.window, nullptr);
    EXPECT_FALSE (viewState().isPluginWindowShown.get());
    EXPECT_EQ (shown(), MainWindowContent::preferencesView);
    EXPECT_TRUE (content().isShowing());
    const auto& groups = page().getGroups();
    for (size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ (groups[i].first->isExpanded(), i == 1) << i;
    EXPECT_EQ (content().getViewport().getViewPositionY(), page().getPluginHeader().getY());
    // 7 * 46 + 356 = 678. The content height is written out here instead of being asked from the
    // group, so a change to the group's rows shows up in this test.
    EXPECT_EQ (page().getHeight(), 7 * 46 + 356);
}

/** A group body of a chosen height. */
struct SizedGroup : GroupContent
{
    // Gives the layout test heights it can calculate with, independent of what the real groups
    // contain.
    explicit SizedGroup (int h) : height (h) {}
    int getContentHeight() override { return height; }
    int height;
};

TEST (PreferencesLayout, ThePageIsTheSumOfItsPartsAndACollapsedGroupTakesExactlyItsHeightOff)
{
    // Headers and bodies are held by pointer, since the groups list refers to their addresses,
    // which must not change while the vectors grow.
    std::vector<std::unique_ptr<GroupHeader>> headers;
    std::vector<std::unique_ptr<SizedGroup>> bodies;
    Content::Groups groups;
    // The 0 stands for an expanded group without content, which must still take up its header and
    // spacing.
    for (const auto h : {660, 0, 240, 120})
    {
        headers.push_back (std::make_unique<GroupHeader> ("Group"));
        bodies.push_back (std::make_unique<SizedGroup> (h));
        groups.emplace_back (headers.back().get(), bodies.back().get());
    }
    const auto full = Content::applyExpandedStates (groups);
    // 184 for headers and spacings plus 1020 of content makes 1204.
    EXPECT_EQ (full, 4 * 46 + 660 + 240 + 120);
    Content::layOut (groups, 500, full);
    // The width is 500 less 10 on each side. The first header ends at 40, where its body begins.
    EXPECT_EQ (headers[0]->getBounds(), juce::Rectangle<int> (10, 10, 480, 30));
    EXPECT_EQ (bodies[0]->getBounds(), juce::Rectangle<int> (10, 40, 480, 660));
    EXPECT_EQ (headers[1]->getY(), 40 + 660 + 16);
    // The second group has no content, so the third header follows 46 below the second: 716 + 46 =
    // 762. Its body then starts at 792.
    EXPECT_EQ (headers[2]->getY(), 40 + 660 + 16 + 46);
    EXPECT_EQ (bodies[2]->getBounds(), juce::Rectangle<int> (10, headers[2]->getBottom(), 480, 240));

    // Nothing listens to these headers, so both static functions are called by hand, in the order
    // updateSize uses.
    headers[2]->collapseButton.setToggleState (false, juce::dontSendNotification);
    const auto collapsed = Content::applyExpandedStates (groups);
    EXPECT_EQ (collapsed, full - 240);
    Content::layOut (groups, 500, collapsed);
    EXPECT_FALSE (bodies[2]->isVisible());
    EXPECT_TRUE (bodies[3]->isVisible());
    // With the third body gone, the last header moves from 1048 to 762 + 46 = 808, which is
    // exactly the 240 taken off.
    EXPECT_EQ (headers[3]->getY(), headers[2]->getY() + 46);
}

} // namespace
