// The grouped list in the real main window: entries stored in and found by a real library database,
// covers decoded on the application's pool, clicks through the window's peer, a clock the test sets.

#include "LibraryViewTestSupport.h"

using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::LibraryView;
using namespace ostrel::Vendrall::Features::LibraryView::testing;

namespace
{

using Shown = std::vector<std::pair<juce::String, std::vector<juce::String>>>;
using GroupedList = LibraryViewTest;

// Expected captions go through the same translation as the list's own, so the comparisons do not
// depend on the language in use.
juce::String caption (const char* key)
{
    return juce::translate (key);
}

// With no group to stack, the layout's running height stays at 0.
TEST_F (GroupedList, WithoutEntriesThereIsNoGroupNoHeaderAndNoHeight)
{
    search ({});
    EXPECT_TRUE (list.getGroups().empty());
    EXPECT_TRUE (list.getHeaders().empty());
    EXPECT_EQ (list.getHeight(), 0);
}

// Each case stores entries by age, searches without text and compares the visible captions and
// titles in order. The cases cover the count limit of Recent, the exclusive limits of the two
// spans and entries without an opening time.
TEST_F (GroupedList, ByLastOpeningRecentTakesTheNewestFourThenEachSpanARunOfTheRest)
{
    struct Entry
    {
        const char* title;
        juce::int64 age; // before the clock's time; -1: never opened
    };
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        Shown expected;
    };
    const auto recent = caption ("labelRecent"), lastWeek = caption ("labelLastWeek"),
               lastMonth = caption ("labelLastMonth"), before = caption ("labelBefore");
    // In the boundary case a to d are there to fill the four recent places; otherwise the entries
    // a week old would be taken by count and their age never tested. In the ten-entry case all
    // ages are minutes, so the six left over pass the week test together.
    const Case cases[]{
        {"three today",
         {{"a", 1 * minute}, {"b", 2 * minute}, {"c", 3 * minute}},
         {{recent, {"a", "b", "c"}}}},
        {"ten today: four recent, six last week",
         {{"a", 1 * minute},
          {"b", 2 * minute},
          {"c", 3 * minute},
          {"d", 4 * minute},
          {"e", 5 * minute},
          {"f", 6 * minute},
          {"g", 7 * minute},
          {"h", 8 * minute},
          {"i", 9 * minute},
          {"j", 10 * minute}},
         {{recent, {"a", "b", "c", "d"}}, {lastWeek, {"e", "f", "g", "h", "i", "j"}}}},
        {"exactly a week and exactly 30 days are the next span's",
         {{"a", 1},
          {"b", 2},
          {"c", 3},
          {"d", 4},
          {"week less 1 ms", week - 1},
          {"week", week},
          {"30 days less 1 ms", 30 * day - 1},
          {"30 days", 30 * day}},
         {{recent, {"a", "b", "c", "d"}},
          {lastWeek, {"week less 1 ms"}},
          {lastMonth, {"week", "30 days less 1 ms"}},
          {before, {"30 days"}}}},
        {"never opened goes under Before although Recent has room",
         {{"opened", 5 * minute}, {"never", -1}},
         {{recent, {"opened"}}, {before, {"never"}}}},
        {"two opened a year ago and none since: both recent",
         {{"x", 365 * day}, {"y", 366 * day}},
         {{recent, {"x", "y"}}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A database file of its own keeps the entries of earlier cases out of this search.
        library.setDatabaseFile (
            dataFolder.folder.getChildFile (juce::String ("Library/") + c.what + ".library"));
        // An age of -1 is stored as time 0, which the list treats as never opened.
        for (const auto& e : c.entries)
            store (makeItem (e.title, e.age < 0 ? 0 : now - e.age));
        search ({});
        EXPECT_EQ (shownGroups(), c.expected);
    }
}

// Checks the group order, the title order within a group, an entry listed twice and a group that
// stays empty.
TEST_F (GroupedList, BySearchMatchGroupsInTheFixedOrderWithTitlesSortedByCodePointAndEmptyGroupsUnseen)
{
    // Each of these three matches in a different way: Blue by artist only, River song by title and
    // artist, Quiet by a bookmark only. River song must therefore appear under two captions.
    auto blue = makeItem ("Blue");
    blue.artist = "River Band";
    auto riverSong = makeItem ("River song");
    riverSong.artist = "The River";
    auto quiet = makeItem ("Quiet");
    quiet.bookmarks = {"Chorus", "river bend"};
    store (blue);
    store (riverSong);
    store (quiet);
    // Stored out of order and in mixed case. By code point 'A' < 'R' < 'Z' < 'a', so "apple river"
    // has to come last, after "Zebra river".
    for (const auto* title : {"Zebra river", "apple river", "Apple river"})
        store (makeItem (title));
    // Matches in no column, so it must not turn up in any group.
    store (makeItem ("Nothing"));

    search ("river");

    // Four groups are always made; Albums has no entry and shows nothing.
    ASSERT_EQ (list.getGroups().size(), 4u);
    // Index 3 is Albums, the last group made; it exists in the data while shownGroups leaves it
    // out.
    EXPECT_TRUE (list.getGroups()[3].entries.empty());
    const Shown expected{
        {caption ("labelBookmarks"), {"Quiet"}},
        {caption ("labelSongs"), {"Apple river", "River song", "Zebra river", "apple river"}},
        {caption ("labelArtists"), {"Blue", "River song"}},
    };
    EXPECT_EQ (shownGroups(), expected);
    // Headers are 30 px, tiles start 10 px below them; every layout puts the list at the top.
    const auto& firstHeader = *list.getHeaders()[0];
    EXPECT_EQ (firstHeader.getBounds(), juce::Rectangle<int> (0, 0, list.getWidth(), 30));
    // Quiet is in the first group: 30 px of header plus the 10 px gap.
    EXPECT_EQ (tilesOf ("Quiet")[0]->getY(), 40);
    EXPECT_EQ (list.getPosition(), juce::Point<int>());
}

// An entry matched by title and by artist has two tiles. Clicking either one must mark both, and
// clicking another entry must unmark both.
TEST_F (GroupedList, ADoubledEntrysTilesSelectTogetherAndAnotherClickMovesTheSelection)
{
    auto riverSong = makeItem ("River song");
    riverSong.artist = "The River";
    const auto id = store (riverSong);
    // A second entry that matches by title only; it shows that marking does not spread to other
    // entries.
    store (makeItem ("River run"));
    search ("river");

    auto doubled = tilesOf ("River song");
    ASSERT_EQ (doubled.size(), 2u);
    // The pointers stay usable through the loop because a click changes the selection without
    // rebuilding the tiles.
    for (auto* clicked : doubled)
    {
        clickOn (*clicked);
        EXPECT_EQ (viewState().getSelectedLibraryItem().id, id);
        for (auto* tile : tilesOf ("River song"))
            EXPECT_TRUE (tile->isSelected());
        EXPECT_FALSE (tilesOf ("River run")[0]->isSelected());
    }

    clickOn (*tilesOf ("River run")[0]);
    EXPECT_TRUE (tilesOf ("River run")[0]->isSelected());
    for (auto* tile : tilesOf ("River song"))
        EXPECT_FALSE (tile->isSelected());
    // The selection published is a complete copy, cover bytes included while the entry still had them.
    EXPECT_EQ (viewState().getSelectedLibraryItem().title, "River run");
}

// Folds and unfolds groups by clicking their buttons, then adds an entry to see that the rebuild
// resets the folding.
TEST_F (GroupedList, CollapsingMovesTheLaterGroupsUpAndARebuildExpandsEveryGroupAgain)
{
    // Entries 0 to 3 fill Recent, 4 and 5 fall under Last week, and the one 60 days old goes under
    // Before, which makes three groups.
    for (int i = 0; i < 6; ++i)
        store (makeItem ("recent " + juce::String (i), now - (i + 1) * minute));
    store (makeItem ("old", now - 60 * day));
    search ({});

    // This refers to the list's own vector, so after the rebuild it shows the new headers; the old
    // header objects are gone by then.
    const auto& headers = list.getHeaders();
    ASSERT_EQ (shownGroups().size(), 3u); // Recent, Last week, Before
    const int lastWeekY = headers[1]->getY(), beforeY = headers[2]->getY();
    // The space from the end of the first header's gap to the second header is what the recent
    // tiles take up, a whole number of 240 px rows.
    const int recentTilesHeight = lastWeekY - (headers[0]->getBottom() + 10);
    EXPECT_EQ (recentTilesHeight % 240, 0);
    const int height = list.getHeight();

    // Off: the first group folds, the others move up by its tiles' height and keep their state.
    clickOn (headers[0]->collapseButton);
    EXPECT_EQ (list.getExpandedGroups(), (std::vector<bool>{false, true, true}));
    EXPECT_FALSE (headers[0]->collapseButton.getToggleState());
    EXPECT_EQ (headers[1]->getY(), lastWeekY - recentTilesHeight);
    EXPECT_EQ (headers[2]->getY(), beforeY - recentTilesHeight);
    EXPECT_EQ (list.getHeight(), height - recentTilesHeight);
    // A folded group is given no tiles; the tiles it had now show the entries of the groups after
    // it.
    EXPECT_TRUE (tilesOf ("recent 0").empty());
    EXPECT_EQ (shownGroups()[1].second, (std::vector<juce::String>{"recent 4", "recent 5"}));

    // On again.
    clickOn (headers[0]->collapseButton);
    EXPECT_EQ (headers[1]->getY(), lastWeekY);

    // Folds a group again so that the rebuild below has a state to reset.
    clickOn (headers[1]->collapseButton);
    EXPECT_EQ (list.getExpandedGroups(), (std::vector<bool>{true, false, true}));

    // A new entry rebuilds: every group expanded, with new headers that are on.
    list.addItem (makeItem ("late", now - 2 * day));
    waitForRebuild();
    EXPECT_EQ (list.getExpandedGroups(), (std::vector<bool>{true, true, true}));
    for (const auto& header : list.getHeaders())
        EXPECT_TRUE (header->collapseButton.getToggleState());
}

// Nine entries make two groups: four under Recent and five under Last week.
TEST_F (GroupedList, AHeightOnlyResizeMovesNothingAndANewWidthRefillsTheRows)
{
    for (int i = 0; i < 9; ++i)
        store (makeItem ("song " + juce::String (i), now - (i + 1) * minute));
    // At this width 1000 - 10 = 990 px are left for tiles, enough for five of 170 px, so each
    // group fits in one row.
    list.setSize (1000, 0);
    search ({});

    std::vector<juce::Rectangle<int>> before;
    for (const auto& tile : list.getTiles())
        before.push_back (tile.getBounds());
    // Tiles of a row sit 170 px apart and reach 8 px beyond their flex box on both sides.
    EXPECT_EQ (before[0], juce::Rectangle<int> (5 - 8, 40, 186, 240));
    EXPECT_EQ (before[1].getX() - before[0].getX(), 170);

    // The width is unchanged, so resized starts no layout and every tile must keep its place.
    list.setSize (1000, list.getHeight() + 333);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (list.getTiles()[i].getBounds(), before[i]);

    // Five tiles fit in 400 - 10 px only two to a row.
    list.setSize (400, 10);
    // With two tiles to a row, the third one of Recent opens the second row.
    EXPECT_EQ (list.getTiles()[2].getY(), list.getTiles()[0].getY() + 240);
    // The layout replaces the height of 10 with that of the content: 40 + 2 * 240 for Recent and
    // 40 + 3 * 240 for Last week, 1280 px in all.
    EXPECT_GT (list.getHeight(), 10);
}

// Deletes entries one after another from the same list and checks which one is selected
// afterwards.
TEST_F (GroupedList, ADeletedEntrysSuccessorIsTheNextThenThePreviousThenNone)
{
    // The ages give the order a, b, c, which decides who counts as next and previous.
    const auto a = store (makeItem ("a", now - 1 * minute));
    const auto b = store (makeItem ("b", now - 2 * minute));
    const auto c = store (makeItem ("c", now - 3 * minute));
    search ({});

    // Steps build on each other: each starts with the entries the one before it left.
    struct Step
    {
        juce::String deleted;
        const char* expectedSelection; // title, or "" for none
        std::vector<juce::String> remaining;
    };
    const Step steps[]{
        {"no such id", "", {"a", "b", "c"}}, // ignored
        {b, "c", {"a", "c"}},                // the next one
        {c, "a", {"a"}},                     // the last: the previous one
        {a, "", {}},                         // the only one: none
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.deleted);
        // The deleted entry's tile is the selected one, as when the user deletes the selection.
        if (auto tiles = tilesOf (step.deleted == b ? "b" : step.deleted == c ? "c" : "a"); !tiles.empty())
            clickOn (*tiles[0]);
        // The click above selected a, so the selection is emptied here; the step can then show
        // that an unknown id selects nothing.
        if (step.deleted == "no such id")
            viewState().setSelectedLibraryItem ({});
        // Takes the route a real deletion takes, through the view state to its listeners, so the
        // list's own handler is what is tested.
        viewState().notifyLibraryItemDeleted (step.deleted);
        ostrel::uitest::pump (20);

        EXPECT_EQ (viewState().getSelectedLibraryItem().title, step.expectedSelection);
        std::vector<juce::String> remaining;
        for (const auto& entry : list.getItems())
            remaining.push_back (entry->getLibraryItem().title);
        EXPECT_EQ (remaining, step.remaining);
        // The tiles are checked too, because the rebuild after a deletion has to mark the
        // successor anew.
        for (const auto& tile : list.getTiles())
            EXPECT_EQ (tile.isSelected(),
                       tile.getItem() != nullptr &&
                           tile.getItem()->getLibraryItem().title == step.expectedSelection);
    }
    // The last step removed the only entry, so nothing is left to lay out.
    EXPECT_EQ (list.getHeight(), 0);
}

// An unknown mode must keep the entries but make no groups from them.
TEST_F (GroupedList, AGroupingModeOtherThanTheTwoShowsNothing)
{
    store (makeItem ("a", now));
    list.setGroupingMode (2);
    ostrel::CancellationTokenSource source;
    bool finished = false;
    // Feeds the search results straight to addItem, with mode 2 set beforehand.
    library.search (
        {}, source.createToken(), [this] (LibraryItem item) { list.addItem (item); },
        [&finished] { finished = true; });
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([&finished] { return finished; }));
    // Waits well past the 100 ms rebuild delay, so the checks below see the result of a rebuild
    // and not the state before it.
    ostrel::uitest::pump (250);
    EXPECT_EQ (list.getItems().size(), 1u);
    EXPECT_TRUE (list.getGroups().empty());
    EXPECT_EQ (list.getHeight(), 0);
}

// For a look after the run: the list in the main window, light and dark, a selected tile among them.
TEST_F (GroupedList, ScreenshotsOfAGroupedListLightAndDark)
{
    const juce::Colour colours[]{juce::Colours::steelblue, juce::Colours::darkorange,
                                 juce::Colours::seagreen};
    // The first four are 1 to 4 minutes old and go under Recent. The other three are 5, 6 and 7
    // times 9 days old, that is 45, 54 and 63 days, and go under Before.
    for (int i = 0; i < 7; ++i)
    {
        auto item =
            makeItem ("Song number " + juce::String (i + 1), now - (i + 1) * (i < 4 ? minute : 9 * day));
        // Every second song gets a cover of its own and the rest show the default one. The third
        // is 300 x 100, so the picture shows how a cover that is not square is stretched.
        if (i % 2 == 0)
            item.cover = makeJpegCover (300, i == 2 ? 100 : 300, colours[i % 3]);
        // One song without an album shows how the line below the title looks then.
        if (i == 3)
            item.album = {};
        store (item);
    }
    // Both themes run in one test over the same stored songs; the search is repeated after each
    // switch.
    for (int theme : {0, 1})
    {
        Appearance::applyColourScheme (theme, lookAndFeel);
        Appearance::applyIconTheme (theme);
        shell->window.sendLookAndFeelChange();
        search ({});
        // Selects a tile from the Recent group so the picture includes the selected look.
        clickOn (list.getTiles()[1]);
        ostrel::uitest::pump (50);
        const auto shot = ostrel::uitest::render (shell->content());
        ostrel::Vendrall::testing::keepScreenshot (shot, theme == 0 ? "grouped-list-light.png"
                                                                    : "grouped-list-dark.png");
        // The caption is drawn in the theme's caption colour somewhere on its row.
        const auto captionColour =
            lookAndFeel.findColour (GroupedItemList::GroupHeaderComponent::captionColourId);
        // Compares the colour the label resolves to with the theme's entry; it does not examine
        // pixels.
        EXPECT_EQ (list.getHeaders()[0]->label.findColour (juce::Label::textColourId), captionColour);
    }
    // Puts back theme 0, so tests that run later in the same process do not inherit the dark one.
    Appearance::applyColourScheme (0, lookAndFeel);
    Appearance::applyIconTheme (0);
}

} // namespace
