/*
 * Checks the generic select, upsert and delete, and the table descriptions they are built from,
 * mostly against a real library file. The fixture lets the library's own class create that file
 * and then opens a raw connection to it. The tests write records through the helpers or as plain
 * SQL and read them back through select or a direct query on the same connection. Tests that use
 * the file first assert that it was created.
 */
#include "LibraryTestSupport.h"

#include <Vendrall/Library/Database/LibraryDatabase.h>

#include <atomic>
#include <map>

using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::librarytest;
namespace Sql = ostrel::SqliteHelpers;

namespace
{
struct SqliteHelpersTest : ::testing::Test
{
    TemporaryHome home;
    // The members are initialised in this order: the home, then a database object that lives only
    // for this expression and leaves the file behind, then the connection to that file. The result
    // is kept so that each test can assert it and stop early.
    const bool created = LibraryDatabase (home.libraryFile()).getStatus().code == LibraryDatabase::ok;
    RawConnection raw{home.libraryFile()};

    std::map<juce::String, LibraryItem> selectAll()
    {
        std::vector<LibraryItem> rows;
        Sql::select (raw.get(), libraryTable, Sql::SelectQuery<LibraryItem>(), rows);
        std::map<juce::String, LibraryItem> byId;
        for (auto& row : rows)
            byId[row.id] = row;
        // Rows sharing an id would overwrite each other in the map; comparing the sizes reports
        // that instead of hiding it.
        EXPECT_EQ (byId.size(), rows.size());
        return byId;
    }

    juce::String count() { return raw.query ("SELECT count(*) FROM library"); }
};
} // namespace

TEST (SqliteHelpers, TablesKnowTheirColumnsAndPrimaryKeys)
{
    EXPECT_EQ (Sql::getPrimaryKeyColumn (libraryTable), "id");
    EXPECT_EQ (Sql::getPrimaryKeyColumn (metadataTable), "key");
    EXPECT_EQ (
        Sql::getColumnNames (libraryTable).joinIntoString (","),
        "id,sourceType,originalURLs,fileChecksum,artist,album,title,cover,tempo,key,bookmarks,lastOpened");

    // textColumn declares a column as plain "text" unless told otherwise, so neither type here
    // holds PRIMARY KEY and the search through the columns ends empty.
    const Sql::Table<MetadataItem, 2> withoutKey{"t",
                                                 {{Sql::textColumn<&MetadataItem::key> ("key"),
                                                   Sql::textColumn<&MetadataItem::value> ("value", "text")}}};
    EXPECT_EQ (Sql::getPrimaryKeyColumn (withoutKey), "");
}

TEST_F (SqliteHelpersTest, SelectWithoutConditionReadsEveryRowWithEveryField)
{
    ASSERT_TRUE (created);
    const auto one = makeFullItem ("id1", "one"), two = makeFullItem ("id2", "two");
    ASSERT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, one));
    ASSERT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, two));

    auto rows = selectAll();
    // The count has to hold before the lookups, because operator[] on a missing id would add a
    // default record instead of failing.
    ASSERT_EQ (rows.size(), 2u);
    expectSameItem (rows["id1"], asRead (one));
    expectSameItem (rows["id2"], asRead (two));
}

TEST_F (SqliteHelpersTest, AConditionThatDoesNotCompileSelectsNothingAndLeavesTheRowsAlone)
{
    ASSERT_TRUE (created);
    ASSERT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, makeFullItem ("id1")));

    // select appends and does not clear the vector, so the record put in beforehand must still be
    // there, alone, after the failure.
    std::vector<LibraryItem> rows (1);
    rows.front().id = "kept";
    Sql::SelectQuery<LibraryItem> query;
    // The operand after IS is missing, so the statement does not compile; bindTexts then returns
    // false and select leaves before its first step.
    query.condition = "WHERE id IS";
    EXPECT_EQ (Sql::select (raw.get(), libraryTable, query, rows), 0);
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows.front().id, "kept");
}

TEST_F (SqliteHelpersTest, ExtraColumnsUseTheBoundValuesAndAreReadAfterTheTable)
{
    ASSERT_TRUE (created);
    ASSERT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, makeFullItem ("id1", "one")));
    ASSERT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, makeFullItem ("id2", "two")));

    std::vector<LibraryItem> rows;
    Sql::SelectQuery<LibraryItem> query;
    // The numbers decide the binding, not the place in the text: ?1 takes "title two" for the
    // probe in the select list, ?2 takes "artist two" for this condition.
    query.condition = "WHERE artist IS ?2";
    query.extraColumns = "(title IS ?1) AS probe";
    query.parameters = {"title two", "artist two"};
    // The fetcher has already moved past the table's own columns when this runs, so its next read
    // is the probe, which is 1 where the title matches.
    query.extraFetcher = [] (LibraryItem& item, Sql::ColumnFetcher& fetcher)
    { item.searchMatches = fetcher.readInt(); };
    ASSERT_EQ (Sql::select (raw.get(), libraryTable, query, rows), 1);
    EXPECT_EQ (rows.front().id, "id2");
    EXPECT_EQ (rows.front().searchMatches, 1);
}

TEST_F (SqliteHelpersTest, AnUpsertOfAKnownKeyRewritesEveryColumn)
{
    ASSERT_TRUE (created);
    ASSERT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, makeFullItem ("same", "before")));

    auto after = makeFullItem ("same", "after");
    after.sourceType = LibraryItem::SourceType::none;
    // An empty cover has to replace the stored one: the update assigns each column from the new
    // record, not just those that hold something.
    after.cover.reset();
    after.tempo = "98.5";
    after.key = "A|min";
    after.bookmarks = {"Verse"};
    after.lastOpened = juce::Time (1800000000456);
    EXPECT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, after));

    auto rows = selectAll();
    ASSERT_EQ (rows.size(), 1u);
    expectSameItem (rows["same"], asRead (after));
}

TEST_F (SqliteHelpersTest, DeleteReportsTrueOnlyForExactlyOneRow)
{
    ASSERT_TRUE (created);
    for (const auto* id : {"a", "b", "c"})
    {
        auto item = makeFullItem (id);
        item.artist = juce::String (id) == "c" ? "solo" : "pair";
        ASSERT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, item));
    }

    // The statement completes but changes 0 rows, which counts as false.
    EXPECT_FALSE (Sql::deleteWhere (raw.get(), libraryTable, "WHERE id IS ?1", {"none"}));
    EXPECT_EQ (count(), "3");
    // False does not mean that nothing happened: both "pair" rows are gone and 3 rows become 1,
    // because the number of changes is checked after the step and nothing undoes it.
    EXPECT_FALSE (Sql::deleteWhere (raw.get(), libraryTable, "WHERE artist IS ?1", {"pair"}));
    EXPECT_EQ (count(), "1");
    EXPECT_TRUE (Sql::deleteWhere (raw.get(), libraryTable, "WHERE artist IS ?1", {"solo"}));
    EXPECT_EQ (count(), "0");
}

TEST_F (SqliteHelpersTest, AFailedStatementIsNeverReportedFromAnEarlierChange)
{
    ASSERT_TRUE (created);
    // Each failure comes straight after a change of exactly one row, whose count the connection
    // still reports.
    ASSERT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, makeFullItem ("a")));
    // Neither this delete nor the insert into the absent table below compiles, so both return
    // before reading sqlite3_changes, which would still give the 1 of the insert before.
    EXPECT_FALSE (Sql::deleteWhere (raw.get(), libraryTable, "WHERE id IS", {}));

    ASSERT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, makeFullItem ("b")));
    const Sql::Table<MetadataItem, 2> missing{
        "missing",
        {{Sql::textColumn<&MetadataItem::key> ("key", "text PRIMARY KEY"),
          Sql::textColumn<&MetadataItem::value> ("value")}}};
    EXPECT_FALSE (Sql::insertOrUpdate (raw.get(), missing, MetadataItem{"k", "v"}));

    // A statement that compiles but fails as it runs: a trigger refuses the update.
    ASSERT_TRUE (Sql::insertOrUpdate (raw.get(), metadataTable, MetadataItem{"k", "v"}));
    raw.execute ("CREATE TRIGGER refuse BEFORE UPDATE ON Vendrall BEGIN SELECT RAISE(ABORT, 'no'); END;");
    // The key exists, so the insert turns into an update and fires the trigger. The step then ends
    // in an error instead of SQLITE_DONE, and stepChangesOneRow needs that result as well as a
    // count of 1.
    EXPECT_FALSE (Sql::insertOrUpdate (raw.get(), metadataTable, MetadataItem{"k", "w"}));
    EXPECT_EQ (raw.query ("SELECT value FROM Vendrall WHERE key = 'k'"), "v");
}

TEST_F (SqliteHelpersTest, KeysAreBoundAndFoundAsWritten)
{
    ASSERT_TRUE (created);
    LibraryDatabase database (home.libraryFile());
    const juce::String awkward ("it's 100% \"_\"; --");
    ASSERT_TRUE (database.setValue (awkward, "found"));
    // Taken as a LIKE pattern, the first key would match this one too, since % stands for any run
    // of characters; the lookups below must tell the two apart.
    ASSERT_TRUE (database.setValue ("it's 100x \"_\"; --", "other"));

    EXPECT_EQ (database.getValue (awkward), "found");
    EXPECT_EQ (raw.query ("SELECT value FROM Vendrall WHERE key = ?1", {awkward}), "found");
    EXPECT_EQ (database.getValue ("it's"), "");

    auto item = makeFullItem (awkward);
    ASSERT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, item));
    EXPECT_TRUE (Sql::deleteWhere (raw.get(), libraryTable, "WHERE id IS ?1", {awkward}));
}

TEST_F (SqliteHelpersTest, TextsThatAreNotUTF8AreReadWithReplacementCharacters)
{
    ASSERT_TRUE (created);
    // Written by another program: a title cut inside a sequence, an artist with a stray byte, a list
    // whose last element ends in a lead byte.
    raw.execute ("INSERT INTO library (id, title, artist, bookmarks) VALUES ('broken', "
                 "CAST(x'5469746c65e282' AS TEXT), CAST(x'618062' AS TEXT), CAST(x'613b62f0' AS TEXT));");

    auto rows = selectAll();
    ASSERT_EQ (rows.size(), 1u);
    const auto replacement = juce::String::charToString (0xfffd);
    const auto& item = rows["broken"];
    // The cut sequence leaves two bytes, and each becomes a replacement character of its own.
    EXPECT_EQ (item.title, "Title" + replacement + replacement);
    EXPECT_EQ (item.artist, "a" + replacement + "b");
    // readTextList checks the whole text before splitting it at ";", so the bad byte at the end
    // changes only the last element and the list still has two.
    ASSERT_EQ (item.bookmarks.size(), 2u);
    EXPECT_EQ (item.bookmarks[1], "b" + replacement);
    // The deletion question puts the title into its text: the framework's replace ran past the end of
    // the unchecked text.
    EXPECT_EQ (juce::String ("Remove \"%\"?").replace ("%", item.title),
               "Remove \"Title" + replacement + replacement + "\"?");
}

TEST_F (SqliteHelpersTest, ConnectionLimitsEndLongStatementsAndRefuseHugeValues)
{
    ASSERT_TRUE (created);
    // A clock that moves a second each time it is read: the first progress call of a statement that
    // does not end finds it past its time, whatever the machine's speed.
    auto readings = std::make_shared<std::atomic<int>> (0);
    // Each progress call reads the clock once and adds 1000 to the elapsed time. Exactly 5000 is
    // not yet over the limit, so the endless statement is ended at 6000. The counter is shared
    // because the test reads it after the clock has been handed over.
    const Sql::ConnectionLimits limits (1024 * 1024, 5000, 100,
                                        [readings] { return 1000.0 * readings->fetch_add (1); });
    ASSERT_TRUE (limits.applyTo (raw.get()));

    EXPECT_FALSE (Sql::execute (raw.get(), "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                                           "SELECT count(*) FROM r;"));
    // execute has finalized its statement by now; the connection still reports the code of the
    // failed step.
    EXPECT_EQ (sqlite3_errcode (raw.get()), SQLITE_INTERRUPT);
    EXPECT_GT (readings->load(), 0);

    // A value above the limit fails its statement instead of taking the memory.
    EXPECT_FALSE (Sql::execute (raw.get(), "SELECT zeroblob(500000000);"));
    // The limit is 1024 * 1024 = 1048576 bytes, far below the 500000000 asked for.
    EXPECT_EQ (sqlite3_errcode (raw.get()), SQLITE_TOOBIG);

    // Views and triggers of the file do not run; statements within the limits do.
    raw.execute ("CREATE VIEW v AS SELECT 1;");
    EXPECT_FALSE (Sql::execute (raw.get(), "SELECT * FROM v;"));
    // The clock is well past 5000 by now, yet this passes: time is measured from each statement's
    // own start, not from when the limits were applied.
    EXPECT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, makeFullItem ("id1")));
    EXPECT_EQ (selectAll().size(), 1u);
}
