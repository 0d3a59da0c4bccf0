#pragma once

// What the application's tests share: application objects made in the test's process, a home folder
// of the test's own, and runs of the built program in processes of their own.

#include <Vendrall/Application/Application.h>
#include <model/WritingDoor.h>
#include <model/ModelTestSupport.h>
#include <app/testing/ScopedEnvironment.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ostrel::Vendrall::testing
{

/**
    How long a test waits for what a program it started (or an application it made) says, before it counts
    the program as hung. A wait is never a guess at how long the work takes: a sanitized analysis of a
    four-minute song on a loaded two-processor machine took well over half a minute, so the bound is one
    that only a hang reaches. Every wait of the tests that start the program uses it; what measures a time
    is a benchmark.
*/
constexpr int programHangsMilliseconds = 10 * 60 * 1000;

/** Writes a model's settings file as the program does. */
inline bool saveSettingsFile (Model::Model& model, const juce::File& file)
{
    return writeFileSafely (file,
                            [&model] (juce::OutputStream& stream)
                            {
                                model.settings.save (stream, model.mixer);
                                return true;
                            });
}

/** Writes the settings of a later start, every start-up prompt off unless the caller changes it; false when
    the file could not be written. */
inline bool writeSettingsPastFirstStart (const juce::File& file,
                                         const std::function<void (Model::Model&)>& adjust = {})
{
    Model::Model model (nullptr);
    auto& settings = model.settings;
    settings.showWhatsNewScreenOnStartup.set (false);
    settings.showWelcomeScreenOnStartup.set (false);
    settings.searchForAmplitubeOnStartup.set (false);
    settings.showAudioFeedbackAvoidanceOnStartup.set (false);
    if (adjust)
        adjust (model);
    file.getParentDirectory().createDirectory();
    return saveSettingsFile (model, file);
}

/** An application object without the framework's start-up, made by the test. */
inline std::unique_ptr<Application> makeApplication (std::unique_ptr<Application::Builder> builder = nullptr)
{
    // The framework asserts that an application object belongs to a program with an application factory.
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    return std::make_unique<Application> (Application::Role::embedded, std::move (builder));
}

/** Polls until done reports true, pausing between two polls; false when the limit (by default: the
    program hangs) passed first. The caller says what it waited for and what it saw last. */
inline bool waitUntil (const std::function<bool()>& done, int limitMilliseconds = programHangsMilliseconds,
                       int pauseMilliseconds = 20)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limitMilliseconds);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (pauseMilliseconds);
    }
    return true;
}

/**
    Everything the application and the processes it starts write goes below one temporary folder: the
    home ("home", whose default ALSA device is the null one, so that nothing plays on a real card), the
    configuration and data folder below it, and the runtime folder ("run") of the instance channel.
*/
struct ScopedHome
{
    const juce::File folder{ostrel::modeltest::createTemporaryFolder ("vendrall-app")};
    const bool created =
        folder.getChildFile ("run").createDirectory() && folder.getChildFile ("home").createDirectory() &&
        folder.getChildFile ("home/.asoundrc").replaceWithText ("pcm.!default { type null }\n");
    ostrel::testing::ScopedEnvironment home{"HOME", folder.getChildFile ("home").getFullPathName()};
    ostrel::testing::ScopedEnvironment config{"XDG_CONFIG_HOME",
                                              folder.getChildFile ("home/.config").getFullPathName()};
    // A runtime folder is one that no one else may enter; one that others can is not used.
    const bool madePrivate = ::chmod (folder.getChildFile ("run").getFullPathName().toRawUTF8(), 0700) == 0;
    ostrel::testing::ScopedEnvironment runtime{"XDG_RUNTIME_DIR",
                                               folder.getChildFile ("run").getFullPathName()};

    ~ScopedHome() { folder.deleteRecursively(); }
};

/** The ALSA configuration of a test's home: the default device plays through a conversion to 16-bit
    stereo at 44.1 kHz into the file plug-in, which writes it raw into the file (a named pipe that the test
    reads as a sound card) before the null device drops it, and records from the null device (the file
    plug-in would write a recording into the file as well). */
inline bool writeAlsaConfiguration (const juce::File& home, const juce::File& recording)
{
    return home.getChildFile (".asoundrc")
        .replaceWithText ("pcm.!default {\n"
                          "    type asym\n"
                          "    playback.pcm {\n"
                          "        type plug\n"
                          "        slave { pcm \"played\" format S16_LE rate 44100 channels 2 }\n"
                          "    }\n"
                          "    capture.pcm \"null\"\n"
                          "}\n"
                          "pcm.played {\n"
                          "    type file\n"
                          "    slave.pcm \"null\"\n"
                          "    file \"" +
                          recording.getFullPathName() +
                          "\"\n"
                          "    format \"raw\"\n"
                          "}\n");
}

/**
    A named pipe and a thread that reads it: each time a writer opens the pipe, the thread hands the open
    end to the reading function, which reads until the writer closes it. ALSA's file plug-in writes into
    such a pipe, opening it anew with each start of the program's device.
*/
class NamedPipeReader
{
public:
    NamedPipeReader (const juce::File& pipeFile, std::function<void (int input)> readUntilClosed)
        : pipe (pipeFile), readOpened (std::move (readUntilClosed))
    {
        made = mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0;
        if (made)
            reader = std::thread ([this] { run(); });
    }

    ~NamedPipeReader()
    {
        stopping = true;
        // A reader waiting for a writer in open() or read() goes on once this has opened and closed the
        // pipe for writing.
        while (made && !finished)
        {
            const int end = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (end >= 0)
                ::close (end);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        if (reader.joinable())
            reader.join();
    }

    NamedPipeReader (const NamedPipeReader&) = delete;
    NamedPipeReader& operator= (const NamedPipeReader&) = delete;

    bool isReady() const { return made; }

private:
    void run()
    {
        while (!stopping)
        {
            const int input = ::open (pipe.getFullPathName().toRawUTF8(), O_RDONLY);
            if (input < 0)
                break;
            readOpened (input);
            ::close (input);
        }
        finished = true;
    }

    const juce::File pipe;
    const std::function<void (int)> readOpened;
    bool made = false;
    std::atomic<bool> stopping{false}, finished{false};
    std::thread reader;
};

/**
    Reads what a program plays into ALSA's file plug-in (16-bit stereo frames at 44.1 kHz, as
    writeAlsaConfiguration sets it) from the open end of the pipe at the pace of a real card, until the
    writer closes it, and hands each block of samples read to keep when there is one.
*/
inline void readAtCardPace (int input,
                            const std::function<void (const juce::int16* samples, size_t count)>& keep,
                            const std::function<bool()>& holdReading = {})
{
    constexpr juce::int64 rate = 44100;
    // The card's clock starts with the device's first samples.
    const auto started = std::chrono::steady_clock::now();
    juce::int64 framesRead = 0;
    std::array<juce::int16, 2048> block{};
    for (;;)
    {
        // A card that holds its reading takes no frames: the writer waits once the pipe is full.
        while (holdReading && holdReading())
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        const auto bytes = ::read (input, block.data(), sizeof (block));
        if (bytes <= 0)
            return;
        if (keep)
            keep (block.data(), static_cast<size_t> (bytes) / 2);
        framesRead += bytes / 4;
        std::this_thread::sleep_until (started + std::chrono::microseconds (framesRead * 1000000 / rate));
    }
}

/**
    A home whose programs play into a sound card that takes their samples at a real card's pace and drops
    them. ALSA's null device alone takes samples as fast as they come: a program's device thread then keeps
    a core busy for as long as the program runs, which was the largest part of what the tests that start
    programs cost the machine. A test that records what is played writes its own configuration over this one.
*/
struct ScopedProgramHome : ScopedHome
{
    NamedPipeReader card{folder.getChildFile ("card"), [] (int input) { readAtCardPace (input, {}); }};
    const bool paced =
        card.isReady() && writeAlsaConfiguration (folder.getChildFile ("home"), folder.getChildFile ("card"));
};

/**
    A small file system of the test's own, mounted on a new folder: one that the test fills up or makes
    read-only, which stops even a process that may write everywhere, as a full or read-only disk does.
    Mounting needs the right to mount (the tests run as root); without it isMounted() is false and the
    test says why it skips.
*/
class ScopedSmallFileSystem
{
public:
    explicit ScopedSmallFileSystem (size_t bytes = 1 << 20)
    {
        const auto options = "size=" + std::to_string (bytes) + ",mode=0755";
        mounted = folder != juce::File() &&
                  ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) == 0;
    }

    ~ScopedSmallFileSystem()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        folder.deleteRecursively();
    }

    ScopedSmallFileSystem (const ScopedSmallFileSystem&) = delete;
    ScopedSmallFileSystem& operator= (const ScopedSmallFileSystem&) = delete;

    bool isMounted() const noexcept { return mounted; }

    /** From now on nothing on it can be written. */
    bool makeReadOnly()
    {
        return mounted && ::mount (nullptr, folder.getFullPathName().toRawUTF8(), nullptr,
                                   MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    /** Writable again, as a disk that comes back. */
    bool makeWritable()
    {
        return mounted &&
               ::mount (nullptr, folder.getFullPathName().toRawUTF8(), nullptr, MS_REMOUNT, nullptr) == 0;
    }

    /** Fills it up to the given number of free bytes with one file; true when that is what is left. */
    bool leaveFree (juce::int64 bytes)
    {
        const auto filler = folder.getChildFile ("filler");
        const auto toFill = folder.getBytesFreeOnVolume() - bytes;
        if (toFill <= 0)
            return false;
        juce::MemoryBlock zeros (static_cast<size_t> (toFill), true);
        return filler.appendData (zeros.getData(), zeros.getSize());
    }

    /** Writes one file until the file system has no byte left; true when it ended full. */
    bool fill()
    {
        const auto path = folder.getChildFile ("filler").getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const std::string block (4096, 'x');
        for (;;)
        {
            if (::write (fd, block.data(), block.size()) < 0)
            {
                const bool full = errno == ENOSPC;
                ::close (fd);
                return full;
            }
        }
    }

    const juce::File folder{ostrel::modeltest::createTemporaryFolder ("vendrall-fs")};

private:
    bool mounted = false;
};

/** A program and its arguments as posix_spawn takes them: texts owned here and a list of them ending in
    null, valid as long as the object. */
class SpawnArguments
{
public:
    explicit SpawnArguments (const juce::StringArray& programAndArguments)
    {
        for (const auto& a : programAndArguments)
            texts.push_back (a.toStdString());
        for (auto& t : texts)
            pointers.push_back (t.data());
        pointers.push_back (nullptr);
    }

    SpawnArguments (const SpawnArguments&) = delete;
    SpawnArguments& operator= (const SpawnArguments&) = delete;

    bool isEmpty() const { return texts.empty(); }
    const char* getProgram() const { return pointers.front(); }
    char* const* get() const { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

/** One run of a program with this process's environment: its output goes to a file, its working folder is
    given. Killed (SIGKILL) if it still runs when the object goes: SIGTERM asks the program to quit, and a
    quit may wait for what a test holds. */
class ProgramRun
{
public:
    ProgramRun (const juce::File& program, const juce::StringArray& arguments,
                const juce::File& workingFolder, const juce::File& outputFile)
        : output (outputFile)
    {
        juce::StringArray programAndArguments (program.getFullPathName());
        programAndArguments.addArray (arguments);
        const SpawnArguments argv (programAndArguments);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addchdir_np (&actions, workingFolder.getFullPathName().toRawUTF8());
        if (posix_spawn (&pid, argv.getProgram(), &actions, nullptr, argv.get(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~ProgramRun()
    {
        terminate();
        reportThreadKills();
    }

    ProgramRun (const ProgramRun&) = delete;
    ProgramRun& operator= (const ProgramRun&) = delete;

    bool isRunning()
    {
        if (pid <= 0 || exitCode.has_value())
            return false;
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            return false;
        }
        return true;
    }

    /** The exit code (-1 for a signal), or nothing while it still runs at the end of the wait. */
    std::optional<int> waitForExit()
    {
        waitUntil ([this] { return !isRunning(); });
        return exitCode;
    }

    void terminate()
    {
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
            exitCode = -1;
        }
    }

    /** The lines the program logged that begin with the prefix, without it, in order. */
    juce::StringArray linesAfter (const juce::String& prefix) const
    {
        juce::StringArray lines, found;
        lines.addLines (getOutput());
        for (const auto& line : lines)
            if (line.startsWith (prefix))
                found.add (line.fromFirstOccurrenceOf (prefix, false, false));
        return found;
    }

    juce::String getOutput() const { return output.loadFileAsString(); }

    pid_t pid = -1;

private:
    /** The program's output goes to a file, out of the test's sight: a thread the framework killed in it
        is told on the test's own error output, where the test command looks for it and fails the test. */
    void reportThreadKills() const
    {
        juce::StringArray lines;
        lines.addLines (getOutput());
        for (const auto& line : lines)
            if (line.contains ("killing thread by force"))
                std::cerr << "A program the test started logged: " << line << std::endl;
    }

    const juce::File output;
    std::optional<int> exitCode;
};

} // namespace ostrel::Vendrall::testing
