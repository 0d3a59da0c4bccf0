// The built program killed (SIGKILL) at the moments a song's data is on its way to the disk, then
// started again: whatever it had stored must still be there, every row of the library must have its
// project, and the database must pass SQLite's own check. The program holds itself at an exact moment
// when the test names it (VENDRALL_TEST_HOLD_AT), so that the kill never races the moment.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Application/InstanceChannel.h>
#include <Vendrall/Controllers/Localisation.h>
#include <model/WritingDoor.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Features/MainWindow/EllipsisMenu.h>
#include <Vendrall/Features/MainWindow/TopBar.h>
#include <Vendrall/Application/Startup/EndToEndTestSupport.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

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
    ScopedProgramHome home;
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
            waitUntil ([&] { return rows ("bookmarks").joinIntoString ("").startsWith ("Bar"); });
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
        EXPECT_EQ (program.waitForExit(), std::optional<int> (-1)) << program.getOutput();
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
        EXPECT_TRUE (waitUntil ([&] { return (values = query (statementText)).has_value(); }))
            << "the library stayed locked for: " << statementText;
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
            ASSERT_TRUE (waitUntil ([&] { return isHeldAt (*program, c.holdAt); })) << program->getOutput();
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

// A logout, a system shutdown or a kill (SIGTERM) ended the program at once, without its quit: the edits
// since the last automatic store were lost, the settings were not saved, and the next start took the run
// for a crash. Now the signal runs the quit the quit key runs.
TEST_F (DataSafetyTest, SigtermQuitsAsTheQuitKeyDoesAndKeepsTheEditAndTheSettings)
{
    auto program = start();
    handOver();
    ASSERT_TRUE (waitUntil ([&] { return isStored(); })) << program->getOutput();
    const auto window = findVisibleWindow (program->pid);
    ASSERT_NE (window, 0ul);

    // Ctrl+D bookmarks the loop, which the overview marks: once it shows, the edit has been made, and the
    // automatic store is ten seconds away.
    juce::Image before, edited;
    ASSERT_TRUE (waitUntilSettled (window, before, [] { return true; }));
    ASSERT_TRUE (pressKey (window, "ctrl+d"));
    ASSERT_TRUE (waitUntilSettled (
        window, edited, [&] { return countDifferentPixels (before, edited, edited.getBounds()) > 0; }))
        << program->getOutput();

    // Every write of the settings puts a new file in the old one's place.
    const auto settingsIdentity = [this]
    {
        struct stat info
        {
        };
        return ::stat (data.getChildFile ("Vendrall.settings").getFullPathName().toRawUTF8(), &info) == 0
                   ? static_cast<juce::int64> (info.st_ino)
                   : juce::int64 (-1);
    };
    const auto settingsBefore = settingsIdentity();
    ASSERT_NE (settingsBefore, -1);

    ASSERT_EQ (::kill (program->pid, SIGTERM), 0);
    EXPECT_EQ (program->waitForExit(), std::optional<int> (0)) << program->getOutput();
    EXPECT_TRUE (program->getOutput().contains ("Asked to quit by SIGTERM")) << program->getOutput();
    EXPECT_TRUE (program->getOutput().contains ("exiting application")) << program->getOutput();
    const auto settingsAfter = settingsIdentity();
    EXPECT_NE (settingsAfter, -1);
    EXPECT_NE (settingsAfter, settingsBefore) << "the quit saves the settings";

    // The edit is in the library, and the next start finds a run that ended well.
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

TEST_F (DataSafetyTest, AKillDuringTheSettingsWriteLeavesTheOldSettingsAndTheNextStartRemovesWhatItLeft)
{
    const auto settings = data.getChildFile ("Vendrall.settings");
    const auto leftovers = [this]
    {
        juce::Array<juce::File> found;
        for (const auto& file : data.findChildFiles (juce::File::findFiles, false, "*"))
            if (ostrel::isLeftoverOfAWriteTo (file, "Vendrall.settings"))
                found.add (file);
        return found;
    };
    // Another program's file named as the door names its own, beside the settings: not the program's.
    const auto foreign = data.getChildFile (".notes_tempcafe.settings");
    ASSERT_TRUE (foreign.replaceWithText ("another program's"));
    juce::MemoryBlock before;
    ASSERT_TRUE (settings.loadFileAsData (before));

    // The start writes the settings as its sequence ends: killed there, with the new content complete
    // beside the file.
    std::unique_ptr<ProgramRun> program;
    {
        const ostrel::testing::ScopedEnvironment hold ("VENDRALL_TEST_HOLD_AT", "settings write");
        program = std::make_unique<ProgramRun> (juce::File (VENDRALL_EXECUTABLE), juce::StringArray(),
                                                home.folder, home.folder.getChildFile ("output-held.txt"));
    }
    ASSERT_TRUE (waitUntil ([&] { return isHeldAt (*program, "settings write"); })) << program->getOutput();
    kill (*program);
    juce::MemoryBlock after;
    ASSERT_TRUE (settings.loadFileAsData (after));
    EXPECT_EQ (after, before);
    ASSERT_EQ (leftovers().size(), 1);

    // The next start reads the old settings and removes what the kill left, and nothing else.
    program = start();
    ASSERT_TRUE (program->isRunning()) << program->getOutput();
    EXPECT_TRUE (leftovers().isEmpty());
    EXPECT_TRUE (foreign.existsAsFile());
    ostrel::Vendrall::Model::Model reread (nullptr);
    EXPECT_TRUE (reread.settings.loadFromFile (settings, reread.mixer));
    kill (*program);
}

//==============================================================================
/**
    The program on a data folder it cannot write (a file system of the test's own, read-only or full),
    driven as a user would: what it shows must be one message at a time, in the order asked for, each
    naming the user's song or folder and each cause once. What it shows is read from its log, where it
    writes each message as it comes on screen, waits for its turn and goes.
*/
struct UnwritableDataFolderTest : ::testing::Test
{
    DisplayHeartbeat heartbeat;
    ScopedHome home;
    ScopedSmallFileSystem disk{32 << 20};
    ostrel::testing::ScopedEnvironment config{"XDG_CONFIG_HOME", disk.folder.getFullPathName()};
    const juce::File data = disk.folder.getChildFile ("ostrel/Vendrall");
    const juce::File library = data.getChildFile ("Library");
    const juce::File socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");

    UnwritableDataFolderTest()
    {
        juce::LocalisedStrings::setCurrentMappings (
            ostrel::Vendrall::createLocalisedStrings (ostrel::Vendrall::getEnglishLocalisationText())
                .release());
    }
    ~UnwritableDataFolderTest() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }

    /** A message as the log describes it: its title in quotes, then its text on one line. */
    static juce::String logged (const juce::String& title, const juce::String& text)
    {
        return "\"" + title + "\" " + text.replace ("\n", "\\n");
    }

    /** "Your work cannot be saved" for a folder and a reason, after what was not kept when given. */
    static juce::String cannotWrite (const juce::File& folder, const char* reason,
                                     const juce::String& notKept = {})
    {
        return logged (
            juce::translate ("errorFolderCannotBeWrittenTitle"),
            (notKept.isNotEmpty() ? notKept + "\n" : juce::String()) +
                juce::translate ("errorFolderCannotBeWritten").replace ("%", folder.getFullPathName()) +
                "\n" + juce::translate (reason) + "\n" + juce::translate ("msgChangesMayNotBeKept"));
    }
};

TEST_F (UnwritableDataFolderTest, EachMessageComesAloneNamesTheUsersSongAndEachCauseIsToldOnce)
{
    if (!disk.isMounted())
        GTEST_SKIP() << "no right to mount a file system of the test's own here";
    struct Case
    {
        const char* name;
        bool readOnly; // else full
        const char* reason;
    };
    const Case cases[]{{"read-only", true, "reasonReadOnly"}, {"full", false, "reasonNoSpace"}};
    const auto songs = home.folder.getChildFile ("songs");
    const auto wav = songs.getChildFile ("Kept Song.wav");
    const auto flac = songs.getChildFile ("Compressed Song.flac");
    ASSERT_TRUE (songs.createDirectory());
    ASSERT_TRUE (writeBeatSong (wav));
    {
        // A compressed song is decoded into a working copy in the data folder before it plays.
        juce::AudioBuffer<float> silence (2, 44100 * 4);
        silence.clear();
        flac.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (
            new juce::FileOutputStream (flac), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples()));
    }

    int run = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ++run;
        // A data folder of a later start, then made unwritable.
        ASSERT_TRUE (disk.makeWritable());
        data.deleteRecursively();
        disk.folder.getChildFile ("filler").deleteFile();
        seedPastFirstStart (data.getChildFile ("Vendrall.settings"),
                            library.getChildFile ("Vendrall.library"));
        ASSERT_TRUE (c.readOnly ? disk.makeReadOnly() : disk.fill());

        ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                            home.folder.getChildFile ("output-" + juce::String (run) + ".txt"));
        const auto shown = [&program] { return program.linesAfter ("Shown to the user: "); };
        const auto waiting = [&program] { return program.linesAfter ("Waits its turn: "); };
        const auto gone = [&program] { return program.linesAfter ("Off the screen: "); };
        ASSERT_TRUE (waitUntil (
            [&]
            {
                return ostrel::Vendrall::InstanceChannel::isServed (socket) &&
                       program.getOutput().contains ("Post-launch sequence ended");
            }))
            << program.getOutput();
        unsigned long window = 0;
        ASSERT_TRUE (waitUntil ([&] { return (window = findVisibleWindow (program.pid)) != 0; }))
            << "no window shown\n"
            << program.getOutput();

        const auto dataFolder = cannotWrite (data, c.reason);
        const auto songNotStored = cannotWrite (
            library, c.reason, juce::translate ("errorSongNotStored").replace ("%", wav.getFullPathName()));
        const auto copyNotMade = logged (
            juce::translate ("errorError"),
            juce::translate ("errorCouldNotOpenNamedFile").replace ("%", flac.getFullPathName()) + "\n" +
                juce::translate ("errorFolderCannotBeWritten")
                    .replace ("%", data.getChildFile ("Temp").getFullPathName()) +
                "\n" + juce::translate (c.reason));

        // The start says that the data folder cannot be written, and waits for the user to read it.
        ASSERT_TRUE (waitUntil ([&] { return shown() == juce::StringArray (dataFolder); }))
            << program.getOutput();

        // The song handed over is analysed and cannot be stored: told after the first, not over it.
        handOver (home.folder, wav, "handover-wav-" + juce::String (run) + ".txt");
        ASSERT_TRUE (waitUntil ([&] { return waiting().contains (songNotStored); })) << program.getOutput();
        EXPECT_EQ (shown().size(), 1);
        closeMessage (window);
        ASSERT_TRUE (waitUntil ([&] { return shown().size() == 2; })) << program.getOutput();
        EXPECT_EQ (gone(), juce::StringArray (dataFolder));
        juce::Image picture;
        EXPECT_TRUE (waitForSettledPicture (window, "unwritable-" + juce::String (c.name) + "-one-message",
                                            picture, [] { return true; }));

        // The compressed song cannot be decoded into the data folder: the message names it, not the
        // program's working copy; storing the first song again before it says nothing new.
        handOver (home.folder, flac, "handover-flac-" + juce::String (run) + ".txt");
        ASSERT_TRUE (waitUntil ([&] { return waiting().contains (copyNotMade); })) << program.getOutput();
        closeMessage (window);
        ASSERT_TRUE (waitUntil ([&] { return shown().size() == 3; })) << program.getOutput();
        closeMessage (window);
        ASSERT_TRUE (waitUntil ([&] { return gone().size() == 3; })) << program.getOutput();

        EXPECT_EQ (shown(), juce::StringArray (dataFolder, songNotStored, copyNotMade));
        EXPECT_EQ (gone(), shown());
        EXPECT_FALSE (program.getOutput().contains ("audio.wav")) << program.getOutput();
        quitWithKey (window, program);
        EXPECT_EQ (shown().size(), 3) << "nothing more told at the quit";
    }
}

TEST_F (UnwritableDataFolderTest, ASongRefusedAtTheStartAndTheWelcomeComeOneAfterTheOther)
{
    // Not on a file system of its own: a data folder that can be written.
    ostrel::testing::ScopedEnvironment writable ("XDG_CONFIG_HOME",
                                                 home.folder.getChildFile ("home/.config").getFullPathName());
    const auto ownData = home.folder.getChildFile ("home/.config/ostrel/Vendrall");
    seedPastFirstStart (
        ownData.getChildFile ("Vendrall.settings"), ownData.getChildFile ("Library/Vendrall.library"),
        [] (ostrel::Vendrall::Model::Model& model) { model.settings.showWelcomeScreenOnStartup.set (true); });

    // A WAV file whose header says 46 minutes, which its (sparse) size holds: refused before any decoding.
    const auto tooLong = home.folder.getChildFile ("songs/Too Long.wav");
    ASSERT_TRUE (tooLong.getParentDirectory().createDirectory());
    constexpr juce::uint32 rate = 44100, bytesPerFrame = 2;
    constexpr juce::uint32 dataBytes = 46u * 60u * rate * bytesPerFrame;
    {
        juce::MemoryOutputStream header;
        header.write ("RIFF", 4);
        header.writeInt (static_cast<int> (36 + dataBytes));
        header.write ("WAVEfmt ", 8);
        header.writeInt (16);
        header.writeShort (1); // PCM
        header.writeShort (1); // mono
        header.writeInt (static_cast<int> (rate));
        header.writeInt (static_cast<int> (rate * bytesPerFrame));
        header.writeShort (static_cast<short> (bytesPerFrame));
        header.writeShort (16);
        header.write ("data", 4);
        header.writeInt (static_cast<int> (dataBytes));
        ASSERT_TRUE (tooLong.replaceWithData (header.getData(), header.getDataSize()));
        ASSERT_EQ (::truncate (tooLong.getFullPathName().toRawUTF8(), static_cast<off_t> (44 + dataBytes)),
                   0);
    }

    ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {tooLong.getFullPathName()}, home.folder,
                        home.folder.getChildFile ("output-refused.txt"));
    const auto shown = [&program] { return program.linesAfter ("Shown to the user: "); };
    const auto waiting = [&program] { return program.linesAfter ("Waits its turn: "); };
    const auto gone = [&program] { return program.linesAfter ("Off the screen: "); };
    const auto refused = logged (juce::translate ("errorError"),
                                 juce::translate ("errorCouldNotOpenFileTooLong").replace ("%", "45") +
                                     ": '" + tooLong.getFullPathName() + "'");
    const juce::String welcome ("the welcome overlay");

    // Both are asked for at the start; the second waits until the first has gone, whichever came first.
    ASSERT_TRUE (waitUntil ([&] { return shown().size() == 1 && waiting().size() == 1; }))
        << program.getOutput();
    unsigned long window = 0;
    ASSERT_TRUE (waitUntil ([&] { return (window = findVisibleWindow (program.pid)) != 0; }))
        << "no window shown\n"
        << program.getOutput();
    juce::Image picture;
    EXPECT_TRUE (
        waitForSettledPicture (window, "refused-song-and-welcome-first", picture, [] { return true; }));
    ASSERT_TRUE (runTool ({"xdotool", "windowfocus", "--sync", juce::String (window)}).has_value());
    ASSERT_TRUE (clickInWindow (window, {20, 100}));
    ASSERT_TRUE (pressKey (window, "Escape"));
    ASSERT_TRUE (waitUntil ([&] { return shown().size() == 2; })) << program.getOutput();
    EXPECT_EQ (gone().size(), 1);
    EXPECT_TRUE (
        waitForSettledPicture (window, "refused-song-and-welcome-second", picture, [] { return true; }));
    ASSERT_TRUE (clickInWindow (window, {20, 100}));
    ASSERT_TRUE (pressKey (window, "Escape"));
    ASSERT_TRUE (waitUntil ([&] { return gone().size() == 2; })) << program.getOutput();

    auto both = shown();
    both.sort (false);
    auto expected = juce::StringArray (refused, welcome);
    expected.sort (false);
    EXPECT_EQ (both, expected);
    EXPECT_EQ (gone(), shown());
    quitWithKey (window, program);
}

} // namespace
