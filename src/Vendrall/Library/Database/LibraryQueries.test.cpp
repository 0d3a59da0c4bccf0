/*
 * The tests store items through InternalLibrary into a database file in a temporary home, then
 * read them back by id, by checksum or by word search; where the file itself matters, a second raw
 * connection looks at it. A search works on its own thread and posts its callbacks to the message
 * thread, so the search tests pump the message loop until the token source has its tokens back and
 * the finished call has arrived. Expected items pass through asRead, which drops the fields that
 * are not stored.
 */
#include "LibraryTestSupport.h"

#include <Vendrall/Library/Database/InternalLibrary.h>

#include <thread>

using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::librarytest;
using ostrel::CancellationTokenSource;

namespace
{
struct LibraryQueriesTest : ::testing::Test
{
    // Has to come first: it makes the constructing thread the message thread, and it must outlive
    // the library, since members are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI messageManager;
    TemporaryHome home;
    // Built after home, which gives it its path, and destroyed before home deletes the folder.
    InternalLibrary library{home.libraryFile()};

    // Takes a copy because storing writes a new id into an item that has none; the returned item
    // carries that id.
    LibraryItem store (LibraryItem item)
    {
        library.storeItem (item, juce::Uuid());
        return item;
    }

    // Counts over a connection of its own, so the number is what stands in the file.
    juce::String rowCount()
    {
        return RawConnection (home.libraryFile()).query ("SELECT count(*) FROM library");
    }
};

LibraryItem song (const juce::String& id, const juce::String& artist, const juce::String& album,
                  const juce::String& title, std::vector<juce::String> bookmarks)
{
    LibraryItem item;
    item.id = id;
    item.artist = artist;
    item.album = album;
    item.title = title;
    item.bookmarks = std::move (bookmarks);
    return item;
}
} // namespace

TEST_F (LibraryQueriesTest, StoringGivesANewItemItsIdAndUpdatesItsRowAfterwards)
{
    ASSERT_TRUE (library.isDatabaseOpen());
    auto item = makeFullItem ({});
    const juce::Uuid uuid;
    library.storeItem (item, uuid);

    EXPECT_EQ (item.id, uuid.toString());
    // The UUID's 16 bytes as two hex digits each, without dashes: 32 characters.
    EXPECT_EQ (item.id.length(), 32);
    EXPECT_TRUE (item.id.containsOnly ("0123456789abcdef"));
    expectSameItem (library.getItemById (item.id), asRead (item));

    item.title = "another title";
    item.bookmarks = {"Verse"};
    library.storeItem (item, juce::Uuid()); // the new UUID is not used: the item has its id
    expectSameItem (library.getItemById (item.id), asRead (item));
    // A second insert in place of the update would make this 2.
    EXPECT_EQ (rowCount(), "1");
}

TEST_F (LibraryQueriesTest, AStoreWaitsForAnotherProgramReadingTheFile)
{
    auto item = store (song ({}, "Artist", "Album", "first title", {}));
    item.title = "second title";

    // Another connection holds a read lock, as a program polling the library does, and lets go of it
    // while the store waits: an update that failed at once kept the first title.
    RawConnection reader (home.libraryFile());
    // BEGIN alone takes no lock in SQLite; the SELECT after it does, and the open transaction
    // keeps it until COMMIT.
    reader.execute ("BEGIN;");
    EXPECT_EQ (reader.query ("SELECT title FROM library"), "first title");
    juce::WaitableEvent storing;
    std::thread release (
        [&]
        {
            // Signalled just before the store, so that the 200 ms overlap with it; a signal that
            // comes before this wait is kept.
            storing.wait();
            juce::Thread::sleep (200);
            reader.execute ("COMMIT;");
        });
    storing.signal();
    library.storeItem (item, juce::Uuid());
    // The thread uses the reader and the event by reference, so it must end before they do.
    release.join();

    EXPECT_EQ (library.getItemById (item.id).title, "second title");
    EXPECT_EQ (RawConnection (home.libraryFile()).query ("SELECT title FROM library"), "second title");
}

TEST_F (LibraryQueriesTest, ItemsAreFoundByIdAndChecksumAsWritten)
{
    ASSERT_TRUE (library.isDatabaseOpen());
    // An apostrophe would end an SQL literal, and % and _ are wildcards of LIKE; the lookup binds
    // its value and compares with IS, so all three count as plain characters.
    auto first = makeFullItem ("it's", "one");
    first.fileChecksum = "sum '%_";
    store (first);
    const auto second = store (makeFullItem ("plain", "two"));

    expectSameItem (library.getItemById ("it's"), asRead (first));
    expectSameItem (library.getItemByChecksum ("sum '%_"), asRead (first));
    expectSameItem (library.getItemByChecksum (second.fileChecksum), asRead (second));
    // The wildcards of LIKE mean nothing to a lookup.
    EXPECT_EQ (library.getItemByChecksum ("sum 'xy").id, "");
    // A lookup that finds no row gives a default item, recognised by its empty id.
    EXPECT_EQ (library.getItemByChecksum ("unknown").id, "");
    EXPECT_EQ (library.getItemById ("").id, "");

    library.deleteItem ("it's");
    EXPECT_EQ (library.getItemById ("it's").id, "");
    EXPECT_EQ (library.getItemById ("plain").id, "plain");
}

TEST_F (LibraryQueriesTest, SearchFindsItemsHoldingEveryWordWithTheColumnsThatMatched)
{
    ASSERT_TRUE (library.isDatabaseOpen());
    store (song ("A", "Alpha Band", "First Light", "Don't Stop", {"Intro", "Chorus"}));
    store (song ("B", "Beta", "Alpha Sessions", "100% Pure", {"Solo"}));
    store (song ("C", "Gamma", "Nights", "Under_score", {"Verse", "alpha riff"}));
    store (song ("D", "Delta", "Days", "Plain", {}));
    store (song ("E", juce::String::fromUTF8 ("Bj\xc3\xb6rk"), "Homogenic", "Joga", {}));

    // The same bits as in searchColumns; an item's value combines the columns that hold at least
    // one of the words.
    constexpr int artist = 1, album = 2, title = 4, bookmarks = 8, all = 15;
    // For example, "a" and "pure" find only B: "a" is in Beta and Alpha Sessions, "pure" in 100%
    // Pure, and Solo holds neither, so the bits are 1 + 2 + 4 = 7.
    const struct
    {
        std::vector<juce::String> words;
        std::map<juce::String, int> found;
    } cases[] = {
        {{}, {{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}, {"E", 0}}},
        {{"alpha"}, {{"A", artist}, {"B", album}, {"C", bookmarks}}},
        {{"ALPHA"}, {{"A", artist}, {"B", album}, {"C", bookmarks}}},
        {{"alpha", "solo"}, {{"B", album | bookmarks}}},
        {{"alpha", "verse"}, {{"C", bookmarks}}},
        {{"alpha", "nothing"}, {}},
        {{"a", "pure"}, {{"B", artist | album | title}}},
        // An empty word matches every column of every row.
        {{""}, {{"A", all}, {"B", all}, {"C", all}, {"D", all}, {"E", all}}},
        {{"alpha", ""}, {{"A", all}, {"B", all}, {"C", all}}},
        // An apostrophe is a character like any other.
        {{"don't"}, {{"A", title}}},
        {{"'"}, {{"A", title}}},
        // LIKE's wildcards stay: "%" any run of characters, "_" one character.
        {{"al%nd"}, {{"A", artist}}},
        {{"g_mma"}, {{"C", artist}}},
        {{"100%"}, {{"B", title}}},
        // Letter case is ignored for A to Z only.
        {{juce::String::fromUTF8 ("bj\xc3\xb6rk")}, {{"E", artist}}},
        {{juce::String::fromUTF8 ("BJ\xc3\x96RK")}, {}},
        // Bookmark names are searched as their joined text.
        {{"intro;chorus"}, {{"A", bookmarks}}},
    };

    for (const auto& search : cases)
    {
        SCOPED_TRACE ("words: " +
                      juce::StringArray (search.words.data(), (int)search.words.size()).joinIntoString ("|"));
        const auto results = searchAndWait (library, search.words);
        // Comparing whole maps makes a missing item fail as well as an extra one; the order of
        // arrival is not checked.
        EXPECT_EQ (results->bitsById(), search.found);
        for (const auto& item : results->items)
            EXPECT_EQ (item.providerName, "");
    }
}

TEST_F (LibraryQueriesTest, FoundItemsArriveWhole)
{
    ASSERT_TRUE (library.isDatabaseOpen());
    const auto item = store (makeFullItem ("full", "word"));
    const auto results = searchAndWait (library, {"word"});
    ASSERT_EQ (results->items.size(), 1u);
    auto expected = asRead (item);
    // makeFullItem puts the word into the artist, album, title and first bookmark, so every column
    // matches.
    expected.searchMatches = 1 | 2 | 4 | 8;
    expectSameItem (results->items.front(), expected);
}

namespace
{
/** An item callback that cancels the search's token source when the search thread copies it for the
    third item: the search checks the token before each item, so exactly three arrive. */
struct CancellingOnThirdCopy
{
    // One state behind all copies of the callback, so the count goes on whichever copy is copied
    // next.
    struct Shared
    {
        // Not owned: the source lives in the test, which waits for its tokens before it ends.
        CancellationTokenSource* source;
        std::atomic<int> searchThreadCopies{0};
        SearchRecorder recorder;
    };

    explicit CancellingOnThirdCopy (std::shared_ptr<Shared> s) : shared (std::move (s)) {}
    // Without this declaration a move would fall back to the copy constructor and raise the count.
    CancellingOnThirdCopy (CancellingOnThirdCopy&&) = default;
    CancellingOnThirdCopy (const CancellingOnThirdCopy& other) : shared (other.shared)
    {
        // The copy made on the message thread when the search starts does not count. The third
        // counted copy cancels after the check for its own item, so that item is still posted and
        // the next check ends the loop.
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread() &&
            ++shared->searchThreadCopies == 3)
            shared->source->cancel();
    }

    void operator() (LibraryItem item) const { shared->recorder.onItem() (std::move (item)); }

    std::shared_ptr<Shared> shared;
};
} // namespace

TEST_F (LibraryQueriesTest, CancellingWhileItemsAreDeliveredStopsTheRestAndStillFinishes)
{
    ASSERT_TRUE (library.isDatabaseOpen());
    for (int i = 0; i < 20; ++i)
        store (makeFullItem ("item" + juce::String (i)));

    CancellationTokenSource source;
    auto shared = std::make_shared<CancellingOnThirdCopy::Shared>();
    shared->source = &source;
    // No words find every item, so without the cancellation all twenty would arrive.
    library.search ({}, source.createToken(), CancellingOnThirdCopy (shared), shared->recorder.onFinished());

    // Returns only after the posted calls have been handled, so the count below is final.
    finishSearch (source, *shared->recorder.results);
    EXPECT_EQ (shared->recorder.results->items.size(), 3u);
}
