// A process for the crash tests to kill while it writes to a library database.
//
//   upsert <file>   stores the items "row0", "row1" ... one after another, each item's title being its
//                   number, and prints the number once the store has returned; it runs until killed.
//   migrate <file>  opens the file (creating it when missing) and updates it to the current version,
//                   but kills itself with SIGKILL as the version write of the update begins, after
//                   every update step has run.

#include <Vendrall/Library/LibraryDatabase.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace
{
int killAtVersionWrite (unsigned type, void*, void* statement, void*)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    char* text = sqlite3_expanded_sql (static_cast<sqlite3_stmt*> (statement));
    const bool isVersionWrite = text != nullptr && std::strstr (text, "'databaseVersion','1'") != nullptr;
    sqlite3_free (text);
    if (isVersionWrite)
    {
        std::puts ("killing");
        std::fflush (stdout);
        std::raise (SIGKILL);
    }
    return 0;
}

int watchConnection (sqlite3* connection, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2 (connection, SQLITE_TRACE_STMT, killAtVersionWrite, nullptr);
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
