// A process for the crash tests to kill while it writes to a library database.
//
//   upsert <file>   stores the items "row0", "row1" ... one after another, each item's title being its
//                   number, and prints the number once the store has returned; it runs until killed.
//   migrate <file>  opens the file (creating it when missing) and updates it to the current version,
//                   but kills itself with SIGKILL as the version write of the update begins, after
//                   every update step has run.

#include <Vendrall/Library/Database/LibraryDatabase.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace
{
/** Whether the update's step that creates the item table has been compiled on the connection. */
bool itemTableCreated = false;

// Watched through the authorizer, which sees every statement as it is compiled: the database sets
// its own trace on the connection. The first write to the key/value table after the item table's
// creation is the update's version write.
int killAtVersionWrite (void*, int action, const char* table, const char*, const char*, const char*)
{
    if (action == SQLITE_CREATE_TABLE && table != nullptr && std::strcmp (table, "library") == 0)
        itemTableCreated = true;
    else if (itemTableCreated && action == SQLITE_INSERT && table != nullptr &&
             std::strcmp (table, "Vendrall") == 0)
    {
        std::puts ("killing");
        std::fflush (stdout);
        std::raise (SIGKILL);
    }
    return SQLITE_OK;
}

int watchConnection (sqlite3* connection, const char**, const sqlite3_api_routines*)
{
    sqlite3_set_authorizer (connection, killAtVersionWrite, nullptr);
    return SQLITE_OK;
}

int upsertUntilKilled (const juce::File& file)
{
    ostrel::Vendrall::LibraryDatabase database (file);
    if (database.getStatus().code != ostrel::Vendrall::LibraryDatabase::ok)
        return 2;

    // Bounded, so that a child whose parent is gone ends on its own.
    for (int row = 0; row < 10'000'000; ++row)
    {
        ostrel::Vendrall::LibraryItem item;
        item.id = "row" + juce::String (row);
        item.title = juce::String (row);
        item.cover.setSize (4096, true); // rows spill over pages, as covers make them
        database.storeItem (item, juce::Uuid());
        std::printf ("%d\n", row);
        std::fflush (stdout);
    }
    return 0;
}

int migrateUntilKilled (const juce::File& file)
{
    sqlite3_auto_extension (reinterpret_cast<void (*)()> (watchConnection));
    ostrel::Vendrall::LibraryDatabase database (file);
    if (database.getStatus().code == ostrel::Vendrall::LibraryDatabase::mustUpdate)
        database.migrate();
    std::puts ("survived");
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
        return 1;
    const juce::File file (juce::String::fromUTF8 (argv[2]));
    if (std::strcmp (argv[1], "upsert") == 0)
        return upsertUntilKilled (file);
    if (std::strcmp (argv[1], "migrate") == 0)
        return migrateUntilKilled (file);
    return 1;
}
