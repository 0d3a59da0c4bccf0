/*
 * Shows library entries as cover tiles under group captions and keeps their selection in step with
 * the shared view state. Entries arrive through addItem, which starts a timer; when it fires,
 * rebuild sorts and groups them, makes one header per group and one tile per listed entry, and the
 * layout hands the tiles out from the front. Groups hold plain pointers to the entries, so they
 * are emptied before entries are destroyed. A click publishes the chosen item to the view state,
 * and tiles are marked by comparing ids with it.
 */
#include "GroupedItemList.h"

#include <VendrallImages.h>

#include <algorithm>

namespace ostrel::Vendrall::Features::LibraryView
{

namespace
{
// The bits a search sets in LibraryItem::searchMatches.
constexpr int artistMatched = 1, albumMatched = 2, titleMatched = 4, bookmarksMatched = 8;
} // namespace

GroupedItemList::GroupedItemList (Application& applicationIn, Clock clockIn)
    : application (applicationIn), clock (std::move (clockIn))
{
    if (!clock)
        clock = [] { return juce::Time::currentTimeMillis(); };
    getViewState().addListener (this);
    defaultCover = juce::ImageFileFormat::loadFrom (
        Resources::Images::DefaultCover_jpg, static_cast<size_t> (Resources::Images::DefaultCover_jpgSize));
}

GroupedItemList::~GroupedItemList()
{
    // Deregistering comes first, so no selection or deletion notice reaches a list whose vectors
    // are being emptied.
    getViewState().removeListener (this);
    defaultCover = {};
    selectedTile = nullptr;
    expanded.clear();
    headers.clear();
    tiles.clear();
    groups.clear();
    items.clear();
    stopTimer();
}

Model::ViewState& GroupedItemList::getViewState()
{
    return application.getModel().file.getViewState();
}

// The grouping mode survives; laying out without groups gives the list height 0.
void GroupedItemList::clear()
{
    tiles.clear();
    headers.clear();
    expanded.clear();
    groups.clear();
    items.clear();
    layOutGroups();
}

void GroupedItemList::addItem (const LibraryItem& item)
{
    items.push_back (std::make_unique<Item> (application, item, defaultCover));
    // A running timer is not restarted, so a steady stream of entries cannot put the rebuild off:
    // arrivals at 0 ms and 90 ms share the one due at 100 ms.
    if (!isTimerRunning())
        startTimer (rebuildDelayMs);
}

void GroupedItemList::setGroupingMode (int mode)
{
    groupingMode = mode;
}

void GroupedItemList::timerCallback()
{
    stopTimer();
    rebuild();
}

void GroupedItemList::resized()
{
    // Only a new width moves tiles; the list sets its own height.
    if (getWidth() != lastLayoutWidth)
        layOutGroups();
}

void GroupedItemList::selectedLibraryItemChanged()
{
    updateSelectionFlags();
}

void GroupedItemList::libraryItemDeleted (const juce::String& id)
{
    if (id.isEmpty())
        return;
    const auto found = std::find_if (items.begin(), items.end(),
                                     [&id] (const auto& entry) { return entry->getLibraryItem().id == id; });
    if (found == items.end())
        return;

    // Deselects while the entry still exists. When there is no successor, this is what leaves the
    // view state without a selection.
    if (auto* tile = dynamic_cast<ItemComponent*> (selectedTile.get()))
        if (auto* shown = tile->getItem(); shown != nullptr && shown->getLibraryItem().id == id)
            selectTile (nullptr);

    // The vector keeps the order of the last rebuild's sort, with later arrivals at the end, so
    // its neighbours are the neighbours in that order. From a, b, c, deleting b picks c, and
    // deleting c picks b.
    Item* successor = nullptr;
    if (std::next (found) != items.end())
        successor = std::next (found)->get();
    else if (found != items.begin())
        successor = std::prev (found)->get();
    const auto successorItem = successor != nullptr ? successor->getLibraryItem() : LibraryItem();

    // The groups point at the entry until the rebuild below; the tiles let go of it by themselves.
    groups.clear();
    items.erase (found);

    if (successor != nullptr)
        getViewState().setSelectedLibraryItem (successorItem);
    // The layout at the end of the rebuild marks the successor's new tiles, since it reads the
    // selection from the view state.
    rebuild();
}

void GroupedItemList::rebuild()
{
    buildGroups();

    // Collapsed groups do not survive a rebuild, as an index may now stand for a different group.
    expanded.assign (groups.size(), true);

    headers.clear();
    for (size_t i = 0; i < groups.size(); ++i)
        headers.push_back (std::make_unique<GroupHeaderComponent> (true));

    // Counts listings, not entries: an entry found by both title and artist needs two tiles. The
    // vector gets its full size here because the layout only hands tiles out and never adds one.
    size_t slots = 0;
    for (const auto& group : groups)
        slots += group.entries.size();
    const ItemComponent templateTile (application, defaultCover);
    tiles.assign (slots, templateTile);

    layOutGroups();
}

// Appends the group even when it stays empty, so a match bit keeps its group index. An entry whose
// searchMatches is 5 (1 + 4) passes the test for artists and the one for songs and is listed in
// both.
void GroupedItemList::addMatchGroup (const char* captionKey, int matchBit)
{
    Group group{juce::translate (captionKey), {}};
    for (const auto& entry : items)
        if ((entry->getLibraryItem().searchMatches & matchBit) != 0)
            group.entries.push_back (entry.get());
    groups.push_back (std::move (group));
}

void GroupedItemList::buildGroups()
{
    groups.clear();
    if (items.empty())
        return;

    if (groupingMode == bySearchMatch)
    {
        // Sorts the entries themselves, so each group filled below comes out in title order. The
        // comparison is case-sensitive: "Zebra" precedes "apple".
        std::stable_sort (items.begin(), items.end(),
                          [] (const auto& a, const auto& b)
                          { return a->getLibraryItem().title.compare (b->getLibraryItem().title) < 0; });
        addMatchGroup ("labelBookmarks", bookmarksMatched);
        addMatchGroup ("labelSongs", titleMatched);
        addMatchGroup ("labelArtists", artistMatched);
        addMatchGroup ("labelAlbums", albumMatched);
        return;
    }

    // Any other mode leaves the groups empty, which gives a list of height 0 although the entries
    // are kept.
    if (groupingMode != byLastOpened)
        return;

    std::stable_sort (items.begin(), items.end(),
                      [] (const auto& a, const auto& b)
                      { return a->getLibraryItem().lastOpened > b->getLibraryItem().lastOpened; });

    // One walk over the sorted entries; each group takes a run while its test holds, so an entry never
    // opened (time 0) can only land under "Before".
    size_t cursor = 0;
    const auto lastOpened = [this] (size_t i)
    { return items[i]->getLibraryItem().lastOpened.toMilliseconds(); };
    // The shared cursor makes each call go on where the last one stopped, so an entry lands in
    // exactly one group. Unlike the match groups, a group without entries is not added.
    const auto takeWhile = [this, &cursor] (const char* captionKey, const std::function<bool (size_t)>& test)
    {
        Group group{juce::translate (captionKey), {}};
        while (cursor < items.size() && test (cursor))
            group.entries.push_back (items[cursor++].get());
        if (!group.entries.empty())
            groups.push_back (std::move (group));
    };
    // The limit is exclusive: an age of exactly 7 days fails the week test and falls to the month.
    // The returned test refers to the local lastOpened, so it must not outlive this method.
    const auto ageBelow = [this, &lastOpened] (juce::int64 limit)
    { return [this, &lastOpened, limit] (size_t i) { return clock() - lastOpened (i) < limit; }; };

    const auto recentLimit = std::min (items.size(), static_cast<size_t> (maxRecentEntries));
    size_t taken = 0;
    takeWhile ("labelRecent",
               [&] (size_t i)
               {
                   // Recent looks at the count and not at the age, so entries opened a year ago
                   // qualify when nothing newer fills the four places.
                   if (lastOpened (i) == 0 || taken >= recentLimit)
                       return false;
                   ++taken;
                   return true;
               });
    takeWhile ("labelLastWeek", ageBelow (weekMilliseconds));
    takeWhile ("labelLastMonth", ageBelow (monthMilliseconds));
    takeWhile ("labelBefore", [] (size_t) { return true; });
}

// Stacks the groups from y = 0. With one row of tiles in the first group, its header takes 0 to
// 30, the tiles 40 to 280, and the next header starts at 280; collapsed, the next header starts at
// 40.
void GroupedItemList::layOutGroups()
{
    const int width = getWidth();
    int y = 0;
    size_t nextFreeTile = 0;

    for (size_t i = 0; i < groups.size() && i < headers.size(); ++i)
    {
        const auto& group = groups[i];
        if (group.entries.empty())
            continue;

        auto& header = *headers[i];
        addAndMakeVisible (header);
        header.label.setText (group.caption, juce::dontSendNotification);
        // The captured index stays right because headers and groups are remade together.
        header.onExpandedChanged = [this, i] (bool state) { setGroupExpanded (i, state); };
        header.setBounds (0, y, width, headerHeight);
        y = header.getBottom() + gapBelowHeader;

        if (expanded[i])
            y += layOutTiles (group, nextFreeTile, {0, y, width, 0});
    }

    // Collapsed groups take no tiles, so the spare ones gather at the end of the vector and are
    // hidden.
    for (; nextFreeTile < tiles.size(); ++nextFreeTile)
        tiles[nextFreeTile].setVisible (false);

    // Stored before setBounds, whose call to resized would otherwise start a second layout.
    lastLayoutWidth = width;
    // The list is as high as its content; this also puts it back at the top of its viewport.
    setBounds (0, 0, width, y);
    updateSelectionFlags();
}

// Binds the next free tiles to the group's entries, places them in rows and returns the height
// used. The caller's counter moves on by one per entry.
int GroupedItemList::layOutTiles (const Group& group, size_t& nextFreeTile, juce::Rectangle<int> area)
{
    const auto selectedId = getViewState().getSelectedLibraryItem().id;
    const auto first = nextFreeTile;

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::wrap;
    box.alignContent = juce::FlexBox::AlignContent::spaceBetween;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    for (auto* entry : group.entries)
    {
        jassert (nextFreeTile < tiles.size());
        auto& tile = tiles[nextFreeTile++];
        addAndMakeVisible (tile);
        tile.setItem (entry, [this] (ItemComponent& clicked) { selectTile (&clicked); });
        box.items.add (juce::FlexItem (tile)
                           .withWidth (static_cast<float> (tileFlexWidth))
                           .withHeight (static_cast<float> (tileHeight))
                           .withFlex (0.0f, 1.0f));
        if (selectedId.isNotEmpty() && entry->getLibraryItem().id == selectedId)
            tile.setSelected (true);
    }

    // The box gets no height, so the rows run down past it; the height is worked out afterwards
    // from the last tile.
    box.performLayout (juce::Rectangle<int> (area.getX() + tileAreaInset, area.getY(),
                                             std::max (area.getWidth() - 2 * tileAreaInset, 0), 0));

    // Widening waits until the flex layout is done, since wider items would change how many fit in
    // a row.
    for (auto i = first; i < nextFreeTile; ++i)
    {
        auto& tile = tiles[i];
        tile.setBounds (tile.getBounds()
                            .withX (tile.getX() - tileWidening)
                            .withWidth (tile.getWidth() + 2 * tileWidening));
    }

    if (nextFreeTile == first)
        return 0;
    // With the area at y = 40 and the last tile at y = 520, this gives 480 / 240 + 1 = 3 rows, or
    // 720 px.
    const int rows = (tiles[nextFreeTile - 1].getY() - area.getY()) / tileHeight + 1;
    return rows * tileHeight;
}

void GroupedItemList::setGroupExpanded (size_t index, bool state)
{
    if (index < expanded.size())
        expanded[index] = state;
    layOutGroups();
}

// Null clears the selection. A tile whose entry is gone publishes an empty item as well.
void GroupedItemList::selectTile (ItemComponent* tile)
{
    if (auto* previous = dynamic_cast<ItemComponent*> (selectedTile.get()))
        previous->setSelected (false);

    Item* entry = tile != nullptr ? tile->getItem() : nullptr;
    getViewState().setSelectedLibraryItem (entry != nullptr ? entry->getLibraryItem() : LibraryItem());

    selectedTile = tile;
    if (tile != nullptr)
        tile->setSelected (true);
}

// Goes by id and not by tile, so every tile of an entry listed in several groups is marked.
void GroupedItemList::updateSelectionFlags()
{
    const auto selectedId = getViewState().getSelectedLibraryItem().id;
    for (auto& tile : tiles)
    {
        auto* entry = tile.getItem();
        // An empty selection marks nothing, not even an entry without id.
        tile.setSelected (entry != nullptr && selectedId.isNotEmpty() &&
                          entry->getLibraryItem().id == selectedId);
    }
}

} // namespace ostrel::Vendrall::Features::LibraryView
