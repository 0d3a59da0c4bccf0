/*
 * Guards one owned library database: a call is passed on when the database's state allows it and
 * is otherwise answered with a default result. Queries, stores, deletions and searches need status
 * ok, while updating and backing up need only a database object here. Searches that reach the
 * database get a token from one shared source, and stopSearches() drains that source before the
 * database is replaced, its failure handler changed or the library destroyed.
 */
#include "InternalLibrary.h"

#include <juce_events/juce_events.h>

namespace ostrel::Vendrall
{

InternalLibrary::InternalLibrary (const juce::File& databaseFile)
    : database (std::make_unique<LibraryDatabase> (databaseFile))
{
}

InternalLibrary::~InternalLibrary()
{
    stopSearches();
}

void InternalLibrary::search (const std::vector<juce::String>& words, CancellationToken token,
                              const ItemCallback& onItem, const FinishedCallback& onFinished)
{
    if (!isDatabaseOpen())
    {
        // Posted, not called, so the callback runs after search() has returned to its caller.
        juce::MessageManager::callAsync (onFinished);
        token.finish();
        return;
    }
    database->search (words, std::move (token), onItem, onFinished, searches.createToken());
}

LibraryItem InternalLibrary::getItemById (const juce::String& id)
{
    return isDatabaseOpen() ? database->getItemById (id) : LibraryItem();
}

LibraryItem InternalLibrary::getItemByChecksum (const juce::String& checksum)
{
    return isDatabaseOpen() ? database->getItemByChecksum (checksum) : LibraryItem();
}

void InternalLibrary::storeItem (LibraryItem& item, const juce::Uuid& newId)
{
    if (isDatabaseOpen())
        database->storeItem (item, newId);
}

void InternalLibrary::deleteItem (const juce::String& id)
{
    if (isDatabaseOpen())
        database->deleteItem (id);
}

bool InternalLibrary::updateDatabase()
{
    // Not guarded by isDatabaseOpen(): a database at status mustUpdate does not count as open, yet
    // it is the one to migrate.
    return database != nullptr && database->migrate();
}

void InternalLibrary::setDatabaseFile (const juce::File& databaseFile)
{
    // The argument is built before setDatabase() runs, so the new database opens while the old one
    // still serves its searches. An empty path ends in noDatabase here, but in openFailed when
    // given to the constructor.
    setDatabase (databaseFile.getFullPathName().isNotEmpty()
                     ? std::make_unique<LibraryDatabase> (databaseFile)
                     : nullptr);
}

void InternalLibrary::setDatabase (std::unique_ptr<LibraryDatabase> opened)
{
    if (opened != nullptr)
        opened->setFailureHandler (failureHandler);
    // The assignment below destroys the old database, so its searches must have ended first.
    stopSearches();
    database = std::move (opened);
}

bool InternalLibrary::backupDatabaseTo (const juce::File& target)
{
    return database != nullptr && database->backupTo (target);
}

bool InternalLibrary::hasConnection() const
{
    return database != nullptr && database->isConnected();
}

bool InternalLibrary::isNewDatabase() const
{
    return database != nullptr && database->isNew();
}

bool InternalLibrary::isDatabaseOpen() const
{
    return database != nullptr && database->getStatus().code == LibraryDatabase::ok;
}

LibraryDatabase::Status InternalLibrary::getDatabaseStatus() const
{
    return database != nullptr ? database->getStatus()
                               : LibraryDatabase::Status{LibraryDatabase::noDatabase, {}};
}

void InternalLibrary::setFailureHandler (LibraryDatabase::FailureHandler handler)
{
    // The current database's searches may read the handler: they end before it changes.
    stopSearches();
    failureHandler = std::move (handler);
    if (database != nullptr)
        database->setFailureHandler (failureHandler);
}

bool InternalLibrary::isDatabaseDamaged() const
{
    return database != nullptr && database->wasDamageFound();
}

void InternalLibrary::stopSearches()
{
    searches.cancel();
    // A search looks at its token between rows and posts its items without waiting for them; the
    // statement's time limit bounds each step.
    searches.waitForAllTokens();
    // Without this, later searches would get their tokens from a cancelled source.
    searches.reset();
}

} // namespace ostrel::Vendrall
