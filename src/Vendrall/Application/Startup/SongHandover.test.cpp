// The song a user chose is never dropped without a word: the one open at a kill comes back at the next
// start, a song handed over while another is analysed waits for it, and a start that cannot reach the
// running instance says so. Each test runs the built program under a home folder of its own.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Application/CommandLine.h>
#include <Vendrall/Application/InstanceChannel.h>
#include <Vendrall/Engine/Files/FileChecksum.h>
#include <Vendrall/Library/ProjectArchive.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Application/Startup/EndToEndTestSupport.h>
#include <Vendrall/Engine/Files/EngineTestFiles.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace
{

using namespace ostrel::Vendrall::testing;
using ostrel::Vendrall::InstanceChannel;

/** The bytes the process has read so far, through any call that reads (the kernel's count); none when it
    cannot be told. */
std::optional<juce::int64> bytesRead (pid_t pid)
{
    const auto io = juce::File ("/proc/" + juce::String (pid) + "/io").loadFileAsString();
    for (const auto& line : juce::StringArray::fromLines (io))
        if (line.startsWith ("rchar:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return std::nullopt;
}

struct SongHandoverTest : ::testing::Test
{
    DisplayHeartbeat heartbeat;
    ScopedProgramHome home;
    const juce::File data = home.folder.getChildFile ("home/.config/ostrel/Vendrall");
    const juce::File settingsFile = data.getChildFile ("Vendrall.settings");
    const juce::File database = data.getChildFile ("Library/Vendrall.library");
    const juce::File socket = InstanceChannel::getSocketFile ("Vendrall");
    int runs = 0;

    void SetUp() override { seedPastFirstStart (settingsFile, database); }

    /** Starts the program, held at the moment when one is named, without waiting. */
    std::unique_ptr<ProgramRun> launch (const char* holdAt = nullptr)
    {
        const ostrel::testing::ScopedEnvironment hold ("VENDRALL_TEST_HOLD_AT", holdAt);
        return std::make_unique<ProgramRun> (
            juce::File (VENDRALL_EXECUTABLE), juce::StringArray(), home.folder,
            home.folder.getChildFile ("output-" + juce::String (++runs) + ".txt"));
    }

    /** Starts the program (held at the moment when one is named) and waits until its start is through
        (channel open, post-launch sequence ended). */
    std::unique_ptr<ProgramRun> start (const char* holdAt = nullptr)
    {
        const ostrel::testing::ScopedEnvironment hold ("VENDRALL_TEST_HOLD_AT", holdAt);
        auto program = startPastItsStart (home.folder, "output-" + juce::String (++runs) + ".txt");
        EXPECT_TRUE (program->isRunning()) << program->getOutput();
        return program;
    }

    static void kill (ProgramRun& program)
    {
        ASSERT_TRUE (program.isRunning()) << program.getOutput();
        ::kill (program.pid, SIGKILL);
        EXPECT_EQ (program.waitForExit(), std::optional<int> (-1)) << program.getOutput();
    }

    juce::StringArray column (const char* name) const
    {
        return readColumn (database,
                           (juce::String ("SELECT ") + name + " FROM library ORDER BY title;").toRawUTF8());
    }

    /** The song the settings on the disk name for the next start. */
    juce::String songToReopen() const
    {
        ostrel::Vendrall::Model::Model model (nullptr);
        if (!model.settings.loadFromFile (settingsFile, model.mixer))
            return "(no settings)";
        return model.settings.lastOpenedProjectLibraryId.get();
    }

    /** The song the settings on the disk name as being opened. */
    juce::String songBeingOpened() const
    {
        ostrel::Vendrall::Model::Model model (nullptr);
        if (!model.settings.loadFromFile (settingsFile, model.mixer))
            return "(no settings)";
        return model.settings.songBeingOpened.get();
    }

    static bool isStored (const juce::File& homeFolder, const juce::String& id)
    {
        return isLoadableProject (homeFolder.getChildFile ("home/.config/ostrel/Vendrall/Library/data")
                                      .getChildFile (id)
                                      .getChildFile ("project.ovt"));
    }

    /** Hands the songs over straight to the running program, one message right after the other, as a file
        manager sends two songs opened one after the other. */
    void handOverBackToBack (const juce::Array<juce::File>& songs) const
    {
        for (const auto& song : songs)
            ASSERT_TRUE (InstanceChannel::send (socket,
                                                "Vendrall/" + ostrel::Vendrall::CommandLine::makeHandover (
                                                                  {song.getFullPathName()}, home.folder),
                                                programHangsMilliseconds));
    }

    /** Hands the song over and waits until the library holds it, stored, and the settings name it as the
        song to reopen and no song as being opened; its id. */
    juce::String handOverAndStore (ProgramRun& program, const juce::File& song)
    {
        const auto before = column ("id");
        handOver (home.folder, song, "handover-" + juce::String (runs) + ".txt");
        juce::String id;
        EXPECT_TRUE (waitUntil (
            [&]
            {
                for (const auto& stored : column ("id"))
                    if (!before.contains (stored) && isStored (home.folder, stored))
                        id = stored;
                return id.isNotEmpty() && songToReopen() == id && songBeingOpened().isEmpty();
            }))
            << program.getOutput();
        return id;
    }

    /** Waits until the start has reopened its song, which stores it again and so moves its time of last
        opening, and the song is ready: no longer being opened. */
    bool waitUntilReopened (ProgramRun& program, const juce::StringArray& openedBefore)
    {
        const bool reopened = waitUntil (
            [&]
            {
                const auto opened = column ("lastOpened");
                return opened.size() == openedBefore.size() && opened != openedBefore &&
                       songBeingOpened().isEmpty();
            });
        EXPECT_TRUE (reopened) << program.getOutput();
        return reopened;
    }

    static bool isHeldAt (ProgramRun& program, const char* moment)
    {
        return program.linesAfter ("Held at ").contains (moment);
    }

    /** The user was asked whether to open the song, named so, that the last run ended in the opening of. */
    static bool askedAbout (ProgramRun& program, const juce::String& name)
    {
        return program.linesAfter ("Asked whether to open ").contains (name);
    }
};

// A start that reopened the last song wrote the settings with no song about a second in, and only a quit
// wrote the song again: after any kill the next start opened nothing.
TEST_F (SongHandoverTest, TheSongOpenAtAKillIsReopenedAtTheNextStartEveryTime)
{
    const auto song = home.folder.getChildFile ("songs/Kept Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song, 12));

    auto program = start();
    const auto id = handOverAndStore (*program, song);
    ASSERT_TRUE (id.isNotEmpty());
    kill (*program);
    EXPECT_EQ (songToReopen(), id);

    // Each start reopens it (and stores it again, which moves its time of last opening); a kill then keeps
    // it for the start after.
    for (int restart = 0; restart < 2; ++restart)
    {
        SCOPED_TRACE (restart);
        const auto openedBefore = column ("lastOpened");
        program = start();
        EXPECT_TRUE (waitUntilReopened (*program, openedBefore));
        kill (*program);
        EXPECT_EQ (songToReopen(), id);
    }
}

// From the moment a new song began to open the settings named no song: a kill then (4 of 6) lost the song
// that was open, and the next start showed "Drop audio file here.".
TEST_F (SongHandoverTest, AKillDuringANewSongsOpeningReopensTheSongThatWasOpenAndAsksAboutTheNewOne)
{
    const auto kept = home.folder.getChildFile ("songs/Kept Song.wav");
    const auto added = home.folder.getChildFile ("songs/New Song.wav");
    kept.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (kept, 12));
    // Another length: another recording, which the library does not hold.
    ASSERT_TRUE (writeBeatSong (added, 10));

    auto program = start();
    const auto id = handOverAndStore (*program, kept);
    ASSERT_TRUE (id.isNotEmpty());
    kill (*program);

    // Held in the new song's analysis, which only a song new to the library has: the kill comes while it
    // is being opened, after the start has reopened the song that was open.
    auto openedBefore = column ("lastOpened");
    program = start ("analysis");
    ASSERT_TRUE (waitUntilReopened (*program, openedBefore));
    handOver (home.folder, added, "handover-new.txt");
    ASSERT_TRUE (waitUntil ([&] { return isHeldAt (*program, "analysis"); })) << program->getOutput();
    kill (*program);
    EXPECT_EQ (songToReopen(), id);

    // The next start reopens the song that was open and asks about the new one; the start after it is a
    // normal one, which reopens the same song and asks nothing.
    for (int restart = 0; restart < 2; ++restart)
    {
        SCOPED_TRACE (restart);
        openedBefore = column ("lastOpened");
        program = start();
        EXPECT_TRUE (waitUntilReopened (*program, openedBefore));
        EXPECT_EQ (askedAbout (*program, added.getFullPathName()), restart == 0) << program->getOutput();
        kill (*program);
        EXPECT_EQ (songToReopen(), id);
    }
}

// The library song being opened was the song to reopen at once: a crash or a freeze (ended with a kill)
// while it opened came back at every start.
TEST_F (SongHandoverTest, ASongWhoseOpeningEndedTheRunIsNotOpenedByItselfAndTheStartAfterIsANormalOne)
{
    const auto song = home.folder.getChildFile ("songs/Kept Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song, 8));
    auto program = start();
    const auto id = handOverAndStore (*program, song);
    ASSERT_TRUE (id.isNotEmpty());
    kill (*program);

    // Its reopening holds, as a crash or a freeze there would, and is ended.
    program = launch ("library song opening");
    ASSERT_TRUE (waitUntil ([&] { return isHeldAt (*program, "library song opening"); }))
        << program->getOutput();
    kill (*program);

    // The next start, held at the same moment, never reaches it: the start goes through and asks.
    program = start ("library song opening");
    EXPECT_FALSE (isHeldAt (*program, "library song opening")) << program->getOutput();
    EXPECT_TRUE (waitUntil ([&] { return askedAbout (*program, "Kept Song"); })) << program->getOutput();
    unsigned long window = 0;
    ASSERT_TRUE (waitUntil ([&] { return (window = findVisibleWindow (program->pid)) != 0; }))
        << program->getOutput();
    juce::Image shown;
    EXPECT_TRUE (waitForSettledPicture (window, "song-left-opening-asked", shown, [] { return true; }));
    kill (*program);
    EXPECT_EQ (songToReopen(), "") << "not the song to reopen any more";

    // The start after it is a normal one: nothing held, nothing asked, and a quit ends it.
    program = start ("library song opening");
    EXPECT_FALSE (isHeldAt (*program, "library song opening")) << program->getOutput();
    EXPECT_FALSE (askedAbout (*program, "Kept Song")) << program->getOutput();
    ASSERT_TRUE (waitUntil ([&] { return (window = findVisibleWindow (program->pid)) != 0; }))
        << program->getOutput();
    quitWithKey (window, *program);
    EXPECT_EQ (column ("id"), juce::StringArray (id)) << "the song stays in the library";
}

// A sparse 2 GB WAV whose header says 3.4 hours was read whole (its hash) before the header refused it,
// with nothing on the screen; on a busy machine no message had come after 42 s, and every song handed over
// meanwhile waited behind it.
TEST_F (SongHandoverTest, ASongTooLongByItsHeaderIsRefusedWithoutReadingItAndTheNextSongOpens)
{
    const auto tooLong = home.folder.getChildFile ("songs/Too Long.wav");
    const auto next = home.folder.getChildFile ("songs/Next Song.wav");
    tooLong.getParentDirectory().createDirectory();
    // 2 GB of 16-bit stereo at 44.1 kHz, the header and nothing else written.
    constexpr juce::int64 twoGigabytes = juce::int64 (1) << 31;
    ASSERT_TRUE (ostrel::Vendrall::enginetest::writeSparseWav (tooLong, 2, 44100.0, (twoGigabytes - 44) / 4));
    ASSERT_EQ (tooLong.getSize(), twoGigabytes);
    ASSERT_TRUE (writeBeatSong (next, 8));

    auto program = start();
    const auto readBefore = bytesRead (program->pid);
    ASSERT_TRUE (readBefore.has_value());
    handOverBackToBack ({tooLong, next});

    EXPECT_TRUE (waitUntil (
        [&] {
            return column ("title") == juce::StringArray ("Next Song") &&
                   isStored (home.folder, column ("id")[0]);
        }))
        << program->getOutput();
    EXPECT_TRUE (
        program->getOutput().contains ("Not opened: Could not open file. Songs longer than 45 minutes"))
        << program->getOutput();
    const auto readAfter = bytesRead (program->pid);
    ASSERT_TRUE (readAfter.has_value());
    // Everything the program read meanwhile, the next song's analysis included, is a small part of the
    // long song: its audio was not read.
    EXPECT_LT (*readAfter - *readBefore, twoGigabytes / 8);
    kill (*program);
}

/** Writes a shared project of the song, as an export makes one: its title and analysis, a plug-in state
    whose description is the text given (none for an empty text), and the song itself. False when
    something could not be written. */
bool writeArchiveWithPluginDescription (const juce::File& song, const juce::String& description,
                                        const juce::File& target, const juce::String& title = "Shared Song")
{
    namespace Model = ostrel::Vendrall::Model;
    juce::ValueTree tree ("FILE");
    Model::File file (tree, nullptr);
    file.sampleRate.set (ostrel::MusicTheory::Frequency (44100.0));
    file.numChannels.set (2);
    file.length.set (juce::RelativeTime (8.0));
    file.getMetadata().trackName.set (title);
    auto& analysis = file.getAnalysis();
    for (int beat = 0; beat < 16; ++beat)
        analysis.beats.addBeat (0.5 * beat, beat % 4);
    analysis.tempo.set (Model::Tempo (120.0));
    file.updateGrids();

    // The plug-in state as a project nests it: a value tree of its own, written in binary form.
    if (description.isNotEmpty())
    {
        juce::ValueTree plugin ("PluginState");
        plugin.setProperty ("pluginDescription", description, nullptr);
        plugin.setProperty ("state", juce::MemoryBlock ("state", 5), nullptr);
        plugin.setProperty ("stateHash", "h", nullptr);
        juce::MemoryOutputStream nested;
        plugin.writeToStream (nested);
        tree.getChildWithName ("ENGINESTATE").setProperty ("pluginState", nested.getMemoryBlock(), nullptr);
    }

    const auto project = target.getSiblingFile ("project.ovt");
    {
        project.deleteFile();
        juce::FileOutputStream out (project);
        if (!out.openedOk())
            return false;
        file.writeProject (out);
    }
    const auto checksum = ostrel::Vendrall::computeFileChecksum (song);
    const bool written =
        checksum.isNotEmpty() && ostrel::Vendrall::ProjectArchive::write (project, checksum, song, target);
    project.deleteFile();
    return written;
}

// A shared project whose plug-in description held a processing instruction hung the program as it
// opened the project, and then at every start as it reopened it: the user could not start the program
// again until the song's folder was deleted by hand.
TEST_F (SongHandoverTest, AProgramThatImportedAProjectWithAHostilePlugInDescriptionStartsAgain)
{
    // The archive holds the song as its export does: the library's audio copy, named "audio".
    const auto song = home.folder.getChildFile ("shared/audio.wav");
    const auto archive = home.folder.getChildFile ("shared/Shared Song.Vendrall");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song, 8));
    ASSERT_TRUE (writeArchiveWithPluginDescription (song, "<PLUGIN name=\"x\"><?p?>b</PLUGIN>", archive));

    // The song opens without the plug-in whose settings cannot be read, and says so, naming both.
    const juce::String told =
        "\"Plug-in left out\" The settings of the plug-in x stored with \"Shared Song\" "
        "could not be read";
    const auto shown = [] (ProgramRun& run) { return run.linesAfter ("Shown to the user: "); };
    auto program = start();
    handOver (home.folder, archive, "handover.txt");
    ASSERT_TRUE (
        waitUntil ([&] { return column ("id").size() == 1 && isStored (home.folder, column ("id")[0]); }))
        << program->getOutput();
    const auto id = column ("id")[0];
    // Ready: the song to reopen, and no longer being opened.
    EXPECT_TRUE (waitUntil (
        [&] { return (songToReopen() == id && songBeingOpened().isEmpty()) || !program->isRunning(); }))
        << program->getOutput();
    EXPECT_TRUE (waitUntil ([&] { return shown (*program).size() == 1; })) << program->getOutput();
    EXPECT_TRUE (shown (*program)[0].startsWith (told)) << program->getOutput();
    kill (*program);
    EXPECT_EQ (songToReopen(), id);

    // Started again, it reopens the project (and stores it again, which moves its time of last
    // opening), shows its window uncovered and ends at a quit.
    const auto openedBefore = column ("lastOpened");
    program = start();
    EXPECT_TRUE (program->linesAfter ("Post-launch step: ").contains ("last project"))
        << program->getOutput();
    EXPECT_TRUE (waitUntil (
        [&]
        {
            const auto opened = column ("lastOpened");
            return opened.size() == 1 && opened != openedBefore;
        }))
        << program->getOutput();
    unsigned long window = 0;
    ASSERT_TRUE (waitUntil ([&] { return (window = findVisibleWindow (program->pid)) != 0; }))
        << program->getOutput();
    // Said again, once, as the song opens again without the plug-in; the user closes it.
    ASSERT_TRUE (waitUntil ([&] { return shown (*program).size() == 1; })) << program->getOutput();
    EXPECT_TRUE (shown (*program)[0].startsWith (told)) << program->getOutput();
    closeMessage (window);
    ASSERT_TRUE (waitUntil ([&] { return program->linesAfter ("Off the screen: ").size() == 1; }))
        << program->getOutput();
    juce::Image picture;
    EXPECT_TRUE (waitForSettledPicture (window, "hostile-plugin-description-reopened", picture,
                                        [&] { return showsTopBar (picture); }))
        << program->getOutput();
    quitWithKey (window, *program);
    EXPECT_EQ (shown (*program).size(), 1);
    EXPECT_EQ (songToReopen(), id);
}

// An imported song's row had no title until the song was stored: a kill while it opened left the next start
// asking about "0f8e0bcf529b4e1d961c7196beb4274b", and after "Leave it" a tile without a name.
TEST_F (SongHandoverTest, AnImportedSongWhoseOpeningEndedTheRunKeepsItsName)
{
    // The archive holds the song as its export does: the library's audio copy, named "audio".
    const auto song = home.folder.getChildFile ("shared/audio.wav");
    const auto archive = home.folder.getChildFile ("shared/Shared Song.Vendrall");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song, 8));
    ASSERT_TRUE (writeArchiveWithPluginDescription (song, {}, archive, "Their Song"));

    // Handed over to an empty library, the import holds as it opens, as a crash or a freeze there would.
    auto program = start ("library song opening");
    handOver (home.folder, archive, "handover.txt");
    ASSERT_TRUE (waitUntil ([&] { return isHeldAt (*program, "library song opening"); }))
        << program->getOutput();
    kill (*program);
    ASSERT_EQ (column ("id").size(), 1);
    EXPECT_EQ (songBeingOpened(), column ("id")[0]);
    EXPECT_EQ (column ("title"), juce::StringArray ("Their Song"));

    // The next start asks about the song by its name, and the library keeps the name.
    program = start();
    EXPECT_TRUE (waitUntil ([&] { return askedAbout (*program, "Their Song"); })) << program->getOutput();
    kill (*program);
    EXPECT_EQ (column ("title"), juce::StringArray ("Their Song"));
}

// A second song handed over while the first was being analysed cancelled that analysis: the first song
// never reached the library, and no one said so.
TEST_F (SongHandoverTest, ASongHandedOverDuringAnotherSongsAnalysisIsOpenedAfterItAndBothAreStored)
{
    const auto first = home.folder.getChildFile ("songs/A First.wav");
    const auto second = home.folder.getChildFile ("songs/B Second.wav");
    first.getParentDirectory().createDirectory();
    // Long enough that its analysis is still running when the second message has arrived.
    ASSERT_TRUE (writeBeatSong (first, 60));
    ASSERT_TRUE (writeBeatSong (second, 8));

    auto program = start();
    handOverBackToBack ({first, second});

    EXPECT_TRUE (waitUntil (
        [&]
        {
            const auto ids = column ("id");
            return ids.size() == 2 && isStored (home.folder, ids[0]) && isStored (home.folder, ids[1]);
        }))
        << program->getOutput();
    EXPECT_EQ (column ("title"), juce::StringArray ({"A First", "B Second"}));

    // The second is the one open now.
    const auto window = findVisibleWindow (program->pid);
    ASSERT_NE (window, 0ul);
    quitWithKey (window, *program);
    EXPECT_EQ (songToReopen(), column ("id")[1]);
}

// The same home started from another login session has another runtime folder: the data folder's lock
// keeps the second start out, its channel is not found, and the song given to it was dropped with a line
// in its log only.
TEST_F (SongHandoverTest, AStartThatCannotReachTheRunningInstanceNamesTheSongItDidNotOpen)
{
    const auto song = home.folder.getChildFile ("songs/Elsewhere Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song, 4));
    auto running = start();

    const auto otherRuntime = home.folder.getChildFile ("other-run");
    ASSERT_TRUE (otherRuntime.createDirectory());
    ASSERT_EQ (::chmod (otherRuntime.getFullPathName().toRawUTF8(), 0700), 0);
    std::unique_ptr<ProgramRun> second;
    {
        const ostrel::testing::ScopedEnvironment runtime ("XDG_RUNTIME_DIR", otherRuntime.getFullPathName());
        second = std::make_unique<ProgramRun> (juce::File (VENDRALL_EXECUTABLE),
                                               juce::StringArray{song.getFullPathName()}, home.folder,
                                               home.folder.getChildFile ("second.txt"));
    }

    unsigned long window = 0;
    ASSERT_TRUE (
        waitUntil ([&] { return (window = findVisibleWindow (second->pid)) != 0 || !second->isRunning(); }))
        << second->getOutput();
    ASSERT_NE (window, 0ul) << second->getOutput();
    const auto told = second->linesAfter ("Told the user: ");
    ASSERT_EQ (told.size(), 1) << second->getOutput();
    EXPECT_TRUE (told[0].contains ("\"" + song.getFullPathName() + "\" was not opened")) << told[0];
    EXPECT_TRUE (told[0].contains ("another session")) << told[0];
    juce::Image picture;
    EXPECT_TRUE (waitForSettledPicture (window, "handover-out-of-reach", picture, [] { return true; }));

    // Read and closed, the start ends; the running instance opened nothing. The key's press closes the
    // window and ends the start, often before xdotool sends the key's release, which then fails on a window
    // that is gone: the exit tells whether the key arrived.
    pressKey (window, "Return");
    EXPECT_EQ (second->waitForExit(), std::optional<int> (0)) << second->getOutput();
    EXPECT_TRUE (running->isRunning());
    EXPECT_TRUE (running->linesAfter ("Opening ").isEmpty()) << running->getOutput();
}

} // namespace
