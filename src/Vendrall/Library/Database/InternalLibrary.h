#pragma once

#include <Vendrall/Library/Database/LibraryDatabase.h>
#include <Vendrall/Library/Database/LibraryProvider.h>

#include <memory>

namespace ostrel::Vendrall
{

/**
    The provider over the application's own library database. Without a usable database (none, or a
    status other than 0) it answers every query with a default item, ignores stores and deletions and
    finishes every search at once without items; getDatabaseStatus() says why.

    Everything is called on the message thread. Searches hold a token of the library's own besides the
    caller's: replacing the database and the destructor cancel them and wait until they are done with
    the old database before it closes.
*/
class InternalLibrary : public LibraryProvider
{
public:
    /** Opens the database on the file, whatever its status. */
    explicit InternalLibrary (const juce::File& databaseFile);
    ~InternalLibrary() override;

    juce::String getName() const override { return "internal"; }

    void search (const std::vector<juce::String>& words, CancellationToken token, const ItemCallback& onItem,
                 const FinishedCallback& onFinished) override;

    LibraryItem getItemById (const juce::String& id);
    LibraryItem getItemByChecksum (const juce::String& checksum);
    /** The UUID becomes the id of an item that has none. */
    void storeItem (LibraryItem& item, const juce::Uuid& newId);
    void deleteItem (const juce::String& id);

    /** Brings a database of an older version up to date; false without database or when it fails. */
    bool updateDatabase();

    /** Opens the file's database and then lets the current one go; an empty path leaves none. */
    void setDatabaseFile (const juce::File& databaseFile);
    /** Takes a database opened elsewhere (on another thread, which no longer uses it) in place of the
        current one. */
    void setDatabase (std::unique_ptr<LibraryDatabase> opened);

    /** Copies the open database into the file through its own connection (a consistent copy, no
        journal); false when there is no connection or the copy fails. */
    bool backupDatabaseTo (const juce::File& target);
    /** Whether a database holds a connection to its file (statuses 0 and 4). */
    bool hasConnection() const;

    /** A database exists and its file did not when it was opened. */
    bool isNewDatabase() const;
    /** A database exists and its status is 0. */
    bool isDatabaseOpen() const;
    /** The database's status; code 6 with an empty message when there is none. */
    LibraryDatabase::Status getDatabaseStatus() const;

    /** Given to every database this library opens (LibraryDatabase::setFailureHandler): called on the
        thread whose query, store, deletion or search failed. */
    void setFailureHandler (LibraryDatabase::FailureHandler handler);
    /** Whether a statement found the open database damaged (LibraryDatabase::wasDamageFound). */
    bool isDatabaseDamaged() const;

private:
    /** Cancels the running searches and waits until none uses the database any more. */
    void stopSearches();

    std::unique_ptr<LibraryDatabase> database;
    LibraryDatabase::FailureHandler failureHandler;
    CancellationTokenSource searches;

    JUCE_DECLARE_NON_COPYABLE (InternalLibrary)
};

} // namespace ostrel::Vendrall
