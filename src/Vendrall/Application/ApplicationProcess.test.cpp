// The built program in processes of its own, each test with a home and runtime folder of its own.

#include "InstanceChannel.h"

#include <app/testing/ScopedEnvironment.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

using ostrel::testing::ScopedEnvironment;
using ostrel::Vendrall::InstanceChannel;

// Generous: only a machine under heavy load comes near it.
constexpr int waitLimitMilliseconds = 30000;

/** One run of the program: its output goes to a file, its working folder is given. */
class ProgramRun
{
public:
    ProgramRun (const juce::StringArray& arguments, const juce::File& workingFolder,
                const juce::File& outputFile)
        : output (outputFile)
    {
        std::vector<std::string> argumentTexts{VENDRALL_EXECUTABLE};
        for (const auto& a : arguments)
            argumentTexts.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& a : argumentTexts)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addchdir_np (&actions, workingFolder.getFullPathName().toRawUTF8());
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~ProgramRun() { terminate(); }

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

    /** The exit code, or nothing while it still runs at the end of the wait. */
    std::optional<int> waitForExit()
    {
        const auto end = juce::Time::getMillisecondCounter() + waitLimitMilliseconds;
        while (isRunning() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (20);
        return exitCode;
    }

    void terminate()
    {
        if (isRunning())
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            ::waitpid (pid, &status, 0);
            exitCode = -1;
        }
    }

    /** The "Opening ..." lines the program logged, in order. */
    juce::StringArray openedUrls() const
    {
        juce::StringArray lines, opened;
        lines.addLines (output.loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith ("Opening "))
                opened.add (line.fromFirstOccurrenceOf ("Opening ", false, false));
        return opened;
    }

    juce::String getOutput() const { return output.loadFileAsString(); }

    pid_t pid = -1;

private:
    const juce::File output;
    std::optional<int> exitCode;
};

bool waitUntil (const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + waitLimitMilliseconds;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}

struct ProgramTest : ::testing::Test
{
    const juce::File root{juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("vendrall-process", {}, false)};
    const bool created =
        root.getChildFile ("home").createDirectory() && root.getChildFile ("run").createDirectory() &&
        root.getChildFile ("work").createDirectory() && root.getChildFile ("songs/sub").createDirectory();
    // The children inherit these: a home, data and runtime folder of the test's own.
    ScopedEnvironment home{"HOME", root.getChildFile ("home").getFullPathName().toRawUTF8()};
    ScopedEnvironment config{"XDG_CONFIG_HOME", nullptr};
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", root.getChildFile ("run").getFullPathName().toRawUTF8()};
    const juce::File socket = InstanceChannel::getSocketFile ("Vendrall");
    int runs = 0;

    ~ProgramTest() override { root.deleteRecursively(); }

    std::unique_ptr<ProgramRun> start (const juce::StringArray& arguments,
                                       const juce::File& workingFolder = {})
    {
        const auto folder = workingFolder == juce::File() ? root : workingFolder;
        return std::make_unique<ProgramRun> (arguments, folder,
                                             root.getChildFile ("output-" + juce::String (++runs) + ".txt"));
    }

    /** The first instance, once its channel answers. */
    std::unique_ptr<ProgramRun> startFirstInstance()
    {
        auto first = start ({});
        EXPECT_TRUE (waitUntil ([&] { return InstanceChannel::isServed (socket) || !first->isRunning(); }))
            << first->getOutput();
        EXPECT_TRUE (first->isRunning()) << first->getOutput();
        return first;
    }

    /** A second start that must hand its arguments over and end. */
    void secondStart (const juce::StringArray& arguments, const juce::File& workingFolder = {})
    {
        auto run = start (arguments, workingFolder);
        EXPECT_EQ (run->waitForExit(), std::optional<int> (0)) << arguments.joinIntoString (" | ");
    }

    juce::File song (const char* name)
    {
        auto file = root.getChildFile ("songs").getChildFile (name);
        file.replaceWithText ("not really audio");
        return file;
    }

    static juce::String urlOf (const juce::File& file) { return juce::URL (file).toString (false); }
};

TEST_F (ProgramTest, ASecondStartHandsOverAndTheRunningInstanceOpensTheFirstUsableArgument)
{
    ASSERT_NE (socket, juce::File());
    const auto a = song ("a.mp3"), b = song ("b.wav"), spaced = song ("my song.flac");
    const auto relative = root.getChildFile ("work/relative.mp3");
    relative.replaceWithText ("x");
    const auto missing = root.getChildFile ("songs/missing.mp3").getFullPathName();
    const auto folder = root.getChildFile ("songs/sub").getFullPathName();

    auto first = startFirstInstance();
    ASSERT_TRUE (first->isRunning());

    struct Case
    {
        juce::StringArray arguments;
        juce::File workingFolder;
    };
    const std::vector<Case> cases{
        {{"\"" + a.getFullPathName()}, {}},
        {{"'", b.getFullPathName()}, {}},
        {{"https://example.com/song.mp3", a.getFullPathName()}, {}},
        {{folder, b.getFullPathName()}, {}},
        {{a.getFullPathName(), b.getFullPathName()}, {}},
        {{missing, b.getFullPathName()}, {}},
        {{"relative.mp3"}, root.getChildFile ("work")},
        {{spaced.getFullPathName()}, {}},
        {{missing, folder}, {}},
        {{}, {}},
    };
    for (const auto& c : cases)
        secondStart (c.arguments, c.workingFolder);

    // Messages that did not come from a second start open nothing either.
    ASSERT_TRUE (InstanceChannel::send (socket, "Elsewhere/" + a.getFullPathName(), 1000));
    ASSERT_TRUE (InstanceChannel::send (socket, a.getFullPathName(), 1000));
    ASSERT_TRUE (InstanceChannel::send (socket, "Vendrall", 1000));

    // Handled in order, so once this one is opened nothing before it can still arrive.
    secondStart ({b.getFullPathName()});
    const juce::StringArray expected{urlOf (a),        urlOf (b),      "https://example.com/song.mp3",
                                     urlOf (b),        urlOf (a),      urlOf (b),
                                     urlOf (relative), urlOf (spaced), urlOf (b)};
    EXPECT_TRUE (waitUntil ([&] { return first->openedUrls().size() >= expected.size(); }))
        << first->getOutput();
    EXPECT_EQ (first->openedUrls(), expected) << first->getOutput();
    EXPECT_TRUE (first->isRunning());
}

TEST_F (ProgramTest, OnlyTheWholeRestartParameterStartsASeparateInstance)
{
    const auto f1 = song ("1.wav"), f2 = song ("2.wav"), f3 = song ("3.wav"), f4 = song ("4.wav"),
               separate = song ("separate.wav");

    auto first = startFirstInstance();
    ASSERT_TRUE (first->isRunning());

    auto beside = start ({"--restart", separate.getFullPathName()});
    const std::vector<std::pair<const char*, juce::File>> notTheFlag{
        {"--Restart", f1}, {"--RESTART", f2}, {"x--restart", f3}, {"--restart=1", f4}};
    for (const auto& [flag, file] : notTheFlag)
        secondStart ({flag, file.getFullPathName()});

    EXPECT_TRUE (beside->isRunning()) << beside->getOutput();
    secondStart ({f1.getFullPathName()});
    EXPECT_TRUE (waitUntil ([&] { return first->openedUrls().size() >= 5; })) << first->getOutput();
    EXPECT_EQ (first->openedUrls(),
               (juce::StringArray{urlOf (f1), urlOf (f2), urlOf (f3), urlOf (f4), urlOf (f1)}));
    EXPECT_TRUE (beside->openedUrls().isEmpty());
    EXPECT_TRUE (beside->isRunning());
}

TEST_F (ProgramTest, ARestartedInstanceTakesTheChannelOverOnceTheOldOneIsGone)
{
    const auto song1 = song ("after.wav");
    auto old = startFirstInstance();
    ASSERT_TRUE (old->isRunning());

    auto restarted = start ({"--restart"});
    old->terminate();
    // Until the restarted one holds the instance lock, a new start would become the instance itself.
    ASSERT_TRUE (waitUntil ([&] { return InstanceChannel::isServed (socket); })) << restarted->getOutput();

    secondStart ({song1.getFullPathName()});
    EXPECT_TRUE (waitUntil ([&] { return restarted->openedUrls().size() >= 1; })) << restarted->getOutput();
    EXPECT_EQ (restarted->openedUrls(), juce::StringArray{urlOf (song1)});
    EXPECT_TRUE (restarted->isRunning());
}

} // namespace
