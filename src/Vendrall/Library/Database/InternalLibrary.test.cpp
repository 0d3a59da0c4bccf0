/*
 * Tests the library against real database files in three situations: a file that must be updated
 * first, no database at all, and a database replaced or destroyed while searches run on it. The
 * fixture supplies a temporary home and the message manager through which search callbacks are
 * posted. Files in a special state are prepared through a raw connection before the library opens
 * them.
 */
#include "LibraryTestSupport.h"

#include <Vendrall/Library/Database/InternalLibrary.h>

using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::librarytest;
using ostrel::CancellationTokenSource;

namespace
{
struct InternalLibraryTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI messageManager;
    TemporaryHome home;

    /** A library file at version 0, before the item table existed. */
    juce::File makeOlderFile()
    {
        const auto file = home.libraryFile ("older.library");
        {
            // The scope closes this connection before the raw one changes the file.
            LibraryDatabase created (file);
            EXPECT_EQ (created.getStatus().code, LibraryDatabase::ok);
        }
        RawConnection raw (file);
        // The update from version 0 runs a plain CREATE TABLE library, which would fail if the
        // table were still there.
        raw.execute ("DROP TABLE library;");
        // The expected version is 1 (the highest migration key, 0, plus 1), so a stored 0 opens as
        // mustUpdate.
        raw.execute ("UPDATE Vendrall SET value = '0' WHERE key = 'databaseVersion';");
        return file;
    }
};
} // namespace

TEST_F (InternalLibraryTest, ADatabaseThatMustBeUpdatedAnswersNothingUntilItIs)
{
    InternalLibrary library (makeOlderFile());
    ASSERT_EQ (library.getDatabaseStatus().code, LibraryDatabase::mustUpdate);
    EXPECT_FALSE (library.isDatabaseOpen());
    EXPECT_FALSE (library.isNewDatabase());

    auto item = makeFullItem ({});
    library.storeItem (item, juce::Uuid());
    EXPECT_EQ (item.id, ""); // not stored, so no id either
    item.id = "given";
    // An id alone does not get the item stored: the status is still mustUpdate, so the lookup
    // below finds nothing.
    library.storeItem (item, juce::Uuid());
    EXPECT_EQ (library.getItemById ("given").id, "");
    EXPECT_TRUE (searchAndWait (library, {})->items.empty());

    ASSERT_TRUE (library.updateDatabase());
    EXPECT_TRUE (library.isDatabaseOpen());
    library.storeItem (item, juce::Uuid());
    EXPECT_EQ (library.getItemById ("given").id, "given");
    EXPECT_EQ (library.getItemByChecksum (item.fileChecksum).id, "given");
    // Without search words nothing is filtered out, so the one stored item comes back.
    EXPECT_EQ (searchAndWait (library, {})->items.size(), 1u);
    library.deleteItem ("given");
    EXPECT_EQ (library.getItemById ("given").id, "");
}

TEST_F (InternalLibraryTest, WithoutADatabaseEverythingIsAnsweredEmpty)
{
    InternalLibrary library (home.libraryFile());
    EXPECT_TRUE (library.isNewDatabase());
    EXPECT_EQ (library.getName(), "internal");
    auto kept = makeFullItem ("kept");
    // Stored now so that the last lines can show the row outlives the closing.
    library.storeItem (kept, juce::Uuid());

    // An empty path leaves no database object, so the status is noDatabase and not openFailed.
    library.setDatabaseFile (juce::File());
    EXPECT_EQ (library.getDatabaseStatus().code, LibraryDatabase::noDatabase);
    EXPECT_EQ (library.getDatabaseStatus().message, "");
    EXPECT_FALSE (library.isDatabaseOpen());
    EXPECT_FALSE (library.isNewDatabase());
    EXPECT_FALSE (library.updateDatabase());
    EXPECT_EQ (library.getItemById ("kept").id, "");
    EXPECT_TRUE (searchAndWait (library, {})->items.empty());

    // The file is closed, not gone: given again, it is an existing library with its item.
    library.setDatabaseFile (home.libraryFile());
    EXPECT_TRUE (library.isDatabaseOpen());
    EXPECT_FALSE (library.isNewDatabase());
    EXPECT_EQ (library.getItemById ("kept").id, "kept");
}

TEST_F (InternalLibraryTest, ReplacingOrDestroyingTheDatabaseWaitsForTheSearchesOnIt)
{
    const auto first = home.libraryFile ("first.library");
    {
        LibraryDatabase database (first);
        ASSERT_EQ (database.getStatus().code, LibraryDatabase::ok);
        // Enough rows that ten searches are still reading when the database is replaced.
        RawConnection raw (first);
        // One transaction for all 2000 rows, instead of a commit for each.
        raw.execute ("BEGIN;");
        for (int i = 0; i < 2000; ++i)
        {
            auto item = makeFullItem ("item" + juce::String (i));
            ostrel::SqliteHelpers::insertOrUpdate (raw.get(), libraryTable, item);
        }
        raw.execute ("COMMIT;");
    }

    const auto startSearches = [] (InternalLibrary& library, CancellationTokenSource& source)
    {
        std::vector<SearchRecorder> recorders (10);
        for (auto& recorder : recorders)
            library.search ({"one"}, source.createToken(), recorder.onItem(), recorder.onFinished());
        return recorders;
    };

    auto library = std::make_unique<InternalLibrary> (first);
    // The test does not cancel this source before the first check, so only the library's own
    // tokens can cut the searches short.
    CancellationTokenSource source;
    auto recorders = startSearches (*library, source);

    // Must block until the ten searches are done, because the check after it does not wait.
    library->setDatabaseFile (home.libraryFile ("second.library"));
    // No search holds the old database any more: each has released its tokens.
    EXPECT_TRUE (source.areAllTokensReleased());
    for (auto& recorder : recorders)
        finishSearch (source, *recorder.results);

    // The new database serves at once.
    auto item = makeFullItem ("new");
    library->storeItem (item, juce::Uuid());
    EXPECT_EQ (library->getItemById ("new").id, "new");

    // The same for the destructor, on the first file again.
    library->setDatabaseFile (first);
    // The earlier tokens are all released by now, so the next check depends on these ten searches
    // alone.
    recorders = startSearches (*library, source);
    library.reset();
    EXPECT_TRUE (source.areAllTokensReleased());
    for (auto& recorder : recorders)
        finishSearch (source, *recorder.results);
}
