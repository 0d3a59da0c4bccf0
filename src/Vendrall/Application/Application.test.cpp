/*
 * Tests the application object from start to quit: its identity, thread pool, quit and restart,
 * opening of files, warnings, features and commands. A fixture builds a fresh application in a
 * temporary home and lets listeners and callbacks append words to one shared log, so that the
 * order of events can be compared as a list. The test bodies run on the message thread, so posted
 * messages wait until a test runs the dispatch loop or the application does so while it quits.
 * Several tests depend on this to hold jobs or updates back until a chosen moment. The restart
 * test starts the real program as a child process and looks it up under /proc.
 */
#include "Application.h"
#include "ApplicationTestSupport.h"
#include "InstanceChannel.h"

#include <Vendrall/Model/Model.h>
#include <app/CrashReporter.h>
#include <ui/async/AffinityTestSupport.h>
#include <ui/commands/Commands.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using ostrel::Vendrall::Application;
using ostrel::Vendrall::FeatureBase;
using ostrel::Vendrall::testing::makeApplication;
using ostrel::Vendrall::testing::programHangsMilliseconds;
using ostrel::Vendrall::testing::ScopedHome;

/** A main window whose close button asks to quit, as the real one's does. */
class QuittingWindow final : public juce::DocumentWindow
{
public:
    explicit QuittingWindow (Application& app)
        : juce::DocumentWindow ("Vendrall", juce::Colours::white, juce::DocumentWindow::allButtons),
          application (app)
    {
        setUsingNativeTitleBar (true);
        centreWithSize (640, 480);
        setVisible (true);
    }

    void closeButtonPressed() override { application.systemRequestedQuit(); }

private:
    Application& application;
};

// Appends one word per callback to a log that the caller owns and that must outlive the
// registration. The name is a suffix, so several recorders can share a log and still be told
// apart: a recorder named "2" writes "started2", an unnamed one "started".
struct Recorder : Application::Listener
{
    explicit Recorder (std::vector<juce::String>& sharedLog, juce::String nameToUse = {})
        : log (sharedLog), name (std::move (nameToUse))
    {
    }
    void applicationStarted() override { log.push_back ("started" + name); }
    void applicationAboutToQuit() override { log.push_back ("aboutToQuit" + name); }
    void applicationQuitting() override { log.push_back ("quitting" + name); }

    std::vector<juce::String>& log;
    juce::String name;
};

// Members are destroyed in reverse order, so the application goes first. Its destructor can still
// call the recorder and the two callbacks, which write to the log, so both must be declared before
// it. The home folder comes first because the application is created, and later destroyed, while
// that folder is in place.
struct ApplicationTest : ostrel::uitest::GuiTest
{
    ScopedHome home;
    std::vector<juce::String> log;
    Recorder recorder{log};
    std::unique_ptr<Application> application = makeApplication();

    ApplicationTest()
    {
        application->addListener (&recorder);
        application->setOverlayCloser ([this] { log.push_back ("overlaysClosed"); });
        application->setSettingsSaver ([this] { log.push_back ("settingsSaved"); });
    }

    // No main message loop runs around a test body, so a quit is seen by the posted stop message
    // and not by a loop that returns.
    bool stopMessageSent() const { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }
};

//==============================================================================
TEST_F (ApplicationTest, NamesItselfWithTheVersionCoreAndTheBuildsRevision)
{
    EXPECT_EQ (application->getApplicationName(), "Vendrall");
    const auto version = application->getApplicationVersion();
    EXPECT_TRUE (version.startsWith ("1.3.2+")) << version;
    // Takes what follows the first plus sign without the sign itself: "1.3.2+abc" gives "abc". The
    // same text must turn up below as the commit annotation.
    const auto build = version.fromFirstOccurrenceOf ("+", false, false);
    EXPECT_TRUE (build.isNotEmpty());

    const auto annotations = ostrel::CrashReporter::getAnnotations();
    EXPECT_EQ (annotations["prod"], "Vendrall");
    EXPECT_EQ (annotations["ver"], version);
    EXPECT_EQ (annotations["prodCommit"], build);
    EXPECT_EQ (annotations["prodId"], Application::productId);
    // Parsing the id and printing it again gives lower-case hex digits with dashes, so the
    // comparison holds only if the constant is already written in exactly that form.
    EXPECT_TRUE (juce::Uuid (Application::productId).toDashedString() == Application::productId);
    // Started from a test, not from the program: the restart flag is not on this command line.
    EXPECT_FALSE (application->moreThanOneInstanceAllowed());
}

/** One pool thread per processor the process may use, not per processor of the machine: as started, and
    with the affinity narrowed to one and to two of those processors (where it has more), restored after. */
TEST_F (ApplicationTest, ThePoolHasOneThreadPerProcessorTheProcessMayUse)
{
    const auto allowed = ostrel::asynctest::getAllowedProcessors();
    ASSERT_FALSE (allowed.empty());
    EXPECT_EQ (application->getThreadPool().getNumThreads(), static_cast<int> (allowed.size()));

    juce::String threadName;
    juce::WaitableEvent done;
    // The job writes the name before it signals, and the test reads it only after the wait has
    // succeeded, so the plain string needs no lock.
    application->getThreadPool().addJob (
        [&]
        {
            threadName = juce::Thread::getCurrentThread()->getThreadName();
            done.signal();
        });
    ASSERT_TRUE (done.wait (programHangsMilliseconds)) << "the pool ran no job";
    EXPECT_EQ (threadName, "Pool");
    // The fixture's application is destroyed before the next ones are made, so no two exist at
    // once. Each pass below creates a new one, because the thread count is expected to follow the
    // affinity in force at that moment.
    application = nullptr;

    EXPECT_TRUE (ostrel::asynctest::forEachNarrowedAffinity (
        [] (int processors) { EXPECT_EQ (makeApplication()->getThreadPool().getNumThreads(), processors); }));
}

TEST_F (ApplicationTest, ClosingTheWindowAndThenTheQuitCommandSendAboutToQuitOnce)
{
    ASSERT_TRUE (hasDisplay);
    std::vector<juce::String> order;
    // These two write to a log of their own, which leaves the fixture's log with the entries of a
    // single recorder.
    Recorder second (order, "2"), third (order, "3");
    application->addListener (&second);
    application->addListener (&third);

    application->setMainWindow (std::make_unique<QuittingWindow> (*application));
    application->initialise ({});
    // JUCE listener lists call the listener added last first, hence 3 before 2.
    EXPECT_EQ (order, (std::vector<juce::String>{"started3", "started2"}));
    auto* window = dynamic_cast<juce::DocumentWindow*> (application->getMainWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isOnDesktop());

    // The first quit request comes through the window, the second through the command manager
    // below. The second must still be handled as a command, but must not add another
    // "overlaysClosed" or "aboutToQuit" to the log.
    window->closeButtonPressed();
    EXPECT_TRUE (application->isQuitRequested());
    EXPECT_TRUE (stopMessageSent());

    auto& commands = application->getCommandManager();
    ASSERT_NE (commands.getCommandForID (juce::StandardApplicationCommandIDs::quit), nullptr);
    EXPECT_TRUE (commands.invokeDirectly (juce::StandardApplicationCommandIDs::quit, false));

    // The second call must do nothing, and so must the destructor that follows: "quitting" and
    // "settingsSaved" are expected once although shutdown is reached three times.
    application->shutdown();
    application->shutdown();
    application->removeListener (&second);
    application->removeListener (&third);
    application = nullptr;

    EXPECT_EQ (log, (std::vector<juce::String>{"started", "overlaysClosed", "aboutToQuit", "quitting",
                                               "settingsSaved"}));
}

TEST_F (ApplicationTest, ShutdownWithoutAQuitRequestSendsAboutToQuitItselfAndTheDestructorShutsDown)
{
    ASSERT_TRUE (hasDisplay);
    // No quit is requested and shutdown is not called here, so all entries after "started" must
    // come from the destructor. They match the sequence of a requested quit.
    application->initialise ({});
    application = nullptr;
    // Without a quit request, shutdown closes the overlays and sends about-to-quit itself.
    EXPECT_EQ (log, (std::vector<juce::String>{"started", "overlaysClosed", "aboutToQuit", "quitting",
                                               "settingsSaved"}));
}

TEST_F (ApplicationTest, QuittingReturnsOnlyAfterThePoolsJobsEndedAndServesTheirMessages)
{
    // One thread is kept free for the busy job further down. With 8 threads 3 jobs wait, with 2
    // threads 1 job waits, and with a single thread none does and only the busy job runs.
    auto& pool = application->getThreadPool();
    // Every job must be running before the quit, and each holds a thread of its own until served.
    const int waitingJobs = std::min (3, pool.getNumThreads() - 1);
    std::atomic<int> jobsStarted{0}, jobsEnded{0}, messagesServed{0};
    std::atomic<bool> busyJobInterrupted{false};
    // The start value of -1 tells "the callback never ran" from "it ran when no job had ended",
    // which is the 0 expected at the end.
    int jobsEndedAtAboutToQuit = -1;

    struct AtAboutToQuit : Application::Listener
    {
        std::function<void()> action;
        void applicationAboutToQuit() override { action(); }
    } probe;
    // Reads the counter at the moment of the callback. The waiting jobs cannot end before their
    // messages are served, so 0 shows that about-to-quit is sent before the quit starts to serve
    // them.
    probe.action = [&] { jobsEndedAtAboutToQuit = jobsEnded.load(); };
    application->addListener (&probe);

    for (int i = 0; i < waitingJobs; ++i)
        pool.addJob (
            [&]
            {
                // A job that needs the message thread, as the start-up prompts do.
                ++jobsStarted;
                // The event lives on the job's stack and the message refers to it. This holds
                // because the job does not leave the block until the message has signalled it.
                juce::WaitableEvent served;
                juce::MessageManager::callAsync (
                    [&]
                    {
                        ++messagesServed;
                        served.signal();
                    });
                // Waits without a time limit. If the quit blocked the message thread while it
                // waited for the pool, neither side could go on and the test would hang here.
                served.wait (-1);
                ++jobsEnded;
            });

    // The other kind of job: it needs no message, but ends only when told to. It checks the exit
    // flag about every 5 ms and sets its own flag after the loop, so a true value proves that the
    // pool asked it to stop.
    struct BusyJob : juce::ThreadPoolJob
    {
        BusyJob (std::atomic<int>& startCount, std::atomic<bool>& flag)
            : juce::ThreadPoolJob ("busy"), started (startCount), interrupted (flag)
        {
        }
        JobStatus runJob() override
        {
            ++started;
            while (!shouldExit())
                juce::Thread::sleep (5);
            interrupted = true;
            return jobHasFinished;
        }
        std::atomic<int>& started;
        std::atomic<bool>& interrupted;
    };
    // The second argument hands ownership to the pool, which deletes the job when it is done. The
    // job refers to counters in this test, so it has to be finished before the test returns.
    pool.addJob (new BusyJob (jobsStarted, busyJobInterrupted), true);

    // Jobs still waiting in the queue would only be removed; these all run.
    const auto end = juce::Time::getMillisecondCounter() + programHangsMilliseconds;
    // Sleeps without dispatching messages on purpose. The jobs' messages stay queued, so all the
    // jobs are still held when the quit begins. The expected number is the waiting jobs plus the
    // busy one, for example 3 + 1 = 4.
    while (jobsStarted < waitingJobs + 1 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    ASSERT_EQ (jobsStarted.load(), waitingJobs + 1);

    application->systemRequestedQuit();

    // Checked straight after the call with no further waiting, since the quit itself must not
    // return before the jobs have ended and the pool is empty.
    EXPECT_EQ (jobsEnded.load(), waitingJobs);
    EXPECT_EQ (messagesServed.load(), waitingJobs);
    EXPECT_TRUE (busyJobInterrupted.load());
    EXPECT_EQ (pool.getNumJobs(), 0);
    EXPECT_EQ (jobsEndedAtAboutToQuit, 0);
    EXPECT_TRUE (stopMessageSent());
    // The probe is a local of this test while the application lives on in the fixture, whose
    // destructor still sends callbacks.
    application->removeListener (&probe);
}

TEST_F (ApplicationTest, AQuitRestartOrHandoverArrivingDuringAQuitIsIgnored)
{
    const auto song = home.folder.getChildFile ("song.wav");
    song.replaceWithText ("x");
    std::vector<juce::URL> opened;
    application->setFileOpener ([&] (const juce::URL& url) { opened.push_back (url); });
    // Gives restart a real program, so that ignoring the call is what keeps it from being started.
    application->setRestartProgram (juce::File (VENDRALL_EXECUTABLE));

    juce::WaitableEvent served;
    application->getThreadPool().addJob (
        [&]
        {
            // This message is served only while the outer quit below waits for the pool, so the
            // three calls run nested inside that quit. The job is held until they have returned,
            // which keeps the pool from emptying too early.
            juce::MessageManager::callAsync (
                [&]
                {
                    application->systemRequestedQuit();
                    application->restart();
                    application->anotherInstanceStarted (song.getFullPathName());
                    served.signal();
                });
            served.wait (-1);
        });

    application->systemRequestedQuit();

    // A second quit would repeat these entries, an accepted restart would add "settingsSaved", and
    // an accepted hand-over would fill the opened list. The settings are not saved yet because
    // shutdown has not run.
    EXPECT_EQ (log, (std::vector<juce::String>{"overlaysClosed", "aboutToQuit"}));
    EXPECT_TRUE (opened.empty());
}

TEST_F (ApplicationTest, ASecondStartsCommandLineOpensItsFirstUsableArgument)
{
    const auto song = home.folder.getChildFile ("my song.wav");
    song.replaceWithText ("x");
    std::vector<juce::URL> opened;
    application->setFileOpener ([&] (const juce::URL& url) { opened.push_back (url); });

    // Three arguments in one string: a quoted folder, the quoted song, and the song again without
    // quotes. The folder is passed over and the quoted song is opened. The unquoted path breaks at
    // its space, and nothing after the first usable argument is opened anyway.
    application->anotherInstanceStarted ("\"" + home.folder.getFullPathName() + "\" \"" +
                                         song.getFullPathName() + "\" " + song.getFullPathName());
    // A missing file and a lone quote mark open nothing, so the count of 1 below covers both
    // calls.
    application->anotherInstanceStarted ("/no/such/file.mp3 '");
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], juce::URL (song));
}

TEST_F (ApplicationTest, AFolderOrAMissingPathToOpenIsNamedWithItsReason)
{
    const auto song = home.folder.getChildFile ("song.wav");
    song.replaceWithText ("x");
    const auto folder = home.folder.getChildFile ("songs");
    folder.createDirectory();
    const auto missing = home.folder.getChildFile ("gone.mp3");
    std::vector<juce::URL> opened;
    application->setFileOpener ([&] (const juce::URL& url) { opened.push_back (url); });
    std::vector<Application::Message> shown;
    application->setMessagePresenter ([&] (Application::Message&& m) { shown.push_back (std::move (m)); });

    // Builds the expected text: the translated sentence with its percent sign replaced by the full
    // path, then a line break and the translated reason.
    const auto named = [] (const juce::File& file, const char* reason)
    {
        return juce::translate ("errorCouldNotOpenNamedFile").replace ("%", file.getFullPathName()) + "\n" +
               juce::translate (reason);
    };
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        juce::String message; // empty: none
    };
    // Arguments that start with a dash are not taken as files, so "--restart" gets no message.
    // Where several paths fail, the first one is named. One usable file is enough to keep the
    // earlier folder from being reported.
    const Case cases[]{
        {"a folder", {folder.getFullPathName()}, named (folder, "reasonIsFolder")},
        {"a quoted missing file",
         {"\"" + missing.getFullPathName() + "\""},
         named (missing, "reasonNotFound")},
        {"the first of two that cannot be opened",
         {"--restart", missing.getFullPathName(), folder.getFullPathName()},
         named (missing, "reasonNotFound")},
        {"a usable file after a folder", {folder.getFullPathName(), song.getFullPathName()}, {}},
        {"options only", {"--restart", "-x"}, {}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        shown.clear();
        opened.clear();
        const bool found = application->openFiles (c.arguments);
        if (c.message.isEmpty())
        {
            EXPECT_TRUE (shown.empty());
            continue;
        }
        EXPECT_FALSE (found);
        EXPECT_TRUE (opened.empty());
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown[0].type, Application::Message::error);
        EXPECT_EQ (shown[0].message, c.message);
    }

    // A second start's hand-over is told the same way.
    shown.clear();
    application->anotherInstanceStarted ("\"" + folder.getFullPathName() + "\"");
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].message, named (folder, "reasonIsFolder"));
}

TEST_F (ApplicationTest, AFolderThatCannotBeWrittenIsToldOnceForEachReason)
{
    std::vector<Application::Message> shown;
    application->setMessagePresenter ([&] (Application::Message&& m) { shown.push_back (std::move (m)); });
    const juce::File data ("/somewhere/data"), temp ("/somewhere/data/Temp");

    // The pair of folder and reason decides whether a message is shown. The second call repeats
    // the first, and the fifth repeats the third. The fifth comes after a different pair, so
    // remembering only the latest report would not be enough. Five calls leave three messages.
    application->reportWriteProblem (data, "reasonNoSpace");
    application->reportWriteProblem (data, "reasonNoSpace");
    application->reportWriteProblem (temp, "reasonNoSpace");
    application->reportWriteProblem (data, "reasonReadOnly");
    application->reportWriteProblem (temp, "reasonNoSpace");

    ASSERT_EQ (shown.size(), 3u);
    const auto text = [] (const juce::File& folder, const char* reason)
    {
        return juce::translate ("errorFolderCannotBeWritten").replace ("%", folder.getFullPathName()) + "\n" +
               juce::translate (reason) + "\n" + juce::translate ("msgChangesMayNotBeKept");
    };
    EXPECT_EQ (shown[0].message, text (data, "reasonNoSpace"));
    EXPECT_EQ (shown[1].message, text (temp, "reasonNoSpace"));
    EXPECT_EQ (shown[2].message, text (data, "reasonReadOnly"));
    for (const auto& m : shown)
    {
        EXPECT_EQ (m.type, Application::Message::warning);
        EXPECT_EQ (m.title, juce::translate ("errorFolderCannotBeWrittenTitle"));
    }
}

//==============================================================================
/** Child processes of this test that run the program (zombies are gone already). */
std::vector<int> findProgramChildren (const std::string& program)
{
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
    {
        // Entries that are not processes have names that do not begin with a digit, for which atoi
        // returns 0, so they are skipped.
        const auto pid = std::atoi (entry.path().filename().c_str());
        if (pid <= 0)
            continue;
        std::ifstream statFile (entry.path() / "stat");
        std::string stat ((std::istreambuf_iterator<char> (statFile)), std::istreambuf_iterator<char>());
        // "pid (name) state ppid ...": the name may hold spaces, so the rest is read after its last bracket.
        const auto close = stat.rfind (')');
        // A process can end between the listing and the read. The text is then empty, no bracket
        // is found, and the entry is passed over.
        if (close == std::string::npos)
            continue;
        // For "42 (a b) S 7 ..." the rest is " S 7 ...", which gives state "S" and parent 7.
        std::istringstream rest (stat.substr (close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        if (state == "Z" || parent != ::getpid())
            continue;
        // The arguments in this file are separated by null characters, so reading up to the first
        // one yields the program as it was started. It must equal the full path that is looked
        // for.
        std::ifstream commandLine (entry.path() / "cmdline");
        std::string first;
        std::getline (commandLine, first, '\0');
        if (first == program)
            found.push_back (pid);
    }
    return found;
}

TEST_F (ApplicationTest, RestartLeavesOneNewProcessRunningThatTakesTheChannelOver)
{
    ASSERT_TRUE (hasDisplay);
    const juce::File program (VENDRALL_EXECUTABLE);
    ASSERT_TRUE (program.existsAsFile());
    application->setRestartProgram (program);

    // The second call must have no effect: the log below has one set of entries, and one child
    // process is expected.
    application->restart();
    application->restart();

    // Overlays and settings first; about-to-quit is left to shutdown. The jobs are told to stop.
    EXPECT_EQ (log, (std::vector<juce::String>{"overlaysClosed", "settingsSaved"}));
    EXPECT_TRUE (application->isQuitRequested());
    EXPECT_TRUE (stopMessageSent());

    std::vector<int> children;
    const auto socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
    const auto end = juce::Time::getMillisecondCounter() + programHangsMilliseconds;
    // The new process needs time to start, so the socket is polled until something answers on it
    // or the time limit passes. Only then are the children counted.
    while (!ostrel::Vendrall::InstanceChannel::isServed (socket) && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (20);
    children = findProgramChildren (program.getFullPathName().toStdString());

    // The children are ended before the count is checked, because a failing ASSERT leaves the test
    // at once and would leave them running. Waiting for each one also makes sure it is gone before
    // the socket is tried again.
    for (auto pid : children)
    {
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }
    ASSERT_EQ (children.size(), 1u);
    EXPECT_FALSE (ostrel::Vendrall::InstanceChannel::isServed (socket));
}

//==============================================================================
struct TestFeature : FeatureBase
{
    TestFeature (std::vector<juce::String>& performed, juce::String nameToUse, std::vector<int> ids)
        : name (std::move (nameToUse))
    {
        for (auto id : ids)
            target.addCommand (ostrel::StdFunctionCommand::create (
                id, "c" + juce::String (id), {}, "Test", {},
                [&performed, this, id] { performed.push_back (name + ":" + juce::String (id)); }));
        commandTarget = &target;
    }

    juce::String name;
    ostrel::CommandTarget target;
};

// Adds nothing but a type of its own, by which the second feature can be looked up. It is also a
// TestFeature, so a lookup by that type matches both and must return the one added first.
struct OtherFeature : TestFeature
{
    using TestFeature::TestFeature;
};

TEST_F (ApplicationTest, ACommandGoesToTheFirstFeatureThatListsItElseToTheManagersDefault)
{
    std::vector<juce::String> performed;
    auto first = std::make_unique<TestFeature> (performed, "first", std::vector<int>{1, 2});
    auto second = std::make_unique<OtherFeature> (performed, "second", std::vector<int>{2, 3});
    // Taken before the features are moved into the application, which leaves the two local
    // pointers empty. The targets themselves keep their addresses.
    auto* firstTarget = &first->target;
    auto* secondTarget = &second->target;

    // A null feature is dropped, so four calls leave three features. The plain one after it is
    // kept and lists no commands, so the search for a command has to pass over it.
    application->addFeature (nullptr);
    application->addFeature (std::make_unique<FeatureBase>());
    application->addFeature (std::move (first));
    application->addFeature (std::move (second));
    ASSERT_EQ (application->getFeatures().size(), 3u);
    EXPECT_EQ (application->getFeature<OtherFeature>()->name, "second");
    EXPECT_EQ (application->getFeature<TestFeature>()->name, "first");

    auto& commands = application->getCommandManager();
    for (auto id : {1, 2, 3})
        EXPECT_NE (commands.getCommandForID (id), nullptr) << id;

    struct Case
    {
        int id;
        juce::ApplicationCommandTarget* target;
    };
    // Id 2 is listed by both features and goes to the one added first. Ids 1 and 3 are each listed
    // by one feature only.
    for (const auto& c : std::vector<Case>{{1, firstTarget}, {2, firstTarget}, {3, secondTarget}})
        EXPECT_EQ (commands.getFirstCommandTarget (c.id), c.target) << c.id;

    // Nothing has the focus, so the framework's default chain ends at the application.
    EXPECT_EQ (commands.getFirstCommandTarget (99),
               static_cast<juce::ApplicationCommandTarget*> (application.get()));
    ostrel::CommandTarget fallback;
    // A default target set on the manager takes over id 99, which no feature lists, but id 2 still
    // goes to its feature. The default is cleared again because it is a local that the manager
    // would outlive.
    commands.setFirstCommandTarget (&fallback);
    EXPECT_EQ (commands.getFirstCommandTarget (99), &fallback);
    EXPECT_EQ (commands.getFirstCommandTarget (2), firstTarget);
    commands.setFirstCommandTarget (nullptr);

    // The second argument asks for a direct call instead of a posted one, so the results can be
    // compared without running the message loop.
    EXPECT_TRUE (commands.invokeDirectly (2, false));
    EXPECT_TRUE (commands.invokeDirectly (3, false));
    EXPECT_EQ (performed, (std::vector<juce::String>{"first:2", "second:3"}));
}

TEST_F (ApplicationTest, FeaturesGoFirstCreatedFirst)
{
    std::vector<juce::String> destroyed;
    // Writes its name to the list from its destructor, which makes the order of destruction
    // visible. The list is a local of the test, so the features must be destroyed before the test
    // returns.
    struct Dying : FeatureBase
    {
        Dying (std::vector<juce::String>& into, juce::String n) : log (into), name (std::move (n)) {}
        ~Dying() override { log.push_back (name); }
        std::vector<juce::String>& log;
        juce::String name;
    };
    for (auto name : {"a", "b", "c"})
        application->addFeature (std::make_unique<Dying> (destroyed, name));
    // Destroys the features explicitly while the application itself stays alive, so the emptied
    // list can be checked afterwards.
    application->destroyFeatures();
    EXPECT_EQ (destroyed, (std::vector<juce::String>{"a", "b", "c"}));
    EXPECT_TRUE (application->getFeatures().empty());
}

// Counts the command manager's list-changed callback. JUCE sends it from an asynchronous update,
// and requests made before that update is delivered are merged into one.
struct CommandStateCounter : juce::ApplicationCommandManagerListener
{
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    void applicationCommandListChanged() override { ++updates; }
    int updates = 0;
};

TEST_F (ApplicationTest, SeveralChangesInOneMessageCycleCauseOneCommandStateUpdate)
{
    using ostrel::Vendrall::Model::LoopViewContent;
    using ostrel::Vendrall::Model::ZoomStepSize;
    auto& file = application->getModel().file;
    auto& view = file.getViewState();
    auto& engineState = application->getEngineState();
    EXPECT_EQ (&engineState, &file.getEngineState());
    auto& analysis = file.getAnalysis();

    CommandStateCounter counter;
    auto& commands = application->getCommandManager();
    commands.addListener (&counter);
    // Delivers the updates still pending from the set-up, so that they are not counted for the
    // first case.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // Moves on with each use, so that new bounds are set each time. The first case sets 1 to 11, 2
    // to 12 and 3 to 13 and leaves 6, and the preview case then sets 6 to 9.
    double start = 1.0;
    struct Case
    {
        const char* name;
        std::function<void()> change;
        int updates;
    };
    // The cases run in this order on the same model. Most of them switch between two values based
    // on the current one, so that the value really changes whatever it was before. The combined
    // case uses the step size "part", which differs from the beat or bar left by the earlier case.
    const std::vector<Case> cases{
        {"zoomBounds three times",
         [&]
         {
             for (int i = 0; i < 3; ++i)
                 view.zoomBounds.set ({start + i, start + 10.0 + i});
             start += 5.0;
         },
         1},
        {"loopViewContent",
         [&]
         {
             view.loopViewContent.set (view.loopViewContent.get() == LoopViewContent::pianoRoll
                                           ? LoopViewContent::waveform
                                           : LoopViewContent::pianoRoll);
         },
         1},
        {"zoomStepSize",
         [&]
         {
             view.zoomStepSize.set (view.zoomStepSize.get() == ZoomStepSize::beat ? ZoomStepSize::bar
                                                                                  : ZoomStepSize::beat);
         },
         1},
        {"isInFullscreenMode", [&] { view.isInFullscreenMode.set (!view.isInFullscreenMode.get()); }, 1},
        {"isMetronomeEnabled",
         [&] { engineState.isMetronomeEnabled.set (!engineState.isMetronomeEnabled.get()); }, 1},
        {"timeSignature",
         [&]
         {
             analysis.timeSignature.set (analysis.timeSignature.get() ==
                                                 ostrel::MusicTheory::TimeSignature::threeFour()
                                             ? ostrel::MusicTheory::TimeSignature::sixEight()
                                             : ostrel::MusicTheory::TimeSignature::threeFour());
         },
         1},
        {"selected library item", [&] { view.setSelectedLibraryItem ({}); }, 1},
        {"all of them together",
         [&]
         {
             view.zoomStepSize.set (ZoomStepSize::part);
             view.isInFullscreenMode.set (!view.isInFullscreenMode.get());
             engineState.isMetronomeEnabled.set (!engineState.isMetronomeEnabled.get());
             view.setSelectedLibraryItem ({});
         },
         1},
        {"a value no command depends on",
         [&]
         {
             view.zoomBoundsPreview.set ({start, start + 3.0});
             start += 1.0;
         },
         0},
    };
    for (const auto& c : cases)
    {
        counter.updates = 0;
        c.change();
        // Nothing has been dispatched since the change, so the count must still be 0. Running the
        // loop for 50 ms then delivers the merged update, or shows that none was requested.
        EXPECT_EQ (counter.updates, 0) << c.name << ": the update is asynchronous";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (counter.updates, c.updates) << c.name;
    }
    // The counter is a local, while the command manager lives until the fixture destroys the
    // application.
    commands.removeListener (&counter);
}

} // namespace
