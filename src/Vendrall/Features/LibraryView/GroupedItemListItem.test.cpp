// The list's entries and their covers: decoded on the application's pool, final only on the message
// thread, and let go of without waiting behind other work on the pool.

#include "LibraryViewTestSupport.h"

#include <atomic>
#include <thread>

using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::LibraryView;
using namespace ostrel::Vendrall::Features::LibraryView::testing;
using Item = GroupedItemList::Item;

namespace
{

/** Records what an entry tells it. */
struct CoverLog final : Item::Listener
{
    void coverLoaded() override { ++calls; }
    int calls = 0;
};

LibraryItem withCover (juce::MemoryBlock cover)
{
    LibraryItem item;
    item.id = "0123456789abcdef0123456789abcdef";
    item.title = "Song";
    item.cover = std::move (cover);
    return item;
}

using CoverEntries = LibraryViewTest;

// The callbacks between the list's objects and threads, one row each: what an entry shows once final,
// and whom it tells.
TEST_F (CoverEntries, EachCoverEndsAsItsFinalPictureAndOnlyTheMessageThreadSeesItChange)
{
    const auto red = juce::Colours::red;
    struct Case
    {
        const char* what;
        juce::MemoryBlock cover;
        // Expected: the default picture, or a 150 x 150 picture of this colour.
        bool showsDefault;
    };
    const Case cases[]{
        {"no cover bytes: no job, the default at once", {}, true},
        {"bytes that are no picture", juce::MemoryBlock ("not a picture", 13), true},
        {"a 300 x 300 PNG", makeCover (300, 300, red, juce::PNGImageFormat()), false},
        {"a wide 300 x 100 JPEG, stretched square", makeJpegCover (300, 100, red), false},
        {"a 150 x 150 GIF-less PNG, already the size", makeCover (150, 150, red, juce::PNGImageFormat()), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The pool is held, so the decode cannot have finished before the test looks.
        auto release = holdThePool (application->getThreadPool());
        Item entry (*application, withCover (c.cover), list.getDefaultCover());
        CoverLog early;
        entry.addListener (&early);

        const bool hasBytes = c.cover.getSize() > 0;
        EXPECT_EQ (entry.isCoverLoaded(), !hasBytes);
        EXPECT_EQ (early.calls, hasBytes ? 0 : 1);

        release->signal();
        ASSERT_TRUE (ostrel::uitest::pumpUntil ([&entry] { return entry.isCoverLoaded(); }));
        EXPECT_EQ (early.calls, 1);
        // The encoded bytes go once decoded; a click copies the entry complete until then.
        EXPECT_EQ (entry.getLibraryItem().cover.getSize(), 0u);

        // Told at once when it registers late, and again when registered before.
        CoverLog late;
        entry.addListener (&late);
        entry.addListener (&early);
        EXPECT_EQ (late.calls, 1);
        EXPECT_EQ (early.calls, 2);

        // A tile shows the entry's picture, or the default one.
        GroupedItemList::ItemComponent tile (*application, list.getDefaultCover());
        tile.setItem (&entry, {});
        const auto shown = tile.getCoverImage().getImage();
        if (c.showsDefault)
        {
            EXPECT_TRUE (shown == list.getDefaultCover());
            EXPECT_EQ (shown.getWidth(), 1000);
        }
        else
        {
            ASSERT_EQ (shown.getBounds(), juce::Rectangle<int> (0, 0, 150, 150));
            // JPEG rounds a flat colour a little.
            EXPECT_LE (ostrel::uitest::colourDistance (shown.getPixelAt (10, 75), red), 8);
            EXPECT_LE (ostrel::uitest::colourDistance (shown.getPixelAt (140, 75), red), 8);
        }
        entry.removeListener (&early);
        entry.removeListener (&late);
    }
}

TEST_F (CoverEntries, AListenerRemovedDuringTheNotificationIsNotCalledAndTheOthersAreNewestFirst)
{
    auto release = holdThePool (application->getThreadPool());
    Item entry (*application, withCover (makeJpegCover (20, 20, juce::Colours::blue)), {});

    std::vector<int> order;
    struct Removing final : Item::Listener
    {
        Removing (int n, std::vector<int>& o, Item& e) : number (n), order (o), entry (e) {}
        void coverLoaded() override
        {
            order.push_back (number);
            if (other != nullptr)
                entry.removeListener (other);
        }
        int number;
        std::vector<int>& order;
        Item& entry;
        Item::Listener* other = nullptr;
    };
    Removing first (1, order, entry), second (2, order, entry), third (3, order, entry);
    entry.addListener (&first);
    entry.addListener (&second);
    entry.addListener (&third);
    third.other = &second;

    release->signal();
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([&entry] { return entry.isCoverLoaded(); }));
    EXPECT_EQ (order, (std::vector<int>{3, 1}));
    entry.removeListener (&first);
    entry.removeListener (&third);
}

TEST_F (CoverEntries, ClearingWhileDecodesWaitBehindALongPoolJobReturnsAtOnceAndNoTileIsToldAfterwards)
{
    auto release = holdThePool (application->getThreadPool());
    // Should the clear wait for the held pool after all, this lets it go, late, so the test fails
    // instead of hanging.
    std::atomic<bool> releasedByWatchdog{false}, cleared{false};
    std::thread watchdog (
        [&]
        {
            const auto end = juce::Time::getMillisecondCounter() + 20000;
            while (!cleared && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (10);
            if (!cleared)
            {
                releasedByWatchdog = true;
                release->signal();
            }
        });

    for (int i = 0; i < 20; ++i)
    {
        auto item = withCover (makeJpegCover (400, 400, juce::Colours::green));
        item.id = juce::String (i);
        list.addItem (item);
    }
    // The rebuild binds tiles to the entries while every decode still waits.
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return !list.getTiles().empty(); }));
    std::vector<juce::Component::SafePointer<juce::Component>> tiles;
    for (auto& tile : list.getTiles())
        tiles.emplace_back (const_cast<GroupedItemList::ItemComponent*> (&tile));

    list.clear();
    cleared = true;
    watchdog.join();
    EXPECT_FALSE (releasedByWatchdog);
    EXPECT_TRUE (list.getItems().empty());
    EXPECT_EQ (list.getHeight(), 0);
    for (auto& tile : tiles)
        EXPECT_EQ (tile.getComponent(), nullptr);

    // The dropped jobs never run; nothing posted reaches anyone (the sanitizer sees any use after free).
    release->signal();
    ostrel::uitest::pump (100);
    EXPECT_TRUE (list.getItems().empty());
}

TEST_F (CoverEntries, ClearingWhileDecodesRunWaitsForThemAndTheirResultsFindNoEntry)
{
    const auto cover = makeJpegCover (1500, 1500, juce::Colours::orange);
    for (int i = 0; i < 40; ++i)
    {
        auto item = withCover (cover);
        item.id = juce::String (i);
        list.addItem (item);
    }
    std::vector<CoverLog> logs (list.getItems().size());
    for (size_t i = 0; i < logs.size(); ++i)
        list.getItems()[i]->addListener (&logs[i]);

    // Decodes are under way once the first result is in; most are still running or queued.
    const auto told = [&logs]
    {
        int n = 0;
        for (const auto& log : logs)
            n += log.calls;
        return n;
    };
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([&] { return told() > 0; }));
    list.clear();
    const int toldBeforeClear = told();

    // Results posted by decodes that were running find no entry.
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return application->getThreadPool().getNumJobs() == 0; }));
    ostrel::uitest::pump (100);
    EXPECT_EQ (told(), toldBeforeClear);
}

} // namespace
