#include "LibraryDatabase.h"

#include "LibraryTables.h"

#include <algorithm>
#include <climits>
#include <map>

namespace ostrel::Vendrall
{

namespace
{
constexpr const char* versionKey = "databaseVersion";

/** From each schema version, the statement that brings a file to the next one. The statements stay
    as written: a file of an old version must still be brought up by the same steps. */
const std::map<int, const char*> migrations{
    {0, R"(
CREATE TABLE library (
    id text PRIMARY KEY,
    sourceType text,
    originalURLs text,
    fileChecksum text,
    artist text,
    album text,
    title text,
    cover text,
    tempo text,
    key text,
    bookmarks text,
    lastOpened text
);)"},
};

int getExpectedVersion()
{
    return migrations.empty() ? 0 : migrations.rbegin()->first + 1;
}

bool execute (sqlite3* connection, const char* statement)
{
    return sqlite3_exec (connection, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
}
} // namespace

LibraryDatabase::LibraryDatabase (const juce::File& databaseFile, std::function<double()> clock)
    : file (databaseFile), wasNew (databaseFile.getFullPathName().isEmpty() || !databaseFile.existsAsFile()),
      limits (std::make_unique<SqliteHelpers::ConnectionLimits> (
          maximumValueBytes, statementTimeLimitMilliseconds, busyTimeoutMilliseconds, std::move (clock))),
      expectedVersion (getExpectedVersion())
{
    open();

    // Only a file that is usable, or can be made usable by migrate(), keeps its connection.
    const auto code = status.load();
    if (code != ok && code != mustUpdate)
        close();
}

LibraryDatabase::~LibraryDatabase()
{
    close();
}

void LibraryDatabase::open()
{
    // Searches share the connection with the message thread; that needs a thread-safe build.
    if (sqlite3_threadsafe() == 0)
        return setStatus (openFailed, "SQLite was built without thread safety");

    if (file.getFullPathName().isEmpty())
        return setStatus (openFailed, "No library database file");

    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
        return setStatus (openFailed, created.getErrorMessage());

    // Serialized whatever the library's default, and the default rollback journal.
    const auto result =
        sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &connection,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (result != SQLITE_OK)
        return setStatus (openFailed, sqlite3_errstr (result));

    // Another program reading the file (a backup, a database browser) holds a lock for a moment: a
    // write waits for it (busyTimeoutMilliseconds) instead of failing at once, which lost the write.
    if (!limits->applyTo (connection))
        return setStatus (openFailed, "SQLite refused the library database's limits");

    // Nothing of an existing file is read before its objects are known to be the tables made here.
    if (!wasNew)
        if (const auto damage = findSchemaDamage (false); damage.isNotEmpty())
            return lastReadResult != SQLITE_OK
                       ? setReadFailure (lastReadResult, damage)
                       : setStatus (missingVersion, "Library database is damaged: " + damage);

    if (wasNew)
    {
        const auto created = sqlite3_exec (
            connection, "CREATE TABLE IF NOT EXISTS Vendrall (key text PRIMARY KEY, value text);", nullptr,
            nullptr, nullptr);
        if (created != SQLITE_OK)
            return setStatus (openFailed, sqlite3_errstr (created));

        if (!setValue (versionKey, "0"))
            return setStatus (openFailed, "Could not set database version");

        if (!migrate())
            return;
    }

    // The item table is read only at the current version: only then must it have every column.
    if (checkVersion() && !wasNew)
    {
        if (const auto damage = findSchemaDamage (true); damage.isNotEmpty())
            return lastReadResult != SQLITE_OK
                       ? setReadFailure (lastReadResult, damage)
                       : setStatus (missingVersion, "Library database is damaged: " + damage);
        checkPages();
    }
}

bool LibraryDatabase::isDamageResult (int result)
{
    const auto primary = result & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void LibraryDatabase::setReadFailure (int result, const juce::String& what)
{
    // Only a file SQLite calls damaged is; a lock of another program, a statement past its deadline on a
    // slow disk or an error of the disk leave the file as it is, to be opened again.
    if (isDamageResult (result))
        return setStatus (missingVersion, "Library database is damaged: " + what);
    setStatus (unavailable, "Library database cannot be read now: " + what);
}

void LibraryDatabase::checkPages()
{
    // A garbled page of rows is found by nothing that reads only the schema and the version: every page is
    // read once here. Small for a library (covers are thumbnails), and the pages are read again at once by
    // the first search anyway.
    SqliteHelpers::detail::Statement statement (connection, "PRAGMA quick_check(1);");
    auto result = statement.get() != nullptr ? sqlite3_step (statement.get()) : statement.getPrepareResult();
    if (result == SQLITE_ROW)
    {
        const auto verdict = SqliteHelpers::ColumnFetcher (statement.get()).readText();
        if (verdict == "ok")
            return;
        return setStatus (missingVersion, "Library database is damaged: " + verdict);
    }
    // A check that ran out of time proves nothing either way: the file is used, and a damaged page is
    // still found by the statement that reads it.
    if ((result & 0xff) == SQLITE_INTERRUPT)
        return;
    setReadFailure (result, "its pages cannot be read (" + juce::String (sqlite3_errstr (result)) + ")");
}

void LibraryDatabase::noteOutcome (int result) const
{
    if (result == SQLITE_OK || result == SQLITE_DONE || result == SQLITE_ROW)
        return;
    juce::Logger::writeToLog ("Library database statement failed: " + juce::String (sqlite3_errstr (result)) +
                              " (" + file.getFullPathName() + ")");
    const auto damaged = isDamageResult (result);
    if (damaged)
        damageFound = true;
    if (failureHandler)
        failureHandler (damaged);
}

std::vector<LibraryItem> LibraryDatabase::readRowsOfDamagedFile (const juce::File& damagedFile)
{
    std::vector<LibraryItem> rows;
    sqlite3* damaged = nullptr;
    const SqliteHelpers::ConnectionLimits fileLimits (maximumValueBytes, statementTimeLimitMilliseconds,
                                                      busyTimeoutMilliseconds);
    if (sqlite3_open_v2 (damagedFile.getFullPathName().toRawUTF8(), &damaged,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK ||
        !fileLimits.applyTo (damaged))
    {
        sqlite3_close (damaged);
        return rows;
    }

    // The rows in the order of their row ids; where reading stops at a damaged page, reading starts again
    // ever further behind the last row read, so that the pages after it still give their rows.
    constexpr int maximumAttempts = 64;
    juce::int64 after = -1, lastRead = -1, skip = 1;
    for (int attempt = 0; attempt < maximumAttempts; ++attempt)
    {
        SqliteHelpers::SelectQuery<LibraryItem> query;
        query.condition = "WHERE rowid > ?1 ORDER BY rowid";
        query.parameters.add (juce::String (after));
        query.extraColumns = "rowid";
        query.extraFetcher = [&lastRead] (LibraryItem&, SqliteHelpers::ColumnFetcher& fetcher)
        { lastRead = fetcher.readInt(); };
        int outcome = SQLITE_OK;
        const auto before = lastRead;
        SqliteHelpers::select (damaged, libraryTable, query, rows, &outcome);
        if (outcome == SQLITE_DONE || !isDamageResult (outcome))
            break;
        // Row ids are far below this: a skip beyond it finds nothing more.
        constexpr juce::int64 largestSkip = (juce::int64)1 << 40;
        skip = lastRead != before ? 1 : skip * 2;
        if (skip > largestSkip)
            break;
        after = std::max (after, lastRead) + skip;
    }
    sqlite3_close (damaged);
    return rows;
}

juce::String LibraryDatabase::findSchemaDamage (bool itemColumnsRequired)
{
    // Reads only the schema, never a table's rows: a view or a trigger is reported, not run.
    lastReadResult = SQLITE_OK;
    const auto firstText =
        [this] (const char* statementText, const juce::StringArray& parameters, juce::String& result)
    {
        SqliteHelpers::detail::Statement statement (connection, statementText);
        if (!statement.bindTexts (parameters))
        {
            lastReadResult = SqliteHelpers::detail::failureOf (connection, statement);
            return false;
        }
        const auto step = sqlite3_step (statement.get());
        result =
            step == SQLITE_ROW ? SqliteHelpers::ColumnFetcher (statement.get()).readText() : juce::String();
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            lastReadResult = step;
        return step == SQLITE_ROW || step == SQLITE_DONE;
    };

    juce::String triggers;
    if (!firstText ("SELECT count(*) FROM sqlite_schema WHERE type = 'trigger';", {}, triggers))
        return "its schema cannot be read (" + juce::String (sqlite3_errmsg (connection)) + ")";
    if (triggers != "0")
        return "it holds triggers";

    const auto checkTable = [&] (const char* name, const juce::StringArray& columns,
                                 bool columnsRequired) -> juce::String
    {
        juce::String type;
        if (!firstText (
                "SELECT type FROM pragma_table_list WHERE schema = 'main' AND name = ?1 COLLATE NOCASE;",
                {name}, type))
            return "its schema cannot be read (" + juce::String (sqlite3_errmsg (connection)) + ")";
        // A missing table is the version check's to report, or the update's to make.
        if (type.isEmpty())
            return {};
        const auto notATable =
            "\"" + juce::String (name) + "\" is not a table with the columns of this program";
        if (type != "table")
            return notATable;

        // Every column stored as it is written (no generated or hidden column), those read all there.
        SqliteHelpers::detail::Statement statement (
            connection, "SELECT name, hidden FROM pragma_table_xinfo(?1, 'main');");
        if (!statement.bindTexts ({name}))
            return notATable;
        juce::StringArray found;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step (statement.get())) == SQLITE_ROW)
        {
            SqliteHelpers::ColumnFetcher fetcher (statement.get());
            found.add (fetcher.readText().toLowerCase());
            if (fetcher.readInt() != 0)
                return notATable;
        }
        if (step != SQLITE_DONE)
            return notATable;
        for (const auto& column : columns)
            if (columnsRequired && !found.contains (column.toLowerCase()))
                return notATable;
        return {};
    };

    if (auto damage = checkTable (metadataTable.name, SqliteHelpers::getColumnNames (metadataTable), true);
        damage.isNotEmpty())
        return damage;
    return checkTable (libraryTable.name, SqliteHelpers::getColumnNames (libraryTable), itemColumnsRequired);
}

void LibraryDatabase::setStatus (int code, const juce::String& text)
{
    message = text;
    status = code;
}

LibraryDatabase::Status LibraryDatabase::getStatus() const
{
    return {status.load(), message};
}

bool LibraryDatabase::checkVersion()
{
    juce::String text;
    if (connection != nullptr)
    {
        SqliteHelpers::SelectQuery<MetadataItem> query;
        query.condition = "WHERE key IS ?1";
        query.parameters.add (versionKey);
        std::vector<MetadataItem> rows;
        int outcome = SQLITE_OK;
        SqliteHelpers::select (connection, metadataTable, query, rows, &outcome);
        // A version that could not be read now is not a missing one; a file without the key/value table
        // (SQLITE_ERROR) or a damaged one has none.
        if (outcome != SQLITE_DONE && (outcome & 0xff) != SQLITE_ERROR && !isDamageResult (outcome))
        {
            setReadFailure (outcome,
                            "its version cannot be read (" + juce::String (sqlite3_errstr (outcome)) + ")");
            return false;
        }
        if (!rows.empty())
            text = rows.front().value;
    }
    if (text.isEmpty() || !text.containsOnly ("0123456789"))
    {
        setStatus (missingVersion, "Library database does not contain version information!");
        return false;
    }

    // Digits beyond what 32 bits hold can only mean a version from the future.
    juce::int64 version = 0;
    for (auto c : text)
    {
        version = version * 10 + (c - '0');
        if (version > INT_MAX)
            break;
    }

    if (version > expectedVersion)
    {
        currentVersion = version > INT_MAX ? INT_MAX : (int)version;
        setStatus (newerVersion, "Library database was written with a newer application version.");
        return false;
    }

    currentVersion = (int)version;
    if (currentVersion < expectedVersion)
    {
        setStatus (mustUpdate, "Library database must be updated.");
        return false;
    }
    return true;
}

bool LibraryDatabase::migrate()
{
    // All steps and the version write commit together: a process that dies on the way leaves the
    // file at its old version, without half of the new schema.
    const auto run = [this]
    {
        if (connection == nullptr || !execute (connection, "BEGIN IMMEDIATE;"))
            return false;

        auto version = currentVersion;
        bool succeeded = true;
        while (succeeded && version < expectedVersion)
        {
            const auto step = migrations.find (version);
            succeeded = step != migrations.end() && execute (connection, step->second);
            if (succeeded)
                ++version;
        }

        succeeded =
            succeeded && setValue (versionKey, juce::String (version)) && execute (connection, "COMMIT;");
        if (!succeeded)
        {
            execute (connection, "ROLLBACK;");
            return false;
        }
        currentVersion = version;
        return true;
    };

    if (!run())
    {
        setStatus (internalError, "Internal error");
        return false;
    }
    setStatus (ok, {});
    return true;
}

juce::String LibraryDatabase::getValue (const juce::String& key)
{
    if (connection == nullptr)
        return {};

    SqliteHelpers::SelectQuery<MetadataItem> query;
    query.condition = "WHERE key IS ?1";
    query.parameters.add (key);
    std::vector<MetadataItem> rows;
    SqliteHelpers::select (connection, metadataTable, query, rows);
    return rows.empty() ? juce::String() : rows.front().value;
}

bool LibraryDatabase::setValue (const juce::String& key, const juce::String& value)
{
    return connection != nullptr &&
           SqliteHelpers::insertOrUpdate (connection, metadataTable, MetadataItem{key, value});
}

bool LibraryDatabase::backupTo (const juce::File& target)
{
    if (connection == nullptr || target.getFullPathName().isEmpty())
        return false;

    sqlite3* copy = nullptr;
    if (sqlite3_open_v2 (target.getFullPathName().toRawUTF8(), &copy,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    {
        sqlite3_close (copy);
        return false;
    }

    bool copied = false;
    if (auto* backup = sqlite3_backup_init (copy, "main", connection, "main"))
    {
        // A writer of another connection may hold the file for a moment; readers do not stop the copy.
        constexpr int busyRetries = 200, busyWaitMs = 25;
        int result = SQLITE_OK;
        for (int attempt = 0; attempt <= busyRetries; ++attempt)
        {
            result = sqlite3_backup_step (backup, -1);
            if (result != SQLITE_BUSY && result != SQLITE_LOCKED)
                break;
            sqlite3_sleep (busyWaitMs);
        }
        copied = result == SQLITE_DONE;
        copied = sqlite3_backup_finish (backup) == SQLITE_OK && copied;
    }
    copied = sqlite3_close (copy) == SQLITE_OK && copied;
    return copied;
}

void LibraryDatabase::close()
{
    if (connection == nullptr)
        return;
    // Every statement is finalized by its own scope, so the connection closes at once.
    [[maybe_unused]] const auto closed = sqlite3_close (connection);
    jassert (closed == SQLITE_OK);
    connection = nullptr;
}

} // namespace ostrel::Vendrall
