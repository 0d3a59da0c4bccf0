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

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace
{

using namespace ostrel::Vendrall::testing;
using ostrel::Vendrall::InstanceChannel;

struct SongHandoverTest : ::testing::Test
{
    DisplayHeartbeat heartbeat;
    ScopedHome home;
    const juce::File data = home.folder.getChildFile ("home/.config/ostrel/Vendrall");
    const juce::File settingsFile = data.getChildFile ("Vendrall.settings");
    const juce::File database = data.getChildFile ("Library/Vendrall.library");
    const juce::File socket = InstanceChannel::getSocketFile ("Vendrall");
    int runs = 0;

    void SetUp() override { seedPastFirstStart (settingsFile, database); }

    /** Starts the program and waits until its start is through (channel open, post-launch sequence ended). */
    std::unique_ptr<ProgramRun> start()
    {
        auto program = startPastItsStart (home.folder, "output-" + juce::String (++runs) + ".txt");
        EXPECT_TRUE (program->isRunning()) << program->getOutput();
        return program;
    }

    static void kill (ProgramRun& program)
    {
        ASSERT_TRUE (program.isRunning()) << program.getOutput();
        ::kill (program.pid, SIGKILL);
        EXPECT_EQ (program.waitForExit(), std::optional<int> (-1));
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

    static bool isStored (const juce::File& homeFolder, const juce::String& id)
    {
        return isLoadableProject (homeFolder.getChildFile ("home/.config/ostrel/Vendrall/Library/data")
                                      .getChildFile (id)
                                      .getChildFile ("project.ovt"));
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
    handOver (home.folder, song, "handover.txt");
    ASSERT_TRUE (
        waitUntil ([&] { return column ("id").size() == 1 && isStored (home.folder, column ("id")[0]); }))
        << program->getOutput();
    const auto id = column ("id")[0];
    kill (*program);
    EXPECT_EQ (songToReopen(), id);

    // Each start reopens it (and stores it again, which moves its time of last opening); a kill then keeps
    // it for the start after.
    for (int restart = 0; restart < 2; ++restart)
    {
        SCOPED_TRACE (restart);
        const auto openedBefore = column ("lastOpened");
        program = start();
        EXPECT_TRUE (waitUntil (
            [&]
            {
                const auto opened = column ("lastOpened");
                return opened.size() == 1 && opened != openedBefore;
            }))
            << program->getOutput();
        kill (*program);
        EXPECT_EQ (songToReopen(), id);
    }
}

/** Writes a shared project of the song, as an export makes one: its analysis, a plug-in state whose
    description is the text given, and the song itself. False when something could not be written. */
bool writeArchiveWithPluginDescription (const juce::File& song, const juce::String& description,
                                        const juce::File& target)
{
    namespace Model = ostrel::Vendrall::Model;
    juce::ValueTree tree ("FILE");
    Model::File file (tree, nullptr);
    file.sampleRate.set (ostrel::MusicTheory::Frequency (44100.0));
    file.numChannels.set (2);
    file.length.set (juce::RelativeTime (8.0));
    file.getMetadata().trackName.set ("Shared Song");
    auto& analysis = file.getAnalysis();
    for (int beat = 0; beat < 16; ++beat)
        analysis.beats.addBeat (0.5 * beat, beat % 4);
    analysis.tempo.set (Model::Tempo (120.0));
    file.updateGrids();

    // The plug-in state as a project nests it: a value tree of its own, written in binary form.
    juce::ValueTree plugin ("PluginState");
    plugin.setProperty ("pluginDescription", description, nullptr);
    plugin.setProperty ("state", juce::MemoryBlock ("state", 5), nullptr);
    plugin.setProperty ("stateHash", "h", nullptr);
    juce::MemoryOutputStream nested;
    plugin.writeToStream (nested);
    tree.getChildWithName ("ENGINESTATE").setProperty ("pluginState", nested.getMemoryBlock(), nullptr);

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

    auto program = start();
    handOver (home.folder, archive, "handover.txt");
    ASSERT_TRUE (
        waitUntil ([&] { return column ("id").size() == 1 && isStored (home.folder, column ("id")[0]); }))
        << program->getOutput();
    const auto id = column ("id")[0];
    EXPECT_TRUE (waitUntil ([&] { return songToReopen() == id || !program->isRunning(); }))
        << program->getOutput();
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
    juce::Image shown;
    EXPECT_TRUE (waitForSettledPicture (window, "hostile-plugin-description-reopened", shown,
                                        [&] { return showsTopBar (shown); }))
        << program->getOutput();
    quitWithKey (window, *program);
    EXPECT_EQ (songToReopen(), id);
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
    // Two hand-overs back to back, as a file manager sends two songs opened one after the other.
    for (const auto& song : {first, second})
        ASSERT_TRUE (InstanceChannel::send (
            socket,
            "Vendrall/" + ostrel::Vendrall::CommandLine::makeHandover ({song.getFullPathName()}, home.folder),
            waitLimitMilliseconds));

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
