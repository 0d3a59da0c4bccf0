#pragma once

// What the library view's window tests share: the real main window showing the grouped list in a
// viewport, entries stored in and searched from a real library database, a clock the test sets, and
// encoded covers made by the test.

#include <Vendrall/Features/LibraryView/GroupedItemList.h>
#include <Vendrall/Library/Database/InternalLibrary.h>
#include <Vendrall/Library/Database/SearchText.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ostrel::Vendrall::Features::LibraryView::testing
{

/** An encoded picture of one colour, of the size and format given. */
inline juce::MemoryBlock makeCover (int width, int height, juce::Colour colour,
                                    juce::ImageFileFormat&& format)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    juce::MemoryOutputStream stream;
    format.writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

inline juce::MemoryBlock makeJpegCover (int width, int height, juce::Colour colour)
{
    return makeCover (width, height, colour, juce::JPEGImageFormat());
}

/** Occupies every thread of a pool until the returned event is signalled. */
inline std::shared_ptr<juce::WaitableEvent> holdThePool (juce::ThreadPool& pool)
{
    auto release = std::make_shared<juce::WaitableEvent> (true);
    for (int i = 0; i < pool.getNumThreads(); ++i)
        pool.addJob ([release] { release->wait (-1); });
    return release;
}

/** A point in time of the test's clock: milliseconds since 1970, a fixed day. */
constexpr juce::int64 now = 1780000000000;
constexpr juce::int64 minute = 60 * juce::int64 (1000);
constexpr juce::int64 day = 24 * 60 * minute;
constexpr juce::int64 week = 7 * day;

/** The captions of the groups a list shows, top to bottom, each with the titles of its tiles in order. */
inline std::vector<std::pair<juce::String, std::vector<juce::String>>>
shownGroupsIn (const GroupedItemList& list)
{
    std::vector<const GroupedItemList::GroupHeaderComponent*> shownHeaders;
    for (const auto& header : list.getHeaders())
        if (header->isVisible() && header->getParentComponent() == &list)
            shownHeaders.push_back (header.get());
    std::sort (shownHeaders.begin(), shownHeaders.end(),
               [] (auto* a, auto* b) { return a->getY() < b->getY(); });

    std::vector<std::pair<juce::String, std::vector<juce::String>>> shown;
    for (auto* header : shownHeaders)
        shown.push_back ({header->label.getText(), {}});
    std::vector<const GroupedItemList::ItemComponent*> visibleTiles;
    for (const auto& tile : list.getTiles())
        if (tile.isVisible())
            visibleTiles.push_back (&tile);
    // Reading order: rows top to bottom, left to right in a row.
    std::stable_sort (visibleTiles.begin(), visibleTiles.end(),
                      [] (auto* a, auto* b)
                      { return a->getY() != b->getY() ? a->getY() < b->getY() : a->getX() < b->getX(); });
    for (auto* tile : visibleTiles)
        for (size_t i = shownHeaders.size(); i-- > 0;)
            if (shownHeaders[i]->getY() < tile->getY())
            {
                shown[i].second.push_back (tile->getTitleLabel().getText());
                break;
            }
    return shown;
}

/** The visible tiles of a list showing the entry with this title. */
inline std::vector<const GroupedItemList::ItemComponent*> tilesIn (const GroupedItemList& list,
                                                                   const juce::String& title)
{
    std::vector<const GroupedItemList::ItemComponent*> found;
    for (const auto& tile : list.getTiles())
        if (tile.isVisible() && tile.getItem() != nullptr && tile.getItem()->getLibraryItem().title == title)
            found.push_back (&tile);
    return found;
}

/** The main window with the list in a viewport as its central view, and a library of the test's own. */
struct LibraryViewTest : Vendrall::testing::ViewTest
{
    LibraryViewTest()
    {
        viewport.setViewedComponent (&list, false);
        viewport.setScrollBarsShown (true, false);
        shell = std::make_unique<Vendrall::testing::ShellWindow> (*application);
        shell->window.setMainContent (&viewport);
        uitest::pump (50);
        // As the library view gives it: the viewport's width less its scroll bar.
        list.setSize (std::max (viewport.getMaximumVisibleWidth() - viewport.getScrollBarThickness(), 0), 0);
    }

    ~LibraryViewTest() override
    {
        shell = nullptr;
        list.clear();
    }

    Model::ViewState& viewState() { return model().file.getViewState(); }

    /** Stores the item under the id (a new one when empty) and returns the stored id. */
    juce::String store (LibraryItem item)
    {
        library.storeItem (item, juce::Uuid());
        return item.id;
    }

    LibraryItem makeItem (const juce::String& title, juce::int64 lastOpened = 0)
    {
        LibraryItem item;
        item.title = title;
        item.artist = "The Artist";
        item.album = "The Album";
        item.lastOpened = juce::Time (lastOpened);
        return item;
    }

    /** What a search of the library view does: clear, mode, then every entry the search finds. */
    void search (const juce::String& text)
    {
        list.clear();
        list.setGroupingMode (text.isEmpty() ? GroupedItemList::byLastOpened
                                             : GroupedItemList::bySearchMatch);
        bool finished = false;
        CancellationTokenSource source;
        library.search (
            splitSearchText (text), source.createToken(), [this] (LibraryItem item) { list.addItem (item); },
            [&finished] { finished = true; });
        ASSERT_TRUE (uitest::pumpUntil ([&finished] { return finished; }));
        waitForRebuild();
    }

    /** Until the rebuild after the last entry has run and every cover is final. */
    void waitForRebuild()
    {
        ASSERT_TRUE (uitest::pumpUntil (
            [this]
            {
                size_t slots = 0;
                for (const auto& group : list.getGroups())
                    slots += group.entries.size();
                bool loaded = true;
                for (const auto& entry : list.getItems())
                    loaded = loaded && entry->isCoverLoaded();
                // A rebuild still pending would show entries added since the last one.
                return !list.isRebuildPending() && loaded && list.getTiles().size() == slots &&
                       (slots > 0 || list.getItems().empty());
            }));
        uitest::pump (120);
    }

    std::vector<std::pair<juce::String, std::vector<juce::String>>> shownGroups()
    {
        return shownGroupsIn (list);
    }

    std::vector<const GroupedItemList::ItemComponent*> tilesOf (const juce::String& title)
    {
        return tilesIn (list, title);
    }

    juce::Point<float> centreInPeer (const juce::Component& c)
    {
        return shell->window.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    void clickOn (const juce::Component& c) { uitest::click (shell->peer(), centreInPeer (c)); }

    juce::int64 clockTime = now;
    InternalLibrary library{dataFolder.folder.getChildFile ("Library/Vendrall.library")};
    GroupedItemList list{*application, [this] { return clockTime; }};
    juce::Viewport viewport;
    std::unique_ptr<Vendrall::testing::ShellWindow> shell;
};

} // namespace ostrel::Vendrall::Features::LibraryView::testing
