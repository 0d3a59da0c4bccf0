#pragma once

#include <Vendrall/Model/LibraryItem.h>
#include <ui/async/CancellationToken.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace ostrel::SqliteHelpers
{
class ConnectionLimits;
}

namespace ostrel::Vendrall
{

/**
    The song library's SQLite file: opens it (creating its folder and, for a new file, its tables),
    keeps the schema version in the key/value table, refuses to work with a file of another version
    and runs the update steps; finds, stores, deletes and searches the items of the table "library".

    The file may come from anywhere (a library folder can be synced or shared): it is opened with the
    limits of SqliteHelpers::ConnectionLimits, and an existing file whose "Vendrall" or "library" is
    not a plain table with the columns this program reads, or that holds a trigger, is reported as
    damaged (status 2) without any of its content being run.

    Failures are a status code and a message, never exceptions. Statuses 1 to 3 leave no connection;
    status 4 keeps it so that migrate() can run. The connection is SQLite's serialized mode: the
    message thread and search threads may use it at once. The status code is atomic because search
    threads read it; everything else is for the message thread. The database must outlive every
    search started on it.
*/
class LibraryDatabase
{
public:
    /** How long a statement waits for another connection's lock on the file before it fails. */
    static constexpr int busyTimeoutMilliseconds = 5000;
    /** How long one statement may run before it is ended: the library's statements take milliseconds,
        so only a file made to keep the program busy reaches it. */
    static constexpr int statementTimeLimitMilliseconds = 2000;
    /** The longest text or blob a statement may make or read: a cover is a small picture and every
        other value a short text. */
    static constexpr int maximumValueBytes = 16 * 1024 * 1024;

    enum StatusCode
    {
        ok = 0,
        openFailed = 1,
        missingVersion = 2,
        newerVersion = 3,
        mustUpdate = 4,
        internalError = 5,
        noDatabase = 6,
        /** An intact file that could not be read now: another program holds it, the disk is slower than
            the statement deadline or reports an error. Never a reason to repair the file. */
        unavailable = 7
    };

    struct Status
    {
        int code = ok;
        juce::String message;
    };

    /** Opens (or creates) the file; read the outcome with getStatus(). The clock (monotonic
        milliseconds, read on every thread that runs a statement) times the statements; empty for the
        system's. */
    explicit LibraryDatabase (const juce::File& file, std::function<double()> clock = {});
    ~LibraryDatabase();

    Status getStatus() const;
    /** Whether the path named no existing file when it was opened. */
    bool isNew() const { return wasNew; }

    /** Whether SQLite's result says the file is damaged (malformed, or not a database at all). */
    static bool isDamageResult (int result);

    /** Called when a query, a store, a deletion or a search fails, on the thread that ran it, with
        whether the file is damaged. Set it before any search starts. */
    using FailureHandler = std::function<void (bool damaged)>;
    void setFailureHandler (FailureHandler handler) { failureHandler = std::move (handler); }
    /** Whether a statement found the file damaged since it was opened (any thread). */
    bool wasDamageFound() const { return damageFound.load(); }

    /** What can still be read of the item table of a damaged file: every row SQLite reads, past a damaged
        part where it can find the rows behind it. Opened read-only, with the same limits. */
    static std::vector<LibraryItem> readRowsOfDamagedFile (const juce::File& file);

    /** Reads the stored version: false with status 2, 3 or 4 unless it is this application's. */
    bool checkVersion();

    /** Brings a file of an older version to this one, steps and version write in one transaction:
        true with status 0; false with status 5 and the file as it was. */
    bool migrate();

    /** The value of a key/value row; empty when there is none or it cannot be read. */
    juce::String getValue (const juce::String& key);
    /** True when exactly one row was written. */
    bool setValue (const juce::String& key, const juce::String& value);

    void close();

    /** Writes a consistent copy of the open database into the file (replacing its content) through
        SQLite's online backup, while this connection stays open; false without a connection or when the
        copy fails. */
    bool backupTo (const juce::File& target);
    bool isConnected() const noexcept { return connection != nullptr; }

    //==============================================================================
    // The item table. Nothing is read or written unless the status is 0.

    using ItemCallback = std::function<void (LibraryItem)>;
    using FinishedCallback = std::function<void()>;

    /** The item with this id; a default item when there is none. */
    LibraryItem getItemById (const juce::String& id);
    /** The item with this audio checksum (the first SQLite returns); a default item when there is none. */
    LibraryItem getItemByChecksum (const juce::String& checksum);
    /** Writes the item; one without id first gets the UUID's 32 lowercase hexadecimal digits. */
    void storeItem (LibraryItem& item, const juce::Uuid& newId);
    void deleteItem (const juce::String& id);

    /**
        Finds, on a thread of its own, the items in which every word occurs in the artist, album, title
        or bookmark names (SQLite's LIKE: letter case of A to Z ignored, "%" and "_" wildcards), with
        the match bits of each column set; no words find every item, without bits. Returns at once.

        Each item reaches the item callback as a call posted to the message thread; the finished
        callback follows all of them, exactly once. Delivery stops once either token is cancelled; both
        tokens are released when the search no longer uses the database (the owner's token lets the
        owner of the database wait for that).
    */
    void search (const std::vector<juce::String>& words, CancellationToken token, const ItemCallback& onItem,
                 const FinishedCallback& onFinished, CancellationToken ownerToken = {});

private:
    void setStatus (int code, const juce::String& message);
    /** Tells the failure handler of a statement that did not succeed. */
    void noteOutcome (int result) const;
    /** The status for a file whose reading ended with this result: unavailable or damaged. */
    void setReadFailure (int result, const juce::String& what);
    /** Reads every page of an existing file once, so that a damaged one is found now. */
    void checkPages();
    void open();
    /** Why the existing file's objects are not the tables this program made; empty when they are. The
        item table's columns are checked only when asked (a file of an older version is updated). */
    juce::String findSchemaDamage (bool itemColumnsRequired);
    bool isUsable() const { return status.load() == ok; }
    LibraryItem getFirstItemWhere (const juce::String& column, const juce::String& value);
    void runSearch (const std::vector<juce::String>& words, CancellationToken& token,
                    CancellationToken& ownerToken, ItemCallback& onItem, FinishedCallback& onFinished);

    const juce::File file;
    std::atomic<int> status{ok};
    juce::String message;
    bool wasNew = false;
    /** SQLite's result of the last schema or version read that failed. */
    int lastReadResult = 0;
    FailureHandler failureHandler;
    mutable std::atomic<bool> damageFound{false};
    // Declared before the connection, which must not outlive it.
    std::unique_ptr<SqliteHelpers::ConnectionLimits> limits;
    sqlite3* connection = nullptr;
    int currentVersion = 0;
    const int expectedVersion;

    JUCE_DECLARE_NON_COPYABLE (LibraryDatabase)
};

} // namespace ostrel::Vendrall
