// Searching a library of 10,000 items with 20-KB covers until the finished call arrives on the
// message thread (one word held by every item, and no words), beside the same SELECT stepped
// through SQLite's C API in the same run, every column of every row read. Target: at most 2x the
// C API. Each side runs once untimed before its timed runs, so both are measured warm. Peak memory:
// the process's resident peak above its size before the runs (the search holds every found item,
// covers included, before it delivers them) and SQLite's own allocations.

#include <Vendrall/Library/Database/InternalLibrary.h>
#include <Vendrall/Library/Database/LibraryTables.h>

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <fstream>
#include <malloc.h>
#include <functional>

namespace
{
using namespace ostrel::Vendrall;

constexpr int kItems = 10000;
constexpr size_t kCoverBytes = 20 * 1024;

/** The library file, made once and kept in the temporary folder between runs. */
const juce::File& libraryFile()
{
    static const juce::File file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("vendrall_library_bench")
                     .getChildFile ("Vendrall.library");
        {
            LibraryDatabase database (f);
            if (database.getStatus().code == LibraryDatabase::ok &&
                database.getItemById ("item9999").id.isNotEmpty())
                return f;
        }
        f.getParentDirectory().deleteRecursively();
        LibraryDatabase database (f);

        sqlite3* connection = nullptr;
        sqlite3_open (f.getFullPathName().toRawUTF8(), &connection);
        sqlite3_exec (connection, "BEGIN;", nullptr, nullptr, nullptr);
        juce::Random random (1);
        for (int i = 0; i < kItems; ++i)
        {
            LibraryItem item;
            item.id = "item" + juce::String (i);
            item.sourceType = LibraryItem::SourceType::localFile;
            item.originalURLs = {"file:///music/artist" + juce::String (i % 300) + "/song" +
                                 juce::String (i) + ".mp3"};
            item.fileChecksum =
                juce::String::toHexString (random.nextInt64()) + juce::String::toHexString (i);
            item.artist = "Artist " + juce::String (i % 300);
            item.album = "Album " + juce::String (i % 900);
            item.title = "Song number " + juce::String (i);
            item.cover.setSize (kCoverBytes);
            random.fillBitsRandomly (item.cover.getData(), item.cover.getSize());
            item.tempo = juce::String (80.0 + i % 100) + ".0";
            item.key = "C|maj";
            item.bookmarks = {"Intro", "Verse " + juce::String (i % 7), "Solo"};
            item.lastOpened = juce::Time (1700000000000 + i * 1000ll);
            ostrel::SqliteHelpers::insertOrUpdate (connection, libraryTable, item);
        }
        sqlite3_exec (connection, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close (connection);
        return f;
    }();
    return file;
}

long long readStatusKiB (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::atoll (line.c_str() + std::strlen (field));
    return 0;
}

/** Gives the memory the allocator keeps back to the system, resets the resident peak to the present
    size (Linux: "5" into clear_refs) and SQLite's high-water mark; returns the resident size. */
long long startMeasuring()
{
    malloc_trim (0);
    std::ofstream ("/proc/self/clear_refs") << "5";
    sqlite3_memory_highwater (1);
    return readStatusKiB ("VmRSS:");
}

/** One untimed run, then the timed ones; the memory is the resident peak over all of them above the
    size before the first, and SQLite's own peak. */
void measureWarm (benchmark::State& state, const std::function<void()>& run)
{
    const auto residentBefore = startMeasuring();
    run();
    for (auto _ : state)
        run();
    state.counters["peak_rss_mib"] = static_cast<double> (readStatusKiB ("VmHWM:") - residentBefore) / 1024.0;
    state.counters["peak_sqlite_mib"] =
        static_cast<double> (sqlite3_memory_highwater (0)) / (1024.0 * 1024.0);
    state.SetItemsProcessed (state.iterations() * kItems);
}

void searchUntilFinished (benchmark::State& state, const std::vector<juce::String>& words)
{
    juce::ScopedJuceInitialiser_GUI messageManager;
    InternalLibrary library (libraryFile());
    ostrel::CancellationTokenSource source;
    int found = 0;
    measureWarm (state,
                 [&]
                 {
                     found = 0;
                     bool finished = false;
                     library.search (
                         words, source.createToken(),
                         [&found] (LibraryItem item)
                         { found += item.cover.getSize() == kCoverBytes ? 1 : 0; },
                         [&finished] { finished = true; });
                     while (!finished)
                         juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                 });
    if (found != kItems)
        state.SkipWithError ("the search did not find every item");
}

/** The statement the search prepares, and every column of every row read as the fetchers read it. */
void stepThroughCApi (benchmark::State& state, int numWords)
{
    sqlite3* connection = nullptr;
    sqlite3_open_v2 (libraryFile().getFullPathName().toRawUTF8(), &connection, SQLITE_OPEN_READWRITE,
                     nullptr);
    const juce::String allColumns (
        "SELECT id,sourceType,originalURLs,fileChecksum,artist,album,title,cover,tempo,key,"
        "bookmarks,lastOpened,");
    const juce::String statement =
        numWords == 0
            ? allColumns +
                  "(false) AS artistMatches,(false) AS albumMatches,(false) AS titleMatches,(false) AS "
                  "bookmarksMatches FROM library ;"
            : allColumns +
                  "(artist LIKE '%' || ?1 || '%') AS artistMatches,(album LIKE '%' || ?1 || '%') AS "
                  "albumMatches,(title LIKE '%' || ?1 || '%') AS titleMatches,(bookmarks LIKE '%' || ?1 "
                  "|| '%') AS bookmarksMatches FROM library WHERE (artist LIKE '%' || ?1 || '%' OR album "
                  "LIKE '%' || ?1 || '%' OR title LIKE '%' || ?1 || '%' OR bookmarks LIKE '%' || ?1 || "
                  "'%');";
    int rows = 0;
    measureWarm (state,
                 [&]
                 {
                     rows = 0;
                     sqlite3_stmt* prepared = nullptr;
                     sqlite3_prepare_v2 (connection, statement.toRawUTF8(), -1, &prepared, nullptr);
                     if (numWords > 0)
                         sqlite3_bind_text (prepared, 1, "song", -1, SQLITE_TRANSIENT);
                     size_t bytes = 0;
                     while (sqlite3_step (prepared) == SQLITE_ROW)
                     {
                         for (int column = 0; column < 16; ++column)
                         {
                             if (column == 7)
                                 benchmark::DoNotOptimize (sqlite3_column_blob (prepared, column));
                             else if (column < 12)
                                 benchmark::DoNotOptimize (sqlite3_column_text (prepared, column));
                             else
                                 benchmark::DoNotOptimize (sqlite3_column_int (prepared, column));
                             bytes += (size_t)sqlite3_column_bytes (prepared, column);
                         }
                         ++rows;
                     }
                     sqlite3_finalize (prepared);
                     benchmark::DoNotOptimize (bytes);
                 });
    sqlite3_close (connection);
    if (rows != kItems)
        state.SkipWithError ("the statement did not select every row");
}

void BM_CApiOneWord (benchmark::State& state)
{
    stepThroughCApi (state, 1);
}

void BM_SearchOneWord (benchmark::State& state)
{
    searchUntilFinished (state, {"song"});
}

void BM_CApiNoWords (benchmark::State& state)
{
    stepThroughCApi (state, 0);
}

void BM_SearchNoWords (benchmark::State& state)
{
    searchUntilFinished (state, {});
}
} // namespace

BENCHMARK (BM_CApiOneWord)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_SearchOneWord)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_CApiNoWords)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_SearchNoWords)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
