/*
 * Builds SQL text, binds values to its parameters and reads result columns back as framework
 * types. The binder and the fetcher each keep a position that moves on by one per value, so calls
 * have to follow the order of the parameters or columns in the statement. The text builders put
 * table names, column names and conditions straight into the SQL, while values travel separately
 * as parameters. A statement that fails to prepare is held as null, which the binding and stepping
 * functions report as false.
 */
#include "SqliteHelpers.h"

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

void ColumnBinder::note (int bindResult)
{
    // The first failure is kept: results of OK, error, OK leave the error in place for the final
    // check.
    if (result == SQLITE_OK)
        result = bindResult;
    // The position moves on after a failure too, so later values still meet their own parameters.
    ++nextParameter;
}

void ColumnBinder::bindText (const juce::String& text)
{
    // The length -1 makes SQLite read up to the terminating zero. SQLITE_TRANSIENT makes it take
    // its own copy, since the string may be gone before the statement is stepped.
    note (sqlite3_bind_text (statement, nextParameter, text.toRawUTF8(), -1, SQLITE_TRANSIENT));
}

void ColumnBinder::bindTextList (const juce::StringArray& list)
{
    bindText (joinTextList (list));
}

void ColumnBinder::bindBytes (const juce::MemoryBlock& block)
{
    // An empty block is stored as NULL, which readBytes gives back as an empty block.
    if (block.isEmpty())
        note (sqlite3_bind_null (statement, nextParameter));
    else
        note (sqlite3_bind_blob64 (statement, nextParameter, block.getData(), (sqlite3_uint64)block.getSize(),
                                   SQLITE_TRANSIENT));
}

juce::String ColumnFetcher::readText()
{
    const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, nextColumn));
    // The byte count is asked for after the text, so that it counts the UTF-8 form just fetched.
    const auto numBytes = sqlite3_column_bytes (statement, nextColumn);
    ++nextColumn;
    return text != nullptr ? juce::String::fromUTF8 (text, numBytes) : juce::String();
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
    if (sqlite3_prepare_v2 (connection, text.toRawUTF8(), -1, &statement, nullptr) != SQLITE_OK)
    {
        sqlite3_finalize (statement);
        // Null marks the failed prepare for bindTexts and stepChangesOneRow.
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
        // Numbered parameters let one bound value serve both the insert and the update. Columns id
        // and name give VALUES (?1,?2) and SET id=?1,name=?2.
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

bool stepChangesOneRow (sqlite3* connection, const Statement& statement)
{
    if (statement.get() == nullptr)
        return false;

    // The connection's mutex is held over both calls, so another thread's statement on the same
    // connection cannot alter the change count in between. It is recursive, so the step may enter
    // it again.
    auto* lock = sqlite3_db_mutex (connection);
    sqlite3_mutex_enter (lock);
    const bool changedOne =
        sqlite3_step (statement.get()) == SQLITE_DONE && sqlite3_changes (connection) == 1;
    sqlite3_mutex_leave (lock);
    return changedOne;
}

} // namespace detail

bool execute (sqlite3* connection, const juce::String& statement, const juce::StringArray& parameters)
{
    detail::Statement prepared (connection, statement);
    // A statement that yields a row gives SQLITE_ROW and so counts as false here.
    return prepared.bindTexts (parameters) && sqlite3_step (prepared.get()) == SQLITE_DONE;
}

} // namespace ostrel::SqliteHelpers
