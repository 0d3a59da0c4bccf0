#pragma once

#include <Vendrall/Application/Application.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::Vendrall
{

/**
    What the running application is made of: the settings controller and the settings file, the main
    window with its top bar, the controllers in their fixed order, the engine on the application's
    device manager, and the features. The program's entry hands it to the application object, whose
    initialise calls it step by step.

    It also connects what the application and the controllers reach only through installed functions:
    saving the settings (restart and shutdown), opening a file (a second start's argument), the file and
    export controllers' way to the song library, the store of the song at shutdown and the view-state
    controller's main-menu request, which the main window carries out.
*/
class ApplicationBuilder final : public Application::Builder
{
public:
    /** Whether and how the post-launch sequence runs at the end of initialise. */
    struct PostLaunch
    {
        bool run = true;
        /** The arguments the sequence opens a song from; the process's own parameters when unset. */
        std::optional<juce::StringArray> commandLine;
        /** Hears each step's name as it begins, on the sequence's thread. */
        std::function<void (const juce::String&)> stepObserver;
        /** The pool's threads; 0 for one per logical processor. */
        int poolThreads = 0;

        /** No sequence: the application is only built. */
        static PostLaunch none()
        {
            PostLaunch options;
            options.run = false;
            return options;
        }
    };

    ApplicationBuilder();
    explicit ApplicationBuilder (PostLaunch postLaunch);
    ~ApplicationBuilder() override;

    bool loadSettings (Application& application) override;
    std::unique_ptr<juce::Component> createMainWindow (Application& application) override;
    std::unique_ptr<juce::Component> createTopBar (Application& application) override;
    void createControllers (Application& application) override;
    void createEngineImplementation (Application& application) override;
    void initialiseMainWindow (Application& application) override;
    void initialiseTopBar (Application& application) override;
    void createFeatures (Application& application) override;
    void installTexts() override;
    int getNumPoolThreads() override { return postLaunch.poolThreads; }
    std::unique_ptr<PostLaunchWork> createPostLaunchWork (Application& application, bool firstStart) override;

private:
    class MainWindowHooks;
    class ShutdownStore;
    class PluginEdits;
    std::unique_ptr<MainWindowHooks> mainWindowHooks;
    std::unique_ptr<ShutdownStore> shutdownStore;
    std::unique_ptr<PluginEdits> pluginEdits;
    PostLaunch postLaunch;

    JUCE_DECLARE_NON_COPYABLE (ApplicationBuilder)
};

} // namespace ostrel::Vendrall
