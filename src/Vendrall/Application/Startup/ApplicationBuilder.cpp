#include "ApplicationBuilder.h"
#include "PostLaunchSequence.h"

#include <Vendrall/Controllers/AudioDeviceController.h>
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/ExportController.h>
#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Controllers/FocusController.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Controllers/SectionController.h>
#include <Vendrall/Controllers/SettingsController.h>
#include <Vendrall/Controllers/SpectrogramController.h>
#include <Vendrall/Controllers/SynthController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Features/FocusView/Feature.h>
#include <Vendrall/Features/HelpOverlays/Feature.h>
#include <Vendrall/Features/LibraryView/Feature.h>
#include <Vendrall/Features/MainView/Feature.h>
#include <Vendrall/Features/PianoRollView/Feature.h>
#include <Vendrall/Features/Preferences/Page.h>
#include <Vendrall/Features/WaveformView/Feature.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Controllers/ExportControllerImpl.h>
#include <Vendrall/Overlays/LoadingOverlay.h>
#include <Vendrall/Overlays/MessageOverlay.h>
#include <Vendrall/Overlays/ProgressOverlay.h>
#include <Vendrall/Plugins/PluginController.h>
#include <Vendrall/Features/PluginWindow/PluginWindowController.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>

namespace ostrel::Vendrall
{

/**
    The view-state controller's requests that the main window carries out. The project sidebar and the
    loop view belong to the main view: those requests go to its feature, found when asked (nothing happens
    before it exists or after it is gone).
*/
class ApplicationBuilder::MainWindowHooks final : public ViewStateController::MainViewHooks
{
public:
    explicit MainWindowHooks (Application& app) : application (app) {}

    void showMainMenu() override
    {
        // Found when asked: the window goes before the controller at shutdown.
        if (auto* window = dynamic_cast<Views::MainWindow*> (application.getMainWindow()))
            window->showMainMenu();
    }
    void showProjectSidebar() override
    {
        if (auto* mainView = application.getFeature<Features::MainView::Feature>())
            mainView->showProjectSidebar();
    }
    void setLoopViewContent (juce::Component* content) override
    {
        if (auto* mainView = application.getFeature<Features::MainView::Feature>())
            mainView->setLoopViewContent (content);
    }

private:
    Application& application;
};

/** The last store of the song, at shutdown before the settings are saved and the controllers go. */
class ApplicationBuilder::ShutdownStore final : public Application::Listener
{
public:
    explicit ShutdownStore (Application& app) : application (app) { application.addListener (this); }

    void applicationQuitting() override
    {
        // The application's listeners go before the builder, and the application is half gone then:
        // this listener leaves now.
        application.removeListener (this);
        if (auto* library = application.getController<LibraryController>())
            library->storeCurrentSong (false);
    }

private:
    Application& application;
};

/** A change in the hosted plug-in's editor is an edit of the song that the document does not show: the
    library's automatic store counts it. The engine exists from start-up on. */
class ApplicationBuilder::PluginEdits final : public Application::Listener, public Engine::Listener
{
public:
    explicit PluginEdits (Application& app) : application (app) { application.addListener (this); }

    void applicationStarted() override { application.getEngine().addListener (this); }
    void applicationAboutToQuit() override { application.getEngine().removeListener (this); }
    // As the shutdown store: the application is half gone when the builder goes.
    void applicationQuitting() override { application.removeListener (this); }

    void pluginEdited() override
    {
        if (auto* library = application.getController<LibraryController>())
            library->countEdit();
    }

private:
    Application& application;
};

ApplicationBuilder::ApplicationBuilder() : ApplicationBuilder (PostLaunch()) {}

ApplicationBuilder::ApplicationBuilder (PostLaunch postLaunchToUse) : postLaunch (std::move (postLaunchToUse))
{
}

ApplicationBuilder::~ApplicationBuilder() = default;

void ApplicationBuilder::installTexts()
{
    // The table the settings controller installs in a start that goes on.
    juce::LocalisedStrings::setCurrentMappings (
        createLocalisedStrings (getEnglishLocalisationText()).release());
}

bool ApplicationBuilder::loadSettings (Application& application)
{
    auto& settings = application.addController (std::make_unique<SettingsController> (application));
    bool firstStart = true;
    settings.load (firstStart);

    application.setSettingsSaver (
        [&application]
        {
            if (auto* controller = application.getController<SettingsController>())
                controller->save();
        });
    return firstStart;
}

std::unique_ptr<juce::Component> ApplicationBuilder::createMainWindow (Application& application)
{
    // The application's messages show over this window from now on; until it has its content, and once
    // it is gone, they go to the log.
    application.setMessagePresenter (
        [&application] (Application::Message&& message)
        { MessageOverlay::showApplicationMessage (application, std::move (message)); });
    return std::make_unique<Views::MainWindow>();
}

std::unique_ptr<juce::Component> ApplicationBuilder::createTopBar (Application&)
{
    return std::make_unique<Views::TopBar>();
}

void ApplicationBuilder::createControllers (Application& application)
{
    // The settings controller came first, with the settings.
    // The library's controller is made after the file and export controllers: their environments find it
    // each time they ask. The help feature is made after the controllers: the file controller finds it each
    // time it asks.
    // The plug-in controller is made after the file controller: the capture finds it when called.
    const auto storePluginState = [&application]
    {
        if (auto* plugins = application.getController<PluginController>())
            plugins->storePluginStateInSong();
    };
    application.addController (std::make_unique<FileController> (
        application, makeApplicationFileControllerEnvironment (
                         application, [&application] { LoadingOverlay::show (application); },
                         [&application]
                         {
                             auto* help = application.getFeature<Features::HelpOverlays::Feature>();
                             return help != nullptr && help->isTutorialRunning();
                         },
                         storePluginState)));
    application.addController (std::make_unique<EngineStateController> (application));
    auto& exports = application.addController (std::make_unique<ExportController> (
        application, makeApplicationExportControllerEnvironment (application)));
    exports.getImpl().setProgressDisplay (
        [&application] (const juce::String& title, std::function<void()> cancel) -> std::function<void()>
        {
            const auto token = ProgressOverlay::show (application, title, cancel);
            return [token] { OverlayFrame::hideThrough (token, true, false); };
        });
    auto& viewState = application.addController (std::make_unique<ViewStateController> (application));
    application.addController (std::make_unique<SpectrogramController> (application));
    application.addController (std::make_unique<EditController> (application))
        .setProgressOverlayShower ([&application] (const juce::String& title)
                                   { return ProgressOverlay::show (application, title, {}); });
    application.addController (std::make_unique<SynthController> (application));
    application.addController (std::make_unique<FocusController> (application));
    application.addController (std::make_unique<BookmarkController> (application));
    application.addController (std::make_unique<SectionController> (application));
    auto& libraryController = application.addController (std::make_unique<LibraryController> (application));
    // Every store of the song takes the plug-in's running state first, as the song switch does.
    libraryController.setBeforeStore (storePluginState);
    libraryController.setOverlays ({[&application] (const juce::String& title)
                                    { return ProgressOverlay::show (application, title, {}); }});
    application.addController (std::make_unique<PluginController> (application));
    application.addController (std::make_unique<PluginWindowController> (application));
    application.addController (std::make_unique<ChordEditController> (application));
    application.addController (std::make_unique<AudioDeviceController> (application));

    shutdownStore = std::make_unique<ShutdownStore> (application);
    pluginEdits = std::make_unique<PluginEdits> (application);
    mainWindowHooks = std::make_unique<MainWindowHooks> (application);
    viewState.setMainViewHooks (mainWindowHooks.get());

    application.setFileOpener (
        [&application] (const juce::URL& url)
        {
            if (auto* controller = application.getController<FileController>())
                controller->openFile (url);
        });
}

void ApplicationBuilder::createEngineImplementation (Application& application)
{
    application.getEngine().createImplementation (application);
}

void ApplicationBuilder::initialiseMainWindow (Application& application)
{
    auto* window = dynamic_cast<Views::MainWindow*> (application.getMainWindow());
    jassert (window != nullptr);
    window->initialise (application, dynamic_cast<Views::TopBar*> (application.getTopBar()));
}

void ApplicationBuilder::initialiseTopBar (Application& application)
{
    auto* topBar = dynamic_cast<Views::TopBar*> (application.getTopBar());
    jassert (topBar != nullptr);
    topBar->initialise (application);
}

void ApplicationBuilder::createFeatures (Application& application)
{
    // The features come here in their order as they are built: the main view, the waveform, piano-roll
    // and focus views, the library view and the preferences; the help overlays last.
    application.addFeature (std::make_unique<Features::MainView::Feature> (application));
    application.addFeature (std::make_unique<Features::WaveformView::Feature> (application));
    application.addFeature (std::make_unique<Features::PianoRollView::Feature> (application));
    application.addFeature (std::make_unique<Features::FocusView::Feature> (application));
    application.addFeature (std::make_unique<Features::LibraryView::Feature> (application));
    application.addFeature (std::make_unique<Features::Preferences::Feature> (application));
    application.addFeature (std::make_unique<Features::HelpOverlays::Feature> (application));
}

std::unique_ptr<PostLaunchWork> ApplicationBuilder::createPostLaunchWork (Application& application,
                                                                          bool firstStart)
{
    if (!postLaunch.run)
        return nullptr;
    auto sequence = std::make_unique<PostLaunchSequence> (
        application, firstStart,
        postLaunch.commandLine.value_or (juce::JUCEApplicationBase::getCommandLineParameterArray()));
    sequence->setStepObserver (postLaunch.stepObserver);
    return sequence;
}

} // namespace ostrel::Vendrall
