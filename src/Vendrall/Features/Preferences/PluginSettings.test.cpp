/*
 * Checks the group that offers the known plug-ins in a combo box, in its two modes: as the
 * application's default, kept in the settings, and as the song's plug-in, kept in the song's
 * engine state. A test first fills the controller's list of known plug-ins, then builds the bare
 * group or the whole page in a real window, and reads the box back as text or drives it with real
 * clicks. Changes of the list reach an open group directly on the message thread and through a
 * posted refresh from other threads, so the order of merging, serving messages and destroying the
 * group matters.
 */
#include "Page.h"
#include "PluginSettings.h"
#include "PluginSettingsTestSupport.h"

#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/OverlaysTestSupport.h>
#include <Vendrall/Plugins/PluginController.h>
#include <Vendrall/Processors/PluginTestSupport.h>

#include <cstdlib>
#include <thread>

namespace
{
using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::Preferences;
using Vendrall::testing::chooseByClicks;
using Vendrall::testing::listedEntries;

// Two calls with the same name give descriptions that count as duplicates of each other, so a test
// can compare a stored plug-in with a freshly made one.
juce::PluginDescription fake (const juce::String& name)
{
    return Vendrall::testing::FakePluginFormat::describe (name);
}

/** A known plug-in without a name, as a broken scan result may hold one. */
juce::PluginDescription nameless()
{
    // The identifier is made from the name before the name is cleared, so it stays
    // "fake:Nameless". That is what tells this entry from the empty description, which is shown
    // with the same text.
    auto description = fake ("Nameless");
    description.name = {};
    return description;
}

// Fills the caller's list in place, because a KnownPluginList cannot be copied or returned by
// value from a local one.
void fill (juce::KnownPluginList& list, std::initializer_list<juce::PluginDescription> descriptions)
{
    for (const auto& description : descriptions)
        list.addType (description);
}

/**
    The group over the application's real settings and song with the real plug-in controller (no engine:
    nothing is loaded), in a real window with the application's look and English texts.
*/
struct PluginGroup : Vendrall::testing::OverlayTest
{
    // The application owns the controller and the fixture keeps a reference. As a member
    // initialiser this runs before the constructor's body, so the controller is there before the
    // window opens.
    PluginController& controller =
        application->addController (std::make_unique<PluginController> (*application));

    PluginGroup() { openWindow(); }

    // Takes down the group and the page while the base fixture, with the application and the
    // window they were added to, still stands.
    ~PluginGroup() override
    {
        group = nullptr;
        page = nullptr;
    }

    /** The known plug-ins become these, as a replacing scan leaves them. */
    void know (std::initializer_list<juce::PluginDescription> descriptions)
    {
        // Plug-ins known before and not given here are forgotten, unlike with merge().
        juce::KnownPluginList list;
        fill (list, descriptions);
        controller.replaceKnownPlugins (list);
    }

    /** A merging scan's end. */
    void merge (std::initializer_list<juce::PluginDescription> descriptions)
    {
        // Plug-ins known before stay: Beta followed by a merge of Gamma and Alpha leaves three.
        juce::KnownPluginList list;
        fill (list, descriptions);
        controller.mergeScannedPlugins (list);
    }

    // Shows the bare group in the given mode, at its full content height so that no row is cut
    // off. The reference holds until the next make() or until the group is reset.
    PluginSettings& make (bool defaultMode)
    {
        // The new group is built before the assignment destroys the old one, so for a moment both
        // exist. A test that wants the old one gone first resets the pointer itself.
        group = std::make_unique<PluginSettings> (*application, defaultMode, [this] { ++changes; });
        window().getContentComponent()->addAndMakeVisible (*group);
        group->setBounds (0, 0, 1000, group->getContentHeight());
        uitest::pump (5);
        return *group;
    }

    /** The whole preferences page, as the main window shows it. */
    PluginSettings& makePage()
    {
        page = std::make_unique<Content> (*application);
        window().getContentComponent()->addAndMakeVisible (*page);
        // Scrolled so that the plug-in group, below the tall general group, is inside the window.
        const auto above =
            page->getGroups()[0].second->getContentHeight() + Content::headerHeight + Content::groupSpacing;
        // The page is moved up by the height of all that stands above the plug-in group, which
        // puts that group's top at the window's top edge. Clicks go through the window, so a group
        // outside it could not be hit.
        page->setBounds (0, -above, 1000, page->getHeight());
        uitest::pump (5);
        // The plug-in group is the page's second one. A cast to a reference throws if another
        // group takes that place, so a changed order fails here and not in a later check.
        return dynamic_cast<PluginSettings&> (*page->getGroups()[1].second);
    }

    Model::Settings& settings() { return model().settings; }
    // Gives the property itself, not its value, so that tests can also remove it from its tree or
    // compare the raw stored value.
    ModelProperty<Optional<Model::PluginState>>& songState()
    {
        return model().file.getEngineState().pluginState;
    }

    std::unique_ptr<PluginSettings> group;
    std::unique_ptr<Content> page;
    // Counts the calls of the callback given to make(). It is not reset between groups, so a zero
    // at the end covers all groups built so far in the test.
    int changes = 0;
};

// Runs one table in both modes, as the box must list and select alike whether the choice comes
// from the settings or from the song.
TEST_F (PluginGroup, TheBoxListsNoPluginThenTheKnownPluginsAndSelectsTheStoredChoiceInBothModes)
{
    auto upperCasePath = fake ("Beta");
    // The stored identifier now differs from the known one in letter case alone, and the box must
    // still select Beta.
    upperCasePath.fileOrIdentifier = upperCasePath.fileOrIdentifier.toUpperCase();

    // An empty "stored" means that the property is absent, which differs from an optional holding
    // an empty description. In "entries" the star marks the selected entry; without a star nothing
    // is selected, and the box's text is empty.
    struct Case
    {
        const char* what;
        std::vector<juce::PluginDescription> known;
        Optional<juce::PluginDescription> stored;
        std::string entries;
        juce::String shown;
    };
    const Case cases[] = {
        {"no plug-ins known, nothing stored", {}, {}, "No plug-in*", "No plug-in"},
        {"nothing stored",
         {fake ("Beta"), fake ("Alpha")},
         {},
         "No plug-in* | Alpha (FakeFormat) | Beta (FakeFormat)",
         "No plug-in"},
        {"a known plug-in stored",
         {fake ("Alpha"), fake ("Beta")},
         fake ("Beta"),
         "No plug-in | Alpha (FakeFormat) | Beta (FakeFormat)*",
         "Beta (FakeFormat)"},
        {"its path stored in other letter cases",
         {fake ("Alpha"), fake ("Beta")},
         upperCasePath,
         "No plug-in | Alpha (FakeFormat) | Beta (FakeFormat)*",
         "Beta (FakeFormat)"},
        {"a plug-in no longer known",
         {fake ("Alpha")},
         fake ("Gamma"),
         "No plug-in | Alpha (FakeFormat)",
         ""},
        {"no plug-in stored as such",
         {fake ("Alpha")},
         juce::PluginDescription(),
         "No plug-in* | Alpha (FakeFormat)",
         "No plug-in"},
        {"a known entry without a name",
         {fake ("Alpha"), nameless()},
         {},
         "No plug-in* | No plug-in | Alpha (FakeFormat)",
         "No plug-in"},
    };
    for (const bool defaultMode : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (defaultMode ? "default: " : "song: ") + c.what);
            // The group of the previous case goes before the list changes, so each case tests what
            // a new group reads and not how an open one refreshes.
            group = nullptr;
            juce::KnownPluginList known;
            for (const auto& description : c.known)
                known.addType (description);
            // Replacing and not merging keeps the plug-ins of earlier cases out of this one.
            controller.replaceKnownPlugins (known);

            auto& setting = settings().defaultPluginDescription;
            // Each mode has to write or remove its property in every case, or the choice of the
            // case before would still be stored. Removing is needed for "nothing stored", since
            // setting an empty description would count as a stored choice.
            if (defaultMode && c.stored.hasValue())
                setting.set (c.stored);
            else if (defaultMode)
                setting.tree.removeProperty (setting.property, nullptr);
            else if (c.stored.hasValue())
                songState().set (Model::PluginState (c.stored.value(), juce::MemoryBlock ("data", 4)));
            else
                songState().tree.removeProperty (songState().property, nullptr);
            // The raw value is kept, not the parsed description, so that even a rewrite in another
            // form, such as a path with corrected letter case, would show.
            const auto storedBefore = defaultMode ? setting.tree.getProperty (setting.property)
                                                  : songState().tree.getProperty (songState().property);

            auto& g = make (defaultMode);
            EXPECT_EQ (listedEntries (g.getComboBox()), c.entries);
            EXPECT_EQ (g.getComboBox().getText(), c.shown);
            // Ids start at 1 because a JUCE combo box uses the id 0 for "nothing selected".
            EXPECT_EQ (g.getComboBox().getItemId (0), 1);
            // Reading never writes: a plug-in that is gone stays stored until the user chooses.
            const auto storedAfter = defaultMode ? setting.tree.getProperty (setting.property)
                                                 : songState().tree.getProperty (songState().property);
            EXPECT_TRUE (storedAfter.equalsWithSameType (storedBefore));
            EXPECT_EQ (changes, 0);
        }
}

// Follows three choices through the page into the settings: a named plug-in, the empty
// description, and the known plug-in without a name. The last two look the same in the box, so the
// stored identifier has to tell them apart.
TEST_F (PluginGroup, OnThePageEveryChoiceIsStoredAtOnceNoPluginAsAnEmptyDescription)
{
    know ({fake ("Alpha"), fake ("Beta"), nameless()});
    auto& g = makePage();
    auto& box = g.getComboBox();
    ASSERT_TRUE (g.isDefaultMode());
    // Opening the page stores nothing by itself; the setting has no value until the first choice.
    EXPECT_FALSE (settings().defaultPluginDescription.get().hasValue());

    ASSERT_TRUE (chooseByClicks (window(), box, "Beta (FakeFormat)"));
    auto stored = settings().defaultPluginDescription.get();
    ASSERT_TRUE (stored.hasValue());
    EXPECT_TRUE (stored.value().isDuplicateOf (fake ("Beta")));
    EXPECT_EQ (box.getText(), "Beta (FakeFormat)");

    // The first "No plug-in" is the empty description; the second the nameless known plug-in.
    ASSERT_TRUE (chooseByClicks (window(), box, "No plug-in"));
    stored = settings().defaultPluginDescription.get();
    // "No plug-in" chosen by the user is a value of its own: the optional is filled and its
    // description is empty, unlike the unset optional at the start.
    ASSERT_TRUE (stored.hasValue()) << "an optional holding the empty description";
    EXPECT_TRUE (stored.value().fileOrIdentifier.isEmpty());
    EXPECT_TRUE (stored.value().name.isEmpty());
    EXPECT_EQ (stored.value().uniqueId, 0);
    EXPECT_EQ (listedEntries (box), "No plug-in* | No plug-in | Alpha (FakeFormat) | Beta (FakeFormat)");

    // The nameless plug-in is listed as "No plug-in" too, after the empty description.
    ASSERT_TRUE (chooseByClicks (window(), box, "No plug-in", 1));
    stored = settings().defaultPluginDescription.get();
    ASSERT_TRUE (stored.hasValue());
    EXPECT_EQ (stored.value().fileOrIdentifier, "fake:Nameless") << "the nameless plug-in, not no plug-in";
    EXPECT_EQ (listedEntries (box), "No plug-in | No plug-in* | Alpha (FakeFormat) | Beta (FakeFormat)");
}

TEST_F (PluginGroup, InBothModesTheBoxsMenuIsAWindowOfItsOwnAtTheBox)
{
    for (const bool onThePage : {true, false})
    {
        SCOPED_TRACE (onThePage ? "the default plug-in on the page" : "the song's plug-in");
        know ({fake ("Alpha"), fake ("Beta")});
        auto& g = onThePage ? makePage() : make (false);
        auto& box = g.getComboBox();
        uitest::click (*window().getPeer(),
                       window().getLocalPoint (&box, box.getLocalBounds().getCentre()).toFloat());
        std::vector<juce::Component*> items;
        // Searches every desktop component, the test's window included, so an entry drawn inside
        // the window would be found too and then fail the check below. The list is cleared on each
        // try, as the menu may not be up at first.
        ASSERT_TRUE (uitest::pumpUntil (
            [&]
            {
                items.clear();
                for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                    Vendrall::testing::findShownMenuItems (*juce::Desktop::getInstance().getComponent (i),
                                                           "Beta (FakeFormat)", items);
                return !items.empty();
            }));
        // Not drawn inside the window, where the page's viewport or the small plug-in window clips a
        // long list to a few rows.
        auto* menu = items.front()->getTopLevelComponent();
        EXPECT_NE (menu, &window());
        EXPECT_TRUE (menu->isOnDesktop());
        // The menu's left edge may lie up to one box width from the box's own, which leaves room
        // for borders and for a shift at the screen's edge.
        EXPECT_LE (std::abs (menu->getScreenX() - box.getScreenX()), box.getWidth());
        // The menu must be closed before the group or page with its box is destroyed, so the test
        // waits for that before the next round.
        box.hidePopup();
        ASSERT_TRUE (uitest::pumpUntil ([&] { return !box.isPopupActive(); }));
        group = nullptr;
        page = nullptr;
    }
}

// Starts with Beta selected and merges others in around it. The selection has to stay on Beta
// although its place in the list moves from second to third.
TEST_F (PluginGroup, AnOpenPageListsTheKnownPluginsAtOnceAndKeepsItsSelection)
{
    know ({fake ("Beta")});
    settings().defaultPluginDescription.set (Optional<juce::PluginDescription> (fake ("Beta")));
    auto& g = makePage();
    auto& box = g.getComboBox();
    ASSERT_EQ (listedEntries (box), "No plug-in | Beta (FakeFormat)*");

    // A scan's merge, on the message thread as the controller makes it.
    merge ({fake ("Gamma"), fake ("Alpha")});
    // No messages are served between the merge and this check, so the refresh must have happened
    // within the merge call.
    EXPECT_EQ (listedEntries (box),
               "No plug-in | Alpha (FakeFormat) | Beta (FakeFormat)* | Gamma (FakeFormat)");
    EXPECT_EQ (box.getText(), "Beta (FakeFormat)");

    // A change made on another thread reaches the group through the message loop.
    std::thread ([this] { merge ({fake ("Delta")}); }).join();
    EXPECT_EQ (listedEntries (box),
               "No plug-in | Alpha (FakeFormat) | Beta (FakeFormat)* | Gamma (FakeFormat)")
        << "not before the loop serves the posted refresh";
    modeltest::serveQueuedMessages();
    EXPECT_EQ (
        listedEntries (box),
        "No plug-in | Alpha (FakeFormat) | Beta (FakeFormat)* | Delta (FakeFormat) | Gamma (FakeFormat)");
    EXPECT_EQ (changes, 0);
}

// The merge on the other thread posts a refresh, the group is destroyed before the message is
// served, and serving it must then not touch the group.
TEST_F (PluginGroup, ARefreshPostedToAGroupThatIsGoneDoesNothing)
{
    make (false);
    std::thread ([this] { merge ({fake ("Alpha")}); }).join();
    // The posted refresh would read the deleted group (the address sanitizer sees it).
    group = nullptr;
    modeltest::serveQueuedMessages();
    // Shows that the merge did take place, so the test did not pass merely because nothing was
    // posted.
    EXPECT_EQ (controller.getKnownPluginList().getNumTypes(), 1);
}

// Each row has a margin of 16 above and below, so neighbours lie 32 apart. The rows of the other
// mode are not children of the group at all, which is why their parent is checked and not their
// visibility.
TEST_F (PluginGroup, BothModesShowTheirRowsInTheirHeights)
{
    {
        auto& g = make (true);
        // 16 + 144 + 16 for the search path, then three rows of 16 + 28 + 16, make 176 + 180 =
        // 356. The second row thus starts at 176 + 16 = 192.
        EXPECT_EQ (g.getContentHeight(), 356);
        EXPECT_EQ (g.getSearchPathRow().getBounds(), juce::Rectangle<int> (20, 16, 980, 144));
        EXPECT_EQ (g.getPluginRow().getBounds(), juce::Rectangle<int> (20, 192, 980, 28));
        EXPECT_EQ (g.getAlwaysOnTopRow().getBounds(), juce::Rectangle<int> (20, 252, 980, 28));
        EXPECT_EQ (g.getAmplitubeSearchRow().getBounds(), juce::Rectangle<int> (20, 312, 980, 28));
        EXPECT_EQ (g.getPluginRow().getLabel().getText(), "DEFAULT INPUT PLUG-IN");
        EXPECT_EQ (g.getAlwaysOnTopRow().getLabel().getText(), "PIN PLUG-IN WINDOW ON TOP");
        EXPECT_FALSE (g.getAlwaysOnTopRow().getButton().getToggleState());
        EXPECT_TRUE (g.getAmplitubeSearchRow().getButton().getToggleState());
        EXPECT_EQ (g.getOpenSettingsButton().getParentComponent(), nullptr);
        EXPECT_EQ (g.getChangeWarning().getParentComponent(), nullptr);

        // The switches write their settings.
        uitest::click (
            peer(),
            window().getLocalPoint (&g.getAlwaysOnTopRow().getButton(), juce::Point<int> (10, 10)).toFloat());
        EXPECT_TRUE (settings().pluginWindowIsAlwaysOnTop.get());
    }
    {
        auto& g = make (false);
        // Three rows of 60 make 180: the plug-in row at 16, the button at 76 and the warning at
        // 136.
        EXPECT_EQ (g.getContentHeight(), 180);
        EXPECT_EQ (g.getPluginRow().getBounds(), juce::Rectangle<int> (20, 16, 980, 28));
        EXPECT_EQ (g.getPluginRow().getLabel().getText(), "INPUT PLUG-IN");
        // The button starts where the rows' values start, 10/27 into the row, and is 0.84/2.7 of it wide.
        const auto button = g.getOpenSettingsButton().getBounds();
        // For a row 980 wide that is about 20 + 363 = 383 for the left edge and 305 for the width;
        // the tolerance of 1 takes up the rounding to whole pixels.
        EXPECT_NEAR (button.getX(), 20 + 980 * 10.0 / 27.0, 1.0);
        EXPECT_NEAR (button.getWidth(), 980 * 0.84 / 2.7, 1.0);
        EXPECT_EQ (button.getY(), 76);
        EXPECT_EQ (button.getHeight(), 28);
        EXPECT_EQ (g.getOpenSettingsButton().getButtonText(), "Open plug-in settings");
        EXPECT_EQ (g.getChangeWarning().getBounds(), juce::Rectangle<int> (20, 136, 980, 28));
        // The warning has its place in the layout even while hidden, so showing it would not move
        // the other rows.
        EXPECT_FALSE (g.getChangeWarning().isVisible());
        EXPECT_EQ (g.getChangeWarning().getName(), "labelPluginChangeWarning");
        for (auto* row : {static_cast<juce::Component*> (&g.getSearchPathRow()),
                          static_cast<juce::Component*> (&g.getAlwaysOnTopRow()),
                          static_cast<juce::Component*> (&g.getAmplitubeSearchRow())})
            EXPECT_EQ (row->getParentComponent(), nullptr);
    }
}

} // namespace
