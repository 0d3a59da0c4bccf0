// The quit key ends the built program at any moment: during each step of a long song's analysis (the
// program pauses itself at the moment the test names, VENDRALL_TEST_PAUSE_AT, until the quit has cancelled
// the analysis), while the sound card has stopped taking frames, and at each moment of the longest song's
// store. Each test runs the program under a home folder of its own.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Application/Startup/EndToEndTestSupport.h>
#include <Vendrall/Engine/Files/AudioFileChecks.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sys/stat.h>

namespace
{

using namespace ostrel::Vendrall::testing;

struct KeysAndQuitTest : ::testing::Test
{
    DisplayHeartbeat heartbeat;
    ScopedHome home;
    const juce::File data = home.folder.getChildFile ("home/.config/ostrel/Vendrall");
    int runs = 0;

    void SetUp() override
    {
        seedPastFirstStart (data.getChildFile ("Vendrall.settings"),
                            data.getChildFile ("Library/Vendrall.library"));
    }

    /** Starts the program, paused at the moment when one is named, and waits until it has started. */
    std::unique_ptr<ProgramRun> start (const char* pauseAt = nullptr)
    {
        const ostrel::testing::ScopedEnvironment pause ("VENDRALL_TEST_PAUSE_AT", pauseAt);
        return startPastItsStart (home.folder, "output-" + juce::String (++runs) + ".txt");
    }

    /** Presses Ctrl+Q in the window and waits for the program to end; the milliseconds from the key to the
        end (for the record: how long a quit may take is a benchmark's), or nothing when it did not end
        cleanly before the wait limit. */
    static std::optional<double> quitAndTime (ProgramRun& program)
    {
        const auto window = findVisibleWindow (program.pid);
        EXPECT_NE (window, 0ul);
        const auto pressed = std::chrono::steady_clock::now();
        EXPECT_TRUE (pressKey (window, "ctrl+q"));
        const bool ended = waitUntil ([&] { return !program.isRunning(); });
        const auto took =
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - pressed);
        if (!ended || program.waitForExit() != std::optional<int> (0))
            return std::nullopt;
        return took.count();
    }
};

// Ctrl+Q 46 s into the analysis of a 44-minute song left the window frozen on the loading overlay for more
// than two minutes, and a second Ctrl+Q did nothing: the quit waited on the message thread for the
// analysis's job, which ran the beat tracker's step over the whole song first. Now each step of the
// finish looks at the cancel as it goes, and the quit waits for the job while the window is served.
TEST_F (KeysAndQuitTest, CtrlQAtEachMomentOfALongSongsAnalysisEndsTheProgramAndDropsTheSong)
{
    // Ten minutes: each step of the finish over the whole song takes a noticeable time.
    const auto song = home.folder.getChildFile ("songs/Long Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song, 10 * 60, 11025.0, 1));

    for (const auto* moment : {"analysis pass", "beat analysis", "beat tracking", "chord decoding",
                               "bar analysis", "analysis store"})
    {
        SCOPED_TRACE (moment);
        auto program = start (moment);
        ASSERT_TRUE (program->isRunning()) << program->getOutput();
        handOver (home.folder, song, "handover-" + juce::String (runs) + ".txt");
        ASSERT_TRUE (waitUntil ([&] { return program->linesAfter ("Paused at ").contains (moment); }))
            << program->getOutput();

        const auto took = quitAndTime (*program);
        ASSERT_TRUE (took.has_value()) << program->getOutput();
        // The times of a loaded machine, for the record.
        std::cout << "Quit at \"" << moment << "\": ended " << juce::roundToInt (*took) << " ms after the key"
                  << std::endl;
        // The song had not been stored: nothing of it is left in the library.
        EXPECT_TRUE (storedProjects (home.folder).isEmpty());
    }
}

// A device that stops taking frames in the middle of a write (a suspended sound server, a card pulled out)
// held the program's audio thread there; the quit's close of the device waited for that thread on the
// message thread, for as long as the card took nothing. Now the close hands that wait to a thread of its
// own and the program ends, leaving the audio thread in its write.
TEST_F (KeysAndQuitTest, CtrlQEndsTheProgramWhileTheSoundCardTakesNoFrames)
{
    const auto played = home.folder.getChildFile ("played");
    PacedSoundCard card (played);
    ASSERT_TRUE (card.isReady());
    ASSERT_TRUE (writeAlsaConfiguration (home.folder.getChildFile ("home"), played));

    auto program = start();
    ASSERT_TRUE (program->isRunning()) << program->getOutput();
    // The device plays silence from the start; once the card stops, the program fills the pipe and its
    // audio thread waits in its next write.
    ASSERT_TRUE (waitUntil ([&] { return !card.getPlayed().empty(); })) << program->getOutput();
    card.stall();
    ASSERT_TRUE (waitUntil ([&] { return isWaitingInPipeWrite (program->pid); })) << program->getOutput();

    const auto took = quitAndTime (*program);
    ASSERT_TRUE (took.has_value()) << program->getOutput();
    std::cout << "Quit with the card stalled: ended " << juce::roundToInt (*took) << " ms after the key"
              << std::endl;
}

/** A moment of the library's work on a song handed over, told by the song's folder (its project and its
    audio copy as far as it has got), and how long a quit then may take on a loaded machine. */
struct StoreMoment
{
    const char* name;
    std::function<bool (const juce::File& folder, const juce::File& song)> reached;
};

/** The song's folder in the library: the one stored project's, or nothing yet. */
juce::File findSongFolder (const juce::File& homeFolder)
{
    const auto projects = storedProjects (homeFolder);
    return projects.size() == 1 ? projects[0].getParentDirectory() : juce::File();
}

/** The copy of the song's audio in its folder, whole: as long as the song. */
bool holdsWholeAudioCopy (const juce::File& folder, const juce::File& song)
{
    return folder.getChildFile ("audio.wav").getSize() == song.getSize();
}

/** The file's inode: a project written anew through the door (beside it, then renamed over it) has another
    one. */
ino_t inodeOf (const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_ino : 0;
}

// The longest song the program takes, as a 44.1 kHz stereo WAV (465 MB), handed over: Ctrl+Q as soon as its
// project is on the disk (its audio copy begun, the song's display still being made), and once the copy is
// whole and the song lies open. The quit stores the song once more, which took from 3.7 s with the song at
// rest up to 25 s at its first store, and once never ended: the copy of its audio and the store of its
// project ran on the message thread after the message loop, the window frozen. Now a copy under way is
// finished while the window is served, before the quit's store; every quit ends (its times on an idle machine
// are in the building notes' figures), the project written anew by the quit's store and the copy whole.
TEST_F (KeysAndQuitTest, CtrlQAtEachMomentOfTheLongestSongsStoreEndsTheProgramWithTheSongStored)
{
    const auto song = home.folder.getChildFile ("songs/Longest Song.wav");
    song.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBeatSong (song, static_cast<int> (ostrel::Vendrall::maxSongSeconds), 44100.0, 2));

    const std::vector<StoreMoment> moments = {
        // The copy of the whole song is part of this quit: the drain waits for it, the window served.
        {"its first store", [] (const juce::File& folder, const juce::File&)
         { return folder.getChildFile ("project.ovt").existsAsFile(); }},
        // Only the quit's store of the project.
        {"at rest, its copy made",
         [] (const juce::File& folder, const juce::File& audio) {
             return folder.getChildFile ("project.ovt").existsAsFile() && holdsWholeAudioCopy (folder, audio);
         }},
    };
    for (const auto& moment : moments)
    {
        SCOPED_TRACE (moment.name);
        // A library of its own each time: the song is new to it, analysed and stored afresh.
        data.getChildFile ("Library").deleteRecursively();
        seedPastFirstStart (data.getChildFile ("Vendrall.settings"),
                            data.getChildFile ("Library/Vendrall.library"));
        auto program = start();
        ASSERT_TRUE (program->isRunning()) << program->getOutput();
        handOver (home.folder, song, "handover-" + juce::String (runs) + ".txt");
        // The analysis of the whole song comes first: minutes under the sanitizers on a loaded machine.
        ASSERT_TRUE (waitUntil (
            [&]
            {
                const auto folder = findSongFolder (home.folder);
                return folder != juce::File() && moment.reached (folder, song);
            },
            programHangsMilliseconds, 5))
            << program->getOutput();
        const auto folder = findSongFolder (home.folder);
        const auto project = folder.getChildFile ("project.ovt");
        const auto before = inodeOf (project);

        const auto took = quitAndTime (*program);
        ASSERT_TRUE (took.has_value()) << program->getOutput();
        // The times of a loaded machine, for the record.
        std::cout << "Quit at \"" << moment.name << "\": ended " << juce::roundToInt (*took)
                  << " ms after the key"
                  << (program->getOutput().contains ("Storing the song in the library as the program quits")
                          ? ", the copy finished during the quit"
                          : "")
                  << std::endl;
        EXPECT_NE (inodeOf (project), before) << "the quit's store did not write the project";
        EXPECT_GT (project.getSize(), 0);
        EXPECT_TRUE (holdsWholeAudioCopy (folder, song));
    }
}

} // namespace
