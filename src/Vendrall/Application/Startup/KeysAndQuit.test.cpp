// The quit key ends the built program at any moment: during each step of a long song's analysis (the
// program pauses itself at the moment the test names, VENDRALL_TEST_PAUSE_AT, until the quit has cancelled
// the analysis) and while the sound card has stopped taking frames. Each test runs the program under a home
// folder of its own.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Application/Startup/EndToEndTestSupport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

namespace
{

using namespace ostrel::Vendrall::testing;

// Beyond any quit of a loaded machine under the sanitizers; a quit that waits for a step over the whole
// song, or for a card that takes nothing, reaches it.
constexpr int quitLimitMilliseconds = 60000;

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
        end, or nothing when it did not end cleanly within the limit. */
    static std::optional<double> quitAndTime (ProgramRun& program)
    {
        const auto window = findVisibleWindow (program.pid);
        EXPECT_NE (window, 0ul);
        const auto pressed = std::chrono::steady_clock::now();
        EXPECT_TRUE (pressKey (window, "ctrl+q"));
        const bool ended = waitUntil ([&] { return !program.isRunning(); }, quitLimitMilliseconds);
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
        ASSERT_TRUE (waitUntil ([&] { return program->linesAfter ("Paused at ").contains (moment); }, 600000))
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

} // namespace
