#include "Application.h"

#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/FfmpegAudioFormat.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/Model.h>
#include <model/ListenerArray.h>

namespace ostrel::Vendrall
{

namespace
{
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow()
        : juce::DocumentWindow ("Vendrall",
                                juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (
                                    juce::ResizableWindow::backgroundColourId),
                                juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, true);
        centreWithSize (1280, 800);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

// The framework's default limits of an undo manager.
constexpr int maxUndoUnits = 30000;
constexpr int minUndoTransactions = 30;
} // namespace

class Application::Impl
{
public:
    struct OwnedController
    {
        ControllerBase* controller;
        void (*deleter) (ControllerBase*);
    };

    Impl() : undoManager (maxUndoUnits, minUndoTransactions), model (&undoManager)
    {
        registerAudioFormats (audioFormatManager);
    }

    ~Impl()
    {
        // Background jobs may reach the controllers; they all end before any controller goes.
        threadPool.removeAllJobs (true, -1);
        destroyControllers();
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

    detail::ListenerArray<Listener> listeners;
    juce::UndoManager undoManager;
    Model::Model model;
    juce::AudioFormatManager audioFormatManager;
    juce::ThreadPool threadPool;
    Engine engine;
    juce::ApplicationCommandManager commandManager;
    std::vector<OwnedController> controllers;
    std::unique_ptr<juce::Component> mainWindow;
    std::function<void (const juce::String&, const juce::String&)> errorMessagePresenter;
};

Application::Application()
{
    createApplicationDataDirectory();
    impl = std::make_unique<Impl>();
}

Application::~Application()
{
    impl->mainWindow = nullptr;
    // The engine reaches the application while it goes, so it goes while the application is whole.
    impl->engine.deleteImplementation();
    impl = nullptr;
}

void Application::initialise (const juce::String&)
{
    impl->mainWindow = std::make_unique<MainWindow>();
}

void Application::shutdown()
{
    juce::Logger::writeToLog ("exiting application");
    impl->mainWindow = nullptr;
}

Model::Model& Application::getModel() noexcept
{
    return impl->model;
}

juce::UndoManager& Application::getUndoManager() noexcept
{
    return impl->undoManager;
}

juce::AudioFormatManager& Application::getAudioFormatManager() noexcept
{
    return impl->audioFormatManager;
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
    return impl->commandManager;
}

juce::Component* Application::getMainWindow() noexcept
{
    return impl->mainWindow.get();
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

void Application::showErrorMessage (const juce::String& message)
{
    const auto title = juce::translate ("errorError");
    if (impl->errorMessagePresenter)
        impl->errorMessagePresenter (title, message);
    else
        juce::Logger::writeToLog (title + ": " + message);
}

void Application::setErrorMessagePresenter (
    std::function<void (const juce::String& title, const juce::String& message)> presenter)
{
    impl->errorMessagePresenter = std::move (presenter);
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

void Application::destroyControllers()
{
    impl->destroyControllers();
}

void Application::appendController (ControllerBase* controller, void (*deleter) (ControllerBase*))
{
    if (controller != nullptr)
        impl->controllers.push_back ({controller, deleter});
}

} // namespace ostrel::Vendrall
