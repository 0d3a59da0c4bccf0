// The built program in processes of its own, each test with a home and runtime folder of its own.

#include "ApplicationTestSupport.h"
#include "InstanceChannel.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using ostrel::testing::ScopedEnvironment;
using ostrel::Vendrall::InstanceChannel;
using ostrel::Vendrall::testing::ProgramRun;
using ostrel::Vendrall::testing::ScopedProgramHome;
using ostrel::Vendrall::testing::waitUntil;

// Starts the built program as real processes and checks which one ends up handling a file: a plain
// start is expected to become the instance or pass its arguments to the one already serving the
// socket. The fixture points the environment at a temporary home before it works out the socket
// path, so the member order matters. Tests start a first instance, wait until its channel answers,
// then run further starts to their end. What was opened is read back from the "Opening " lines in
// each run's output file.
struct ProgramTest : ::testing::Test
{
    ScopedProgramHome home;
    const juce::File& root = home.folder;
    const bool created =
        root.getChildFile ("work").createDirectory() && root.getChildFile ("songs/sub").createDirectory();
    const juce::File socket = InstanceChannel::getSocketFile ("Vendrall");
    int runs = 0;

    std::unique_ptr<ProgramRun> start (const juce::StringArray& arguments,
                                       const juce::File& workingFolder = {})
    {
        // A default-constructed File stands for no choice, so the run starts in the test's root
        // folder.
        const auto folder = workingFolder == juce::File() ? root : workingFolder;
        // The counter gives each run its own log: output-1.txt, output-2.txt and so on. A run
        // truncates its output file when it is spawned, so a shared name would wipe the log of an
        // instance still being checked.
        return std::make_unique<ProgramRun> (juce::File (VENDRALL_EXECUTABLE), arguments, folder,
                                             root.getChildFile ("output-" + juce::String (++runs) + ".txt"));
    }

    /** The first instance, once its channel answers. */
    std::unique_ptr<ProgramRun> startFirstInstance()
    {
        auto first = start ({});
        // The wait also ends when the process dies, so a failed start shows up at once and not
        // after the ten-minute limit; the check below tells the two outcomes apart.
        EXPECT_TRUE (waitUntil ([&] { return InstanceChannel::isServed (socket) || !first->isRunning(); }))
            << first->getOutput();
        EXPECT_TRUE (first->isRunning()) << first->getOutput();
        return first;
    }

    /** A second start that must hand its arguments over and end. */
    void secondStart (const juce::StringArray& arguments, const juce::File& workingFolder = {})
    {
        auto run = start (arguments, workingFolder);
        // A start that became an instance itself would not end, and the wait would give no value;
        // death by a signal gives -1. Both differ from 0.
        EXPECT_EQ (run->waitForExit(), std::optional<int> (0)) << arguments.joinIntoString (" | ");
    }

    juce::File song (const char* name)
    {
        auto file = root.getChildFile ("songs").getChildFile (name);
        // The tests look at what the program logs as opening, so the content need not decode.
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
    // The first usable argument wins. A stray quote is tolerated, on the path or as an argument of
    // its own; a folder or a missing file is passed over, so {missing, b} opens b; a web address
    // counts as usable. A relative path is resolved against the second start's working folder, not
    // the first instance's. The last two cases offer nothing usable and open nothing.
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
    // Each start is waited for before the next begins, which fixes the order the log is compared
    // in.
    for (const auto& c : cases)
        secondStart (c.arguments, c.workingFolder);

    // Messages that did not come from a second start open nothing either.
    ASSERT_TRUE (InstanceChannel::send (socket, "Elsewhere/" + a.getFullPathName(), 1000));
    ASSERT_TRUE (InstanceChannel::send (socket, a.getFullPathName(), 1000));
    ASSERT_TRUE (InstanceChannel::send (socket, "Vendrall", 1000));

    // Handled in order, so once this one is opened nothing before it can still arrive.
    secondStart ({b.getFullPathName()});
    // Ten cases give eight openings, because the last two add none; the ninth entry is the closing
    // start with b.
    const juce::StringArray expected{urlOf (a),        urlOf (b),      "https://example.com/song.mp3",
                                     urlOf (b),        urlOf (a),      urlOf (b),
                                     urlOf (relative), urlOf (spaced), urlOf (b)};
    // Waiting for at least the expected count lets a surplus opening end the wait too; the
    // comparison after it then reports the surplus.
    EXPECT_TRUE (waitUntil ([&] { return first->linesAfter ("Opening ").size() >= expected.size(); }))
        << first->getOutput();
    EXPECT_EQ (first->linesAfter ("Opening "), expected) << first->getOutput();
    EXPECT_TRUE (first->isRunning());
}

TEST_F (ProgramTest, OnlyTheWholeRestartParameterStartsASeparateInstance)
{
    const auto f1 = song ("1.wav"), f2 = song ("2.wav"), f3 = song ("3.wav"), f4 = song ("4.wav"),
               separate = song ("separate.wav");

    auto first = startFirstInstance();
    ASSERT_TRUE (first->isRunning());

    // This process runs next to the first instance, while the channel stays with the first: its
    // log must show no opening, not even of separate.wav.
    auto beside = start ({"--restart", separate.getFullPathName()});
    // Other case, a prefix and an attached value must all be taken as ordinary arguments, so each
    // of these starts hands over and the file after it is opened.
    const std::vector<std::pair<const char*, juce::File>> notTheFlag{
        {"--Restart", f1}, {"--RESTART", f2}, {"x--restart", f3}, {"--restart=1", f4}};
    for (const auto& [flag, file] : notTheFlag)
        secondStart ({flag, file.getFullPathName()});

    EXPECT_TRUE (beside->isRunning()) << beside->getOutput();
    secondStart ({f1.getFullPathName()});
    // Five openings: one for each of the four near misses, and f1 again from the plain start.
    EXPECT_TRUE (waitUntil ([&] { return first->linesAfter ("Opening ").size() >= 5; }))
        << first->getOutput();
    EXPECT_EQ (first->linesAfter ("Opening "),
               (juce::StringArray{urlOf (f1), urlOf (f2), urlOf (f3), urlOf (f4), urlOf (f1)}));
    EXPECT_TRUE (beside->linesAfter ("Opening ").isEmpty());
    EXPECT_TRUE (beside->isRunning());
}

TEST_F (ProgramTest, ARestartedInstanceTakesTheChannelOverOnceTheOldOneIsGone)
{
    const auto song1 = song ("after.wav");
    auto old = startFirstInstance();
    ASSERT_TRUE (old->isRunning());

    auto restarted = start ({"--restart"});
    // The old process is killed and reaped before this returns, so an answer on the socket
    // afterwards comes from the restarted one.
    old->terminate();
    // Until the restarted one holds the instance lock, a new start would become the instance itself.
    ASSERT_TRUE (waitUntil ([&] { return InstanceChannel::isServed (socket); })) << restarted->getOutput();

    secondStart ({song1.getFullPathName()});
    EXPECT_TRUE (waitUntil ([&] { return restarted->linesAfter ("Opening ").size() >= 1; }))
        << restarted->getOutput();
    EXPECT_EQ (restarted->linesAfter ("Opening "), juce::StringArray{urlOf (song1)});
    EXPECT_TRUE (restarted->isRunning());
}

TEST_F (ProgramTest, EachUserAndInstallationHasItsOwnInstance)
{
    const auto a = song ("a.wav"), b = song ("b.wav");
    auto first = startFirstInstance();
    ASSERT_TRUE (first->isRunning());

    // Another home, data and runtime folder, as another user has: the first instance's lock is not its
    // own, so it starts, and its second starts reach it and not the first.
    ScopedProgramHome other;
    // Worked out again under the new environment; the fixture's socket was fixed before it changed
    // and still names the first instance's.
    const auto otherSocket = InstanceChannel::getSocketFile ("Vendrall");
    ASSERT_NE (otherSocket, socket);
    auto otherInstance = start ({});
    EXPECT_TRUE (
        waitUntil ([&] { return InstanceChannel::isServed (otherSocket) || !otherInstance->isRunning(); }))
        << otherInstance->getOutput();
    ASSERT_TRUE (otherInstance->isRunning()) << otherInstance->getOutput();

    secondStart ({b.getFullPathName()});
    EXPECT_TRUE (waitUntil ([&] { return otherInstance->linesAfter ("Opening ").size() >= 1; }))
        << otherInstance->getOutput();
    EXPECT_EQ (otherInstance->linesAfter ("Opening "), juce::StringArray{urlOf (b)});
    // Ends the other instance first, so the checks below also show that its end leaves the first
    // one running.
    otherInstance = nullptr;

    EXPECT_TRUE (first->linesAfter ("Opening ").isEmpty());
    EXPECT_TRUE (first->isRunning());
}

TEST_F (ProgramTest, NoLockFileMakesASecondInstanceOnTheSameLibrary)
{
    const auto lockFile = InstanceChannel::getLockFile ("Vendrall");
    ASSERT_NE (lockFile, juce::File());
    // Lock and socket share a folder, so the lock moves with the runtime folder.
    ASSERT_EQ (lockFile.getParentDirectory(), socket.getParentDirectory());
    const auto elsewhere = root.getChildFile ("elsewhere.lock");

    struct Case
    {
        const char* name;
        std::function<bool()> prepare;
    };
    const std::vector<Case> cases{
        {"a file left by a run that ended", [&] { return lockFile.replaceWithText ("12345"); }},
        {"a link to a file elsewhere",
         [&] { return elsewhere.replaceWithText ("") && elsewhere.createSymbolicLink (lockFile, true); }},
        {"a file of another user",
         [&]
         {
             // Only a process that may give files away can make one here.
             if (::geteuid() != 0)
                 return lockFile.replaceWithText ("");
             constexpr uid_t nobody = 65534;
             return lockFile.replaceWithText ("") &&
                    ::chown (lockFile.getFullPathName().toRawUTF8(), nobody, nobody) == 0 &&
                    ::chmod (lockFile.getFullPathName().toRawUTF8(), 0644) == 0;
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The lock file has to be in place before the program starts, as the instance meets it
        // while starting.
        ASSERT_TRUE (c.prepare());
        const auto opened = song ("one.wav");
        {
            // The inner block kills this instance before the lock file is deleted, so the next
            // case begins with neither.
            auto first = startFirstInstance();
            ASSERT_TRUE (first->isRunning());
            secondStart ({opened.getFullPathName()});
            EXPECT_TRUE (waitUntil ([&] { return first->linesAfter ("Opening ").size() >= 1; }))
                << first->getOutput();
            EXPECT_EQ (first->linesAfter ("Opening "), juce::StringArray{urlOf (opened)});
        }
        lockFile.deleteFile();
    }
    // The linked file must outlast both the run and the deletion of the link.
    EXPECT_TRUE (elsewhere.existsAsFile());
}

TEST_F (ProgramTest, AStartThatSeesAnotherRuntimeFolderDoesNotRunBesideTheInstanceOfItsLibrary)
{
    auto first = startFirstInstance();
    ASSERT_TRUE (first->isRunning());

    // The same home and data folder, but another runtime folder: the library's own lock decides.
    const auto otherRuntime = root.getChildFile ("other-run");
    ASSERT_TRUE (otherRuntime.createDirectory());
    ASSERT_EQ (::chmod (otherRuntime.getFullPathName().toRawUTF8(), 0700), 0);
    ScopedEnvironment runtime ("XDG_RUNTIME_DIR", otherRuntime.getFullPathName());
    // With a different socket the second start cannot find the first instance through the channel,
    // so its exit has to come from the library's lock.
    ASSERT_NE (InstanceChannel::getSocketFile ("Vendrall"), socket);

    auto second = start ({});
    EXPECT_EQ (second->waitForExit(), std::optional<int> (0)) << second->getOutput();
    // The second start must not leave a served channel behind in the new runtime folder.
    EXPECT_FALSE (InstanceChannel::isServed (InstanceChannel::getSocketFile ("Vendrall")));
    EXPECT_TRUE (first->isRunning());
}

} // namespace
