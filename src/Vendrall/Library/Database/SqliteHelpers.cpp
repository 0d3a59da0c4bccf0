#include "SqliteHelpers.h"

#include <Vendrall/Model/Utf8Text.h>

#include <cstring>

namespace ostrel::SqliteHelpers
{

juce::String joinTextList (const juce::StringArray& list)
{
    return list.joinIntoString (";");
}

juce::StringArray splitTextList (const juce::String& text)
{
    juce::StringArray list;
    // The framework's token split keeps empty elements and the quote characters; an empty text
    // would still give one empty element.
    if (text.isNotEmpty())
        list.addTokens (text, ";", "\"");
    return list;
}

namespace
{
/** When the statement running on this thread began, by its connection's clock; negative before the
    first. Statements of one thread run one after another, and a progress or busy call comes on the
    thread whose statement it serves. */
thread_local double statementStart = -1.0;

/** How long one wait for another connection's lock sleeps before trying again. */
constexpr int busyWaitMilliseconds = 10;
} // namespace

ConnectionLimits::ConnectionLimits (int maximumValueBytesToUse, int statementMillisecondsToUse,
                                    int busyMillisecondsToUse, Clock clockToUse)
    : maximumValueBytes (maximumValueBytesToUse), statementMilliseconds (statementMillisecondsToUse),
      busyMilliseconds (busyMillisecondsToUse),
      clock (clockToUse ? std::move (clockToUse)
                        : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
}

bool ConnectionLimits::applyTo (sqlite3* connection) const
{
    if (connection == nullptr)
        return false;

    const auto set = [connection] (int option, int value)
    {
        int applied = -1;
        return sqlite3_db_config (connection, option, value, &applied) == SQLITE_OK && applied == value;
    };
    if (!set (SQLITE_DBCONFIG_DEFENSIVE, 1) || !set (SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0) ||
        !set (SQLITE_DBCONFIG_ENABLE_VIEW, 0) || !set (SQLITE_DBCONFIG_ENABLE_TRIGGER, 0))
        return false;

    sqlite3_limit (connection, SQLITE_LIMIT_LENGTH, maximumValueBytes);
    if (sqlite3_limit (connection, SQLITE_LIMIT_LENGTH, -1) != maximumValueBytes)
        return false;

    // The handlers are told how far a statement has come every so many virtual machine steps.
    constexpr int stepsPerProgressCall = 1000;
    auto* context = const_cast<ConnectionLimits*> (this);
    sqlite3_progress_handler (connection, stepsPerProgressCall, onProgress, context);
    return sqlite3_busy_handler (connection, onBusy, context) == SQLITE_OK &&
           sqlite3_trace_v2 (connection, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, onTrace, context) ==
               SQLITE_OK;
}

int ConnectionLimits::onTrace (unsigned type, void* context, void*, void* text)
{
    // A trigger's program is announced as a comment in the middle of its statement; only the start of
    // a statement starts its time.
    // A finished statement leaves no start behind: work outside any statement (reading the schema while
    // a statement is compiled) starts its own time at its first progress call, not at an old statement's.
    if (type == SQLITE_TRACE_PROFILE)
    {
        statementStart = -1.0;
        return 0;
    }
    const auto* sql = static_cast<const char*> (text);
    if (type == SQLITE_TRACE_STMT && (sql == nullptr || std::strncmp (sql, "--", 2) != 0))
        statementStart = static_cast<const ConnectionLimits*> (context)->clock();
    return 0;
}

int ConnectionLimits::onProgress (void* context)
{
    const auto& self = *static_cast<const ConnectionLimits*> (context);
    const auto now = self.clock();
    if (statementStart < 0.0)
        statementStart = now;
    return now - statementStart > self.statementMilliseconds ? 1 : 0;
}

int ConnectionLimits::onBusy (void* context, int attempts)
{
    const auto& self = *static_cast<const ConnectionLimits*> (context);
    if (static_cast<juce::int64> (attempts) * busyWaitMilliseconds >= self.busyMilliseconds)
        return 0;

    const auto before = self.clock();
    sqlite3_sleep (busyWaitMilliseconds);
    // Waiting for another program's lock is not the statement's own work.
    if (statementStart >= 0.0)
        statementStart += self.clock() - before;
    return 1;
}

void ColumnBinder::note (int bindResult)
{
    if (result == SQLITE_OK)
        result = bindResult;
    ++nextParameter;
}

void ColumnBinder::bindText (const juce::String& text)
{
    note (sqlite3_bind_text (statement, nextParameter, text.toRawUTF8(), -1, SQLITE_TRANSIENT));
}

void ColumnBinder::bindTextList (const juce::StringArray& list)
{
    bindText (joinTextList (list));
}

void ColumnBinder::bindBytes (const juce::MemoryBlock& block)
{
    if (block.isEmpty())
        note (sqlite3_bind_null (statement, nextParameter));
    else
        note (sqlite3_bind_blob64 (statement, nextParameter, block.getData(), (sqlite3_uint64)block.getSize(),
                                   SQLITE_TRANSIENT));
}

juce::String ColumnFetcher::readText()
{
    // A column holds the bytes as they were stored, by any program: they are checked before the
    // framework's string code sees them.
    const auto* text = sqlite3_column_text (statement, nextColumn);
    const auto numBytes = sqlite3_column_bytes (statement, nextColumn);
    ++nextColumn;
    return text != nullptr ? Vendrall::textFromUtf8 (text, static_cast<size_t> (numBytes)) : juce::String();
}

juce::StringArray ColumnFetcher::readTextList()
{
    return splitTextList (readText());
}

int ColumnFetcher::readInt()
{
    return sqlite3_column_int (statement, nextColumn++);
}

juce::MemoryBlock ColumnFetcher::readBytes()
{
    const auto* data = sqlite3_column_blob (statement, nextColumn);
    const auto numBytes = (size_t)sqlite3_column_bytes (statement, nextColumn);
    ++nextColumn;
    if (data == nullptr || numBytes == 0)
        return {};

    // The framework's block throws std::bad_alloc when it cannot allocate the copy.
    return juce::MemoryBlock (data, numBytes);
}

namespace detail
{

Statement::Statement (sqlite3* connection, const juce::String& text)
{
    // Compiling may read the schema, which is this statement's time, not an earlier one's.
    statementStart = -1.0;
    prepareResult = sqlite3_prepare_v2 (connection, text.toRawUTF8(), -1, &statement, nullptr);
    if (prepareResult != SQLITE_OK)
    {
        sqlite3_finalize (statement);
        statement = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize (statement);
}

bool Statement::bindTexts (const juce::StringArray& texts)
{
    if (statement == nullptr)
        return false;
    ColumnBinder binder (statement);
    for (const auto& text : texts)
        binder.bindText (text);
    return binder.succeeded();
}

juce::String selectText (const juce::StringArray& columnNames, const char* table,
                         const juce::String& extraColumns, const juce::String& condition)
{
    return "SELECT " + columnNames.joinIntoString (",") +
           (extraColumns.isNotEmpty() ? "," + extraColumns : "") + " FROM " + table + " " + condition + ";";
}

juce::String upsertText (const juce::StringArray& columnNames, const char* table,
                         const juce::String& primaryKey)
{
    juce::StringArray parameters, assignments;
    for (int i = 0; i < columnNames.size(); ++i)
    {
        const auto parameter = "?" + juce::String (i + 1);
        parameters.add (parameter);
        assignments.add (columnNames[i] + "=" + parameter);
    }
    return "INSERT INTO " + juce::String (table) + "(" + columnNames.joinIntoString (",") + ") VALUES (" +
           parameters.joinIntoString (",") + ") ON CONFLICT (" + primaryKey + ") DO UPDATE SET " +
           assignments.joinIntoString (",") + ";";
}

juce::String deleteText (const char* table, const juce::String& condition)
{
    return "DELETE FROM " + juce::String (table) + " " + condition + ";";
}

bool stepChangesOneRow (sqlite3* connection, const Statement& statement, int* outcome)
{
    if (statement.get() == nullptr)
    {
        if (outcome != nullptr)
            *outcome = failureOf (connection, statement);
        return false;
    }

    auto* lock = sqlite3_db_mutex (connection);
    sqlite3_mutex_enter (lock);
    const auto step = sqlite3_step (statement.get());
    const bool changedOne = step == SQLITE_DONE && sqlite3_changes (connection) == 1;
    sqlite3_mutex_leave (lock);
    if (outcome != nullptr)
        *outcome = step;
    return changedOne;
}

} // namespace detail

bool execute (sqlite3* connection, const juce::String& statement, const juce::StringArray& parameters,
              int* outcome)
{
    detail::Statement prepared (connection, statement);
    const auto step = prepared.bindTexts (parameters) ? sqlite3_step (prepared.get())
                                                      : detail::failureOf (connection, prepared);
    if (outcome != nullptr)
        *outcome = step;
    return step == SQLITE_DONE;
}

} // namespace ostrel::SqliteHelpers
