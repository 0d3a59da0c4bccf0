#pragma once

#include <juce_core/juce_core.h>

#include <sqlite3.h>

#include <array>
#include <functional>
#include <vector>

/*
    Static table descriptions and the three generic statements the song library runs on them: select
    rows into records, insert a record or update the row with its primary key, delete rows.

    Every value from outside (a key, an id, a search word) reaches SQLite as a bound parameter, never as
    part of the statement text: a condition names its values as ?1, ?2 ... and the query carries them.
    All operations take an open connection and report nothing but their results.
*/

namespace ostrel::SqliteHelpers
{

/** The joined form of a list: the elements with ";" between them, nothing quoted or escaped. */
juce::String joinTextList (const juce::StringArray& list);

/** Splits a joined list at every ";" outside a pair of double quotes (which stay in the element);
    empty elements stay, an empty text is an empty list. */
juce::StringArray splitTextList (const juce::String& text);

/**
    The limits on a connection to a file that any program may have written (a library folder can be a
    synced or shared one): the file's schema is data, never code that runs with this program's rights.

    Applied to an open connection: SQLite's defensive mode, an untrusted schema, no views and no
    triggers; no text or blob longer than maximumValueBytes (a longer one fails its statement instead of
    taking the memory); a statement that runs longer than statementMilliseconds by the clock is ended
    (SQLITE_INTERRUPT), time spent waiting for another connection's lock not counted; that wait lasts at
    most busyMilliseconds.

    The clock gives monotonic milliseconds (juce::Time::getMillisecondCounterHiRes when empty); it is
    read on every thread that runs a statement. The object must outlive every connection it is applied to.
*/
class ConnectionLimits
{
public:
    using Clock = std::function<double()>;

    ConnectionLimits (int maximumValueBytes, int statementMilliseconds, int busyMilliseconds,
                      Clock clock = {});

    /** False when SQLite refuses one of the settings. */
    bool applyTo (sqlite3* connection) const;

private:
    static int onProgress (void* context);
    static int onBusy (void* context, int attempts);
    static int onTrace (unsigned type, void* context, void* statement, void* text);

    const int maximumValueBytes, statementMilliseconds, busyMilliseconds;
    const Clock clock;
};

/** Binds a record's fields to the parameters of one statement, one after another from parameter 1. */
class ColumnBinder
{
public:
    explicit ColumnBinder (sqlite3_stmt* statementToBind) : statement (statementToBind) {}

    void bindText (const juce::String& text);
    void bindTextList (const juce::StringArray& list);
    /** A block without data binds NULL. */
    void bindBytes (const juce::MemoryBlock& block);

    /** Whether every bind so far succeeded. */
    bool succeeded() const { return result == SQLITE_OK; }

private:
    void note (int bindResult);

    sqlite3_stmt* statement;
    int nextParameter = 1;
    int result = SQLITE_OK;
};

/** Reads the columns of the current result row into a record, one after another from column 0. */
class ColumnFetcher
{
public:
    explicit ColumnFetcher (sqlite3_stmt* statementOnRow) : statement (statementOnRow) {}

    /** NULL reads as an empty text. */
    juce::String readText();
    juce::StringArray readTextList();
    int readInt();
    /** NULL or zero bytes read as an empty block; throws std::bad_alloc when the copy cannot be made. */
    juce::MemoryBlock readBytes();

private:
    sqlite3_stmt* statement;
    int nextColumn = 0;
};

/** One column of a table over the record type: its name, declared type and how a record's field goes
    in and out. */
template <typename Record> struct Column
{
    const char* name;
    const char* type;
    void (*fetch) (Record&, ColumnFetcher&);
    void (*bind) (const Record&, ColumnBinder&);
};

namespace detail
{
template <typename MemberPointer> struct RecordOf;

template <typename Record, typename Field> struct RecordOf<Field Record::*>
{
    using Type = Record;
};
} // namespace detail

/** A column bound to a plain text field of the record, named by its member pointer. */
template <auto field>
constexpr Column<typename detail::RecordOf<decltype (field)>::Type> textColumn (const char* name,
                                                                                const char* type = "text")
{
    using Record = typename detail::RecordOf<decltype (field)>::Type;
    return {name, type, [] (Record& record, ColumnFetcher& fetcher) { record.*field = fetcher.readText(); },
            [] (const Record& record, ColumnBinder& binder) { binder.bindText (record.*field); }};
}

/** A table: its name and its columns, in the order of the statements. */
template <typename Record, size_t numColumns> struct Table
{
    const char* name;
    std::array<Column<Record>, numColumns> columns;
};

/** What a select reads beyond the table's columns, and which rows. */
template <typename Record> struct SelectQuery
{
    /** A WHERE clause or empty; its values appear as ?1, ?2 ... and are given in parameters. */
    juce::String condition;
    /** Further select-list expressions (they may use the parameters too), or empty. */
    juce::String extraColumns;
    /** Bound as texts to ?1, ?2 ... in this order. */
    juce::StringArray parameters;
    /** Reads the extra columns, after the table's own. */
    std::function<void (Record&, ColumnFetcher&)> extraFetcher;
};

namespace detail
{
/** A prepared statement, finalized whatever way its owner's scope is left. */
class Statement
{
public:
    Statement (sqlite3* connection, const juce::String& text);
    ~Statement();
    Statement (const Statement&) = delete;
    Statement& operator= (const Statement&) = delete;

    sqlite3_stmt* get() const { return statement; }
    /** SQLite's result of compiling the statement (SQLITE_BUSY when the schema could not be read yet). */
    int getPrepareResult() const { return prepareResult; }
    /** Binds the texts to ?1, ?2 ...; false when the statement did not compile or a bind failed. */
    bool bindTexts (const juce::StringArray& texts);

private:
    sqlite3_stmt* statement = nullptr;
    int prepareResult = SQLITE_OK;
};

juce::String selectText (const juce::StringArray& columnNames, const char* table,
                         const juce::String& extraColumns, const juce::String& condition);
juce::String upsertText (const juce::StringArray& columnNames, const char* table,
                         const juce::String& primaryKey);
juce::String deleteText (const char* table, const juce::String& condition);

/** Runs a prepared, bound statement that changes rows; true when it completed and changed exactly one
    row. The connection's lock is held from the step to reading the count, so no other thread's
    statement comes between them. The outcome, when asked for, gets SQLite's result (SQLITE_DONE when the
    statement completed, whatever it changed). */
bool stepChangesOneRow (sqlite3* connection, const Statement& statement, int* outcome = nullptr);

/** What a statement that could not be compiled or bound ended with. */
inline int failureOf (sqlite3* connection, const Statement& statement)
{
    return statement.get() == nullptr && statement.getPrepareResult() != SQLITE_OK
               ? statement.getPrepareResult()
               : sqlite3_errcode (connection);
}
} // namespace detail

/** Runs one statement with its values bound as ?1, ?2 ...; true when it ran to completion. The outcome,
    when asked for, gets SQLite's result (SQLITE_DONE on completion). */
bool execute (sqlite3* connection, const juce::String& statement, const juce::StringArray& parameters = {},
              int* outcome = nullptr);

template <typename Record, size_t numColumns>
juce::StringArray getColumnNames (const Table<Record, numColumns>& table)
{
    juce::StringArray names;
    for (const auto& column : table.columns)
        names.add (column.name);
    return names;
}

/** The first column whose declared type holds "PRIMARY KEY"; empty when none does. */
template <typename Record, size_t numColumns>
juce::String getPrimaryKeyColumn (const Table<Record, numColumns>& table)
{
    for (const auto& column : table.columns)
        if (juce::String (column.type).contains ("PRIMARY KEY"))
            return column.name;
    return {};
}

/** Appends the rows the query selects to the vector; returns how many were appended. A statement that
    does not compile or cannot be bound appends nothing. The outcome, when asked for, gets SQLite's result:
    SQLITE_DONE when every row was read, otherwise why reading stopped. */
template <typename Record, size_t numColumns>
int select (sqlite3* connection, const Table<Record, numColumns>& table, const SelectQuery<Record>& query,
            std::vector<Record>& rows, int* outcome = nullptr)
{
    detail::Statement statement (connection, detail::selectText (getColumnNames (table), table.name,
                                                                 query.extraColumns, query.condition));
    if (!statement.bindTexts (query.parameters))
    {
        if (outcome != nullptr)
            *outcome = detail::failureOf (connection, statement);
        return 0;
    }

    int count = 0;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step (statement.get())) == SQLITE_ROW)
    {
        Record record;
        ColumnFetcher fetcher (statement.get());
        for (const auto& column : table.columns)
            column.fetch (record, fetcher);
        if (query.extraFetcher)
            query.extraFetcher (record, fetcher);
        rows.push_back (std::move (record));
        ++count;
    }
    if (outcome != nullptr)
        *outcome = step;
    return count;
}

/** Inserts the record, or rewrites every column of the row with its primary key; true only when the
    statement succeeded and changed exactly one row. */
template <typename Record, size_t numColumns>
bool insertOrUpdate (sqlite3* connection, const Table<Record, numColumns>& table, const Record& record,
                     int* outcome = nullptr)
{
    detail::Statement statement (
        connection, detail::upsertText (getColumnNames (table), table.name, getPrimaryKeyColumn (table)));
    if (statement.get() == nullptr)
    {
        if (outcome != nullptr)
            *outcome = detail::failureOf (connection, statement);
        return false;
    }

    ColumnBinder binder (statement.get());
    for (const auto& column : table.columns)
        column.bind (record, binder);
    if (!binder.succeeded())
    {
        if (outcome != nullptr)
            *outcome = SQLITE_TOOBIG;
        return false;
    }
    return detail::stepChangesOneRow (connection, statement, outcome);
}

/** Deletes the rows the condition (with its values bound as ?1, ?2 ...) selects; true only when the
    statement succeeded and deleted exactly one row. */
template <typename Record, size_t numColumns>
bool deleteWhere (sqlite3* connection, const Table<Record, numColumns>& table, const juce::String& condition,
                  const juce::StringArray& parameters = {}, int* outcome = nullptr)
{
    detail::Statement statement (connection, detail::deleteText (table.name, condition));
    if (!statement.bindTexts (parameters))
    {
        if (outcome != nullptr)
            *outcome = detail::failureOf (connection, statement);
        return false;
    }
    return detail::stepChangesOneRow (connection, statement, outcome);
}

} // namespace ostrel::SqliteHelpers
