#pragma once

// What the tests that start the built program share: running the X tools (xdotool, xwininfo) on the
// test's own display, finding the program's window, clicking and keying into it, comparing and keeping
// what it showed, the display heartbeat beside it, songs written and handed over to the program, and
// reading the library the program left. The including test defines VENDRALL_EXECUTABLE (the program),
// VENDRALL_STARTUP_SCREENSHOTS (where screenshots go) and VENDRALL_DISPLAY_HEARTBEAT (the heartbeat
// program).

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Application/InstanceChannel.h>
#include <Vendrall/Library/Database/LibraryDatabase.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Features/MainWindow/TopBar.h>
#include <dsp/vector/MathConstants.h>
#include <ui/testing/WindowPicture.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::Vendrall::testing
{

/** Writes settings with every start-up prompt off, changed further by the caller, and an empty library (a
    new one would bring the demo project in), so that the program starts past its first start. */
inline void seedPastFirstStart (const juce::File& settingsFile, const juce::File& libraryDatabase,
                                const std::function<void (Model::Model&)>& adjust = {})
{
    ASSERT_TRUE (writeSettingsPastFirstStart (settingsFile, adjust));
    if (!libraryDatabase.existsAsFile())
    {
        LibraryDatabase database (libraryDatabase);
        ASSERT_EQ (database.getStatus().code, LibraryDatabase::ok);
    }
}

/** Runs a program with arguments and returns what it wrote, or nothing when it failed to run, failed or
    did not end within the time (by default: it hangs). Started without a copy of this process (posix_spawn):
   the fork of a sanitized test copies its page tables, and tests run tools many times a second while they
   wait. */
inline std::optional<juce::String> runTool (const juce::StringArray& arguments,
                                            int timeoutMilliseconds = programHangsMilliseconds)
{
    const SpawnArguments argv (arguments);
    if (argv.isEmpty())
        return std::nullopt;

    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = posix_spawnp (&pid, argv.getProgram(), &actions, nullptr, argv.get(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);
    if (!started)
    {
        ::close (ends[0]);
        return std::nullopt;
    }

    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);
    auto remaining = [end]
    {
        return static_cast<int> (
            std::max<juce::int64> (0, juce::int64 (end) - juce::Time::getMillisecondCounter()));
    };
    std::string output;
    bool timedOut = false;
    for (;;)
    {
        pollfd readable{ends[0], POLLIN, 0};
        const int ready = ::poll (&readable, 1, remaining());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
        {
            timedOut = ready == 0;
            break;
        }
        char buffer[4096];
        const auto got = ::read (ends[0], buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output.append (buffer, static_cast<size_t> (got));
    }
    ::close (ends[0]);

    int status = 0;
    bool ended = false;
    while (!timedOut && !(ended = ::waitpid (pid, &status, WNOHANG) == pid))
    {
        if (remaining() == 0)
            timedOut = true;
        else
            juce::Thread::sleep (1);
    }
    if (!ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        return std::nullopt;
    }
    if (!WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;
    return juce::String::fromUTF8 (output.data(), static_cast<int> (output.size()));
}

/** How many high-resolution spectrograms the program has made ready for its piano roll. The piano roll
    draws the coarse spectrogram until the next one is ready, which on a loaded machine comes seconds after
    its picture has settled: a picture that later ones are compared with is taken after it. */
inline int countSpectrogramsReady (const ProgramRun& program)
{
    return program.linesAfter ("High-resolution spectrogram ready").size();
}

/** The first visible top-level window of the process, or 0. */
inline unsigned long findVisibleWindow (pid_t pid)
{
    const auto found = runTool ({"xdotool", "search", "--onlyvisible", "--pid", juce::String (pid)});
    if (!found.has_value())
        return 0;
    return static_cast<unsigned long> (juce::StringArray::fromLines (found->trim())[0].getLargeIntValue());
}

/** The window's place on the screen while the server shows it; empty otherwise. */
inline juce::Rectangle<int> getViewableBounds (unsigned long window)
{
    const auto info = runTool ({"xwininfo", "-id", juce::String (window)});
    if (!info.has_value() || !info->contains ("IsViewable"))
        return {};
    auto value = [&info] (const char* key)
    {
        return info->fromFirstOccurrenceOf (key, false, false)
            .upToFirstOccurrenceOf ("\n", false, false)
            .getIntValue();
    };
    return {value ("Absolute upper-left X:"), value ("Absolute upper-left Y:"), value ("Width:"),
            value ("Height:")};
}

/** How many pixels of the area differ between two pictures of grabWindow. */
inline int countDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    if (area.isEmpty())
        return 0;
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    int different = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* lineA = reinterpret_cast<const juce::PixelARGB*> (first.getLinePointer (y));
        const auto* lineB = reinterpret_cast<const juce::PixelARGB*> (second.getLinePointer (y));
        // Tests compare pictures many times a second while they wait, most of them the same.
        if (std::memcmp (lineA + area.getX(), lineB + area.getX(),
                         static_cast<size_t> (area.getWidth()) * sizeof (juce::PixelARGB)) == 0)
            continue;
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (lineA[x].getNativeARGB() != lineB[x].getNativeARGB())
                ++different;
    }
    return different;
}

/** The smallest rectangle holding every pixel in which the two pictures differ. */
inline juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({x, y, 1, 1});
    return area;
}

/** Clicks at a point of the window, in its own coordinates. */
inline bool clickInWindow (unsigned long window, juce::Point<int> point)
{
    return runTool ({"xdotool", "mousemove", "--window", juce::String (window), juce::String (point.x),
                     juce::String (point.y), "click", "1"})
        .has_value();
}

/** xdotool's steps that press the first button and wait until the display server has taken the press.
    The server stamps input with its own clock as it takes it, and the program measures holds and drags by
    those stamps: a server kept off the processors took a press and the moves after it at once, with one
    stamp, and the drag stayed a press. A question on the same connection (where the pointer is) comes
    back only after the press was taken, so a pause after it is a pause by the server's clock too. */
inline const juce::StringArray pressButtonAndWait{"mousedown", "1", "getmouselocation"};

/** Presses the button at `from`, drags to `to` through the middle and releases it there, a tenth of a
    second between the steps, as a hand does. */
inline bool dragInWindow (unsigned long window, juce::Point<int> from, juce::Point<int> to)
{
    const auto w = juce::String (window);
    const auto middle = (from + to) / 2;
    juce::StringArray steps{"xdotool", "mousemove",           "--window",
                            w,         juce::String (from.x), juce::String (from.y)};
    steps.addArray (pressButtonAndWait);
    steps.addArray ({"sleep", "0.1", "mousemove", "--window", w, juce::String (middle.x),
                     juce::String (middle.y), "sleep", "0.1", "mousemove", "--window", w, juce::String (to.x),
                     juce::String (to.y), "sleep", "0.1", "mouseup", "1"});
    return runTool (steps).has_value();
}

/** Sends a key press such as "ctrl+q" to the window. */
inline bool pressKey (unsigned long window, const juce::String& keys)
{
    return runTool ({"xdotool", "key", "--window", juce::String (window), keys}).has_value();
}

/** Where the screenshot kept under the name goes. */
inline juce::File screenshotFile (const juce::String& name)
{
    return juce::File (VENDRALL_STARTUP_SCREENSHOTS).getChildFile (name + ".png");
}

inline void keepScreenshot (const juce::Image& image, const juce::String& name)
{
    // A window that went before it was grabbed leaves nothing to keep.
    if (!image.isValid())
        return;
    const auto file = screenshotFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** How long a window's picture stays the same before it counts as settled: twice the longest animation
    (the menus unfold in 150 ms). Two grabs in a row are not enough, since the program may draw more slowly
    than the test grabs (under the sanitizers and a parallel build) and an animation then looks still
    between two of its frames. */
constexpr juce::uint32 settledMilliseconds = 300;

/** The pause between two pictures while a window settles: six of them still see an animation's frames,
    and each picture is a few megabytes read from the server and compared. */
constexpr int settledPollMilliseconds = 50;

/** How a window is grabbed: by itself with the windows inside it, or as the screen over it. */
using WindowGrab = juce::Image (*) (unsigned long);

/** Grabs the window into picture until it has stayed the same for settledMilliseconds and the check (which
    reads picture) holds; a failure, saying what was seen last, when the program hangs first. */
inline ::testing::AssertionResult waitUntilSettled (unsigned long window, juce::Image& picture,
                                                    const std::function<bool()>& shows,
                                                    WindowGrab grab = ostrel::uitest::grabWindow)
{
    juce::uint32 unchangedSince = 0;
    int lastChange = 0;
    const bool settled = waitUntil (
        [&]
        {
            const auto previous = picture;
            picture = grab (window);
            const auto now = juce::Time::getMillisecondCounter();
            if (!picture.isValid())
                return false;
            lastChange =
                previous.isValid() ? countDifferentPixels (previous, picture, picture.getBounds()) : -1;
            if (unchangedSince == 0 || lastChange != 0)
            {
                unchangedSince = now;
                return false;
            }
            return now - unchangedSince >= settledMilliseconds && shows();
        },
        programHangsMilliseconds, settledPollMilliseconds);
    if (settled)
        return ::testing::AssertionSuccess();
    if (!picture.isValid())
        return ::testing::AssertionFailure() << "no picture of the window could be taken at the end";
    if (lastChange < 0)
        return ::testing::AssertionFailure() << "no two pictures of the window in a row could be taken";
    if (lastChange > 0 || juce::Time::getMillisecondCounter() - unchangedSince < settledMilliseconds)
        return ::testing::AssertionFailure()
               << "the window's picture never settled: the last two differed in " << lastChange << " pixels";
    return ::testing::AssertionFailure()
           << "the window's picture settled without showing what was waited for";
}

/** Whether the window settles before the program hangs: nothing is being drawn. */
inline ::testing::AssertionResult waitUntilIdle (unsigned long window)
{
    juce::Image picture;
    return waitUntilSettled (window, picture, [] { return true; });
}

/** Closes the message on screen with Return, as a user would, once the window has the keyboard. */
inline void closeMessage (unsigned long window)
{
    ASSERT_TRUE (runTool ({"xdotool", "windowfocus", "--sync", juce::String (window)}).has_value());
    ASSERT_TRUE (clickInWindow (window, {20, 100}));
    ASSERT_TRUE (pressKey (window, "Return"));
}

/** Quits the program through its key, once its window is idle, and expects it to end cleanly. The
    framework serves the display's events when its connection becomes readable; events that a synchronous
    request made meanwhile (a window resized while a song's views are built) has already read wait in the
    client library's queue for the next event, and sent keys come all at once, with nothing after them. */
inline void quitWithKey (unsigned long window, ProgramRun& program)
{
    EXPECT_TRUE (waitUntilIdle (window));
    ASSERT_TRUE (pressKey (window, "ctrl+q"));
    EXPECT_EQ (program.waitForExit(), std::optional<int> (0)) << program.getOutput();
}

/** Grabs the window into picture until the check (which reads picture) holds; a failure, naming where the
    last picture is kept, when the program hangs first. The last picture is kept as a screenshot under the
    name. */
inline ::testing::AssertionResult waitForPicture (unsigned long window, const juce::String& name,
                                                  juce::Image& picture, const std::function<bool()>& shows)
{
    const bool seen = waitUntil (
        [&]
        {
            picture = ostrel::uitest::grabWindow (window);
            return picture.isValid() && shows();
        });
    keepScreenshot (picture, name);
    if (seen)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the window never showed what was waited for; the last picture is "
           << screenshotFile (name).getFullPathName();
}

/** Whether two colours differ by at most 2 in each channel: rounding of the blend. */
inline bool isNear (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 &&
           std::abs (a.getBlue() - b.getBlue()) <= 2;
}

/** How many pixels of the area lie within a blend's rounding of the colour. */
inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isNear (image.getPixelAt (x, y), colour) ? 1 : 0;
    return count;
}

/** How many times the colour changes, by more than a blend's rounding, down a column of the picture
    between the rows: the borders of the keys a keyboard shows there. */
inline int countColourChangesDown (const juce::Image& image, int x, int top, int bottom)
{
    int changes = 0;
    for (int y = top + 1; y < bottom; ++y)
        changes += isNear (image.getPixelAt (x, y - 1), image.getPixelAt (x, y)) ? 0 : 1;
    return changes;
}

/** How many visible top-level windows the process has. */
inline int countVisibleWindows (pid_t pid)
{
    const auto found = runTool ({"xdotool", "search", "--onlyvisible", "--pid", juce::String (pid)});
    return found.has_value() ? juce::StringArray::fromLines (found->trim()).size() : 0;
}

/** Grabs the window until its picture has settled and the check (which reads picture) holds; a failure,
    saying what was seen last and where the last picture is kept, when the program hangs first. The last
    picture is kept as a screenshot under the name. */
inline ::testing::AssertionResult waitForSettledPicture (unsigned long window, const juce::String& name,
                                                         juce::Image& picture,
                                                         const std::function<bool()>& shows,
                                                         WindowGrab grab = ostrel::uitest::grabWindow)
{
    picture = {};
    auto seen = waitUntilSettled (window, picture, shows, grab);
    keepScreenshot (picture, name);
    if (!seen)
        seen << "; the last picture is " << screenshotFile (name).getFullPathName();
    return seen;
}

/** Whether the top bar's logo and icons show at their own brightness: every start-up prompt covers them,
    dimmed or hidden. */
inline bool showsTopBar (const juce::Image& picture)
{
    float brightest = 0.0f;
    for (int y = 0; y < Views::TopBar::barHeight; ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            brightest = std::max (brightest, picture.getPixelAt (x, y).getBrightness());
    // The logo's grey is above 0.4 of full brightness, dimmed below 0.25.
    return brightest > 0.33f;
}

/**
    Once the program has begun the post-launch step and its prompt covers the window (still for two
    pictures in a row), keeps the picture under the name and closes the prompt with Escape, as a user
    would.
*/
inline void closePromptOfStep (ProgramRun& program, unsigned long window, const juce::String& step,
                               const juce::String& name, juce::Image& shown)
{
    ASSERT_TRUE (waitUntil ([&] { return program.linesAfter ("Post-launch step: ").contains (step); }))
        << program.getOutput();
    ASSERT_TRUE (waitForSettledPicture (window, name, shown, [&] { return !showsTopBar (shown); })) << step;
    // A click on an empty spot of the prompt gives it the keyboard, which it may not have had while the
    // window was not yet the active one.
    ASSERT_TRUE (runTool ({"xdotool", "windowfocus", "--sync", juce::String (window)}).has_value());
    ASSERT_TRUE (clickInWindow (window, {20, 100}));
    ASSERT_TRUE (pressKey (window, "Escape"));
}

/**
    Closes the first start's prompts in their order, each with Escape once it covers the window, and keeps
    a picture of each. ALSA's null device has a capture side too, so the device is open for input and
    output: the feedback warning comes last, over the welcome overlay, which is closed after it. Then the
    window shows the demo song, uncovered.
*/
inline void closeFirstStartPrompts (ProgramRun& program, unsigned long window, juce::Image& uncovered,
                                    const juce::String& screenshotPrefix)
{
    juce::Image shown;
    for (const auto* step : {"what's new", "initial audio settings", "feedback warning", "welcome"})
    {
        closePromptOfStep (program, window, step,
                           screenshotPrefix + juce::String (step).replace (" ", "-").replace ("'", ""),
                           shown);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    ASSERT_TRUE (waitForSettledPicture (window, screenshotPrefix + "done", uncovered,
                                        [&] { return showsTopBar (uncovered); }))
        << program.getOutput();
}

/** A shown top-level window of the process other than the one given, wider than a tooltip, or 0: a
    dialog. */
inline unsigned long findOtherWindow (pid_t pid, unsigned long except)
{
    const auto found = runTool ({"xdotool", "search", "--onlyvisible", "--pid", juce::String (pid)});
    unsigned long other = 0;
    for (const auto& line : juce::StringArray::fromLines (found.value_or ("").trim()))
    {
        const auto window = static_cast<unsigned long> (line.getLargeIntValue());
        if (window != 0 && window != except && getViewableBounds (window).getWidth() > 100)
            other = window;
    }
    return other;
}

/** The samples as a 16-bit WAV file at the rate, with the RIFF information given; false when the file could
    not be written. */
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate,
                      const juce::StringPairArray& information = {})
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (file), rate, static_cast<unsigned int> (samples.getNumChannels()), 16,
        information, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

/** A tone over a kick drum at 120 beats per minute, six seconds unless told, as a WAV file at 44.1 kHz in
    stereo unless told: a song with a clear beat whose analysis takes little time. */
inline bool writeBeatSong (const juce::File& file, int seconds = 6, double rate = 44100.0, int channels = 2)
{
    constexpr double twoPi = ostf::MathConstants<double>::twoPi;
    juce::AudioBuffer<float> song (channels, static_cast<int> (seconds * rate));
    for (int i = 0; i < song.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const double sinceBeat = std::fmod (t, 0.5);
        const auto v = static_cast<float> (0.3 * std::sin (twoPi * 220 * t) +
                                           0.5 * std::exp (-sinceBeat * 60) * std::sin (twoPi * 60 * t));
        for (int c = 0; c < channels; ++c)
            song.setSample (c, i, v);
    }
    return writeWav (file, song, rate);
}

/** The projects the library below the test's home folder has stored, one per song. */
inline juce::Array<juce::File> storedProjects (const juce::File& homeFolder)
{
    return homeFolder.getChildFile ("home/.config/ostrel/Vendrall/Library/data")
        .findChildFiles (juce::File::findFiles, true, "project.ovt");
}

/** Whether the project file is whole: one the program reads back. */
inline bool isLoadableProject (const juce::File& project)
{
    juce::FileInputStream stream (project);
    return stream.openedOk() && ostrel::Vendrall::Model::File::readProject (stream).status ==
                                    ostrel::Vendrall::ProjectFileContent::ok;
}

/** Starts the program under the test's home, its output going to the named file there, and waits until its
    start is through (its instance channel served, its post-launch sequence ended) or it has ended. */
inline std::unique_ptr<ProgramRun> startPastItsStart (const juce::File& homeFolder,
                                                      const juce::String& outputName)
{
    const auto socket = InstanceChannel::getSocketFile ("Vendrall");
    auto program = std::make_unique<ProgramRun> (juce::File (VENDRALL_EXECUTABLE), juce::StringArray(),
                                                 homeFolder, homeFolder.getChildFile (outputName));
    EXPECT_TRUE (waitUntil (
        [&]
        {
            return (InstanceChannel::isServed (socket) &&
                    program->getOutput().contains ("Post-launch sequence ended")) ||
                   !program->isRunning();
        }))
        << program->getOutput();
    return program;
}

/** Hands the file over to the running program by a second start, as a file manager would, and expects that
    start to end at once; its output goes to the named file in the test's home folder. */
inline void handOver (const juce::File& homeFolder, const juce::File& file,
                      const juce::String& outputName = "handover.txt")
{
    ProgramRun handover (juce::File (VENDRALL_EXECUTABLE), {file.getFullPathName()}, homeFolder,
                         homeFolder.getChildFile (outputName));
    EXPECT_EQ (handover.waitForExit(), std::optional<int> (0)) << handover.getOutput();
}

/** A song a test hands over: the file, and what writes the song into it (false when it could not). */
struct SongToHandOver
{
    juce::File file;
    std::function<bool (const juce::File&)> write;
    juce::String outputName = "handover.txt"; // the second start's output, in the home folder
};

/**
    Writes the song anew (its folder made first), hands it over to the running program, and waits until the
    library holds one project more than before, every one of them whole, and the window's picture has
    settled showing what the check asks for (the check reads picture). The last picture is kept as a
    screenshot under the name. False when the song could not be written or the wait limit passed first.
*/
inline ::testing::AssertionResult handOverAndWaitForAnalysis (
    const juce::File& homeFolder, const SongToHandOver& song, unsigned long window, const juce::String& name,
    juce::Image& picture, const std::function<bool()>& shows = [] { return true; })
{
    song.file.getParentDirectory().createDirectory();
    if (!song.write (song.file))
        return ::testing::AssertionFailure() << "could not write " << song.file.getFullPathName();
    const int before = storedProjects (homeFolder).size();
    handOver (homeFolder, song.file, song.outputName);
    const bool analysed =
        waitForSettledPicture (window, name, picture,
                               [&]
                               {
                                   const auto projects = storedProjects (homeFolder);
                                   return projects.size() == before + 1 &&
                                          std::all_of (projects.begin(), projects.end(), isLoadableProject) &&
                                          shows();
                               });
    if (!analysed)
        return ::testing::AssertionFailure() << "no analysis of " << song.file.getFileName() << " was shown";
    return ::testing::AssertionSuccess();
}

/** The display heartbeat (see its source) while a test runs: the program's input is served also when
    the framework has already read it in. It ends when its input, this object's pipe, closes. */
class DisplayHeartbeat
{
public:
    DisplayHeartbeat()
    {
        int ends[2];
        // Close-on-exec: programs the test starts must not hold the pipe open.
        if (pipe2 (ends, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2 (ends[0], STDIN_FILENO);
            execl (VENDRALL_DISPLAY_HEARTBEAT, VENDRALL_DISPLAY_HEARTBEAT, static_cast<char*> (nullptr));
            _exit (127);
        }
        close (ends[0]);
        input = ends[1];
    }

    ~DisplayHeartbeat()
    {
        if (input >= 0)
            close (input);
        if (pid > 0)
            waitpid (pid, nullptr, 0);
    }

private:
    pid_t pid = -1;
    int input = -1;
};

/** The first column of each row the statement selects, read with a connection of the test's own; empty
    while the program holds the database locked. */
inline juce::StringArray readColumn (const juce::File& database, const char* statementText)
{
    juce::StringArray values;
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2 (database.getFullPathName().toRawUTF8(), &connection, SQLITE_OPEN_READONLY,
                         nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2 (connection, statementText, -1, &statement, nullptr);
        while (sqlite3_step (statement) == SQLITE_ROW)
            values.add (reinterpret_cast<const char*> (sqlite3_column_text (statement, 0)));
        sqlite3_finalize (statement);
    }
    sqlite3_close (connection);
    return values;
}

/** Whether a thread of the process sleeps in a write into a full pipe, as the kernel names the place it
    waits ("pipe_write", "anon_pipe_write"). */
inline bool isWaitingInPipeWrite (pid_t pid)
{
    const juce::File tasks ("/proc/" + juce::String (pid) + "/task");
    for (const auto& task : tasks.findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("wchan").loadFileAsString().contains ("pipe_write"))
            return true;
    return false;
}

/**
    The sound card the program plays into. ALSA's file plug-in writes what the program plays, 16-bit stereo
    frames at 44.1 kHz, into a named pipe, which this object reads at the pace of a real card and keeps:
    ALSA's null device under the plug-in takes samples as fast as they come, and a pipe read at the card's
    rate holds the program to that rate.
*/
class PacedSoundCard
{
public:
    explicit PacedSoundCard (const juce::File& pipeFile)
        : pipe (pipeFile, [this] (int input) { play (input); })
    {
    }

    // A stalled card reads again, so that its thread ends with the pipe.
    ~PacedSoundCard() { closing = true; }

    bool isReady() const { return pipe.isReady(); }

    /** Everything played so far, as mono samples. */
    std::vector<float> getPlayed() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::vector<float> mono (frames.size() / 2);
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = (frames[2 * i] + frames[2 * i + 1]) / 65536.0f;
        return mono;
    }

    /** From now on the card takes no more frames, as a suspended sound server or a card pulled out: once
        the pipe is full, the program's write into it waits for as long as the card lives
        (isWaitingInPipeWrite). */
    void stall() { stalled = true; }

private:
    void play (int input)
    {
        // Until the test ends, which closes the pipe's writers (the program's end among them).
        readAtCardPace (
            input,
            [this] (const juce::int16* samples, size_t count)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                frames.insert (frames.end(), samples, samples + count);
            },
            [this] { return stalled.load() && !closing.load(); });
    }

    mutable std::mutex mutex;
    std::vector<juce::int16> frames;
    std::atomic<bool> stalled{false}, closing{false};
    NamedPipeReader pipe; // last, so that its thread ends before the frames go
};

} // namespace ostrel::Vendrall::testing
