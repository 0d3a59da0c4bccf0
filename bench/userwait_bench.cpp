// The user's wait in the built program: from the hand-over of a song (a second start with its path, the
// way a file manager or a drop hands it over) to the first paint of the analysed main view. The song is
// three minutes of the scenario tests' song (drums, bass and chords rendered through the sequence renderer
// and synth, 132 quarter notes per minute, its verse and chorus 48 bars each), written with one sample
// changed per run so that each run is a new song to the library and is analysed anew. The window is
// grabbed through Xlib in a loop (a grab of the whole window takes a few milliseconds; 5 ms of pause after
// each) until the analysis is stored and the picture has stayed the same for 300 ms showing the top bar
// (which the loading overlay dims; the project is stored while the overlay still shows); that last picture
// is the analysed view, and
// the clock stops at the grab from which on every picture is within a hundredth of its pixels of it (a
// play cursor or a label may still change; the loading overlay and its animation cover the whole view).
//
// The trace of the first wait (medians): passedOnMs, the second start has passed the path on and ended;
// storedMs, the library holds the analysed song (its project file); settledMs, the picture is the last
// one to the pixel; and cpuMs:<thread>, the program's CPU time in each of its threads by name, the mean
// of the runs (threads that ended within a run are not seen). initialanalysis_bench times each analysis
// engine.
//
// The second wait: from the play key (Space) to the first sound, once the song is analysed and the window
// idle. ALSA's default device plays through the file plug-in, over the null device, into a named pipe that
// the benchmark reads as a sound card would (see SoundCard); the clock starts before the key is sent
// through XTEST (press and release together, to the focused window) and stops when the first frame louder
// than the threshold plays. Timed at a card's pace, which is the user's wait, and unpaced, which leaves
// the program's own reaction. The song is written without its half second of silence before the first
// beat, so that it sounds from wherever the play starts.
//
// Each timing reports the median of its presses (medianMs) and every press's figure in its label, and,
// at a card's pace, the drop-outs heard while the song plays: reads of the card that waited for frames
// already due (dropOuts, longestDropOutMs; a card that woke late itself finds them waiting, which is no
// drop-out). What the benchmark's card held when the key went out (the pipe's bytes and the frames the
// card had read ahead of its clock) is measured at each press: queuedMs, and lessQueuedMs the median of
// each press's wait less its own queue. The rest is the program's reaction (the unpaced figure), the
// device's queued periods and the file plug-in's buffer, which a card's queue has as well.
//
// The program at rest (idleWithASongOpenAndPaused): a song open, analysed and paused, playing silence into
// the card at its pace, watched for a minute without any input or display heartbeat: its wake-ups per
// second (each thread's voluntary context switches), the message thread's among them, and its CPU time.
//
// Needs an X display (cmake/run-on-own-display). No other program opens this application's songs, so
// there is no peer to run beside it.

#include <Vendrall/Application/InstanceChannel.h>
#include <Vendrall/Application/Startup/EndToEndTestSupport.h>
#include <Vendrall/Application/Startup/ScenarioSong.h>
#include <Vendrall/Features/MainWindow/TopBar.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace ostrel::Vendrall::testing;
namespace gs = ostrel::Vendrall::generatedsongs;
using ostrel::Vendrall::Views::TopBar;

// A run that takes longer than this failed.
constexpr double giveUpSeconds = 120.0;

/** The scenario song made three minutes long: its verse and chorus 48 bars each (100 bars in all). */
const gs::Song& song()
{
    static const gs::Song threeMinutes = []
    {
        auto spec = scenarioSong().spec;
        spec.sectionBars = 48;
        spec.bars = spec.introBars + 2 * spec.sectionBars;
        return gs::render (spec);
    }();
    return threeMinutes;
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

// A read this late past the due time of its first frame counts as a drop-out: beyond a wake-up's jitter.
constexpr double dropOutSlackMs = 1.0;

/** The rate of the frames the file plug-in writes. */
constexpr double recordingRate = 44100.0;

/**
    The sound card the program plays into. ALSA's file plug-in writes what the program plays, 16-bit stereo
    frames, into a named pipe, which this reads. At a card's pace it reads them at the card's rate and notes
    each frame's sound when the card's clock reaches it: the pipe then holds the program to that rate, as a
    card does. Unpaced it takes them as fast as the program makes them, as ALSA's null device under the
    plug-in does (some 500 times the rate here), which leaves the program's own reaction. The pipe is cut to
    one page (1024 frames), the least the system allows, so that it adds little to the card's queue: through
    an end of its own opened before the program's, since a pipe that holds more than that cannot be cut,
    and a program that writes first keeps it full (at its default 64 KiB, 371 ms of queue).
*/
class SoundCard
{
public:
    SoundCard (const juce::File& pipeFile, bool atCardPace)
        : paced (atCardPace), pipe (pipeFile, [this] (int input) { play (input); })
    {
        if (pipe.isReady())
            sizer = ::open (pipeFile.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
        cut = sizer >= 0 && fcntl (sizer, F_SETPIPE_SZ, pipeBytes) >= 0;
    }

    ~SoundCard()
    {
        if (sizer >= 0)
            ::close (sizer);
    }

    bool isReady() const { return pipe.isReady() && cut; }

    /** Milliseconds of sound the card held beyond its clock: the pipe's bytes and, at its pace, the frames
        it had read before they were due. */
    double queuedMs() const
    {
        int bytes = 0;
        if (ioctl (sizer, FIONREAD, &bytes) != 0)
            bytes = 0;
        double ahead = 0.0;
        if (paced && started.load() > 0.0)
            ahead = std::max (0.0, static_cast<double> (framesRead.load()) * 1000.0 / recordingRate -
                                       (juce::Time::getMillisecondCounterHiRes() - started.load()));
        return bytes / 4 * 1000.0 / recordingRate + ahead;
    }

    /** Forgets the sound heard so far: firstSound() then tells of sound after this moment only. */
    void listen()
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        listeningSince = now;
        firstSoundAt = 0.0;
        counting = true;
    }

    /** Stops counting drop-outs until the next listen(): the program's own start and stop are not played. */
    void stopCounting() { counting = false; }

    /** Drop-outs counted while listening, and the longest, in milliseconds. */
    int dropOutCount() const { return dropOuts; }
    double longestDropOutMs() const { return longestDropOut; }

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
        started = juce::Time::getMillisecondCounterHiRes();
        quietSince = started.load();
        framesRead = 0;
        // A quarter of the pipe, so that the card takes the frames about as they come due.
        std::array<juce::int16, 512> block{};
        for (;;)
        {
            const auto askedAt = juce::Time::getMillisecondCounterHiRes();
            const auto bytes = ::read (input, block.data(), sizeof (block));
            if (bytes <= 0)
                return;
            const auto readAt = juce::Time::getMillisecondCounterHiRes();
            // Frames that the program wrote after the card was due to play them: a drop-out on a card.
            // A card that woke late itself (a loaded machine) finds them waiting, which is no drop-out.
            const auto due = started + static_cast<double> (framesRead) * 1000.0 / recordingRate;
            if (paced && counting && framesRead > 0 && readAt - due > dropOutSlackMs &&
                readAt - askedAt > dropOutSlackMs)
            {
                ++dropOuts;
                longestDropOut = std::max (longestDropOut.load(), readAt - due);
            }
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

    static constexpr int pipeBytes = 4096;
    const bool paced;
    int sizer = -1;
    bool cut = false;
    std::atomic<double> started{0.0};
    std::atomic<juce::int64> framesRead{0};
    std::atomic<int> dropOuts{0};
    std::atomic<double> longestDropOut{0.0};
    std::atomic<bool> counting{false};
    std::atomic<double> listeningSince{0.0}, firstSoundAt{0.0}, lastSoundAt{0.0}, lastFrameAt{0.0},
        quietSince{0.0};
    NamedPipeReader pipe; // last, so that its thread ends before the rest goes
};

/**
    A home past the first start (so that no prompt covers the main view and takes a key), with an empty
    library, whose default device plays into the benchmark's card, and the program started in it. The
    card paces the program as on a user's machine: ALSA's null device alone would take a core of its own
    for its unpaced device thread. `ready` is false when the home could not be prepared.
*/
struct ProgramAtACard
{
    explicit ProgramAtACard (bool atCardPace) : card (home.folder.getChildFile ("played"), atCardPace)
    {
        seedPastFirstStart (config.getChildFile ("Vendrall.settings"),
                            config.getChildFile ("Library/Vendrall.library"));
        ready =
            card.isReady() && config.getChildFile ("Library/Vendrall.library").existsAsFile() &&
            writeAlsaConfiguration (home.folder.getChildFile ("home"), home.folder.getChildFile ("played"));
        if (ready)
            program = std::make_unique<ProgramRun> (juce::File (VENDRALL_EXECUTABLE), juce::StringArray(),
                                                    home.folder, home.folder.getChildFile ("output.txt"));
    }

    ScopedHome home;
    const juce::File config = home.folder.getChildFile ("home/.config/ostrel/Vendrall");
    SoundCard card;
    bool ready = false;
    std::unique_ptr<ProgramRun> program;
};

/** The program started at a card, or nothing when the home could not be prepared (the benchmark is then
    skipped with that reason). */
std::unique_ptr<ProgramAtACard> startAtACard (benchmark::State& state, bool atCardPace)
{
    auto atACard = std::make_unique<ProgramAtACard> (atCardPace);
    if (atACard->ready)
        return atACard;
    state.SkipWithError ("the home could not be prepared");
    return nullptr;
}

/** CPU milliseconds in a /proc stat file: user and system time, the 12th and 13th fields after the
    parenthesised name. */
double cpuOf (const juce::File& statFile)
{
    const auto stat = statFile.loadFileAsString().fromLastOccurrenceOf (")", false, false);
    const auto fields = juce::StringArray::fromTokens (stat, " ", {});
    const auto ticks = static_cast<double> (sysconf (_SC_CLK_TCK));
    return fields.size() > 13 ? (fields[12].getDoubleValue() + fields[13].getDoubleValue()) * 1000.0 / ticks
                              : 0.0;
}

/** CPU milliseconds of each of a process's live threads, summed by thread name, and of the whole process
    (its ended threads too) as "all". */
std::map<juce::String, double> threadCpu (pid_t pid)
{
    std::map<juce::String, double> cpu;
    const juce::File process ("/proc/" + juce::String (pid));
    for (const auto& task : process.getChildFile ("task").findChildFiles (juce::File::findDirectories, false))
        cpu[task.getChildFile ("comm").loadFileAsString().trim()] += cpuOf (task.getChildFile ("stat"));
    cpu["all"] = cpuOf (process.getChildFile ("stat"));
    return cpu;
}

/** A thread's wake-ups so far: the times it went to sleep (and so woke again), its voluntary context
    switches in its /proc status file. The scheduler's own switches, which a loaded machine makes, are not
    counted. */
double wakeupsOf (const juce::File& statusFile)
{
    for (const auto& line : juce::StringArray::fromLines (statusFile.loadFileAsString()))
        if (line.startsWith ("voluntary_ctxt_switches:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();
    return 0.0;
}

/** What a process's live threads did so far, by thread id: name, CPU milliseconds and wake-ups. */
struct ThreadTotals
{
    juce::String name;
    double cpuMs = 0.0;
    double wakeups = 0.0;
};

std::map<juce::String, ThreadTotals> threadTotals (pid_t pid)
{
    std::map<juce::String, ThreadTotals> totals;
    const juce::File process ("/proc/" + juce::String (pid));
    for (const auto& task : process.getChildFile ("task").findChildFiles (juce::File::findDirectories, false))
        totals[task.getFileName()] = {task.getChildFile ("comm").loadFileAsString().trim(),
                                      cpuOf (task.getChildFile ("stat")),
                                      wakeupsOf (task.getChildFile ("status"))};
    return totals;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.empty()           ? 0.0
           : values.size() % 2 != 0 ? values[middle]
                                    : (values[middle - 1] + values[middle]) / 2.0;
}

/** Each figure, in the order taken, with one decimal: the benchmark's label. */
std::string eachOf (const char* name, const std::vector<double>& values)
{
    juce::String text (name);
    for (const auto value : values)
        text << " " << juce::String (value, 1);
    return text.toStdString();
}

/** A connection of the benchmark's own to the display: keys sent through XTEST, as from a keyboard, to
    the focused window, and the window's pixels. */
class DisplayConnection
{
public:
    DisplayConnection() : display (XOpenDisplay (nullptr))
    {
        // A window that went between a query and a grab just gives no picture.
        XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
    }
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    DisplayConnection (const DisplayConnection&) = delete;
    DisplayConnection& operator= (const DisplayConnection&) = delete;

    bool isOpen() const { return display != nullptr; }

    /** Presses and releases the space bar; returns once the server has them. */
    void pressSpace()
    {
        const auto code = XKeysymToKeycode (display, XK_space);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XSync (display, False);
    }

    /** Every fourth pixel of every fourth row of the window as the server shows it; empty when it
        cannot be read. */
    std::vector<juce::uint32> grab (unsigned long window)
    {
        std::vector<juce::uint32> pixels;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes (display, window, &attributes) == 0)
            return pixels;
        auto* image = XGetImage (display, window, 0, 0, static_cast<unsigned int> (attributes.width),
                                 static_cast<unsigned int> (attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        grabWidth = (attributes.width + 3) / 4;
        for (int y = 0; y < attributes.height; y += 4)
            for (int x = 0; x < attributes.width; x += 4)
                pixels.push_back (static_cast<juce::uint32> (XGetPixel (image, x, y)));
        XDestroyImage (image);
        return pixels;
    }

    /** The width of the last grab, in its pixels. */
    int grabWidth = 0;

private:
    ::Display* display;
};

/** Keeps a grab as a screenshot under the name, so that what the clock stopped at can be looked at. */
void keepGrab (const std::vector<juce::uint32>& pixels, int width, const juce::String& name)
{
    if (width <= 0 || pixels.size() % static_cast<size_t> (width) != 0)
        return;
    juce::Image image (juce::Image::RGB, width, static_cast<int> (pixels.size()) / width, false);
    for (size_t i = 0; i < pixels.size(); ++i)
        image.setPixelAt (static_cast<int> (i) % width, static_cast<int> (i) / width,
                          juce::Colour (pixels[i] | 0xff000000u));
    keepScreenshot (image, name);
}

/** The share of pixels in which two grabs differ (1 when their sizes differ). */
double differingShare (const std::vector<juce::uint32>& a, const std::vector<juce::uint32>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1.0;
    size_t different = 0;
    for (size_t i = 0; i < a.size(); ++i)
        different += a[i] != b[i] ? 1 : 0;
    return static_cast<double> (different) / static_cast<double> (a.size());
}

/** Whether a grab shows the top bar's logo and icons at their own brightness: the loading overlay covers
    them, dimmed. The project is stored while it still shows, and it may stand still for a while before
    the analysed view comes (the message thread builds the views). */
bool showsTopBar (const std::vector<juce::uint32>& pixels, int width)
{
    const auto rows = std::min<size_t> (static_cast<size_t> (TopBar::barHeight / 4),
                                        pixels.size() / static_cast<size_t> (std::max (1, width)));
    juce::uint32 brightest = 0;
    for (size_t i = 0; i < rows * static_cast<size_t> (width); ++i)
        brightest =
            std::max ({brightest, (pixels[i] >> 16) & 0xffu, (pixels[i] >> 8) & 0xffu, pixels[i] & 0xffu});
    // The logo's grey is above 0.4 of full brightness, dimmed below 0.25.
    return brightest > static_cast<juce::uint32> (0.33 * 255);
}

/** How long a picture stays the same before it counts as the last one: the end-to-end tests' settling. */
constexpr double settledMs = 300.0;
/** The pause between two grabs: a third of a 60 Hz frame keeps the clock near a frame's resolution, and
    the cores go to the program meanwhile. Grabbing without a pause took as much CPU as the program and
    made each hand-over 0.15 to 0.40 s slower on the loaded machine. */
constexpr int grabPauseMilliseconds = 5;
/** The share of pixels in which a grab may differ from the analysed view's last picture and show it. */
constexpr double shownShare = 0.01;

/** Waits until the program has started past its prompts and shows its window; 0 when it did not. */
unsigned long waitForStartedWindow (ProgramRun& program)
{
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
        return 0;
    return window;
}

void handOverToAnalysedSong (benchmark::State& state)
{
    DisplayConnection display;
    if (!display.isOpen())
    {
        state.SkipWithError ("needs an X display");
        return;
    }
    song(); // made before the clock runs
    DisplayHeartbeat heartbeat;
    const auto atACard = startAtACard (state, true);
    if (atACard == nullptr)
        return;
    const auto& home = atACard->home;
    auto& program = *atACard->program;
    const auto data = atACard->config.getChildFile ("Library/data");
    const auto stored = [&]
    { return data.findChildFiles (juce::File::findFiles, true, "project.ovt").size(); };
    const auto window = waitForStartedWindow (program);
    if (window == 0 || !waitUntilIdle (window))
    {
        state.SkipWithError ("the program did not start");
        return;
    }

    std::vector<double> passedOnMs, storedMs, shownMs, settledAtMs;
    std::map<juce::String, double> cpuMs; // the mean of the runs, by thread name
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
        const auto cpuBefore = threadCpu (program.pid);
        // Every grab with its time, until the analysis is stored and the picture has stayed the same.
        std::vector<std::pair<double, std::vector<juce::uint32>>> grabs;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ProgramRun handover (juce::File (VENDRALL_EXECUTABLE), {file.getFullPathName()}, home.folder,
                             home.folder.getChildFile ("handover.txt"));
        double passedOn = 0.0, storedAt = 0.0, sameSince = 0.0;
        for (;;)
        {
            auto pixels = display.grab (window);
            const auto now = juce::Time::getMillisecondCounterHiRes() - start;
            if (now > giveUpSeconds * 1000.0)
            {
                state.SkipWithError ("the song was not analysed");
                return;
            }
            if (passedOn == 0.0 && !handover.isRunning())
                passedOn = now;
            if (storedAt == 0.0 && stored() > before)
                storedAt = now;
            if (pixels.empty())
                continue;
            // Only the grabs that changed are kept, each with the time it was first seen.
            if (grabs.empty() || pixels != grabs.back().second)
            {
                grabs.emplace_back (now, std::move (pixels));
                sameSince = now;
            }
            if (storedAt != 0.0 && now - sameSince >= settledMs &&
                showsTopBar (grabs.back().second, display.grabWidth))
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (grabPauseMilliseconds));
        }
        const auto& last = grabs.back().second;
        // The first grab from which on every grab shows the analysed view.
        auto shown = grabs.size() - 1;
        while (shown > 0 && differingShare (grabs[shown - 1].second, last) <= shownShare)
            --shown;
        if (shown > 0)
            keepGrab (grabs[shown - 1].second, display.grabWidth,
                      "handover-" + juce::String (run) + "-before");
        keepGrab (grabs[shown].second, display.grabWidth, "handover-" + juce::String (run) + "-shown");
        keepGrab (last, display.grabWidth, "handover-" + juce::String (run) + "-last");
        for (const auto& [name, ms] : threadCpu (program.pid))
            cpuMs[name] += (ms - (cpuBefore.count (name) != 0 ? cpuBefore.at (name) : 0.0)) /
                           static_cast<double> (state.max_iterations);
        passedOnMs.push_back (passedOn);
        storedMs.push_back (storedAt);
        shownMs.push_back (grabs[shown].first);
        settledAtMs.push_back (grabs.back().first);
        state.SetIterationTime (grabs[shown].first / 1000.0);
    }
    state.counters["medianMs"] = median (shownMs);
    state.counters["passedOnMs"] = median (passedOnMs);
    state.counters["storedMs"] = median (storedMs);
    state.counters["settledMs"] = median (settledAtMs);
    state.SetLabel (eachOf ("shown", shownMs) + ";" + eachOf (" stored", storedMs));
    for (const auto& [name, ms] : cpuMs)
        if (ms >= 5.0)
            state.counters[("cpuMs:" + name.replaceCharacter (' ', '_')).toStdString()] = ms;
}

void playKeyToFirstSound (benchmark::State& state, bool atCardPace)
{
    DisplayConnection display;
    if (!display.isOpen())
    {
        state.SkipWithError ("needs an X display");
        return;
    }
    DisplayHeartbeat heartbeat;
    const auto atACard = startAtACard (state, atCardPace);
    if (atACard == nullptr)
        return;
    const auto& home = atACard->home;
    auto& card = atACard->card;
    auto& program = *atACard->program;
    const auto window = waitForStartedWindow (program);
    if (window == 0)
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

    std::vector<double> waits, queued, lessQueued;
    for (auto _ : state)
    {
        // Nothing of the last play still sounds: a fifth of a second of silence played, the window still.
        if (!waitUntil ([&] { return card.hasBeenQuietFor (200.0); }) || !waitUntilIdle (window))
        {
            state.SkipWithError ("the program did not go quiet");
            return;
        }
        card.listen();
        // The clock starts before the key goes out, and what the card holds is read at that moment.
        const auto queue = card.queuedMs();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        display.pressSpace();
        if (!waitUntil ([&] { return card.firstSound() != 0.0; }, static_cast<int> (giveUpSeconds * 1000.0)))
        {
            state.SkipWithError ("nothing was played");
            return;
        }
        const double waited = card.firstSound() - start;
        waits.push_back (waited);
        queued.push_back (queue);
        lessQueued.push_back (waited - queue);
        state.SetIterationTime (waited / 1000.0);
        // A second of the song, for the drop-outs.
        juce::Thread::sleep (1000);
        card.stopCounting();
        if (!pressKey (window, "space"))
        {
            state.SkipWithError ("the key could not be sent");
            return;
        }
    }
    // The median of the presses, which a late wake-up of a loaded machine moves less than the mean.
    state.counters["medianMs"] = median (waits);
    state.counters["queuedMs"] = median (queued);
    state.counters["lessQueuedMs"] = median (lessQueued);
    state.SetLabel (eachOf ("presses", waits) + ";" + eachOf (" queued", queued));
    state.counters["dropOuts"] = card.dropOutCount();
    state.counters["longestDropOutMs"] = card.longestDropOutMs();
}

/** How long the idle program is watched: long enough that its timers of a second and more show. */
constexpr int idleSeconds = 60;

/**
    The program at rest: a song open, analysed and paused, the window untouched, playing into a card at its
    pace (the device thread plays silence, as on a user's machine). Over a minute, each thread's wake-ups
    and CPU time, by name; the message thread is the process's first. No display heartbeat runs meanwhile:
    the program's own reasons to wake are what is counted.
*/
void idleWithASongOpenAndPaused (benchmark::State& state)
{
    const auto atACard = startAtACard (state, true);
    if (atACard == nullptr)
        return;
    const auto& home = atACard->home;
    auto& program = *atACard->program;
    {
        // Only while the song is handed over and shown, so that no event waits unseen for the benchmark.
        DisplayHeartbeat heartbeat;
        const auto window = waitForStartedWindow (program);
        juce::Image shown;
        if (window == 0 ||
            !handOverAndWaitForAnalysis (home.folder,
                                         {home.folder.getChildFile ("song.wav"),
                                          [] (const juce::File& file) { return writeSong (file, 1); }},
                                         window, "idle-song-analysed", shown))
        {
            state.SkipWithError ("the song was not analysed");
            return;
        }
    }

    const auto name = [&] (const juce::String& tid, const ThreadTotals& totals)
    { return tid == juce::String (program.pid) ? juce::String ("message thread") : totals.name; };
    std::map<juce::String, double> wakeupsPerSecond, cpuMs;
    double allWakeupsPerSecond = 0.0, allCpuMs = 0.0, messageWakeupsPerSecond = 0.0;
    for (auto _ : state)
    {
        const auto before = threadTotals (program.pid);
        const auto cpuBefore = cpuOf (juce::File ("/proc/" + juce::String (program.pid) + "/stat"));
        std::this_thread::sleep_for (std::chrono::seconds (idleSeconds));
        const auto after = threadTotals (program.pid);
        allCpuMs = cpuOf (juce::File ("/proc/" + juce::String (program.pid) + "/stat")) - cpuBefore;
        allWakeupsPerSecond = 0.0;
        for (const auto& [tid, totals] : after)
        {
            const auto earlier = before.find (tid);
            const auto woken = totals.wakeups - (earlier != before.end() ? earlier->second.wakeups : 0.0);
            const auto used = totals.cpuMs - (earlier != before.end() ? earlier->second.cpuMs : 0.0);
            const auto wakeups = woken / idleSeconds;
            allWakeupsPerSecond += wakeups;
            wakeupsPerSecond[name (tid, totals)] += wakeups;
            cpuMs[name (tid, totals)] += used;
            if (tid == juce::String (program.pid))
                messageWakeupsPerSecond = wakeups;
        }
        state.SetIterationTime (idleSeconds);
    }
    state.counters["wakeupsPerSecond"] = allWakeupsPerSecond;
    state.counters["messageThreadWakeupsPerSecond"] = messageWakeupsPerSecond;
    state.counters["cpuSeconds"] = allCpuMs / 1000.0;
    state.counters["cpuShareOfACore"] = allCpuMs / 1000.0 / idleSeconds;
    juce::String label;
    for (const auto& [thread, wakeups] : wakeupsPerSecond)
        if (wakeups >= 0.05 || cpuMs[thread] >= 5.0)
            label << thread << " " << juce::String (wakeups, 1) << "/s " << juce::String (cpuMs[thread], 0)
                  << " ms; ";
    state.SetLabel (label.toStdString());
}

} // namespace

BENCHMARK (idleWithASongOpenAndPaused)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (1);
BENCHMARK (handOverToAnalysedSong)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (playKeyToFirstSound, atCardPace, true)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (8);
BENCHMARK_CAPTURE (playKeyToFirstSound, unpaced, false)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (8);
