// The list's entries and their covers: decoded on the application's pool, final only on the message
// thread, and let go of without waiting behind other work on the pool.

#include "LibraryViewTestSupport.h"

#include <atomic>
#include <functional>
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

struct CoverEntries : LibraryViewTest
{
    /** An entry of these bytes, made while the pool is held so that the decode cannot finish before
        the test looks: final only once the message thread has the result, and then told to everyone. */
    void expectFinalCover (const juce::MemoryBlock& bytes, bool showsDefault, juce::Colour colour = {})
    {
        auto release = holdThePool (application->getThreadPool());
        Item entry (*application, withCover (bytes), list.getDefaultCover());
        CoverLog early;
        entry.addListener (&early);

        const bool hasBytes = bytes.getSize() > 0;
        EXPECT_EQ (entry.isCoverLoaded(), !hasBytes);
        EXPECT_EQ (early.calls, hasBytes ? 0 : 1);
        // No bytes: no job on the pool.
        EXPECT_EQ (application->getThreadPool().getNumJobs(),
                   application->getThreadPool().getNumThreads() + (hasBytes ? 1 : 0));

        release->signal();
        ASSERT_TRUE (ostrel::uitest::pumpUntil ([&entry] { return entry.isCoverLoaded(); }));
        EXPECT_EQ (early.calls, 1);
        // The encoded bytes go once decoded.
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
        if (showsDefault)
        {
            EXPECT_TRUE (shown == list.getDefaultCover());
            EXPECT_EQ (shown.getWidth(), 1000);
        }
        else
        {
            ASSERT_EQ (shown.getBounds(), juce::Rectangle<int> (0, 0, 150, 150));
            // JPEG rounds a flat colour a little.
            EXPECT_LE (ostrel::uitest::colourDistance (shown.getPixelAt (10, 75), colour), 8);
            EXPECT_LE (ostrel::uitest::colourDistance (shown.getPixelAt (140, 75), colour), 8);
        }
        entry.removeListener (&early);
        entry.removeListener (&late);
    }

    /** Three groups in the list: Recent (four), Last week (two), Before (one). */
    void showThreeGroups()
    {
        for (int i = 0; i < 6; ++i)
            store (makeItem ("recent " + juce::String (i), now - (i + 1) * minute));
        store (makeItem ("old", now - 60 * day));
        search ({});
        ASSERT_EQ (list.getHeaders().size(), 3u);
    }
};

// The callbacks between the list's objects and threads: the header's button click, the group toggle,
// the cover job with its token release, and the cover notification; one row per case.
TEST_F (CoverEntries, TheCallbacksOfTheListsObjectsAndThreads)
{
    const auto red = juce::Colours::red;
    struct Case
    {
        const char* what;
        std::function<void()> check;
    };
    const Case cases[]{
        {"a click that turns a header's button off folds only that group, a second unfolds it",
         [this]
         {
             showThreeGroups();
             auto& headers = list.getHeaders();
             clickOn (headers[1]->collapseButton);
             EXPECT_EQ (list.getExpandedGroups(), (std::vector<bool>{true, false, true}));
             clickOn (headers[1]->collapseButton);
             EXPECT_EQ (list.getExpandedGroups(), (std::vector<bool>{true, true, true}));
         }},
        {"after a rebuild every group is expanded again",
         [this]
         {
             showThreeGroups();
             clickOn (list.getHeaders()[0]->collapseButton);
             clickOn (list.getHeaders()[2]->collapseButton);
             list.addItem (makeItem ("new", now));
             waitForRebuild();
             EXPECT_EQ (list.getExpandedGroups(), (std::vector<bool> (3, true)));
         }},
        {"a header whose onExpandedChanged was never set ignores clicks on its button",
         [this]
         {
             GroupedItemList::GroupHeaderComponent header (true);
             shell->content().addAndMakeVisible (header);
             header.setBounds (100, 200, 400, 30);
             clickOn (header.collapseButton);
             EXPECT_FALSE (header.collapseButton.getToggleState());
             shell->content().removeChildComponent (&header);
         }},
        {"an entry without cover bytes shows the default and starts no job",
         [this] { expectFinalCover ({}, true); }},
        {"a 300 x 300 cover ends as a 150 x 150 picture",
         [&] { expectFinalCover (makeCover (300, 300, red, juce::PNGImageFormat()), false, red); }},
        {"a non-square 300 x 100 cover is stretched to 150 x 150",
         [&] { expectFinalCover (makeJpegCover (300, 100, red), false, red); }},
        {"a cover already 150 x 150",
         [&] { expectFinalCover (makeCover (150, 150, red, juce::PNGImageFormat()), false, red); }},
        {"bytes that do not decode: loaded, no picture, the tile shows the default",
         [this] { expectFinalCover (juce::MemoryBlock ("not a picture", 13), true); }},
        {"destroying an entry whose job waits in the pool returns at once; nobody is told",
         [this]
         {
             auto release = holdThePool (application->getThreadPool());
             CoverLog log;
             {
                 Item entry (*application, withCover (makeJpegCover (40, 40, juce::Colours::blue)), {});
                 entry.addListener (&log);
             }
             // The job left the pool unrun.
             EXPECT_EQ (application->getThreadPool().getNumJobs(),
                        application->getThreadPool().getNumThreads());
             release->signal();
             ostrel::uitest::pump (100);
             EXPECT_EQ (log.calls, 0);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        list.clear();
        library.setDatabaseFile (
            dataFolder.folder.getChildFile ("Library/" + juce::String (&c - cases) + ".library"));
        c.check();
        ASSERT_TRUE (
            ostrel::uitest::pumpUntil ([this] { return application->getThreadPool().getNumJobs() == 0; }));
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
    ASSERT_TRUE (
        ostrel::uitest::pumpUntil ([this] { return application->getThreadPool().getNumJobs() == 0; }));
    ostrel::uitest::pump (100);
    EXPECT_EQ (told(), toldBeforeClear);
}

} // namespace
