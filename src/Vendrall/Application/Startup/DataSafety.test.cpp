// The built program killed (SIGKILL) at the moments a song's data is on its way to the disk, then
// started again: whatever it had stored must still be there, every row of the library must have its
// project, and the database must pass SQLite's own check. The program holds itself at an exact moment
// when the test names it (VENDRALL_TEST_HOLD_AT), so that the kill never races the moment.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Features/MainWindow/EllipsisMenu.h>
#include <Vendrall/Features/MainWindow/TopBar.h>
#include <Vendrall/Application/Startup/EndToEndTestSupport.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>

namespace
{

using namespace ostrel::Vendrall::testing;

/** The bookmark labels of a project, joined with "|"; nothing when it cannot be read. */
std::optional<juce::String> bookmarksOfProject (const juce::File& project)
{
    ostrel::Vendrall::Model::Model model (nullptr);
    juce::FileInputStream stream (project);
    if (!stream.openedOk() ||
        model.file.loadFromTree (ostrel::Vendrall::Model::File::readProject (stream)) != 0)
        return std::nullopt;
    juce::StringArray labels;
    for (auto* bookmark : model.file.getBookmarks())
        labels.add (bookmark->label.get());
    return labels.joinIntoString ("|");
}

struct DataSafetyTest : ::testing::Test
{
    DisplayHeartbeat heartbeat;
    ScopedHome home;
    const juce::File data = home.folder.getChildFile ("home/.config/ostrel/Vendrall");
    const juce::File library = data.getChildFile ("Library");
    const juce::File database = library.getChildFile ("Vendrall.library");
    const juce::File song = home.folder.getChildFile ("songs/Kept Song.wav");
    int runs = 0;

    void SetUp() override
    {
        seedPastFirstStart (data.getChildFile ("Vendrall.settings"), database);
        song.getParentDirectory().createDirectory();
        // A low thump every half second over a quiet tone: a clear beat.
        ASSERT_TRUE (writeBeatSong (song, 12));
    }

    /** Starts the program, held at the moment when one is named, and waits until it has started. */
    std::unique_ptr<ProgramRun> start (const char* holdAt = nullptr)
    {
        const ostrel::testing::ScopedEnvironment hold ("VENDRALL_TEST_HOLD_AT", holdAt);
        return startPastItsStart (home.folder, "output-" + juce::String (++runs) + ".txt");
    }

    void handOver()
    {
        ostrel::Vendrall::testing::handOver (home.folder, song, "handover-" + juce::String (runs) + ".txt");
    }

    /** Waits until the automatic store has written the bookmark Ctrl+D made into the row. */
    bool waitForTheAutomaticStore (ProgramRun& program)
    {
        const bool stored =
            waitUntil ([&] { return rows ("bookmarks").joinIntoString ("").startsWith ("Bar"); }, 60000);
        EXPECT_TRUE (stored) << program.getOutput();
        return stored;
    }

    static bool isHeldAt (ProgramRun& program, const char* moment)
    {
        return program.linesAfter ("Held at ").contains (moment);
    }

    static void kill (ProgramRun& program)
    {
        ASSERT_TRUE (program.isRunning()) << program.getOutput();
        ::kill (program.pid, SIGKILL);
        EXPECT_EQ (program.waitForExit(), std::optional<int> (-1));
    }

    /** The first column of each row the statement selects, with a connection of the test's own; nothing
        while the program holds the database locked (a store under way). */
    std::optional<juce::StringArray> query (const juce::String& statementText) const
    {
        std::optional<juce::StringArray> values;
        sqlite3* connection = nullptr;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_open_v2 (database.getFullPathName().toRawUTF8(), &connection, SQLITE_OPEN_READONLY,
                             nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2 (connection, statementText.toRawUTF8(), -1, &statement, nullptr) == SQLITE_OK)
        {
            juce::StringArray read;
            int result = SQLITE_ROW;
            while ((result = sqlite3_step (statement)) == SQLITE_ROW)
                read.add (reinterpret_cast<const char*> (sqlite3_column_text (statement, 0)));
            if (result == SQLITE_DONE)
                values = read;
        }
        sqlite3_finalize (statement);
        sqlite3_close (connection);
        return values;
    }

    /** The statement's first column, read once the database is not locked. */
    juce::StringArray readWhenFree (const juce::String& statementText) const
    {
        std::optional<juce::StringArray> values;
        EXPECT_TRUE (waitUntil ([&] { return (values = query (statementText)).has_value(); }));
        return values.value_or (juce::StringArray());
    }

    juce::StringArray rows (const char* column) const
    {
        return readWhenFree (juce::String ("SELECT ") + column + " FROM library ORDER BY id;");
    }
    /** The song's row and project have been written by the store after its analysis. */
    bool isStored()
    {
        const auto ids = rows ("id");
        return ids.size() == 1 &&
               bookmarksOfProject (library.getChildFile ("data/" + ids[0] + "/project.ovt")).has_value();
    }

    /** The bookmarks the row keeps; waits until the store after the analysis and then presses Ctrl+D,
        which bookmarks the loop. */
    unsigned long storeAndEdit (ProgramRun& program)
    {
        handOver();
        EXPECT_TRUE (waitUntil ([&] { return isStored(); })) << program.getOutput();
        const auto window = findVisibleWindow (program.pid);
        EXPECT_NE (window, 0ul);
        EXPECT_TRUE (waitUntilIdle (window));
        EXPECT_TRUE (pressKey (window, "ctrl+d"));
        return window;
    }

    /**
        Starts the program again, unheld, and checks the library it reads back: SQLite's integrity check,
        every row with a project that loads and tells the same bookmarks as the row. Returns the rows'
        bookmarks, one entry a row.
    */
    juce::StringArray restartAndCheck()
    {
        auto program = start();
        EXPECT_TRUE (program->isRunning()) << program->getOutput();
        // A song the start reopens may be stored again meanwhile: each read waits until the program has
        // let go of the database.
        EXPECT_EQ (readWhenFree ("PRAGMA integrity_check;"), juce::StringArray ("ok"));
        const auto ids = rows ("id");
        const auto bookmarks = rows ("bookmarks");
        EXPECT_EQ (ids.size(), bookmarks.size());
        for (int i = 0; i < ids.size(); ++i)
        {
            SCOPED_TRACE (ids[i]);
            const auto project =
                bookmarksOfProject (library.getChildFile ("data/" + ids[i] + "/project.ovt"));
            EXPECT_TRUE (project.has_value()) << "a row without its project";
            EXPECT_EQ (project.value_or ("(none)"), bookmarks[i].replace (";", "|"));
        }
        kill (*program);
        return bookmarks;
    }
};

TEST_F (DataSafetyTest, AKillDuringTheAnalysisOrTheFirstStoreLeavesNoRowWithoutItsProject)
{
    for (const auto* moment : {"analysis", "store write"})
    {
        SCOPED_TRACE (moment);
        auto program = start (moment);
        handOver();
        ASSERT_TRUE (waitUntil ([&] { return isHeldAt (*program, moment); })) << program->getOutput();
        kill (*program);
        // Nothing was stored yet: no row at all.
        EXPECT_TRUE (restartAndCheck().isEmpty());
    }

    // Handed over again, the song is analysed and stored as if it were new.
    auto program = start();
    handOver();
    EXPECT_TRUE (waitUntil ([&] { return isStored(); })) << program->getOutput();
    kill (*program);
    EXPECT_EQ (restartAndCheck().size(), 1);
}

TEST_F (DataSafetyTest, AKillAfterTheAutomaticStoreLosesNothingAndOneWithinItsTenSecondsAtMostTheEdit)
{
    struct Case
    {
        const char* name;
        /** Where the program is held; nothing for a kill right after the key. */
        const char* holdAt;
        /** Whether the edit must come back after the restart. */
        bool kept;
    };
    const std::vector<Case> cases{
        {"within ten seconds of the edit", nullptr, false},
        {"during the automatic store's write", "automatic store write", false},
        {"right after the automatic store", "automatic store done", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        library.getChildFile ("data").deleteRecursively();
        data.getChildFile ("Temp").deleteRecursively();
        database.deleteFile();
        seedPastFirstStart (data.getChildFile ("Vendrall.settings"), database);

        auto program = start (c.holdAt);
        storeAndEdit (*program);
        if (c.holdAt != nullptr)
        {
            ASSERT_TRUE (waitUntil ([&] { return isHeldAt (*program, c.holdAt); }, 60000))
                << program->getOutput();
        }
        kill (*program);

        const auto bookmarks = restartAndCheck();
        ASSERT_EQ (bookmarks.size(), 1);
        if (c.kept)
        {
            EXPECT_TRUE (bookmarks[0].startsWith ("Bar")) << bookmarks[0];
        }
        else
        {
            EXPECT_TRUE (bookmarks[0].isEmpty() || bookmarks[0].startsWith ("Bar")) << bookmarks[0];
        }
    }
}

TEST_F (DataSafetyTest, AKillRightAfterTheQuitKeyLosesNothingStored)
{
    auto program = start();
    const auto window = storeAndEdit (*program);
    ASSERT_TRUE (waitForTheAutomaticStore (*program));
    ASSERT_TRUE (pressKey (window, "ctrl+q"));
    kill (*program);

    const auto bookmarks = restartAndCheck();
    ASSERT_EQ (bookmarks.size(), 1);
    EXPECT_TRUE (bookmarks[0].startsWith ("Bar")) << bookmarks[0];
}

TEST_F (DataSafetyTest, AKillDuringAnExportOfTheProjectLosesNothingStored)
{
    using ostrel::Vendrall::EllipsisMenu;
    using ostrel::Vendrall::Views::TopBar;

    auto program = start ("project export");
    const auto window = storeAndEdit (*program);
    ASSERT_TRUE (waitForTheAutomaticStore (*program));

    // The export menu under the top bar's rightmost button, its first entry the project; the save dialog
    // takes what it proposes with Return, and the export stores the song before it packs it.
    ASSERT_TRUE (waitUntilIdle (window));
    const auto before = ostrel::uitest::grabWindow (window);
    ASSERT_TRUE (clickInWindow (window, {before.getWidth() - 20, TopBar::barHeight / 2}));
    juce::Image menu;
    ASSERT_TRUE (
        waitForSettledPicture (window, "data-safety-export-menu", menu,
                               [&] { return countDifferentPixels (before, menu, menu.getBounds()) > 0; }));
    const int projectRow = TopBar::barHeight + EllipsisMenu::headerHeight + EllipsisMenu::gapUnderHeader +
                           EllipsisMenu::entryHeight / 2;
    ASSERT_TRUE (clickInWindow (window, {before.getWidth() - 150, projectRow}));
    unsigned long dialog = 0;
    ASSERT_TRUE (waitUntil ([&] { return (dialog = findOtherWindow (program->pid, window)) != 0; }))
        << program->getOutput();
    ASSERT_TRUE (waitUntilIdle (dialog));
    ASSERT_TRUE (pressKey (dialog, "Return"));
    ASSERT_TRUE (waitUntil ([&] { return isHeldAt (*program, "project export"); })) << program->getOutput();
    kill (*program);

    const auto bookmarks = restartAndCheck();
    ASSERT_EQ (bookmarks.size(), 1);
    EXPECT_TRUE (bookmarks[0].startsWith ("Bar")) << bookmarks[0];
}

TEST_F (DataSafetyTest, ADamagedLibraryComesBackFromTheSongsProjectsAtTheNextStart)
{
    auto program = start();
    handOver();
    ASSERT_TRUE (waitUntil ([&] { return isStored(); })) << program->getOutput();
    kill (*program);
    const auto ids = rows ("id");
    const auto titles = rows ("title");
    ASSERT_EQ (ids.size(), 1);

    struct Case
    {
        const char* name;
        std::function<bool()> damage;
    };
    const std::vector<Case> cases{
        {"zero length", [&] { return database.deleteFile() && database.create().wasOk(); }},
        {"garbled", [&] { return database.replaceWithText (juce::String::repeatedString ("garbage", 600)); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.damage());
        // The song comes back under its own id, with its title; nothing else (no demo project) comes in.
        EXPECT_EQ (restartAndCheck().size(), 1);
        EXPECT_EQ (rows ("id"), ids);
        EXPECT_EQ (rows ("title"), titles);
        EXPECT_EQ (rows ("fileChecksum"), juce::StringArray (juce::MD5 (song).toHexString()));
    }
    // Each damaged database is kept beside the new one.
    EXPECT_EQ (library.findChildFiles (juce::File::findFiles, false, "Vendrall.library.damaged-*").size(), 2);
}

} // namespace
