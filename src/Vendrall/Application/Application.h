#pragma once

#include <Vendrall/Model/Model.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ostrel::Vendrall
{

class ControllerBase;
class Engine;

/**
    The application object. It names the product and owns, through its implementation, everything the
    running application is made of: the undo manager, the model, the worker pool, the audio device manager,
    the command manager, the controllers (in creation order) and the main window.
*/
class Application final : public juce::JUCEApplication
{
public:
    class Impl;

    /** Observers of the application's lifetime; every operation does nothing unless overridden. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** initialise has finished; sent once. */
        virtual void applicationStarted() {}
        /** A quit is under way; sent at most once per run. */
        virtual void applicationAboutToQuit() {}
        /** shutdown is running, before the settings are saved and the controllers destroyed. */
        virtual void applicationQuitting() {}
    };

    Application();
    ~Application() override;

    const juce::String getApplicationName() override { return "Vendrall"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    Impl& getImpl() noexcept { return *impl; }

    Model::Model& getModel() noexcept;
    juce::UndoManager& getUndoManager() noexcept;
    juce::ThreadPool& getThreadPool() noexcept;
    juce::AudioDeviceManager& getAudioDeviceManager() noexcept;
    /** The handle on the playback engine; it is the audio device manager. */
    Engine& getEngine() noexcept;
    /** Every audio format the application reads; the file dialogs and the library previews use it. */
    juce::AudioFormatManager& getAudioFormatManager() noexcept;
    juce::ApplicationCommandManager& getCommandManager() noexcept;

    /** The main window, or null while there is none. */
    juce::Component* getMainWindow() noexcept;

    /** Appends unless null or already present. */
    void addListener (Listener* listener);
    /** Safe during a notification: a removed listener is not called afterwards. */
    void removeListener (Listener* listener);
    int getNumListeners() const noexcept;
    /** Calls the listeners from the last added to the first. */
    void callListeners (const std::function<void (Listener&)>& callback);

    /** Shows an error message titled with the translation of "errorError" and returns at once. */
    void showErrorMessage (const juce::String& message);

    /** Replaces what showErrorMessage does; the message overlay installs itself here. Until something is
        installed, error messages go to the log. */
    void setErrorMessagePresenter (
        std::function<void (const juce::String& title, const juce::String& message)>);

    /**
        Takes a controller into the controller array (creation order). Controllers are created by the
        application only; the array is emptied by destroyControllers.
    */
    template <typename ControllerType>
    ControllerType& addController (std::unique_ptr<ControllerType> controller)
    {
        auto* raw = controller.release();
        // The deleter is made here, where the controller's class is complete.
        appendController (raw, [] (ControllerBase* c) { delete static_cast<ControllerType*> (c); });
        return *raw;
    }

    /** The first controller, in creation order, that is a ControllerType or derived from it; null when none.
     */
    template <typename ControllerType> ControllerType* getController() const
    {
        for (int i = 0; i < getNumControllers(); ++i)
            if (auto* match = dynamic_cast<ControllerType*> (getControllerAt (i)))
                return match;

        return nullptr;
    }

    int getNumControllers() const noexcept;
    ControllerBase* getControllerAt (int index) const noexcept;

    /** Destroys the controllers in the order in which they were created: settings first. */
    void destroyControllers();

private:
    void appendController (ControllerBase* controller, void (*deleter) (ControllerBase*));

    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (Application)
};

} // namespace ostrel::Vendrall
