// The order of start-up and shutdown, told by pieces that record what happens to them.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Controllers/ControllerBase.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{

using ostrel::Vendrall::Application;
using ostrel::Vendrall::ControllerBase;
using ostrel::Vendrall::FeatureBase;
using ostrel::Vendrall::testing::makeApplication;
using ostrel::Vendrall::testing::programHangsMilliseconds;
using ostrel::Vendrall::testing::ScopedHome;
using Log = std::vector<juce::String>;

/** A controller that tells when it is made and goes, how many controllers it found before it, and when
    it hears that the application started. */
struct RecordingController : ControllerBase, Application::Listener
{
    RecordingController (Application& app, Log& logToUse, juce::String nameToUse)
        : ControllerBase (app), log (logToUse), name (std::move (nameToUse))
    {
        // The count is taken while this controller is still being built, before addController
        // receives it, so it leaves itself out: "settings" logs 0, "file" 1 and "engine state" 2.
        log.push_back ("create " + name + " after " + juce::String (app.getNumControllers()));
        app.addListener (this);
    }
    ~RecordingController() override
    {
        // Leaves the listener list before the object goes, or the application would keep a pointer
        // to a dead listener.
        application->removeListener (this);
        log.push_back ("destroy " + name);
    }
    void applicationStarted() override { log.push_back ("started " + name); }

    Log& log;
    juce::String name;
};

// The same kind of recorder for features. It tells the initialise hook and the applicationStarted
// call apart, so the log shows that each feature gets both and in which order.
struct RecordingFeature : FeatureBase, Application::Listener
{
    RecordingFeature (Application& app, Log& logToUse, juce::String nameToUse)
        : application (app), log (logToUse), name (std::move (nameToUse))
    {
        log.push_back ("create " + name);
        application.addListener (this);
    }
    ~RecordingFeature() override
    {
        application.removeListener (this);
        log.push_back ("destroy " + name);
    }
    void initialise() override { log.push_back ("start-up hook " + name); }
    void applicationStarted() override { log.push_back ("started " + name); }

    Application& application;
    Log& log;
    juce::String name;
};

// Stands in for both the main window and the top bar. It only logs its making and destruction, and
// the name tells the two apart.
struct RecordingComponent : juce::Component
{
    RecordingComponent (Log& logToUse, juce::String nameToUse) : log (logToUse), name (std::move (nameToUse))
    {
        log.push_back ("create " + name);
    }
    ~RecordingComponent() override { log.push_back ("destroy " + name); }

    Log& log;
    juce::String name;
};

/** Builds recording pieces and tells each step; the stored key mapping is whatever the test puts there. */
struct RecordingBuilder : Application::Builder
{
    RecordingBuilder (Log& logToUse, juce::String mapping)
        : log (logToUse), storedKeyMapping (std::move (mapping))
    {
    }

    bool loadSettings (Application& app) override
    {
        log.push_back ("load settings");
        app.addController (std::make_unique<RecordingController> (app, log, "settings"));
        // The pointer looks into storedKeyMapping's own storage, so that string must stay
        // unchanged until the block below has copied the bytes.
        const auto text = storedKeyMapping.toUTF8();
        app.getModel().settings.keyPressMapping.set (
            {juce::MemoryBlock (text.getAddress(), text.sizeInBytes() - 1)});
        return false;
    }
    std::unique_ptr<juce::Component> createMainWindow (Application&) override
    {
        return std::make_unique<RecordingComponent> (log, "window");
    }
    std::unique_ptr<juce::Component> createTopBar (Application&) override
    {
        return std::make_unique<RecordingComponent> (log, "top bar");
    }
    void createControllers (Application& app) override
    {
        app.addController (std::make_unique<RecordingController> (app, log, "file"));
        app.addController (std::make_unique<RecordingController> (app, log, "engine state"));
    }
    void createEngineImplementation (Application&) override { log.push_back ("create engine"); }
    void initialiseMainWindow (Application& app) override
    {
        // Asks the application for its top bar at this moment, so the log proves that the bar
        // already exists when the window is set up.
        log.push_back ("set up window" + juce::String (app.getTopBar() != nullptr ? " with top bar" : ""));
    }
    void initialiseTopBar (Application&) override { log.push_back ("set up top bar"); }
    void createFeatures (Application& app) override
    {
        app.addFeature (std::make_unique<RecordingFeature> (app, log, "main view"));
        app.addFeature (std::make_unique<RecordingFeature> (app, log, "preferences"));
    }

    Log& log;
    juce::String storedKeyMapping;
};

// The test's own listener, and the only one here that records the two quitting calls as well as
// the start.
struct Recorder : Application::Listener
{
    explicit Recorder (Log& logToUse) : log (logToUse) {}
    void applicationStarted() override { log.push_back ("started test"); }
    void applicationAboutToQuit() override { log.push_back ("about to quit"); }
    void applicationQuitting() override { log.push_back ("quitting"); }
    Log& log;
};

// Makes itself the global JUCE logger for as long as it lives. The destructor sets the logger to
// null and does not restore an earlier one, so two of these must not overlap.
struct LogCatcher : juce::Logger
{
    LogCatcher() { juce::Logger::setCurrentLogger (this); }
    ~LogCatcher() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

struct StartupOrderTest : ostrel::uitest::GuiTest
{
    // The order of these members matters. They are destroyed from last to first, so the
    // application and its pieces, which write to the log as they go, disappear while log and
    // recorder still exist.
    ScopedHome home;
    Log log;
    Recorder recorder{log};
    std::unique_ptr<Application> application;

    // Makes the application but does not initialise it, so a test can still change it first. The
    // recorder is added here, before any piece exists, which makes it the oldest listener.
    void makeWith (const juce::String& storedKeyMapping = {})
    {
        application = makeApplication (std::make_unique<RecordingBuilder> (log, storedKeyMapping));
        application->addListener (&recorder);
        application->setOverlayCloser ([this] { log.push_back ("close overlays"); });
        application->setSettingsSaver ([this] { log.push_back ("save settings"); });
    }

    ~StartupOrderTest() override
    {
        // The body runs before the members are destroyed, so the recorder can still be taken off.
        // The pointer is null when a test has already let its application go.
        if (application != nullptr)
            application->removeListener (&recorder);
    }
};

TEST_F (StartupOrderTest, StartsPieceByPieceAndShutsDownInTheOrderThatKeepsEachOneReachable)
{
    makeWith();
    LogCatcher logged;

    application->initialise ({});
    // Both features are made before either start-up hook runs, so a hook can count on the other
    // feature being there.
    EXPECT_EQ (log, (Log{"load settings", "create settings after 0", "create window", "create top bar",
                         "create file after 1", "create engine state after 2", "create engine",
                         "set up window with top bar", "set up top bar", "create main view",
                         "create preferences", "start-up hook main view", "start-up hook preferences",
                         // Newest listener first; the test's own was added before everything.
                         "started preferences", "started main view", "started engine state", "started file",
                         "started settings", "started test"}));
    EXPECT_FALSE (application->isQuitRequested());

    log.clear();
    application->shutdown();
    // Destruction is not simply creation reversed. Features and controllers each go in the order
    // they were added, the top bar goes before the window, and the controllers go last, so the
    // other pieces can still reach them.
    EXPECT_EQ (log, (Log{"close overlays", "about to quit", "quitting", "save settings", "destroy main view",
                         "destroy preferences", "destroy top bar", "destroy window", "destroy settings",
                         "destroy file", "destroy engine state"}));
    EXPECT_TRUE (application->isQuitRequested());
    EXPECT_EQ (application->getMainWindow(), nullptr);
    EXPECT_EQ (application->getTopBar(), nullptr);
    EXPECT_EQ (application->getNumControllers(), 0);
    EXPECT_TRUE (application->getFeatures().empty());

    log.clear();
    // A second shutdown, and then the destructor, must find nothing left to do: no step is logged
    // again and the exit message is still counted once.
    application->shutdown();
    application = nullptr;
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (std::count (logged.lines.begin(), logged.lines.end(), juce::String ("exiting application")),
               1);
}

TEST_F (StartupOrderTest, AStoredKeyMappingReplacesTheDefaultKeysOnlyWhenItIsAKeyMapping)
{
    using Keys = juce::Array<juce::KeyPress>;
    const auto quit = juce::StandardApplicationCommandIDs::quit;
    const juce::KeyPress ctrlQ ('q', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress ctrlW ('w', juce::ModifierKeys::commandModifier, 0);

    // Stored as the settings controller writes it: every mapping, not only the differences.
    juce::String changed;
    {
        // A separate application supplies a real mapping to edit. Only the text outlives this
        // block, so the probe is gone before the cases make their own applications.
        auto probe = makeApplication();
        auto& mappings = *probe->getCommandManager().getKeyMappings();
        ASSERT_EQ (mappings.getKeyPressesAssignedToCommand (quit), Keys{ctrlQ});
        // The quit command goes from Ctrl+Q to no key and then to Ctrl+W. Without the removal it
        // would answer to both keys, and the last case expects Ctrl+W alone.
        mappings.removeKeyPress (ctrlQ);
        mappings.addKeyPress (quit, ctrlW);
        changed = mappings.createXml (false)->toString();
    }

    struct Case
    {
        const char* name;
        juce::String stored;
        Keys keys;
    };
    // The first three cases must leave the default key in place: no text, text that does not
    // parse, and well-formed XML with a different root tag. Only the last may replace it.
    const std::vector<Case> cases{
        {"none stored", {}, {ctrlQ}},
        {"not XML", "Ctrl+W quits", {ctrlQ}},
        {"XML of another kind", "<DEVICESETUP deviceType=\"ALSA\"/>", {ctrlQ}},
        {"a changed mapping", changed, {ctrlW}},
    };
    for (const auto& c : cases)
    {
        // Each case needs a new application, because the stored mapping is handed over in
        // loadSettings, during initialise.
        makeWith (c.stored);
        application->initialise ({});
        EXPECT_EQ (application->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (quit),
                   c.keys)
            << c.name;
        application->shutdown();
        // The recorder is shared by all the cases, so it leaves this application before the next
        // makeWith adds it to another.
        application->removeListener (&recorder);
        application = nullptr;
    }
}

TEST_F (StartupOrderTest, AfterARestartTheJobsEndAndTheirStepsAreServedBeforeAnythingIsDestroyed)
{
    makeWith();
    // A program that exits at once with success, so the restart launches nothing that lasts.
    application->setRestartProgram (juce::File ("/bin/true"));
    application->initialise ({});

    // Like the post-launch job: each step is posted to the message thread and waited for, and the job
    // stops between steps once a quit has been requested.
    std::atomic<bool> running{false}, ended{false};
    std::atomic<int> stepsServed{0}, stepsWithoutControllers{0};
    auto& app = *application;
    app.getThreadPool().addJob (
        [&]
        {
            running = true;
            while (!app.isQuitRequested())
            {
                juce::WaitableEvent done;
                // Once the framework's quit message is out, nothing more can be posted.
                if (!juce::MessageManager::callAsync (
                        [&]
                        {
                            // The conditional picks which counter goes up: a step that runs once
                            // the controllers are gone counts as stepsWithoutControllers.
                            ++(app.getNumControllers() > 0 ? stepsServed : stepsWithoutControllers);
                            done.signal();
                        }))
                    break;
                // Waits without a time limit, so shutdown must keep serving messages until the job
                // ends, or both would hang. The wait also keeps done alive until the callback has
                // signalled it.
                done.wait (-1);
            }
            ended = true;
        });
    // Without this wait the restart could come before the pool has begun the job, and the test
    // would prove nothing.
    ASSERT_TRUE (
        ostrel::Vendrall::testing::waitUntil ([&] { return running.load(); }, programHangsMilliseconds));

    bool endedBeforeAnythingWasDestroyed = false;
    // Replaces the saver from makeWith. Settings are saved just before the first piece is
    // destroyed, as the first test shows, so reading ended here tells whether the job was over by
    // then.
    app.setSettingsSaver ([&] { endedBeforeAnythingWasDestroyed = ended.load(); });
    app.restart();
    app.shutdown();

    EXPECT_TRUE (endedBeforeAnythingWasDestroyed);
    EXPECT_TRUE (ended.load());
    EXPECT_GT (stepsServed.load(), 0);
    // Together with the check above, this shows that steps were served and that each one still
    // found controllers.
    EXPECT_EQ (stepsWithoutControllers.load(), 0);
    EXPECT_EQ (app.getThreadPool().getNumJobs(), 0);
}

} // namespace
