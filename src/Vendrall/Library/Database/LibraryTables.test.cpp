/*
 * The tests check the stored form of an item's fields in both directions: an item is written
 * through libraryTable, its raw column is compared as an SQL literal, and the row is read back.
 * LibraryDatabase only creates the file and its tables; the rest goes over the fixture's raw
 * connection. Rows inserted by plain SQL cover values that the conversions do not write, and a
 * switched time zone covers times written in one zone and read in another.
 */
#include "LibraryTestSupport.h"

#include <Vendrall/Library/Database/LibraryDatabase.h>

#include <functional>
#include <optional>

using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::librarytest;
namespace Sql = ostrel::SqliteHelpers;

namespace
{
/** A fresh library file with its tables, and a connection of the test's own on it. */
struct StoredFormsTest : ::testing::Test
{
    TemporaryHome home;
    // The temporary database object is gone before raw opens the file, so raw finds the tables in
    // place; the three members have to keep this order.
    const bool created = LibraryDatabase (home.libraryFile()).getStatus().code == LibraryDatabase::ok;
    RawConnection raw{home.libraryFile()};

    // The item needs an id that is set, since the row is read back by it; the result comes from
    // the file, not from the argument.
    LibraryItem storeAndRead (const LibraryItem& item)
    {
        EXPECT_TRUE (Sql::insertOrUpdate (raw.get(), libraryTable, item));
        return read (item.id);
    }

    LibraryItem read (const juce::String& id)
    {
        std::vector<LibraryItem> rows;
        Sql::SelectQuery<LibraryItem> query;
        query.condition = "WHERE id IS ?1";
        query.parameters.add (id);
        // Expects exactly one row. Without one the failure is recorded and a default item
        // returned, so that the caller can go on comparing.
        EXPECT_EQ (Sql::select (raw.get(), libraryTable, query, rows), 1);
        return rows.empty() ? LibraryItem() : rows.front();
    }

    /** The column as SQL writes it down: 'text', NULL or X'hex'. */
    juce::String stored (const juce::String& id, const juce::String& column)
    {
        // A column name cannot be a bound parameter, so it becomes part of the statement; the id
        // is bound.
        return raw.query ("SELECT quote(" + column + ") FROM library WHERE id IS ?1", {id});
    }
};

// One case: set changes a default item, column names the column to look at, and readsAs turns the
// written item into the one expected back.
struct FormCase
{
    const char* what;
    std::function<void (LibraryItem&)> set;
    const char* column;
    // The literal with its own quotes, in which an apostrophe is doubled.
    const char* storedAs;
    /** How the read item differs from the written one (nothing when it reads back as written). */
    std::function<void (LibraryItem&)> readsAs;
};
} // namespace

TEST_F (StoredFormsTest, EveryFieldIsStoredInItsFormAndReadBack)
{
    ASSERT_TRUE (created);
    // Serves as a setter that leaves the default item alone and as a readsAs without differences.
    const auto none = [] (LibraryItem&) {};
    // Different values can share one stored text: no locations and one empty location are both '',
    // which reads as no locations. In such cases readsAs states the difference.
    const std::vector<FormCase> cases{
        {"a default item", none, "sourceType", "''", none},
        {"a local file", [] (LibraryItem& i) { i.sourceType = LibraryItem::SourceType::localFile; },
         "sourceType", "'localFile'", none},
        {"an unknown source type",
         [] (LibraryItem& i) { i.sourceType = static_cast<LibraryItem::SourceType> (5); }, "sourceType", "''",
         [] (LibraryItem& i) { i.sourceType = LibraryItem::SourceType::none; }},
        {"no locations", none, "originalURLs", "''", none},
        {"one empty location", [] (LibraryItem& i) { i.originalURLs = {""}; }, "originalURLs", "''",
         [] (LibraryItem& i) { i.originalURLs.clear(); }},
        {"one location", [] (LibraryItem& i) { i.originalURLs = {"file:///m/a.wav"}; }, "originalURLs",
         "'file:///m/a.wav'", none},
        {"two locations, one with a query",
         [] (LibraryItem& i) {
             i.originalURLs = {"file:///m/a.wav", "http://h/b?x=1&y=2"};
         },
         "originalURLs", "'file:///m/a.wav;http://h/b?x=1&y=2'", none},
        {"bookmarks with an empty name",
         [] (LibraryItem& i) {
             i.bookmarks = {"Intro", "", "Solo"};
         },
         "bookmarks", "'Intro;;Solo'", none},
        {"an empty last bookmark name",
         [] (LibraryItem& i) {
             // The trailing semicolon is what keeps the empty name: "Intro;" reads as two names.
             i.bookmarks = {"Intro", ""};
         },
         "bookmarks", "'Intro;'", none},
        {"a bookmark name with a semicolon", [] (LibraryItem& i) { i.bookmarks = {"a;b"}; }, "bookmarks",
         "'a;b'",
         [] (LibraryItem& i) {
             i.bookmarks = {"a", "b"};
         }},
        {"a quoted semicolon",
         [] (LibraryItem& i) {
             // A semicolon between double quotes does not split, so this text reads back as two
             // names and not three.
             i.bookmarks = {"x\"a;b\"y", "z"};
         },
         "bookmarks", "'x\"a;b\"y;z'", none},
        {"no cover", none, "cover", "NULL", none},
        {"a cover of one byte", [] (LibraryItem& i) { i.cover = juce::MemoryBlock (1, true); }, "cover",
         "X'00'", none},
        {"texts with an apostrophe and other letters",
         [] (LibraryItem& i)
         {
             // Only the title's stored form is looked at; the artist and the key are checked by
             // reading them back.
             i.artist = juce::String::fromUTF8 ("Bj\xc3\xb6rk");
             i.title = "Don't";
             i.key = "F#|min";
         },
         "title", "'Don''t'", none},
        {"never-stored fields",
         [] (LibraryItem& i)
         {
             // Neither field has a column, and asRead already clears both in the expected item.
             i.providerName = "internal";
             i.searchMatches = 9;
         },
         "title", "''", none},
    };

    int n = 0;
    for (const auto& form : cases)
    {
        SCOPED_TRACE (form.what);
        LibraryItem item;
        // An id per case gives each its own row, so nothing left by an earlier case can be read.
        item.id = "item" + juce::String (n++);
        form.set (item);

        const auto read = storeAndRead (item);
        EXPECT_EQ (stored (item.id, form.column), form.storedAs);

        // First the fields without a column are cleared, then the case's own differences are
        // applied.
        auto expected = asRead (item);
        form.readsAs (expected);
        expectSameItem (read, expected);
    }
}

TEST_F (StoredFormsTest, ColumnsWrittenByOthersReadAsDefaults)
{
    ASSERT_TRUE (created);
    // The other eleven columns stay NULL.
    raw.execute ("INSERT INTO library (id) VALUES ('nulls');");
    // The values follow the table's column order. 'LocalFile' differs from the known text only in
    // its capital L, x'' is a blob without bytes, and 'yesterday' is no ISO 8601 time.
    raw.execute ("INSERT INTO library VALUES ('odd', 'LocalFile', '', 'c', 'a', 'b', 't', x'', '1', 'k', '',"
                 " 'yesterday');");

    std::vector<LibraryItem> rows;
    ASSERT_EQ (Sql::select (raw.get(), libraryTable, Sql::SelectQuery<LibraryItem>(), rows), 2);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_EQ (row.sourceType, LibraryItem::SourceType::none); // the text must match exactly
        EXPECT_TRUE (row.originalURLs.isEmpty());
        EXPECT_TRUE (row.cover.isEmpty());
        EXPECT_TRUE (row.bookmarks.empty());
        EXPECT_EQ (row.lastOpened.toMilliseconds(), 0);
    }
}

namespace
{
/** The process's time zone for one test (POSIX form: "CET-1" is one hour ahead of UTC). */
struct TimeZone
{
    explicit TimeZone (const char* zone)
    {
        // Copied into a string, because the setenv that follows may invalidate the pointer from
        // getenv.
        if (const char* old = std::getenv ("TZ"))
            previous = old;
        use (zone);
    }
    ~TimeZone() { use (previous.has_value() ? previous->c_str() : nullptr); }

    static void use (const char* zone)
    {
        if (zone != nullptr)
            setenv ("TZ", zone, 1);
        else
            unsetenv ("TZ");
        // Makes the C library take over the changed variable; local time conversions need not look
        // at it again by themselves.
        tzset();
    }

    // Without a value when TZ was not set, which is not the same as an empty TZ; the destructor
    // then removes the variable.
    std::optional<std::string> previous;
};
} // namespace

TEST_F (StoredFormsTest, LastOpenedIsLocalTimeWithItsOffsetAndTheSameInstantInEveryZone)
{
    ASSERT_TRUE (created);
    // 2024-03-05 07:08:07.250 UTC: the seconds need their leading zero and three decimals.
    const juce::Time instant (1709622487250);
    // Both rows are the same instant: 07:08:07.250 in UTC is 08:08:07.250 one hour ahead, written
    // with the offset +01:00.
    const struct
    {
        const char* zone;
        const char* storedAs;
    } zones[] = {{"UTC0", "'2024-03-05T07:08:07.250Z'"}, {"CET-1", "'2024-03-05T08:08:07.250+01:00'"}};

    for (const auto& zone : zones)
    {
        SCOPED_TRACE (zone.zone);
        LibraryItem item;
        // The zone's name doubles as the id, so each zone has its own row.
        item.id = zone.zone;
        item.lastOpened = instant;
        {
            // Ends with this block, so the old zone is back before the reading zone is set.
            TimeZone writing (zone.zone);
            EXPECT_EQ (storeAndRead (item).lastOpened.toMilliseconds(), instant.toMilliseconds());
            EXPECT_EQ (stored (item.id, "lastOpened"), zone.storedAs);
        }
        // Read in the other zone: still the same instant, to the millisecond.
        TimeZone reading (juce::String (zone.zone) == "UTC0" ? "CET-1" : "UTC0");
        EXPECT_EQ (read (item.id).lastOpened.toMilliseconds(), instant.toMilliseconds());
    }
}
