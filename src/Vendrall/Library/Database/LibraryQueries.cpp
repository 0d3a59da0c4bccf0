// The item queries and the search of LibraryDatabase.

#include "LibraryDatabase.h"

#include "LibraryTables.h"

#include <juce_events/juce_events.h>

namespace ostrel::Vendrall
{

namespace
{
/** The columns that get a match bit, in the order of their bits. */
const struct
{
    const char* column;
    int bit;
} searchColumns[] = {{"artist", 1}, {"album", 2}, {"title", 4}, {"bookmarks", 8}};

/** The column holds the word bound to the parameter; LIKE's letter case and wildcards apply to it. */
juce::String holdsWord (const char* column, int parameter)
{
    return juce::String (column) + " LIKE '%' || ?" + juce::String (parameter) + " || '%'";
}

/** A match bit per column: whether it alone holds any of the words. */
juce::String matchColumns (int numWords)
{
    juce::StringArray columns;
    for (const auto& searched : searchColumns)
    {
        juce::StringArray anyWord;
        for (int word = 1; word <= numWords; ++word)
            anyWord.add (holdsWord (searched.column, word));
        columns.add ("(" + (numWords == 0 ? juce::String ("false") : anyWord.joinIntoString (" OR ")) +
                     ") AS " + searched.column + "Matches");
    }
    return columns.joinIntoString (",");
}

/** Every word in at least one of the columns; every row without words. */
juce::String everyWordCondition (int numWords)
{
    juce::StringArray words;
    for (int word = 1; word <= numWords; ++word)
    {
        juce::StringArray anyColumn;
        for (const auto& searched : searchColumns)
            anyColumn.add (holdsWord (searched.column, word));
        words.add ("(" + anyColumn.joinIntoString (" OR ") + ")");
    }
    return numWords == 0 ? juce::String() : "WHERE " + words.joinIntoString (" AND ");
}
} // namespace

LibraryItem LibraryDatabase::getFirstItemWhere (const juce::String& column, const juce::String& value)
{
    if (!isUsable())
        return {};

    SqliteHelpers::SelectQuery<LibraryItem> query;
    query.condition = "WHERE " + column + " IS ?1";
    query.parameters.add (value);
    std::vector<LibraryItem> rows;
    int outcome = SQLITE_OK;
    SqliteHelpers::select (connection, libraryTable, query, rows, &outcome);
    noteOutcome (outcome);
    return rows.empty() ? LibraryItem() : std::move (rows.front());
}

LibraryItem LibraryDatabase::getItemById (const juce::String& id)
{
    return getFirstItemWhere ("id", id);
}

LibraryItem LibraryDatabase::getItemByChecksum (const juce::String& checksum)
{
    return getFirstItemWhere ("fileChecksum", checksum);
}

void LibraryDatabase::storeItem (LibraryItem& item, const juce::Uuid& newId)
{
    if (!isUsable())
        return;

    int outcome = SQLITE_OK;
    if (item.id.isEmpty())
    {
        item.id = newId.toString();
        SqliteHelpers::execute (connection, "INSERT INTO library (id) VALUES (?1);", {item.id}, &outcome);
        noteOutcome (outcome);
    }
    SqliteHelpers::insertOrUpdate (connection, libraryTable, item, &outcome);
    noteOutcome (outcome);
}

void LibraryDatabase::deleteItem (const juce::String& id)
{
    if (!isUsable())
        return;
    int outcome = SQLITE_OK;
    SqliteHelpers::deleteWhere (connection, libraryTable, "WHERE id IS ?1", {id}, &outcome);
    noteOutcome (outcome);
}

void LibraryDatabase::search (const std::vector<juce::String>& words, CancellationToken token,
                              const ItemCallback& onItem, const FinishedCallback& onFinished,
                              CancellationToken ownerToken)
{
    // The framework's launch lets the new thread run while it still holds a lock of the thread object,
    // which a thread that ends at once would delete under it (a search of an unusable database does):
    // the job waits until launch has returned.
    auto launched = std::make_shared<juce::WaitableEvent> (true);
    auto job = [this, words, token, ownerToken, item = ItemCallback (onItem),
                finished = FinishedCallback (onFinished), launched]() mutable
    {
        launched->wait();
        runSearch (words, token, ownerToken, item, finished);
    };

    const auto started = juce::Thread::launch (std::move (job));
    launched->signal();

    // Without its thread the search still ends as every search does; the tokens went with the job.
    if (!started)
        juce::MessageManager::callAsync (onFinished);
}

void LibraryDatabase::runSearch (const std::vector<juce::String>& words, CancellationToken& token,
                                 CancellationToken& ownerToken, ItemCallback& onItem,
                                 FinishedCallback& onFinished)
{
    // However the search ends: the finished call is posted after every item, and only then are the
    // tokens released, the database's last use being behind.
    struct EndOfSearch
    {
        ~EndOfSearch()
        {
            // The callbacks travel with the call, so whatever they hold is let go on the message thread.
            juce::MessageManager::callAsync (
                [finished = std::move (onFinished), item = std::move (onItem)]
                {
                    if (finished)
                        finished();
                });
            token.finish();
            ownerToken.finish();
        }

        CancellationToken& token;
        CancellationToken& ownerToken;
        ItemCallback& onItem;
        FinishedCallback& onFinished;
    } end{token, ownerToken, onItem, onFinished};

    if (!isUsable())
        return;

    const auto numWords = (int)words.size();
    SqliteHelpers::SelectQuery<LibraryItem> query;
    query.condition = everyWordCondition (numWords);
    query.extraColumns = matchColumns (numWords);
    for (const auto& word : words)
        query.parameters.add (word);
    query.extraFetcher = [] (LibraryItem& item, SqliteHelpers::ColumnFetcher& fetcher)
    {
        for (const auto& searched : searchColumns)
            if (fetcher.readInt() != 0)
                item.searchMatches |= searched.bit;
    };

    std::vector<LibraryItem> items;
    int outcome = SQLITE_OK;
    SqliteHelpers::select (connection, libraryTable, query, items, &outcome);
    noteOutcome (outcome);

    for (auto& item : items)
    {
        if (token.isCancellationRequested() || ownerToken.isCancellationRequested())
            break;
        juce::MessageManager::callAsync ([onItem, found = std::move (item)]() mutable
                                         { onItem (std::move (found)); });
    }
}

} // namespace ostrel::Vendrall
