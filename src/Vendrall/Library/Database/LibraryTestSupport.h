#pragma once

// Shared by the library's tests: a home folder of their own, a second connection that looks at what
// the library wrote, and items with every field set.

#include <Vendrall/Library/Database/LibraryProvider.h>
#include <Vendrall/Library/Database/LibraryTables.h>

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace ostrel::Vendrall::librarytest
{

/** HOME and the configuration folder point at a fresh folder for the life of the object. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        root = juce::File::createTempFile ("library-home");
        root.createDirectory();
        for (const auto* name : {"HOME", "XDG_CONFIG_HOME"})
        {
            const char* old = std::getenv (name);
            saved.push_back ({name, old != nullptr, old != nullptr ? old : ""});
        }
        setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        for (const auto& variable : saved)
        {
            if (variable.wasSet)
                setenv (variable.name, variable.value.toRawUTF8(), 1);
            else
                unsetenv (variable.name);
        }
        root.deleteRecursively();
    }

    /** A database path in the home's library folder. */
    juce::File libraryFile (const juce::String& name = "Vendrall.library") const
    {
        return root.getChildFile ("Library").getChildFile (name);
    }

    juce::File root;

private:
    struct Saved
    {
        const char* name;
        bool wasSet;
        juce::String value;
    };
    std::vector<Saved> saved;
};

/** A plain connection of the test's own on a database file. */
class RawConnection
{
public:
    explicit RawConnection (const juce::File& file)
    {
        const auto result = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &connection,
                                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        EXPECT_EQ (result, SQLITE_OK) << file.getFullPathName();
    }

    ~RawConnection() { sqlite3_close (connection); }

    void execute (const juce::String& statement)
    {
        char* error = nullptr;
        EXPECT_EQ (sqlite3_exec (connection, statement.toRawUTF8(), nullptr, nullptr, &error), SQLITE_OK)
            << statement << ": " << (error != nullptr ? error : "");
        sqlite3_free (error);
    }

    /** The first column of the first row as text ("<none>" without a row, "<NULL>" for NULL), the
        texts bound to ?1, ?2 ... */
    juce::String query (const juce::String& statement, const juce::StringArray& parameters = {})
    {
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v2 (connection, statement.toRawUTF8(), -1, &prepared, nullptr) != SQLITE_OK)
        {
            ADD_FAILURE() << statement << ": " << sqlite3_errmsg (connection);
            return {};
        }
        for (int i = 0; i < parameters.size(); ++i)
            sqlite3_bind_text (prepared, i + 1, parameters[i].toRawUTF8(), -1, SQLITE_TRANSIENT);
        juce::String result = "<none>";
        if (sqlite3_step (prepared) == SQLITE_ROW)
        {
            const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (prepared, 0));
            result = text != nullptr ? juce::String::fromUTF8 (text) : juce::String ("<NULL>");
        }
        sqlite3_finalize (prepared);
        return result;
    }

    bool hasTable (const juce::String& name)
    {
        return query ("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", {name}) == "1";
    }

    sqlite3* get() const { return connection; }

private:
    sqlite3* connection = nullptr;
};

/** An item with every stored field set, and the two that are never stored set too. */
inline LibraryItem makeFullItem (const juce::String& id, const juce::String& word = "one")
{
    LibraryItem item;
    item.id = id;
    item.providerName = "provider";
    item.sourceType = LibraryItem::SourceType::localFile;
    item.originalURLs = {"file:///music/" + word + ".wav", "file:///backup/" + word + ".wav"};
    item.fileChecksum = "checksum-" + word;
    item.artist = "artist " + word;
    item.album = "album " + word;
    item.title = "title " + word;
    const char coverBytes[] = {'\x89', 'P', 'N', 'G', '\0', '\x01'};
    item.cover = juce::MemoryBlock (coverBytes, sizeof (coverBytes));
    item.tempo = "120.0";
    item.key = "C|maj";
    item.bookmarks = {"Intro " + word, "", "Solo"};
    item.lastOpened = juce::Time (1700000000123);
    item.searchMatches = 15;
    return item;
}

/** Every stored field equal; providerName and searchMatches are compared too. */
inline void expectSameItem (const LibraryItem& actual, const LibraryItem& expected)
{
    EXPECT_EQ (actual.id, expected.id);
    EXPECT_EQ (actual.providerName, expected.providerName);
    EXPECT_EQ (actual.sourceType, expected.sourceType);
    EXPECT_EQ (actual.originalURLs, expected.originalURLs);
    EXPECT_EQ (actual.fileChecksum, expected.fileChecksum);
    EXPECT_EQ (actual.artist, expected.artist);
    EXPECT_EQ (actual.album, expected.album);
    EXPECT_EQ (actual.title, expected.title);
    EXPECT_EQ (actual.cover, expected.cover);
    EXPECT_EQ (actual.tempo, expected.tempo);
    EXPECT_EQ (actual.key, expected.key);
    EXPECT_EQ (actual.bookmarks, expected.bookmarks);
    EXPECT_EQ (actual.lastOpened.toMilliseconds(), expected.lastOpened.toMilliseconds());
    EXPECT_EQ (actual.searchMatches, expected.searchMatches);
}

/** What reading a stored item gives back: the same without provider name and match bits. */
inline LibraryItem asRead (LibraryItem item)
{
    item.providerName = {};
    item.searchMatches = 0;
    return item;
}

/**
    Overwrites one page of the rows of a table with bytes that are no page, as a disk or a copy that went
    wrong leaves it: the first leaf page under the table's root when the root has children, else the root.
    Returns the page number (0 when the table is not found).
*/
inline int garbleRowsPage (const juce::File& database, const juce::String& table)
{
    int pageSize = 0, page = 0;
    {
        RawConnection raw (database);
        pageSize = raw.query ("PRAGMA page_size;").getIntValue();
        page = raw.query ("SELECT rootpage FROM sqlite_schema WHERE name = ?1;", {table}).getIntValue();
    }
    if (pageSize <= 0 || page <= 0)
        return 0;

    juce::MemoryBlock bytes;
    if (!database.loadFileAsData (bytes))
        return 0;
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    // An interior table page (type 5) names its leftmost child in its first cell.
    const auto* root = data + (size_t)(page - 1) * (size_t)pageSize;
    if (root[0] == 0x05)
    {
        const auto firstCell = (size_t)((root[12] << 8) | root[13]);
        page = (int)juce::ByteOrder::bigEndianInt (root + firstCell);
    }
    // The file change counter moves too, so that a connection open on the file reads the page again.
    const auto changes = juce::ByteOrder::bigEndianInt (data + 24) + 1;
    juce::FileOutputStream out (database);
    if (!out.openedOk() || !out.setPosition ((juce::int64) (page - 1) * pageSize))
        return 0;
    juce::MemoryBlock garbage ((size_t)pageSize);
    garbage.fillWith (0xab);
    out.write (garbage.getData(), garbage.getSize());
    const juce::uint8 counter[] = {(juce::uint8) (changes >> 24), (juce::uint8) (changes >> 16),
                                   (juce::uint8) (changes >> 8), (juce::uint8)changes};
    if (!out.setPosition (24))
        return 0;
    out.write (counter, sizeof (counter));
    out.flush();
    return page;
}

/** Runs the message loop until the condition holds; false when the time (generous: only a hang reaches
    it) is up first. */
inline bool pumpUntil (const std::function<bool()>& done, double limitMs = 60000.0)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start > limitMs)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

/** What one search delivered, and whether it kept its promises on the way. */
struct SearchResults
{
    std::vector<LibraryItem> items;
    int finishedCalls = 0;
    bool offMessageThread = false;
    bool itemAfterFinished = false;

    /** The match bits of each item by id. */
    std::map<juce::String, int> bitsById() const
    {
        std::map<juce::String, int> bits;
        for (const auto& item : items)
            bits[item.id] = item.searchMatches;
        return bits;
    }
};

/** The callbacks of one search, writing into shared results. */
struct SearchRecorder
{
    std::shared_ptr<SearchResults> results = std::make_shared<SearchResults>();

    LibraryProvider::ItemCallback onItem() const
    {
        return [r = results] (LibraryItem item)
        {
            r->offMessageThread |= !juce::MessageManager::getInstance()->isThisTheMessageThread();
            r->itemAfterFinished |= r->finishedCalls > 0;
            r->items.push_back (std::move (item));
        };
    }

    LibraryProvider::FinishedCallback onFinished() const
    {
        return [r = results]
        {
            r->offMessageThread |= !juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++r->finishedCalls;
        };
    }
};

/** Waits until the search has released every token of the source and everything it posted has been
    handled, then checks the delivery: on the message thread, the finished call once and last. */
inline void finishSearch (CancellationTokenSource& source, const SearchResults& results)
{
    ASSERT_TRUE (pumpUntil ([&] { return source.areAllTokensReleased(); }));
    // The finished call is posted before the tokens are released: it is in the queue by now.
    ASSERT_TRUE (pumpUntil ([&] { return results.finishedCalls > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (results.finishedCalls, 1);
    EXPECT_FALSE (results.offMessageThread);
    EXPECT_FALSE (results.itemAfterFinished);
}

/** A provider's search run to its end. */
inline std::shared_ptr<SearchResults> searchAndWait (LibraryProvider& provider,
                                                     const std::vector<juce::String>& words)
{
    CancellationTokenSource source;
    SearchRecorder recorder;
    provider.search (words, source.createToken(), recorder.onItem(), recorder.onFinished());
    finishSearch (source, *recorder.results);
    return recorder.results;
}

} // namespace ostrel::Vendrall::librarytest
