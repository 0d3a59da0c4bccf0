#include "PostLaunchSequence.h"

#include <Vendrall/Application/CommandLine.h>
#include <Vendrall/Controllers/AudioDeviceController.h>
#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Controllers/FileControllerImpl.h>
#include <Vendrall/Features/HelpOverlays/StepByStepTutorial.h>
#include <Vendrall/Features/HelpOverlays/WelcomeOverlay.h>
#include <Vendrall/Features/MainView/Commands.h>
#include <Vendrall/Features/Preferences/AudioSettingsOverlays.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Overlays/AudioFeedbackOverlays.h>
#include <Vendrall/Overlays/NewVersionOverlay.h>
#include <Vendrall/Overlays/OverlayFrame.h>
#include <Vendrall/Overlays/ProgressOverlay.h>
#include <Vendrall/Overlays/WhatsNewOverlay.h>
#include <Vendrall/Plugins/AmplitubeScanResultOverlay.h>
#include <Vendrall/Plugins/PluginController.h>
#include <ui/core/MessageThreadCall.h>

#include <atomic>
#include <type_traits>

namespace ostrel::Vendrall
{

namespace
{
// The demo project's import hands back the item of a project the library already holds.
constexpr int demoImportMode = 1;

/** The start's welcome, in turn with the messages: a song refused meanwhile is said before or after it,
    never drawn through it. */
void showWelcomeInTurn (Application& application)
{
    application.showInTurn ("the welcome overlay",
                            [&application] { return WelcomeOverlay::show (application); });
}
} // namespace

/** One waited step: signalled by its work, by a dropped post or by stop(). */
struct PostLaunchSequence::Step
{
    juce::WaitableEvent done;
};

PostLaunchSequence::PostLaunchSequence (Application& app, bool isFirstStart, juce::StringArray arguments)
    : application (app), firstStart (isFirstStart), commandLine (std::move (arguments))
{
}

PostLaunchSequence::~PostLaunchSequence() = default;

void PostLaunchSequence::setStepObserver (std::function<void (const juce::String&)> observer)
{
    stepObserver = std::move (observer);
}

void PostLaunchSequence::tell (const juce::String& stepName)
{
    juce::Logger::writeToLog ("Post-launch step: " + stepName);
    if (stepObserver)
        stepObserver (stepName);
}

bool PostLaunchSequence::shouldStop() const
{
    return application.isQuitRequested() || stopFlag->load();
}

void PostLaunchSequence::stop()
{
    const std::lock_guard<std::mutex> lock (stepLock);
    stopFlag->store (true);
    if (currentStep != nullptr)
        currentStep->done.signal();
}

bool PostLaunchSequence::postAndWait (std::function<void (std::function<void()> done)> work)
{
    auto step = std::make_shared<Step>();
    {
        const std::lock_guard<std::mutex> lock (stepLock);
        if (stopFlag->load())
            return false;
        currentStep = step;
    }

    /** Signals the step when the posted call is destroyed without having run (the framework drops what is
        posted after its quit message). */
    struct Posted
    {
        std::shared_ptr<Step> step;
        std::shared_ptr<std::atomic<bool>> ran = std::make_shared<std::atomic<bool>> (false);
        ~Posted()
        {
            if (step != nullptr && !ran->load())
                step->done.signal();
        }
    };
    auto posted = std::make_shared<Posted>();
    posted->step = step;
    const auto ran = posted->ran;

    const bool taken = juce::MessageManager::callAsync (
        [&app = application, stop = stopFlag, posted, work = std::move (work)]
        {
            // Stopped before the application goes: then it may be gone already.
            if (stop->load() || app.isQuitRequested())
                return;
            posted->ran->store (true);
            work ([step = posted->step] { step->done.signal(); });
        });
    posted = nullptr;
    if (taken)
        step->done.wait (-1);

    const std::lock_guard<std::mutex> lock (stepLock);
    currentStep = nullptr;
    return ran->load();
}

bool PostLaunchSequence::post (std::function<void()> work)
{
    return juce::MessageManager::callAsync (
        [&app = application, stop = stopFlag, work = std::move (work)]
        {
            // Stopped before the application goes: then it may be gone already.
            if (!stop->load() && !app.isQuitRequested())
                work();
        });
}

bool PostLaunchSequence::callAndWait (const std::function<void()>& work)
{
    bool ran = false;
    callOnMessageThreadAndWait (
        [this, &work, &ran]
        {
            if (application.isQuitRequested())
                return;
            work();
            ran = true;
        });
    return ran;
}

//==============================================================================
void PostLaunchSequence::run()
{
    runSteps();
    // The answers to the prompts are written now, not only at the quit: a session that ends in a kill
    // would otherwise show every first-start prompt again.
    callAndWait ([this] { application.saveSettings(); });
    juce::Logger::writeToLog ("Post-launch sequence ended");
}

void PostLaunchSequence::runSteps()
{
    auto& settings = application.getModel().settings;
    const auto readSetting = [this] (auto& property)
    {
        using Value = std::decay_t<decltype (property.get())>;
        Value value{};
        callAndWait ([&] { value = property.get(); });
        return value;
    };

    if (shouldStop())
        return;

    tell ("audio device");
    checkAudioDeviceOnStartup (*this, firstStart);

    if (readSetting (settings.showWhatsNewScreenOnStartup) && !shouldStop())
    {
        tell ("what's new");
        // In turn with the messages: a message the start raised before it (a damaged settings file) is
        // read first, and one raised while it is open waits for it.
        postAndWait (
            [this] (std::function<void()> done)
            {
                application.showInTurn ("what's new",
                                        [this, done]
                                        {
                                            auto shown = WhatsNewOverlay::show (application, done);
                                            if (shown.isEmpty())
                                                done();
                                            return shown;
                                        });
            });
    }

    if (shouldStop())
        return;
    tell ("AmpliTube search");
    runAmplitubeSearchStep (*this);

    if (shouldStop())
        return;
    tell ("library");
    bool libraryUsable = false;
    bool libraryCreated = false;
    postAndWait (
        [this, &libraryUsable, &libraryCreated] (std::function<void()> done)
        {
            auto* library = application.getController<LibraryController>();
            if (library == nullptr)
                return done();
            // The answer may come later, after the update question. The wait ends before it only when the
            // sequence was stopped (on this thread), and then the answer is not written.
            library->openLibrary (
                [&app = application, stop = stopFlag, &libraryUsable, &libraryCreated, done] (bool usable)
                {
                    if (stop->load() || app.isQuitRequested())
                        return done();
                    libraryUsable = usable;
                    if (auto* controller = app.getController<LibraryController>())
                        libraryCreated = controller->isNewLibrary();
                    done();
                });
        });

    if (libraryUsable && !shouldStop())
    {
        tell ("main view");
        post ([&app = application] { app.getCommandManager().invokeDirectly (showMainView, true); });

        if (firstStart)
        {
            if (shouldStop())
                return;
            tell ("initial audio settings");
            runInitialAudioSettingsStep (*this);
            // A quit while the prompt was open ends the sequence here too.
            if (shouldStop())
                return;
            tell ("demo project");
            loadDemoProject();
            if (shouldStop())
                return;
            tell ("welcome");
            post ([&app = application] { showWelcomeInTurn (app); });
        }
        else
        {
            if (shouldStop())
                return;
            // Before any song opens: the song whose opening ended the last run is not reopened by itself.
            callAndWait (
                [&app = application]
                {
                    auto* plugins = app.getController<PluginController>();
                    if (auto* files = app.getController<FileController>())
                        files->getImpl().takeSongLeftOpening (plugins != nullptr &&
                                                              plugins->didTheLastRunEndWithAPluginInUse());
                });
            if (libraryCreated)
            {
                tell ("demo project");
                loadDemoProject();
            }
            if (shouldStop())
                return;
            if (openCommandLineFile())
            {
                tell ("command-line file");
            }
            else
            {
                tell ("last project");
                postAndWait ([this] (std::function<void()> done) { reopenLastProject (application, done); });
            }
            // The song whose opening the last run ended in was not opened by itself: the user is asked.
            post (
                [&app = application]
                {
                    if (auto* files = app.getController<FileController>())
                        files->getImpl().askAboutSongLeftOpening();
                });
            if (shouldStop())
                return;
            if (readSetting (settings.showWelcomeScreenOnStartup))
            {
                tell ("welcome");
                post ([&app = application] { showWelcomeInTurn (app); });
            }
            else
            {
                tell ("new-version check");
                post ([&app = application] { checkForNewVersion (app); });
            }
        }
    }

    if (shouldStop())
        return;
    // Offered once per installation, whether the library is usable or not.
    if (readSetting (settings.showAudioFeedbackAvoidanceOnStartup))
    {
        tell ("feedback warning");
        post ([&app = application] { checkForPotentialAudioFeedback (app); });
    }
}

//==============================================================================
void PostLaunchSequence::loadDemoProject()
{
    OverlayPlacer::HideToken progress;
    bool progressShown = false;
    postAndWait (
        [this, &progress, &progressShown] (std::function<void()> done)
        {
            progress = ProgressOverlay::show (application, juce::translate ("labelLoadingDemoProject"), {});
            progressShown = !progress.isEmpty();
            done();
        });
    if (progressShown)
        tell ("demo project progress");

    // The installation's copy goes into the per-user folder first, as for the tutorial.
    Features::HelpOverlays::installDemoProject();
    const auto demoFile = Features::HelpOverlays::getDemoProjectFile();
    const auto files = demoFile.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                     "*" + demoFile.getFileExtension());

    LibraryItem imported;
    for (const auto& file : files)
    {
        if (shouldStop())
            break;
        postAndWait (
            [this, file, &imported] (std::function<void()> done)
            {
                auto* library = application.getController<LibraryController>();
                if (library == nullptr)
                    return done();
                library->importFile (
                    file,
                    [&imported, done] (const LibraryItem& item)
                    {
                        imported = item;
                        done();
                    },
                    demoImportMode);
            });
    }

    // Not left behind by a quit either: it is not among the overlays a quit closes.
    callOnMessageThreadAndWait ([&progress] { progress.hide(); });

    if (imported.id.isEmpty() || shouldStop())
        return;
    postAndWait (
        [this, imported] (std::function<void()> done)
        {
            if (auto* files = application.getController<FileController>())
                files->openSongOrProject (imported, false);
            done();
        });
    waitForDemoSong (imported.id);
}

void PostLaunchSequence::waitForDemoSong (const juce::String& demoId)
{
    FileController* files = nullptr;
    callAndWait ([this, &files] { files = application.getController<FileController>(); });
    if (files == nullptr)
        return;

    // Between two jobs of a load no job may hold a token (the next one is started by the message thread
    // from the result the first posted), so the document tells when the load has ended: the demo song
    // analysed, or something else (a failure, another song, a question to the user) in its place. The look
    // is posted after whatever the last job posted, so it finds the next job started.
    for (;;)
    {
        files->waitForLoadingToFinish();
        bool settled = true;
        if (!callAndWait (
                [this, files, &settled, &demoId]
                {
                    const auto& document = application.getModel().file;
                    settled = document.isAnalysed() || document.libraryId.get() != demoId ||
                              files->getImpl().isBusy();
                }))
            return;
        if (settled || shouldStop())
            break;
    }
    // The display data of the analysed song.
    files->waitForLoadingToFinish();
}

bool PostLaunchSequence::openCommandLineFile()
{
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    if (!CommandLine::findFirstUsable (commandLine, workingFolder).has_value())
    {
        // A folder or a path that is not there is said so; the last project opens as on any start.
        if (CommandLine::findFirstUnusablePath (commandLine, workingFolder).has_value())
            post ([&app = application, arguments = commandLine] { app.openFiles (arguments); });
        return false;
    }
    post ([&app = application, arguments = commandLine] { app.openFiles (arguments); });
    return true;
}

void PostLaunchSequence::reopenLastProject (Application& application, const std::function<void()>& onDone)
{
    const auto id = application.getModel().settings.lastOpenedProjectLibraryId.get();
    auto* library = application.getController<LibraryController>();
    auto* files = application.getController<FileController>();
    if (id.isNotEmpty() && library != nullptr && files != nullptr &&
        library->getInternalLibrary().isDatabaseOpen())
    {
        // An item the library no longer holds is not handed on: without an id the file controller would
        // ask for its audio file. The demo project the sequence has just opened is not opened again.
        const auto item = library->getInternalLibrary().getItemById (id);
        if (item.id.isNotEmpty() && item.id != application.getModel().file.libraryId.get())
            files->openSongOrProject (item, false);
    }
    if (onDone)
        onDone();
}

//==============================================================================
void checkAudioDeviceOnStartup (PostLaunchSequence& sequence, bool firstStart)
{
    auto& application = sequence.getApplication();
    juce::String error;
    sequence.callAndWait (
        [&application, &error]
        {
            if (auto* devices = application.getController<AudioDeviceController>())
                error = devices->initialiseAudioDevice();
        });
    if (error.isEmpty() || firstStart || sequence.shouldStop())
        return;

    sequence.postAndWait ([&application, error] (std::function<void()> done)
                          { showChangeAudioSettingsOverlay (application, error, std::move (done)); });
}

void runInitialAudioSettingsStep (PostLaunchSequence& sequence)
{
    auto& application = sequence.getApplication();
    sequence.postAndWait ([&application] (std::function<void()> done)
                          { showInitialAudioSettingsOverlay (application, std::move (done)); });
}

Optional<juce::PluginDescription> findKnownAmplitube (Application& application)
{
    auto* plugins = application.getController<PluginController>();
    if (plugins == nullptr)
        return {};
    for (const auto& description : plugins->getKnownPluginList().getTypes())
        if (description.createIdentifierString().indexOfIgnoreCase ("amplitube") >= 0)
            return description;
    return {};
}

void runAmplitubeSearchStep (PostLaunchSequence& sequence)
{
    auto& application = sequence.getApplication();
    bool searchOnStartup = false;
    bool defaultSet = true;
    sequence.callAndWait (
        [&application, &searchOnStartup, &defaultSet]
        {
            const auto& settings = application.getModel().settings;
            searchOnStartup = settings.searchForAmplitubeOnStartup.get();
            defaultSet = settings.defaultPluginDescription.get().hasValue();
        });
    if (!searchOnStartup || defaultSet || findKnownAmplitube (application).hasValue())
        return;

    auto* plugins = application.getController<PluginController>();
    if (plugins == nullptr || sequence.shouldStop())
        return;
    const auto result = plugins->searchForAmplitube();
    if (sequence.shouldStop())
        return;

    sequence.postAndWait ([&application, result] (std::function<void()> done)
                          { showAmplitubeScanResult (application, result, std::move (done)); });
}

void showChangeAudioSettingsOverlay (Application& application, const juce::String& errorText,
                                     std::function<void()> onHidden)
{
    if (ChangeAudioSettingsOverlay::show (application, errorText, onHidden).isEmpty() && onHidden)
        onHidden();
}

void showInitialAudioSettingsOverlay (Application& application, std::function<void()> onHidden)
{
    if (InitialAudioSettingsOverlay::show (application, onHidden).isEmpty() && onHidden)
        onHidden();
}

void showAmplitubeScanResult (Application& application, const AmplitubeScanResult& result,
                              std::function<void()> onHidden)
{
    // Nothing placed: the overlay has run onHidden already.
    AmplitubeScanResultOverlay::show (application, result, std::move (onHidden));
}

} // namespace ostrel::Vendrall
