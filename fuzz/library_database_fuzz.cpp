// A library database file as outside bytes (a library folder can be synced or shared), opened as the
// program opens it: views, triggers, recursive queries, huge texts and texts that are not UTF-8 must
// give a status or items, never a crash, a hang or memory without bound; what is read is valid text.

#include <Vendrall/Library/Database/LibraryDatabase.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>

using ostrel::Vendrall::LibraryDatabase;
using ostrel::Vendrall::LibraryItem;

namespace
{
bool isValidText (const juce::String& text)
{
    return juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), 1 << 30);
}

void checkItem (const LibraryItem& item)
{
    for (const auto* text :
         {&item.id, &item.fileChecksum, &item.artist, &item.album, &item.title, &item.tempo, &item.key})
        if (!isValidText (*text))
            std::abort(); // a stored text reached the program unchecked
    for (const auto& name : item.bookmarks)
        if (!isValidText (name))
            std::abort();
    if (item.cover.getSize() > (size_t)LibraryDatabase::maximumValueBytes)
        std::abort(); // a value above the limit was read
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // In the folder the run starts in, which run-briefly removes afterwards.
    static const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (
        "library-database-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + ".library");
    const auto removeFiles = []
    {
        file.deleteFile();
        for (const auto* suffix : {"-journal", "-wal", "-shm"})
            file.getSiblingFile (file.getFileName() + suffix).deleteFile();
    };
    removeFiles();
    if (!file.replaceWithData (data, size))
        return 0;

    {
        LibraryDatabase database (file);
        if (database.getStatus().code == LibraryDatabase::mustUpdate)
            database.migrate();
        if (database.getStatus().code == LibraryDatabase::ok)
        {
            // The seeds' items have the id "a" and the checksum "c".
            checkItem (database.getItemById ("a"));
            checkItem (database.getItemByChecksum ("c"));
            if (!isValidText (database.getValue ("databaseVersion")))
                std::abort();

            auto item = database.getItemById ("a");
            item.title = "written";
            database.storeItem (item, juce::Uuid());
            checkItem (database.getItemById (item.id));
            database.deleteItem (item.id);
        }
    }
    removeFiles();
    return 0;
}
