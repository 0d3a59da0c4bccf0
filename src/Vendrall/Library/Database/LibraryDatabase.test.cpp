/*
 * Runs LibraryDatabase against real files below a temporary folder, opening each one and checking
 * the status code, the message and often the file's bytes afterwards. A typical test first makes a
 * current file, changes it behind the database's back through a RawConnection, then opens it again
 * and looks at the outcome. Databases sit in inner blocks wherever bytes are compared, because the
 * file must be closed before it is read. Where a test loops over cases that share one path, the
 * file is deleted and made anew, so that no case inherits the state of the one before.
 */
#include "LibraryTestSupport.h"

#include <Vendrall/Library/Database/LibraryDatabase.h>

using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::librarytest;

namespace
{
// Compared whole with getStatus().message, so a change of wording in the database must be made
// here too.
const juce::String newerMessage ("Library database was written with a newer application version.");
const juce::String mustUpdateMessage ("Library database must be updated.");
const juce::String missingMessage ("Library database does not contain version information!");

// GoogleTest builds a new fixture object for every TEST_F, so each test begins with its own home.
// The cases inside one test share it.
struct LibraryDatabaseTest : ::testing::Test
{
    TemporaryHome home;
    // Initialised from home, which must therefore stay declared above it: members are initialised
    // in the order of their declaration.
    const juce::File file = home.libraryFile();

    /** A current library file with one more key/value row, "probe", to see whether a database still
        has its connection. */
    void makeCurrentFile()
    {
        {
            // The block ends the database's life before the file is looked at, and before a caller
            // changes or reopens it. A fatal assertion in this helper returns from the helper
            // only, not from the test that called it.
            LibraryDatabase created (file);
            ASSERT_EQ (created.getStatus().code, LibraryDatabase::ok);
            ASSERT_TRUE (created.setValue ("probe", "present"));
        }
        ASSERT_TRUE (file.existsAsFile());
    }

    // Changes the version behind the database's back. UPDATE touches only an existing row, so
    // makeCurrentFile() has to run first. The text is pasted into the SQL between single quotes
    // and must not contain one.
    void setStoredVersion (const juce::String& version)
    {
        RawConnection (file).execute ("UPDATE Vendrall SET value = '" + version +
                                      "' WHERE key = 'databaseVersion';");
    }

    // getValue() gives an empty string both for a missing row and for a missing connection. The
    // answer therefore means "connected" only on a file from makeCurrentFile(), where the row is
    // known to exist.
    bool hasConnection (LibraryDatabase& database) { return database.getValue ("probe") == "present"; }
};
} // namespace

TEST_F (LibraryDatabaseTest, ANewFileGetsItsFolderBothTablesAndTheCurrentVersion)
{
    // Neither "a" nor "b" exists yet, so opening has to create more than one level of folders.
    const auto nested = home.root.getChildFile ("a").getChildFile ("b").getChildFile ("Vendrall.library");
    LibraryDatabase database (nested);

    EXPECT_EQ (database.getStatus().code, LibraryDatabase::ok);
    EXPECT_EQ (database.getStatus().message, "");
    EXPECT_TRUE (database.isNew());
    EXPECT_EQ (database.getValue ("databaseVersion"), "1");

    // A second connection beside the open database: it sees only what has been committed to the
    // file.
    RawConnection raw (nested);
    EXPECT_TRUE (raw.hasTable ("Vendrall"));
    EXPECT_TRUE (raw.hasTable ("library"));
    // The item table's columns are the ones the row binding writes, in its order.
    juce::StringArray expected;
    for (const auto& column : libraryTable.columns)
        expected.add (juce::String (column.name) + " " + column.type);
    // Rebuilds the column list from SQLite's own description of the table. The inner query sorts
    // by cid so that the names are joined in table order, and pk is 1 for the first column of the
    // primary key. A column "id" of type TEXT with pk 1 thus becomes "id text PRIMARY KEY".
    EXPECT_EQ (raw.query ("SELECT group_concat(name || ' ' || lower(type) || (CASE pk WHEN 1 THEN ' PRIMARY "
                          "KEY' ELSE '' END),"
                          " ',') FROM (SELECT * FROM pragma_table_info('library') ORDER BY cid)"),
               expected.joinIntoString (","));
}

TEST_F (LibraryDatabaseTest, ACurrentFileIsOpenedWithoutBeingWritten)
{
    makeCurrentFile();
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    {
        // Closed again before the second reading, so that a write made on closing would be noticed
        // as well as one made on opening.
        LibraryDatabase database (file);
        EXPECT_EQ (database.getStatus().code, LibraryDatabase::ok);
        EXPECT_FALSE (database.isNew());
        EXPECT_TRUE (hasConnection (database));
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
}

TEST_F (LibraryDatabaseTest, StoredVersionsGiveTheirStatus)
{
    // A version is accepted as a number only when it is made of digits alone: leading zeros are
    // harmless ("0001" is 1), while a letter, a space, a sign or an empty text counts as no
    // version. 2147483648 is one more than a signed 32-bit integer holds, and the 23-digit value
    // does not fit 64 bits either. The empty strings bound to the message references live as long
    // as the array, because braced aggregate initialisation extends them.
    const struct
    {
        const char* stored;
        int code;
        const juce::String& message;
    } cases[] = {
        {"1", LibraryDatabase::ok, juce::String()},
        {"0001", LibraryDatabase::ok, juce::String()},
        {"0", LibraryDatabase::mustUpdate, mustUpdateMessage},
        {"2", LibraryDatabase::newerVersion, newerMessage},
        {"2147483648", LibraryDatabase::newerVersion, newerMessage},
        // Read into 32 bits this would wrap round to 1.
        {"4294967297", LibraryDatabase::newerVersion, newerMessage},
        {"99999999999999999999999", LibraryDatabase::newerVersion, newerMessage},
        {"1a", LibraryDatabase::missingVersion, missingMessage},
        {" 1", LibraryDatabase::missingVersion, missingMessage},
        {"-1", LibraryDatabase::missingVersion, missingMessage},
        {"", LibraryDatabase::missingVersion, missingMessage},
    };

    for (const auto& version : cases)
    {
        SCOPED_TRACE (version.stored);
        // Needed before makeCurrentFile(), which expects status 0: after the case "0", for
        // example, the old file would open with mustUpdate and the helper's assertion would fail.
        file.deleteFile();
        makeCurrentFile();
        setStoredVersion (version.stored);

        LibraryDatabase database (file);
        EXPECT_EQ (database.getStatus().code, version.code);
        EXPECT_EQ (database.getStatus().message, version.message);
        EXPECT_FALSE (database.isNew());
        // Only a usable file, or one that migrate() can make usable, keeps its connection.
        EXPECT_EQ (hasConnection (database),
                   version.code == LibraryDatabase::ok || version.code == LibraryDatabase::mustUpdate);
    }
}

TEST_F (LibraryDatabaseTest, AFileWithoutAVersionRowOrKeyValueTableHasMissingVersion)
{
    // The two ways to lose the version: only its row, with the table left in place, or the whole
    // table. Both must give the same status and message; keepsTable tells what a look at the file
    // afterwards should find.
    const struct
    {
        const char* damage;
        bool keepsTable;
    } cases[] = {
        {"DELETE FROM Vendrall WHERE key = 'databaseVersion';", true},
        {"DROP TABLE Vendrall;", false},
    };
    for (const auto& damaged : cases)
    {
        SCOPED_TRACE (damaged.damage);
        file.deleteFile();
        makeCurrentFile();
        RawConnection (file).execute (damaged.damage);

        LibraryDatabase database (file);
        EXPECT_EQ (database.getStatus().code, LibraryDatabase::missingVersion);
        EXPECT_EQ (database.getStatus().message, missingMessage);
        EXPECT_FALSE (hasConnection (database));
        // A file that exists gets no tables created.
        EXPECT_EQ (RawConnection (file).hasTable ("Vendrall"), damaged.keepsTable);
    }
}

TEST_F (LibraryDatabaseTest, AnOlderFileIsMigratedOnRequest)
{
    // Imitates version 0: a key/value table with its version row, but no item table yet.
    makeCurrentFile();
    RawConnection (file).execute ("DROP TABLE library;");
    setStoredVersion ("0");

    LibraryDatabase database (file);
    ASSERT_EQ (database.getStatus().code, LibraryDatabase::mustUpdate);
    // Opening only reports that an update is due; the table must not appear before migrate() is
    // called.
    EXPECT_FALSE (RawConnection (file).hasTable ("library"));

    EXPECT_TRUE (database.migrate());
    EXPECT_EQ (database.getStatus().code, LibraryDatabase::ok);
    EXPECT_EQ (database.getStatus().message, "");
    EXPECT_EQ (database.getValue ("databaseVersion"), "1");
    EXPECT_TRUE (RawConnection (file).hasTable ("library"));
    // Reads the stored version once more, which shows that the new number is in the file and not
    // just in the status.
    EXPECT_TRUE (database.checkVersion());
}

TEST_F (LibraryDatabaseTest, AFailedMigrationLeavesTheFileAsItWas)
{
    // An older file that already has the item table: the update step cannot run.
    makeCurrentFile();
    // The row shows whether the table survived: one dropped and made again would be empty.
    RawConnection (file).execute ("INSERT INTO library (id) VALUES ('kept');");
    setStoredVersion ("0");

    LibraryDatabase database (file);
    ASSERT_EQ (database.getStatus().code, LibraryDatabase::mustUpdate);
    EXPECT_FALSE (database.migrate());
    EXPECT_EQ (database.getStatus().code, LibraryDatabase::internalError);
    EXPECT_EQ (database.getStatus().message, "Internal error");

    // Being a separate connection, it sees the rolled back state as any other program would.
    RawConnection raw (file);
    EXPECT_EQ (raw.query ("SELECT value FROM Vendrall WHERE key = 'databaseVersion'"), "0");
    EXPECT_EQ (raw.query ("SELECT id FROM library"), "kept");
    // No transaction is left open on the database's connection: it can still write.
    EXPECT_TRUE (database.setValue ("after", "written"));
    // Read through the other connection on purpose. Had the failed update left its transaction
    // open, setValue() could succeed on its own connection while the row stayed invisible here.
    EXPECT_EQ (raw.query ("SELECT value FROM Vendrall WHERE key = 'after'"), "written");
}

TEST_F (LibraryDatabaseTest, PathsThatCannotHoldADatabaseFailToOpen)
{
    const auto blocker = home.root.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));
    const auto folder = home.root.getChildFile ("folder.library");
    ASSERT_TRUE (folder.createDirectory());

    // Three different obstacles: the parent folder cannot be created because a file has its name,
    // the path itself is a folder, and the path is empty.
    const struct
    {
        const char* what;
        juce::File path;
    } cases[] = {
        {"a folder below a file", blocker.getChildFile ("Vendrall.library")},
        {"a folder", folder},
        {"no path", juce::File()},
    };
    for (const auto& path : cases)
    {
        SCOPED_TRACE (path.what);
        LibraryDatabase database (path.path);
        EXPECT_EQ (database.getStatus().code, LibraryDatabase::openFailed);
        EXPECT_NE (database.getStatus().message, "");
        // True for the folder as well, since isNew() asks for an existing file and a folder is
        // none.
        EXPECT_TRUE (database.isNew());
        EXPECT_EQ (database.getValue ("databaseVersion"), "");
    }
    // The attempt to create a folder below it must not have replaced the file.
    EXPECT_EQ (blocker.loadFileAsString(), "a file where a folder should be");
}

TEST_F (LibraryDatabaseTest, AFileThatIsNotADatabaseIsReportedAndLeftUnchanged)
{
    makeCurrentFile();
    {
        RawConnection raw (file);
        // Twenty covers of 5000 bytes make at least 100000 bytes of content, so that cutting the
        // file in half surely removes pages in use.
        for (int i = 0; i < 20; ++i)
            raw.execute ("INSERT INTO library (id, cover) VALUES ('item" + juce::String (i) +
                         "', randomblob(5000));");
    }
    juce::MemoryBlock whole;
    ASSERT_TRUE (file.loadFileAsData (whole));
    // Guards the cases below: they take 4096 and 50 bytes from this block and rely on half of it
    // being a real loss.
    ASSERT_GT (whole.getSize(), 20u * 5000u);

    juce::MemoryBlock randomBytes (8192);
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    juce::Random (20241215).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    // The damage ranges from content that was never SQLite's to files that begin correctly and end
    // too early. The last case holds 50 bytes, less than the 100 of SQLite's file header.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        {"random bytes", randomBytes},
        {"the first half of a library", juce::MemoryBlock (whole.getData(), whole.getSize() / 2)},
        {"the first page of a library", juce::MemoryBlock (whole.getData(), 4096)},
        {"a few bytes of a library", juce::MemoryBlock (whole.getData(), 50)},
    };
    for (const auto& damaged : cases)
    {
        SCOPED_TRACE (damaged.what);
        const auto copy = home.libraryFile ("damaged.library");
        ASSERT_TRUE (copy.replaceWithData (damaged.bytes.getData(), damaged.bytes.getSize()));

        {
            LibraryDatabase database (copy);
            EXPECT_EQ (database.getStatus().code, LibraryDatabase::missingVersion);
            EXPECT_FALSE (database.isNew());
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (copy.loadFileAsData (after));
        EXPECT_EQ (after, damaged.bytes);
    }
}

TEST_F (LibraryDatabaseTest, AGarbledPageOfRowsIsDamageAndTheRowsBehindItAreStillRead)
{
    std::vector<LibraryItem> stored;
    {
        LibraryDatabase created (file);
        ASSERT_EQ (created.getStatus().code, LibraryDatabase::ok);
        // The loop number is written as 32 digits for the id, so item 7 ends in "07" after zeros,
        // and getIntValue() below turns it back into index 7 of stored. Seeding with the number
        // gives each cover its own repeatable bytes.
        for (int i = 0; i < 20; ++i)
        {
            // Covers larger than a page: a few rows a page, so that the table has several.
            auto item = makeFullItem (juce::String::formatted ("%032d", i), juce::String (i));
            juce::MemoryBlock cover (5000);
            juce::Random (i).fillBitsRandomly (cover.getData(), cover.getSize());
            item.cover = cover;
            created.storeItem (item, juce::Uuid());
            stored.push_back (asRead (item));
        }
    }
    ASSERT_GT (garbleRowsPage (file, "library"), 1);
    juce::MemoryBlock damaged;
    ASSERT_TRUE (file.loadFileAsData (damaged));

    {
        // Its schema and version read well; only its pages say what it is.
        LibraryDatabase database (file);
        EXPECT_EQ (database.getStatus().code, LibraryDatabase::missingVersion);
        EXPECT_TRUE (database.getStatus().message.contains ("damaged")) << database.getStatus().message;
    }

    // The rows of the other pages are read, each whole, the last row among them.
    const auto rows = LibraryDatabase::readRowsOfDamagedFile (file);
    // Between 1 and 19 of the 20 rows: some must be read, and some must be lost, or the garbling
    // would have hit nothing.
    EXPECT_GT (rows.size(), 0u);
    EXPECT_LT (rows.size(), stored.size());
    bool lastFound = false;
    for (const auto& row : rows)
    {
        const auto index = row.id.getIntValue();
        // Checked before it is used as an index, because the id comes out of a damaged file.
        ASSERT_TRUE (index >= 0 && index < (int)stored.size()) << row.id;
        expectSameItem (row, stored[(size_t)index]);
        // Index 19 is the row stored last; finding it shows that the reading did not give up at
        // the garbled page.
        lastFound = lastFound || index == (int)stored.size() - 1;
    }
    EXPECT_TRUE (lastFound);

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, damaged) << "neither the check nor the reading writes";
}

TEST_F (LibraryDatabaseTest, ABusyOrSlowFileIsUnavailableNeverDamagedAndOpensLater)
{
    makeCurrentFile();
    {
        // Tables of another program's own: reading the schema takes thousands of steps, so that the
        // deadline is looked at while it is read.
        RawConnection raw (file);
        // One transaction around all 1000 tables, so that the file is committed once and not a
        // thousand times.
        juce::String script ("BEGIN;");
        for (int i = 0; i < 1000; ++i)
            script << "CREATE TABLE other" << i << " (x);";
        raw.execute (script + "COMMIT;");
    }
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<LibraryDatabase>()> open;
    };
    const std::vector<Case> cases{
        // Another program holds the file through an exclusive transaction for longer than the wait.
        {"held by another connection",
         [this]
         {
             // The constructor runs while the lock is held and has to wait out
             // busyTimeoutMilliseconds, so this case takes about five seconds. The rollback comes
             // before the return, since the test then reads the file and opens it again.
             RawConnection holder (file);
             holder.execute ("BEGIN EXCLUSIVE;");
             auto database = std::make_unique<LibraryDatabase> (file);
             holder.execute ("ROLLBACK;");
             return database;
         }},
        // A disk slower than the statement deadline: a clock that moves a second at every reading.
        {"slower than the deadline",
         [this]
         {
             // The count is shared because std::function copies its target, and atomic because the
             // clock may be read on several threads. The readings are 0, 1000, 2000, 3000 and so
             // on: a statement begun at 0 is past the limit of 2000 by the fourth, however fast
             // the machine is.
             auto readings = std::make_shared<std::atomic<int>> (0);
             return std::make_unique<LibraryDatabase> (file, [readings]
                                                       { return 1000.0 * readings->fetch_add (1); });
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            const auto database = c.open();
            EXPECT_EQ (database->getStatus().code, LibraryDatabase::unavailable)
                << database->getStatus().message;
            // Like a failed opening, an unavailable file leaves no connection behind.
            EXPECT_FALSE (database->isConnected());
        }
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before);

        // Once the file can be read it opens as it was.
        LibraryDatabase again (file);
        EXPECT_EQ (again.getStatus().code, LibraryDatabase::ok) << again.getStatus().message;
        EXPECT_TRUE (hasConnection (again));
    }
}

TEST_F (LibraryDatabaseTest, AFileWhoseTablesAreNotTheProgramsIsDamagedAndNothingOfItRuns)
{
    // Each would hang the program or take gigabytes if it were read: a query that never ends, and
    // texts of 500 MB made by the file itself, so that the file stays small.
    const juce::String endless = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) ";
    // Repeats one character 500000000 times, about thirty times the limit of maximumValueBytes
    // (16777216).
    const juce::String hugeText = "printf('%.*c', 500000000, 'x')";
    // The views below take exactly these twelve names, so their columns look right and only the
    // kind of object gives them away.
    const juce::String libraryColumns =
        "id, sourceType, originalURLs, fileChecksum, artist, album, title, cover, "
        "tempo, key, bookmarks, lastOpened";
    // In the recursive views n starts at 1 and only grows, so "n < 0" is never met and a read
    // would search for ever without returning a row. The trigger would start its query at the
    // first insert into the item table.
    const struct
    {
        const char* what;
        juce::String change;
    } cases[] = {
        {"a recursive view in the key/value table's place",
         "DROP TABLE Vendrall; CREATE VIEW Vendrall (key, value) AS " + endless +
             "SELECT 'databaseVersion', n FROM r WHERE n < 0;"},
        {"a recursive view in the item table's place",
         "DROP TABLE library; CREATE VIEW library (" + libraryColumns + ") AS " + endless +
             "SELECT n, '', '', '', '', '', n, NULL, '', '', '', '' FROM r WHERE n < 0;"},
        {"a view of 500 MB texts in the item table's place",
         "DROP TABLE library; CREATE VIEW library (" + libraryColumns + ") AS SELECT 'a', '', '', '', " +
             hugeText + ", " + hugeText + ", " + hugeText + ", NULL, '', '', '', '';"},
        {"a 500 MB generated title in the item table",
         "DROP TABLE library; CREATE TABLE library (id text PRIMARY KEY, sourceType text, originalURLs text, "
         "fileChecksum text, artist text, album text, title text GENERATED ALWAYS AS (" +
             hugeText +
             ") VIRTUAL, cover text, tempo text, key text, bookmarks text, lastOpened text); INSERT INTO "
             "library (id) VALUES ('a');"},
        {"a generated version value",
         "DROP TABLE Vendrall; CREATE TABLE Vendrall (key text PRIMARY KEY, value text GENERATED ALWAYS AS "
         "('1')); INSERT INTO Vendrall (key) VALUES ('databaseVersion');"},
        {"a trigger that runs an endless query",
         "CREATE TRIGGER busy AFTER INSERT ON library BEGIN " + endless + "SELECT count(*) FROM r; END;"},
        {"an item table without a column the program reads",
         "DROP TABLE library; CREATE TABLE library (id text PRIMARY KEY, title text);"},
    };
    for (const auto& damage : cases)
    {
        SCOPED_TRACE (damage.what);
        file.deleteFile();
        makeCurrentFile();
        RawConnection (file).execute (damage.change);
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));

        {
            LibraryDatabase database (file);
            EXPECT_EQ (database.getStatus().code, LibraryDatabase::missingVersion);
            // Status 2 also stands for a file without version information; the beginning of the
            // message tells damage from that.
            EXPECT_TRUE (database.getStatus().message.startsWith ("Library database is damaged: "))
                << database.getStatus().message;
            EXPECT_FALSE (hasConnection (database));
            // Some of the cases do offer an item with the id "a", so an empty id shows that the
            // item table was not consulted.
            EXPECT_EQ (database.getItemById ("a").id, "");
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before);
    }
}

// The counterpart of the case with a missing column: the check asks that the needed columns are
// there, not that they are the only ones.
TEST_F (LibraryDatabaseTest, TablesOfThisProgramWithAColumnMoreAreAccepted)
{
    makeCurrentFile();
    RawConnection (file).execute (
        "ALTER TABLE library ADD COLUMN rating text; INSERT INTO library (id, title) "
        "VALUES ('a', 'kept');");

    LibraryDatabase database (file);
    EXPECT_EQ (database.getStatus().code, LibraryDatabase::ok);
    // The extra column must not disturb how the known ones are read.
    EXPECT_EQ (database.getItemById ("a").title, "kept");
}
