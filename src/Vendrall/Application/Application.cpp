#include "Application.h"

#include "CommandLine.h"
#include "InstanceChannel.h"
#include "QuitSignals.h"

#include <Vendrall/Appearance/XmlHelpers.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Files/FfmpegAudioFormat.h>
#include <Vendrall/Model/ApplicationVersion.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/Model.h>
#include <app/CrashReporter.h>
#include <model/ListenerArray.h>
#include <model/ModelProperty.h>
#include <ui/async/JoiningThreadPool.h>
#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>
#include <ui/platform/QueuedWindowEvents.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <utility>

namespace ostrel::Vendrall
{

namespace
{
// The framework's default limits of an undo manager.
constexpr int maxUndoUnits = 30000;
constexpr int minUndoTransactions = 30;

// While the pool drains, jobs get this long to end before the message loop is run again ...
constexpr int drainWaitMilliseconds = 100;
// ... for this long, so that jobs waiting for the message thread can go on.
constexpr int drainPumpMilliseconds = 300;

// While the post-launch work ends, the message loop runs in slices of this length between looks.
constexpr int postLaunchJoinSliceMilliseconds = 20;

// A second start finds the running instance's channel within this time even while that one starts up.
constexpr int handoverTimeoutMilliseconds = 5000;
// A restarted process waits this long for the old one to end before it runs without the channel.
constexpr int takeoverTimeoutMilliseconds = 10000;
constexpr int takeoverRetryMilliseconds = 100;

juce::String getBuildIdentifier()
{
    return getApplicationVersionText().fromFirstOccurrenceOf ("+", false, false);
}

/** Runs a function on every tick until it reports that it is done. */
class RetryTimer final : public juce::Timer
{
public:
    explicit RetryTimer (std::function<bool()> attemptToRun) : attempt (std::move (attemptToRun)) {}
    ~RetryTimer() override { stopTimer(); }

    void timerCallback() override
    {
        if (attempt())
            stopTimer();
    }

private:
    std::function<bool()> attempt;
};

/** The thread of the post-launch work. */
class PostLaunchThread final : public juce::Thread
{
public:
    explicit PostLaunchThread (std::unique_ptr<PostLaunchWork> workToRun)
        : juce::Thread ("Post-launch sequence"), work (std::move (workToRun))
    {
    }

    // Stopped (stop) and waited for while the message loop served its steps before it goes; this wait only
    // sees the thread leave.
    ~PostLaunchThread() override { stopThread (-1); }

    void run() override { work->run(); }

    void stop()
    {
        signalThreadShouldExit();
        work->stop();
    }

private:
    std::unique_ptr<PostLaunchWork> work;
};
} // namespace

//==============================================================================
class Application::Impl final : public juce::ApplicationCommandManager
{
public:
    struct OwnedController
    {
        ControllerBase* controller;
        void (*deleter) (ControllerBase*);
    };

    /** Re-evaluates the command states when a value they depend on changes; the command manager
        collapses several changes in one message cycle into one update. */
    class CommandStatusChangedTriggerer final : public ModelPropertyListener,
                                                public Model::ViewState::Listener
    {
    public:
        CommandStatusChangedTriggerer (Model::Model& modelToWatch, juce::ApplicationCommandManager& manager)
            : model (modelToWatch), commandManager (manager)
        {
            auto& viewState = model.file.getViewState();
            listenTo (viewState.loopViewContent, viewState.zoomBounds, viewState.zoomStepSize,
                      viewState.isInFullscreenMode, model.file.getEngineState().isMetronomeEnabled,
                      model.file.getAnalysis().timeSignature);
            viewState.addListener (this);
        }

        ~CommandStatusChangedTriggerer() override
        {
            unlistenAll();
            model.file.getViewState().removeListener (this);
        }

        void propertyChanged (const ModelPropertySpec&) override { commandManager.commandStatusChanged(); }
        void selectedLibraryItemChanged() override { commandManager.commandStatusChanged(); }

    private:
        Model::Model& model;
        juce::ApplicationCommandManager& commandManager;
    };

    /** Keeps the crash report's audio-device annotations on the current device. */
    class AudioDeviceSettingsListener final : public juce::ChangeListener
    {
    public:
        explicit AudioDeviceSettingsListener (juce::AudioDeviceManager& manager) : deviceManager (manager)
        {
            CrashReporter::setAudioDeviceAnnotations (deviceManager.getCurrentAudioDevice());
            deviceManager.addChangeListener (this);
        }

        ~AudioDeviceSettingsListener() override { deviceManager.removeChangeListener (this); }

        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            CrashReporter::setAudioDeviceAnnotations (deviceManager.getCurrentAudioDevice());
        }

    private:
        juce::AudioDeviceManager& deviceManager;
    };

    Impl (Application& app, Role roleOfTheObject, std::unique_ptr<Builder> builderToUse)
        : application (app), role (roleOfTheObject), builder (std::move (builderToUse)),
          undoManager (maxUndoUnits, minUndoTransactions), model (&undoManager), triggerer (model, *this),
          threadPool (getPoolThreadCount (builder != nullptr && builder->getNumPoolThreads() > 0
                                              ? builder->getNumPoolThreads()
                                              : JoiningThreadPool::getUsableProcessorCount()))
    {
        registerAudioFormats (audioFormatManager);

        CrashReporter::setAnnotation ("prodId", productId);
        CrashReporter::setAnnotation ("prod", app.getApplicationName());
        CrashReporter::setAnnotation ("ver", getApplicationVersionText());
        CrashReporter::setAnnotation ("prodCommit", getBuildIdentifier());
        if (role == Role::process)
        {
            const auto dataFolder = getApplicationDataDirectory();
            CrashReporter::startReporting (dataFolder.getChildFile ("Crash Reports"), dataFolder);
        }
        audioDeviceSettingsListener = std::make_unique<AudioDeviceSettingsListener> (engine);

        registerAudioFormats (fileFilterFormatManager);
        registerAllCommandsForTarget (&application);
    }

    ~Impl() override
    {
        if (auto* container = turnOverlay.getContainer())
            container->removeComponentListener (&turnWatcher);
        // Normally gone with shutdown; the work reaches everything that goes below.
        if (postLaunchThread != nullptr)
        {
            // What it posted and has not run yet must not run once it is gone.
            quitRequested = true;
            stopPostLaunchWork();
        }
        audioDeviceSettingsListener = nullptr;
        stopInstanceChannel();
        destroyFeatures();
        topBar = nullptr;
        mainWindow = nullptr;
        // Background jobs may reach the controllers; they all end before any controller goes. Every job of
        // the pool ends once told to (its token, or shouldExit) or on its own (ClaimableJob).
        threadPool.removeAllJobs (true, -1);
        destroyControllers();
    }

    static int getPoolThreadCount (int logicalProcessors) { return std::max (1, logicalProcessors); }

    //==============================================================================
    juce::ApplicationCommandTarget* getFirstCommandTarget (juce::CommandID commandID) override
    {
        for (const auto& feature : features)
        {
            if (auto* target = feature->getCommandTarget())
            {
                juce::Array<juce::CommandID> commands;
                target->getAllCommands (commands);
                if (commands.contains (commandID))
                    return target;
            }
        }
        return juce::ApplicationCommandManager::getFirstCommandTarget (commandID);
    }

    void addFeature (std::unique_ptr<FeatureBase> feature)
    {
        if (feature == nullptr)
            return;

        features.push_back (std::move (feature));
        if (auto* target = features.back()->getCommandTarget())
            registerAllCommandsForTarget (target);
    }

    void destroyFeatures()
    {
        // The first created goes first.
        std::reverse (features.begin(), features.end());
        while (!features.empty())
            features.pop_back();
    }

    void destroyControllers()
    {
        // Reversed first and then emptied from its end, so the first created goes first.
        std::reverse (controllers.begin(), controllers.end());
        while (!controllers.empty())
        {
            const auto last = controllers.back();
            controllers.pop_back();
            last.deleter (last.controller);
        }
    }

    //==============================================================================
    void initialise()
    {
        initialiseRan = true;
        if (role == Role::process)
        {
            if (!becomeTheRunningInstance())
            {
                // A second start: its arguments go to the running instance, and it ends without a window,
                // unless it must first tell the user that they could not be handed over.
                if (handOverToRunningInstance() || !tellThatTheRunningInstanceIsOutOfReach())
                    juce::JUCEApplicationBase::quit();
                return;
            }
            startInstanceChannel();
            // A logout, a system shutdown or a kill asks the running instance to quit as its quit key does.
            quitSignals = std::make_unique<QuitSignals> (
                [app = juce::WeakReference<Application> (&application)]
                {
                    if (app != nullptr)
                        app->systemRequestedQuit();
                });
        }

        // Each piece finds the ones before it through the application: controllers find each other and
        // the model, the engine the controllers, the features the engine, window and top bar.
        if (builder != nullptr)
        {
            firstStart = builder->loadSettings (application);
            mainWindow = builder->createMainWindow (application);
            topBar = builder->createTopBar (application);
            builder->createControllers (application);
            builder->createEngineImplementation (application);
            builder->initialiseMainWindow (application);
            builder->initialiseTopBar (application);
            builder->createFeatures (application);
        }
        // The keys of a window are never left waiting (the quit key at the end of an analysis among them).
        if (mainWindow != nullptr)
            queuedWindowEvents = std::make_unique<QueuedWindowEventServer>();

        for (const auto& feature : features)
            feature->initialise();

        restoreKeyMappings();

        // Its steps that touch the window and the model are posted, so they run after initialise.
        if (builder != nullptr)
            if (auto work = builder->createPostLaunchWork (application, firstStart))
            {
                postLaunchThread = std::make_unique<PostLaunchThread> (std::move (work));
                postLaunchThread->startThread();
            }

        initialised = true;
        listeners.call ([] (Listener& l) { l.applicationStarted(); });
    }

    void shutdown()
    {
        if (!initialised)
        {
            if (role == Role::process && !initialiseRan)
                handOverToRunningInstance();
            return;
        }

        juce::Logger::writeToLog ("exiting application");
        // No handover may start opening a file while everything goes.
        stopInstanceChannel();
        // Unless a quit or a restart stopped them already, the jobs must be gone, and their posted steps
        // served, before the objects they reach are destroyed.
        if (!quitRequested)
        {
            quitRequested = true;
            closeAllOverlays();
        }
        sendAboutToQuit();
        stopPostLaunchWork();
        listeners.call ([] (Listener& l) { l.applicationQuitting(); });
        if (settingsSaver)
            settingsSaver();
        destroyFeatures();
        topBar = nullptr;
        mainWindow = nullptr;
        destroyControllers();
        // Whatever the destructors above queued.
        drainPool();
        initialised = false;
    }

    void requestQuit()
    {
        if (quitRequested)
            return;

        quitRequested = true;
        closeAllOverlays();
        sendAboutToQuit();
        stopPostLaunchWork();
        juce::JUCEApplicationBase::quit();
    }

    void restart()
    {
        if (quitRequested)
            return;

        closeAllOverlays();
        if (settingsSaver)
            settingsSaver();

        // The framework drops whatever is posted after its quit message and serves nothing more once its
        // loop has ended, so the jobs stop now, while the steps they wait for can still be served.
        quitRequested = true;
        stopPostLaunchWork();

        const auto program = restartProgram != juce::File()
                                 ? restartProgram
                                 : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        // An argument list, not a shell command line; the new process's output is not ours to read.
        if (program != juce::File() && program.existsAsFile())
        {
            restartedProcess = std::make_unique<juce::ChildProcess>();
            if (!restartedProcess->start (
                    juce::StringArray{program.getFullPathName(), CommandLine::restartFlag}, 0))
                juce::Logger::writeToLog ("The application could not be started again");
        }
        juce::JUCEApplicationBase::quit();
    }

    void receiveHandover (const juce::String& message)
    {
        const auto prefix = application.getApplicationName() + "/";
        if (!message.startsWith (prefix))
        {
            juce::Logger::writeToLog ("Ignored a malformed message on the instance channel");
            return;
        }
        application.anotherInstanceStarted (message.substring (prefix.length()));
    }

    bool openFiles (const juce::StringArray& arguments)
    {
        const auto workingFolder = juce::File::getCurrentWorkingDirectory();
        const auto url = CommandLine::findFirstUsable (arguments, workingFolder);
        if (!url.has_value())
        {
            reportUnusablePath (arguments, workingFolder);
            return false;
        }

        juce::Logger::writeToLog ("Opening " + url->toString (false));
        if (fileOpener)
            fileOpener (*url);
        return true;
    }

    void closeAllOverlays()
    {
        if (overlayCloser)
            overlayCloser();
    }

    void reportWriteProblem (const juce::File& folder, const juce::String& reasonKey,
                             const juce::String& whatWasNotKept)
    {
        const auto text =
            (whatWasNotKept.isNotEmpty() ? whatWasNotKept + "\n" : juce::String()) +
            juce::translate ("errorFolderCannotBeWritten").replace ("%", folder.getFullPathName()) + "\n" +
            juce::translate (reasonKey) + "\n" + juce::translate ("msgChangesMayNotBeKept");
        juce::Logger::writeToLog ("Cannot write: " + folder.getFullPathName() + " (" + reasonKey + ")");
        // Once a run: a store every ten seconds must not bury the user in the same message.
        if (!reportedWriteProblems.addIfNotAlreadyThere (folder.getFullPathName() + "\n" + reasonKey))
            return;
        application.showWarningMessage (juce::translate ("errorFolderCannotBeWrittenTitle"), text);
    }

    //==============================================================================
    // What the user must read, one at a time.

    int showInTurn (const juce::String& description, Function<OverlayPlacer::HideToken()> show)
    {
        const int number = ++lastTurn;
        waitingTurns.push_back ({number, description, std::move (show)});
        if (turnOnScreen != 0)
            juce::Logger::writeToLog ("Waits its turn: " + description);
        showNextTurn();
        return number;
    }

    void showNextTurn()
    {
        while (turnOnScreen == 0 && !waitingTurns.empty())
        {
            auto turn = std::move (waitingTurns.front());
            waitingTurns.pop_front();
            // A quit closes every overlay: what comes now would be closed before it could be read.
            if (quitRequested)
            {
                juce::Logger::writeToLog ("Not shown, the program quits: " + turn.description);
                continue;
            }
            // Marked before the overlay is built: a message asked for while it is built waits its turn.
            turnOnScreen = turn.number;
            const auto token = turn.show();
            auto* container = token.getContainer();
            if (container == nullptr || container->isClosing())
            {
                turnOnScreen = 0;
                continue;
            }
            juce::Logger::writeToLog ("Shown to the user: " + turn.description);
            turnDescription = turn.description;
            turnOverlay = token;
            container->addComponentListener (&turnWatcher);
        }
    }

    void endTurn (int turn)
    {
        if (turn != turnOnScreen)
            return;
        juce::Logger::writeToLog ("Off the screen: " + turnDescription);
        turnOnScreen = 0;
        turnOverlay = {};
        showNextTurn();
    }

    void withdrawTurn (int turn)
    {
        if (turn != 0 && turn == turnOnScreen)
            return turnOverlay.hide();
        waitingTurns.erase (std::remove_if (waitingTurns.begin(), waitingTurns.end(),
                                            [turn] (const Turn& waiting) { return waiting.number == turn; }),
                            waitingTurns.end());
    }

    /** Hears the overlay on screen go: the next turn begins once its deletion has been served. */
    struct TurnWatcher final : juce::ComponentListener
    {
        explicit TurnWatcher (Impl& impl) : owner (impl) {}

        void componentBeingDeleted (juce::Component& container) override
        {
            container.removeComponentListener (this);
            juce::MessageManager::callAsync (
                [app = juce::WeakReference<Application> (&owner.application), turn = owner.turnOnScreen]
                {
                    if (app != nullptr)
                        app->getImpl().endTurn (turn);
                });
        }

        Impl& owner;
    };

    struct Turn
    {
        int number = 0;
        juce::String description;
        Function<OverlayPlacer::HideToken()> show;
    };

    //==============================================================================
    Application& application;
    const Role role;
    // Before everything it builds, so that it outlives them.
    const std::unique_ptr<Builder> builder;
    bool initialised = false;
    bool aboutToQuitSent = false;
    std::atomic<bool> quitRequested{false};
    bool initialiseRan = false;
    bool firstStart = false;
    detail::ListenerArray<Listener> listeners;
    RobotoTypefaceLookAndFeel lookAndFeel;
    juce::UndoManager undoManager;
    Model::Model model;
    CommandStatusChangedTriggerer triggerer;
    juce::AudioFormatManager fileFilterFormatManager;
    juce::AudioFormatManager audioFormatManager;
    // Waits for its jobs and threads without a time-out when it goes: a pool thread the framework killed
    // for being late would take the program with it.
    JoiningThreadPool threadPool;
    Engine engine;
    std::vector<OwnedController> controllers;
    std::unique_ptr<juce::Component> mainWindow;
    std::unique_ptr<juce::Component> topBar;
    std::vector<std::unique_ptr<FeatureBase>> features;
    std::unique_ptr<AudioDeviceSettingsListener> audioDeviceSettingsListener;
    std::unique_ptr<PostLaunchThread> postLaunchThread;
    std::unique_ptr<QueuedWindowEventServer> queuedWindowEvents;
    std::unique_ptr<QuitSignals> quitSignals;

    std::function<void (Message&&)> messagePresenter;
    std::function<void()> overlayCloser;
    std::function<void (const OverlayPlacer::HideToken&)> overlayRegistrar;
    std::function<void (const juce::URL&)> fileOpener;
    std::function<void()> settingsSaver;
    juce::StringArray reportedWriteProblems;
    std::deque<Turn> waitingTurns;
    int lastTurn = 0;
    /** The turn on screen (0 while none is) and its overlay. */
    int turnOnScreen = 0;
    juce::String turnDescription;
    OverlayPlacer::HideToken turnOverlay;
    TurnWatcher turnWatcher{*this};
    /** What the message presenter reports it has put on screen (setPresentedOverlay). */
    OverlayPlacer::HideToken presentedOverlay;
    juce::File restartProgram;
    std::unique_ptr<juce::ChildProcess> restartedProcess;

private:
    /** A stored mapping that does not parse leaves the commands' default keys. */
    void restoreKeyMappings()
    {
        if (const auto xml = memoryBlockToXml (model.settings.keyPressMapping.get().block))
            getKeyMappings()->restoreFromXml (*xml);
    }

    /** A folder or a path that is not there, handed over to be opened: the user hears which and why. */
    void reportUnusablePath (const juce::StringArray& arguments, const juce::File& workingFolder)
    {
        const auto path = CommandLine::findFirstUnusablePath (arguments, workingFolder);
        if (!path.has_value())
            return;
        const auto reason = findReadProblem (*path);
        juce::Logger::writeToLog ("Cannot open " + path->getFullPathName() + " (" + reason + ")");
        application.showErrorMessage (
            juce::translate ("errorCouldNotOpenNamedFile").replace ("%", path->getFullPathName()) + "\n" +
            juce::translate (reason.isNotEmpty() ? reason : "reasonNotFound"));
    }

    void sendAboutToQuit()
    {
        if (aboutToQuitSent)
            return;
        aboutToQuitSent = true;
        listeners.call ([] (Listener& l) { l.applicationAboutToQuit(); });
    }

    /**
        Tells the post-launch work to stop, drains the pool (whose jobs it may be waiting for), waits for the
        work to end while the message loop serves what it posted, and drains what it queued last. Once the
        loop no longer runs, nothing it posts is taken, so a plain wait cannot hang.
    */
    void stopPostLaunchWork()
    {
        if (postLaunchThread != nullptr)
            postLaunchThread->stop();
        drainPool();
        if (postLaunchThread == nullptr)
            return;
        while (postLaunchThread->isThreadRunning())
            if (!juce::MessageManager::getInstance()->runDispatchLoopUntil (postLaunchJoinSliceMilliseconds))
                postLaunchThread->waitForThreadToExit (-1);
        postLaunchThread = nullptr;
        drainPool();
    }

    /**
        Drops the jobs that have not started and tells the running ones to end, then waits for these and for
        the jobs to finish (a copy of the song's audio that the library keeps) while the message loop serves
        what they post. A job dropped here is taken over by its owner when it is needed (ClaimableJob): no
        wait of the message thread is left waiting for it.
    */
    void drainPool()
    {
        while (!threadPool.drain (drainWaitMilliseconds))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (drainPumpMilliseconds);
    }

    //==============================================================================
    /**
        Takes this user's instance lock, unless the process was started by a restart (which takes it over
        later, in startInstanceChannel). False when another process of this user and installation holds it.
    */
    bool becomeTheRunningInstance()
    {
        instanceLock = std::make_unique<InstanceLock> (
            InstanceChannel::getLockFile (application.getApplicationName()), getApplicationDataDirectory());
        if (CommandLine::hasRestartFlag (juce::JUCEApplicationBase::getCommandLineParameterArray()))
            return true;

        switch (instanceLock->tryEnter())
        {
        case InstanceLock::Result::entered:
            return true;
        case InstanceLock::Result::heldElsewhere:
            return false;
        case InstanceLock::Result::unusable:
            break;
        }
        // Nothing to lock: an instance that answers on the channel still makes this a second start.
        juce::Logger::writeToLog ("No instance lock could be taken");
        return !InstanceChannel::isServed (InstanceChannel::getSocketFile (application.getApplicationName()));
    }

    void startInstanceChannel()
    {
        socketFile = InstanceChannel::getSocketFile (application.getApplicationName());
        if (socketFile == juce::File())
        {
            juce::Logger::writeToLog ("No safe place for the instance channel");
            return;
        }

        if (!CommandLine::hasRestartFlag (juce::JUCEApplicationBase::getCommandLineParameterArray()))
        {
            // The instance lock is ours, so the channel is ours too.
            openInstanceChannel();
            return;
        }

        // Started by a restart beside the old process: its lock and channel become ours once it is gone.
        const auto deadline = juce::Time::getMillisecondCounter() + takeoverTimeoutMilliseconds;
        takeoverTimer = std::make_unique<RetryTimer> (
            [this, deadline]
            {
                if (instanceLock->tryEnter() != InstanceLock::Result::heldElsewhere)
                {
                    openInstanceChannel();
                    return true;
                }
                if (juce::Time::getMillisecondCounter() < deadline)
                    return false;
                juce::Logger::writeToLog ("The previous instance is still running; no instance channel");
                instanceLock = nullptr;
                return true;
            });
        takeoverTimer->startTimer (takeoverRetryMilliseconds);
    }

    void openInstanceChannel()
    {
        channel = std::make_unique<InstanceChannel::Server> (socketFile, [this] (const juce::String& message)
                                                             { receiveHandover (message); });
        if (!channel->start())
        {
            juce::Logger::writeToLog ("The instance channel could not be opened");
            channel = nullptr;
        }
    }

    void stopInstanceChannel()
    {
        takeoverTimer = nullptr;
        channel = nullptr;
    }

    /** A second start turned away by the instance lock: its arguments go to the running one. False when
        that one could not be reached. */
    bool handOverToRunningInstance()
    {
        const auto socket = InstanceChannel::getSocketFile (application.getApplicationName());
        const auto message =
            application.getApplicationName() + "/" +
            CommandLine::makeHandover (juce::JUCEApplicationBase::getCommandLineParameterArray(),
                                       juce::File::getCurrentWorkingDirectory());
        if (InstanceChannel::send (socket, message, handoverTimeoutMilliseconds))
            return true;
        juce::Logger::writeToLog ("The running instance could not be reached");
        return false;
    }

    /**
        The data folder is locked by an instance whose channel this start cannot find (one started from
        another login session, with another runtime folder): the song given to this start would be dropped
        without a word. The user is told which song and what to do, in a window of this start's own; the
        start ends once it is closed. False when there is no song to tell of or no display to tell it on.
    */
    bool tellThatTheRunningInstanceIsOutOfReach()
    {
        const auto song =
            CommandLine::findFirstUsable (juce::JUCEApplicationBase::getCommandLineParameterArray(),
                                          juce::File::getCurrentWorkingDirectory());
        if (!song.has_value())
            return false;
        if (builder != nullptr)
            builder->installTexts();
        const auto name =
            song->isLocalFile() ? song->getLocalFile().getFullPathName() : song->toString (false);
        const auto title = juce::translate ("msgRunningElsewhereTitle");
        const auto text = juce::translate ("msgRunningElsewhereSong").replace ("%", name);
        juce::Logger::writeToLog ("Told the user: " + title + ": " + text);
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return false;

        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (title)
                                          .withMessage (text)
                                          .withButton (juce::translate ("labelOk")),
                                      [] (int) { juce::JUCEApplicationBase::quit(); });
        return true;
    }

    juce::File socketFile;
    std::unique_ptr<InstanceLock> instanceLock;
    std::unique_ptr<RetryTimer> takeoverTimer;
    std::unique_ptr<InstanceChannel::Server> channel;
};

//==============================================================================
Application::Application (Role roleOfTheObject, std::unique_ptr<Builder> builder) : role (roleOfTheObject)
{
    createApplicationDataDirectory();
    impl = std::make_unique<Impl> (*this, role, std::move (builder));
}

Application::~Application()
{
    if (impl->initialised)
        impl->shutdown();
    impl->destroyFeatures();
    impl->topBar = nullptr;
    impl->mainWindow = nullptr;
    // The engine reaches the application while it goes, so it goes while the application is whole.
    impl->engine.deleteImplementation();
    impl = nullptr;
    masterReference.clear();
}

const juce::String Application::getApplicationVersion()
{
    return getApplicationVersionText();
}

bool Application::moreThanOneInstanceAllowed()
{
    // The framework's lock is one file of the machine for every user, and one it cannot open counts as
    // taken: the program's own object decides with the lock of its user in initialise instead.
    return role == Role::process || CommandLine::hasRestartFlag (getCommandLineParameterArray());
}

void Application::initialise (const juce::String&)
{
    impl->initialise();
}

void Application::shutdown()
{
    impl->shutdown();
}

void Application::anotherInstanceStarted (const juce::String& commandLine)
{
    // Opening a song now would race the controllers that are about to go.
    if (impl->quitRequested)
        return;
    openFiles (CommandLine::split (commandLine));
}

void Application::systemRequestedQuit()
{
    impl->requestQuit();
}

void Application::restart()
{
    impl->restart();
}

bool Application::isQuitRequested() const noexcept
{
    return impl->quitRequested;
}

bool Application::isFirstStart() const noexcept
{
    return impl->firstStart;
}

bool Application::isPostLaunchWorkRunning() const
{
    return impl->postLaunchThread != nullptr && impl->postLaunchThread->isThreadRunning();
}

bool Application::openFiles (const juce::StringArray& arguments)
{
    return impl->openFiles (arguments);
}

void Application::reportWriteProblem (const juce::File& folder, const juce::String& reasonKey,
                                      const juce::String& whatWasNotKept)
{
    impl->reportWriteProblem (folder, reasonKey, whatWasNotKept);
}

Model::Model& Application::getModel() noexcept
{
    return impl->model;
}

Model::EngineState& Application::getEngineState() noexcept
{
    return impl->model.file.getEngineState();
}

juce::UndoManager& Application::getUndoManager() noexcept
{
    return impl->undoManager;
}

juce::AudioFormatManager& Application::getAudioFormatManager() noexcept
{
    return impl->audioFormatManager;
}

juce::AudioFormatManager& Application::getFileFilterFormatManager() noexcept
{
    return impl->fileFilterFormatManager;
}

juce::ThreadPool& Application::getThreadPool() noexcept
{
    return impl->threadPool;
}

juce::AudioDeviceManager& Application::getAudioDeviceManager() noexcept
{
    return impl->engine;
}

Engine& Application::getEngine() noexcept
{
    return impl->engine;
}

juce::ApplicationCommandManager& Application::getCommandManager() noexcept
{
    return *impl;
}

juce::Component* Application::getMainWindow() noexcept
{
    return impl->mainWindow.get();
}

void Application::setMainWindow (std::unique_ptr<juce::Component> window)
{
    impl->mainWindow = std::move (window);
}

juce::Component* Application::getTopBar() noexcept
{
    return impl->topBar.get();
}

void Application::setOverlayCloser (std::function<void()> closeAllOverlays)
{
    impl->overlayCloser = std::move (closeAllOverlays);
}

void Application::closeAllOverlays()
{
    impl->closeAllOverlays();
}

void Application::setOverlayRegistrar (std::function<void (const OverlayPlacer::HideToken&)> addOverlay)
{
    impl->overlayRegistrar = std::move (addOverlay);
}

void Application::addOverlay (const OverlayPlacer::HideToken& token)
{
    if (impl->overlayRegistrar)
        impl->overlayRegistrar (token);
}

void Application::setFileOpener (std::function<void (const juce::URL&)> openFile)
{
    impl->fileOpener = std::move (openFile);
}

void Application::setSettingsSaver (std::function<void()> saveSettings)
{
    impl->settingsSaver = std::move (saveSettings);
}

void Application::saveSettings()
{
    if (impl->settingsSaver)
        impl->settingsSaver();
}

void Application::setRestartProgram (const juce::File& program)
{
    impl->restartProgram = program;
}

void Application::addListener (Listener* listener)
{
    impl->listeners.add (listener);
}

void Application::removeListener (Listener* listener)
{
    impl->listeners.remove (listener);
}

int Application::getNumListeners() const noexcept
{
    return impl->listeners.size();
}

void Application::callListeners (const std::function<void (Listener&)>& callback)
{
    impl->listeners.call ([&callback] (Listener& l) { callback (l); });
}

namespace
{
Application::Message makeMessage (int type, const juce::String& title, const juce::String& text, int buttons)
{
    Application::Message message;
    message.type = type;
    message.title = title;
    message.buttons = buttons;
    message.message = text;
    return message;
}
} // namespace

void Application::showErrorMessage (const juce::String& message)
{
    present (makeMessage (Message::error, juce::translate ("errorError"), message, Message::ok));
}

void Application::showWarningMessage (const juce::String& title, const juce::String& message)
{
    present (makeMessage (Message::warning, title, message, Message::ok));
}

int Application::showWithdrawableWarning (const juce::String& title, const juce::String& message)
{
    return present (makeMessage (Message::warning, title, message, Message::ok));
}

void Application::showMessage (const juce::String& title, const juce::String& message,
                               const juce::String& okText)
{
    auto filled = makeMessage (Message::information, title, message, Message::ok);
    filled.okText = okText;
    present (std::move (filled));
}

void Application::showOkCancelMessage (const juce::String& title, const juce::String& message,
                                       Function<void (bool)> result, const juce::String& okText,
                                       const juce::String& cancelText)
{
    auto filled = makeMessage (Message::question, title, message, Message::okAndCancel);
    filled.okText = okText;
    filled.cancelText = cancelText;
    filled.result = std::move (result);
    present (std::move (filled));
}

void Application::showWarningOkCancelMessage (const juce::String& title, const juce::String& message,
                                              Function<void (bool)> result, const juce::String& okText,
                                              const juce::String& cancelText)
{
    auto filled = makeMessage (Message::warning, title, message, Message::okAndCancel);
    filled.okText = okText;
    filled.cancelText = cancelText;
    filled.result = std::move (result);
    present (std::move (filled));
}

void Application::setMessagePresenter (std::function<void (Message&&)> presenter)
{
    impl->messagePresenter = std::move (presenter);
}

void Application::setPresentedOverlay (const OverlayPlacer::HideToken& overlay)
{
    impl->presentedOverlay = overlay;
}

int Application::showInTurn (const juce::String& description, Function<OverlayPlacer::HideToken()> show)
{
    return impl->showInTurn (description, std::move (show));
}

void Application::withdrawTurn (int turn)
{
    impl->withdrawTurn (turn);
}

int Application::present (Message&& message)
{
    // One line in the log, whatever the message's own lines.
    const auto description = "\"" + message.title + "\" " + message.message.replace ("\n", "\\n");
    return showInTurn (description,
                       [this, message = std::move (message)]() mutable
                       {
                           if (!impl->messagePresenter)
                           {
                               juce::Logger::writeToLog (message.title + ": " + message.message);
                               return OverlayPlacer::HideToken();
                           }
                           impl->presentedOverlay = {};
                           impl->messagePresenter (std::move (message));
                           return std::exchange (impl->presentedOverlay, {});
                       });
}

int Application::getNumControllers() const noexcept
{
    return static_cast<int> (impl->controllers.size());
}

ControllerBase* Application::getControllerAt (int index) const noexcept
{
    if (index < 0 || index >= getNumControllers())
        return nullptr;
    return impl->controllers[static_cast<size_t> (index)].controller;
}

std::vector<ControllerBase*> Application::getControllers() const
{
    std::vector<ControllerBase*> result;
    for (const auto& owned : impl->controllers)
        result.push_back (owned.controller);
    return result;
}

void Application::destroyControllers()
{
    impl->destroyControllers();
}

void Application::appendController (ControllerBase* controller, void (*deleter) (ControllerBase*))
{
    if (controller != nullptr)
        impl->controllers.push_back ({controller, deleter});
}

void Application::addFeature (std::unique_ptr<FeatureBase> feature)
{
    impl->addFeature (std::move (feature));
}

const std::vector<std::unique_ptr<FeatureBase>>& Application::getFeatures() const noexcept
{
    return impl->features;
}

void Application::destroyFeatures()
{
    impl->destroyFeatures();
}

} // namespace ostrel::Vendrall
