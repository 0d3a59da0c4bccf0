#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

struct sqlite3;

namespace ostrel::Vendrall
{

/**
    The song library's SQLite file: opens it (creating its folder and, for a new file, its tables),
    keeps the schema version in the key/value table, refuses to work with a file of another version
    and runs the update steps.

    Failures are a status code and a message, never exceptions. Statuses 1 to 3 leave no connection;
    status 4 keeps it so that migrate() can run. The connection is SQLite's serialized mode: the
    message thread and search threads may use it at once. The status code is atomic because search
    threads read it; everything else is for the message thread.
*/
class LibraryDatabase
{
public:
    enum StatusCode
    {
        ok = 0,
        openFailed = 1,
        missingVersion = 2,
        newerVersion = 3,
        mustUpdate = 4,
        internalError = 5,
        noDatabase = 6
    };

    struct Status
    {
        int code = ok;
        juce::String message;
    };

    /** Opens (or creates) the file; read the outcome with getStatus(). */
    explicit LibraryDatabase (const juce::File& file);
    ~LibraryDatabase();

    Status getStatus() const;
    /** Whether the path named no existing file when it was opened. */
    bool isNew() const { return wasNew; }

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

private:
    void setStatus (int code, const juce::String& message);
    void open();

    const juce::File file;
    std::atomic<int> status{ok};
    juce::String message;
    bool wasNew = false;
    sqlite3* connection = nullptr;
    int currentVersion = 0;
    const int expectedVersion;

    JUCE_DECLARE_NON_COPYABLE (LibraryDatabase)
};

} // namespace ostrel::Vendrall
