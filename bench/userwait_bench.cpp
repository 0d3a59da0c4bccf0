// The user's wait in the built program: from the hand-over of a song (a second start with its path, the
// way a file manager or a drop hands it over) to the song analysed and stored, the moment the loading
// overlay goes and the main view shows the analysis. The song is the scenario tests' two-minute song
// (drums, bass and chords rendered through the sequence renderer and synth, 132 quarter notes per minute),
// written with one sample changed per run so that each run is a new song to the library and is analysed
// anew.
//
// The second wait: from the play key (Space) to the first sound, once the song is analysed and the window
// idle. ALSA's default device plays through the file plug-in, over the null device, into a named pipe that
// the benchmark reads as a sound card would (see SoundCard); the clock runs from the key's sending (xdotool
// through XTEST, press and release together) until the first frame louder than the threshold plays. Timed
// at a card's pace, which is the user's wait, and unpaced, which leaves the program's own reaction. The song
// is written without its half second of silence before the first beat, so that it sounds from wherever the
// play starts.
//
// Needs an X display (cmake/run-on-own-display). The first wait is polled every 5 ms; the sound's time is
// noted where it is read. No other program opens this application's songs, so there is no peer to run
// beside it.

#include <Vendrall/Application/InstanceChannel.h>
#include <Vendrall/Application/Startup/EndToEndTestSupport.h>
#include <Vendrall/Application/Startup/ScenarioSong.h>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace ostrel::Vendrall::testing;
namespace gs = ostrel::Vendrall::generatedsongs;

// A run that takes longer than this failed.
constexpr double giveUpSeconds = 120.0;

const gs::Song& song()
{
    return scenarioSong();
}

/** The song as a 16-bit WAV file from the sample given, its first sample set to the run's number. */
bool writeSong (const juce::File& file, int run, int from = 0)
{
    const auto& s = song();
    juce::AudioBuffer<float> buffer (2, static_cast<int> (s.left.size()) - from);
    buffer.copyFrom (0, 0, s.left.data() + from, buffer.getNumSamples());
    buffer.copyFrom (1, 0, s.right.data() + from, buffer.getNumSamples());
    buffer.setSample (0, 0, static_cast<float> (run) / 32768.0f);
    return writeWav (file, buffer, s.spec.sampleRate);
}

void handOverToAnalysedSong (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("needs an X display");
        return;
    }
    ScopedHome home;
    const auto stored = [&] { return storedProjects (home.folder).size(); };
    ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                        home.folder.getChildFile ("output.txt"));
    const auto socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
    if (!waitUntil ([&] { return ostrel::Vendrall::InstanceChannel::isServed (socket); }))
    {
        state.SkipWithError ("the program did not start");
        return;
    }

    int run = 0;
    for (auto _ : state)
    {
        const auto file = home.folder.getChildFile ("song-" + juce::String (++run) + ".wav");
        if (!writeSong (file, run))
        {
            state.SkipWithError ("the song could not be written");
            return;
        }
        const int before = stored();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ProgramRun handover (juce::File (VENDRALL_EXECUTABLE), {file.getFullPathName()}, home.folder,
                             home.folder.getChildFile ("handover.txt"));
        bool analysed = false;
        while (!(analysed = stored() > before) &&
               juce::Time::getMillisecondCounterHiRes() - start < giveUpSeconds * 1000.0)
            juce::Thread::sleep (5);
        if (!analysed)
        {
            state.SkipWithError ("the song was not analysed");
            return;
        }
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    }
}

// Louder than this is sound, in full scale: the scenario tests' threshold, far above the rounding of a
// conversion and below the song's first beat.
constexpr float soundThreshold = 0.01f;

/** The index of the song's first sample louder than the threshold: its lead-in of silence ends there. */
int songsFirstSound()
{
    const auto& s = song();
    for (size_t i = 0; i < s.left.size(); ++i)
        if (std::abs (s.left[i]) > soundThreshold || std::abs (s.right[i]) > soundThreshold)
            return static_cast<int> (i);
    return 0;
}

/** The rate of the frames the file plug-in writes. */
constexpr double recordingRate = 44100.0;

/**
    The sound card the program plays into. ALSA's file plug-in writes what the program plays, 16-bit stereo
    frames, into a named pipe, which this reads. At a card's pace it reads them at the card's rate and notes
    each frame's sound when the card's clock reaches it: the pipe then holds the program to that rate, as a
    card does. Unpaced it takes them as fast as the program makes them, as ALSA's null device under the
    plug-in does (some 500 times the rate here), which leaves the program's own reaction. The pipe is cut to
    one page (1024 frames), the least the system allows, so that it adds little to the card's queue.
*/
class SoundCard
{
public:
    SoundCard (const juce::File& pipeFile, bool atCardPace)
        : paced (atCardPace), pipe (pipeFile, [this] (int input) { play (input); })
    {
    }

    bool isReady() const { return pipe.isReady(); }

    /** Forgets the sound heard so far: firstSound() then tells of sound after this moment only. */
    void listen()
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        listeningSince = now;
        firstSoundAt = 0.0;
    }

    /** When the first sound since listen() played, on the millisecond counter; 0 while none has. */
    double firstSound() const { return firstSoundAt; }

    /** Whether frames have played for the time, in milliseconds, without a sound among them. */
    bool hasBeenQuietFor (double milliseconds) const
    {
        return lastFrameAt - std::max (lastSoundAt.load(), quietSince.load()) >= milliseconds;
    }

private:
    void play (int input)
    {
        constexpr int bytesPerFrame = 4;
        constexpr auto loud = static_cast<int> (soundThreshold * 32768.0f);
        // The card's clock starts with the device's first frames.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        quietSince = started;
        bool cut = false;
        juce::int64 framesRead = 0;
        // A quarter of the pipe, so that the card takes the frames about as they come due.
        std::array<juce::int16, 512> block{};
        for (;;)
        {
            // The pipe cannot be cut below what it holds.
            cut = cut || fcntl (input, F_SETPIPE_SZ, 4096) >= 0;
            const auto bytes = ::read (input, block.data(), sizeof (block));
            if (bytes <= 0)
                return;
            const auto readAt = juce::Time::getMillisecondCounterHiRes();
            for (ssize_t i = 0; i < bytes / 2; ++i)
            {
                if (std::abs (static_cast<int> (block[static_cast<size_t> (i)])) <= loud)
                    continue;
                const auto frame = framesRead + i / 2;
                const auto at =
                    paced ? std::max (readAt, started + static_cast<double> (frame) * 1000.0 / recordingRate)
                          : readAt;
                lastSoundAt = at;
                if (firstSoundAt == 0.0 && at >= listeningSince)
                    firstSoundAt = at;
            }
            framesRead += bytes / bytesPerFrame;
            lastFrameAt = readAt;
            if (paced)
                std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (
                    started + static_cast<double> (framesRead) * 1000.0 / recordingRate - readAt));
        }
    }

    const bool paced;
    std::atomic<double> listeningSince{0.0}, firstSoundAt{0.0}, lastSoundAt{0.0}, lastFrameAt{0.0},
        quietSince{0.0};
    NamedPipeReader pipe; // last, so that its thread ends before the rest goes
};

void playKeyToFirstSound (benchmark::State& state, bool atCardPace)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("needs an X display");
        return;
    }
    DisplayHeartbeat heartbeat;
    ScopedHome home;
    const auto config = home.folder.getChildFile ("home/.config/ostrel/Vendrall");
    // Past the first start, so that no prompt covers the main view and takes the key.
    seedPastFirstStart (config.getChildFile ("Vendrall.settings"),
                        config.getChildFile ("Library/Vendrall.library"));
    const auto recording = home.folder.getChildFile ("played");
    SoundCard card (recording, atCardPace);
    if (!card.isReady() || !config.getChildFile ("Library/Vendrall.library").existsAsFile() ||
        !writeAlsaConfiguration (home.folder.getChildFile ("home"), recording))
    {
        state.SkipWithError ("the home could not be prepared");
        return;
    }

    ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                        home.folder.getChildFile ("output.txt"));
    const auto socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
    unsigned long window = 0;
    // A song handed over before the start-up has ended may be turned away.
    if (!waitUntil ([&] { return ostrel::Vendrall::InstanceChannel::isServed (socket); }) ||
        !waitUntil (
            [&]
            {
                window = findVisibleWindow (program.pid);
                return window != 0 && !getViewableBounds (window).isEmpty();
            }) ||
        !waitUntil ([&] { return program.getOutput().contains ("Post-launch sequence ended"); }))
    {
        state.SkipWithError ("the program did not start");
        return;
    }
    // Handed over, analysed, and the window still.
    juce::Image shown;
    if (!handOverAndWaitForAnalysis (home.folder,
                                     {home.folder.getChildFile ("song.wav"), [] (const juce::File& file)
                                      { return writeSong (file, 1, songsFirstSound()); }},
                                     window, "song-analysed", shown))
    {
        state.SkipWithError ("the song was not analysed");
        return;
    }
    // The focused window takes the key through XTEST, as from a keyboard.
    if (!runTool ({"xdotool", "windowfocus", "--sync", juce::String (window)}).has_value())
    {
        state.SkipWithError ("the window could not be focused");
        return;
    }

    for (auto _ : state)
    {
        // Nothing of the last play still sounds: a fifth of a second of silence played, the window still.
        if (!waitUntil ([&] { return card.hasBeenQuietFor (200.0); }) || !waitUntilIdle (window))
        {
            state.SkipWithError ("the program did not go quiet");
            return;
        }
        card.listen();
        // No delay between the key's press and release: the clock starts when xdotool, the key sent, has
        // ended (the moments of its ending left out).
        if (!runTool ({"xdotool", "key", "--delay", "0", "--window", juce::String (window), "space"}))
        {
            state.SkipWithError ("the key could not be sent");
            return;
        }
        const auto start = juce::Time::getMillisecondCounterHiRes();
        if (!waitUntil ([&] { return card.firstSound() != 0.0; }, static_cast<int> (giveUpSeconds * 1000.0)))
        {
            state.SkipWithError ("nothing was played");
            return;
        }
        state.SetIterationTime ((card.firstSound() - start) / 1000.0);
        if (!pressKey (window, "space"))
        {
            state.SkipWithError ("the key could not be sent");
            return;
        }
    }
}

} // namespace

BENCHMARK (handOverToAnalysedSong)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (playKeyToFirstSound, atCardPace, true)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
BENCHMARK_CAPTURE (playKeyToFirstSound, unpaced, false)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
