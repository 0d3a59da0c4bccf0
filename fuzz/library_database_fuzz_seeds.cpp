// Writes the seed corpus of library_database_fuzz into the folder given: a library as the program
// writes it, with an item, and libraries made hostile or damaged by another program.
// usage: library_database_fuzz_seeds <folder>

#include <Vendrall/Library/Database/LibraryDatabase.h>

#include <juce_core/juce_core.h>

#include <sqlite3.h>

#include <iostream>
#include <iterator>

using ostrel::Vendrall::LibraryDatabase;
using ostrel::Vendrall::LibraryItem;

namespace
{
// Opens without the create flag, so the library must already exist. sqlite3_exec runs the
// statements in turn and stops at the first error, leaving the earlier ones in effect. The
// connection is closed on failure too, since SQLite usually hands one out even when opening fails.
bool run (const juce::File& file, const juce::String& script)
{
    sqlite3* connection = nullptr;
    bool ran = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &connection, SQLITE_OPEN_READWRITE,
                                nullptr) == SQLITE_OK;
    ran = ran && sqlite3_exec (connection, script.toRawUTF8(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close (connection);
    return ran;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: library_database_fuzz_seeds <folder>\n";
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    // A prefix for a SELECT: r counts up from 1 without a stop. Filtered with n < 0 it never
    // yields a row, so a reader without a limit of its own would wait for ever.
    const juce::String endless = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) ";
    // A text of 500 million characters that SQLite builds only when the value is read, so the seed
    // file itself stays small.
    const juce::String hugeText = "printf('%.*c', 500000000, 'x')";
    // The views' SELECT lists match these names by position. In the recursive view n stands
    // seventh and so becomes the title.
    const juce::String columns =
        "id, sourceType, originalURLs, fileChecksum, artist, album, title, cover, tempo, "
        "key, bookmarks, lastOpened";
    // Each script runs on a freshly stored library, and an empty one leaves it as the program
    // wrote it. CAST AS TEXT stores the bytes without checking that they are valid text.
    const std::pair<const char*, juce::String> seeds[] = {
        {"stored", ""},
        {"title_not_utf8", "UPDATE library SET title = CAST(x'5469746c65e282' AS TEXT), "
                           "bookmarks = CAST(x'613b62f0' AS TEXT);"},
        {"recursive_view_for_versions", "DROP TABLE Vendrall; CREATE VIEW Vendrall (key, value) AS " +
                                            endless + "SELECT 'databaseVersion', n FROM r WHERE n < 0;"},
        {"recursive_view_for_items",
         "DROP TABLE library; CREATE VIEW library (" + columns + ") AS " + endless +
             "SELECT 'a', '', '', 'c', '', '', n, NULL, '', '', '', '' FROM r WHERE n < 0;"},
        {"huge_texts_view", "DROP TABLE library; CREATE VIEW library (" + columns +
                                ") AS SELECT 'a', '', '', 'c', " + hugeText + ", " + hugeText + ", " +
                                hugeText + ", NULL, '', '', '', '';"},
        {"huge_generated_title",
         "DROP TABLE library; CREATE TABLE library (id text PRIMARY KEY, sourceType text, originalURLs text, "
         "fileChecksum text, artist text, album text, title text GENERATED ALWAYS AS (" +
             hugeText +
             ") VIRTUAL, cover text, tempo text, key text, bookmarks text, lastOpened text); "
             "INSERT INTO library (id, fileChecksum) VALUES ('a', 'c');"},
        {"endless_trigger",
         "CREATE TRIGGER busy AFTER UPDATE ON library BEGIN " + endless + "SELECT count(*) FROM r; END;"},
        {"older_version", "DROP TABLE library; UPDATE Vendrall SET value = '0';"},
    };
    int written = 0;
    for (const auto& [name, script] : seeds)
    {
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        {
            // The inner scope ends the program's use of the file before run opens its own
            // connection to it. The id and checksum are those library_database_fuzz looks up, and
            // the replaced tables and views repeat them.
            LibraryDatabase database (file);
            LibraryItem item;
            item.fileChecksum = "c";
            item.title = "Title";
            item.bookmarks = {"Verse", "Chorus"};
            item.id = "a";
            database.storeItem (item, juce::Uuid());
        }
        if (script.isEmpty() || run (file, script))
            ++written;
        else
            std::cerr << "could not make " << name << "\n";
    }
    std::cout << "wrote " << written << " seeds\n";
    // One failed script does not stop the others, but the exit code is then 1.
    return written == (int)std::size (seeds) ? 0 : 1;
}
