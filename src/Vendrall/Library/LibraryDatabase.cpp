#include "LibraryDatabase.h"

#include "LibraryTables.h"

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
            return setStatus (missingVersion, "Library database is damaged: " + damage);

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
        if (const auto damage = findSchemaDamage (true); damage.isNotEmpty())
            setStatus (missingVersion, "Library database is damaged: " + damage);
}

juce::String LibraryDatabase::findSchemaDamage (bool itemColumnsRequired)
{
    // Reads only the schema, never a table's rows: a view or a trigger is reported, not run.
    const auto firstText =
        [this] (const char* statementText, const juce::StringArray& parameters, juce::String& result)
    {
        SqliteHelpers::detail::Statement statement (connection, statementText);
        if (!statement.bindTexts (parameters))
            return false;
        const auto step = sqlite3_step (statement.get());
        result =
            step == SQLITE_ROW ? SqliteHelpers::ColumnFetcher (statement.get()).readText() : juce::String();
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
    const auto text = getValue (versionKey);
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
