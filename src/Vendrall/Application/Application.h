#pragma once

#include <Vendrall/Application/FeatureBase.h>
#include <Vendrall/Application/Function.h>
#include <Vendrall/Model/Model.h>
#include <ui/overlays/OverlayPlacer.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel::Vendrall
{

class ControllerBase;
class Engine;

/**
    Work that runs once per start on a thread of its own, after initialise: the post-launch sequence. Not
    a pool job, so that the pool stays free for the jobs it waits for even with one thread. A quit, a
    restart and shutdown call stop (message thread; it must release every wait of run promptly), drain the
    pool and then wait for run to return while the message loop keeps serving what it posted.
*/
class PostLaunchWork
{
public:
    virtual ~PostLaunchWork() = default;
    /** On the work's own thread. */
    virtual void run() = 0;
    /** On the message thread, once; run may be anywhere then, or not yet started. */
    virtual void stop() = 0;
};

/**
    The application object. It names the product, decides whether a second instance may start, and owns,
    through its implementation, everything the running application is made of: the look-and-feel, the
    undo manager, the model, the worker pool, the audio device manager, the command manager, the
    controllers (in creation order), the features, the top bar and the main window.

    The parts built on top of it (controllers, views, features) are made by its Builder in a fixed order
    and reach it through getController, getFeature and the accessors; what it needs of them in return
    (saving the settings, opening a file, closing the main window's overlays) is installed through the
    set...er operations.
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
        /** A quit is under way; sent at most once per run, by the quit request or else by shutdown. */
        virtual void applicationAboutToQuit() {}
        /** shutdown is running, before the settings are saved and the controllers destroyed. */
        virtual void applicationQuitting() {}
    };

    /**
        What the application is made of above this library: the controllers, the engine, the main window,
        the top bar and the features. initialise calls these in the order declared here, between which it
        does its own steps; the program's entry hands the real one to the application object.
    */
    class Builder
    {
    public:
        virtual ~Builder() = default;
        /** Creates the settings controller, takes it into the application and reads the settings file
            into the model through it; true when there was no file, i.e. on the first start. */
        virtual bool loadSettings (Application& application) = 0;
        /** The main window, not yet set up; it becomes the application's. */
        virtual std::unique_ptr<juce::Component> createMainWindow (Application& application) = 0;
        /** The top bar, empty until initialiseTopBar; it becomes the application's. */
        virtual std::unique_ptr<juce::Component> createTopBar (Application& application) = 0;
        /** The other controllers, in their fixed order, each taken into the application (addController)
            as soon as it exists, so that later ones find it. */
        virtual void createControllers (Application& application) = 0;
        /** Installs the engine in the application's engine. */
        virtual void createEngineImplementation (Application& application) = 0;
        /** Lets the main window set itself up: its content with the top bar, its bounds, showing it. */
        virtual void initialiseMainWindow (Application& application) = 0;
        /** Builds the top bar's content and lays it out. */
        virtual void initialiseTopBar (Application& application) = 0;
        /** The features, in their fixed order, each handed to addFeature. */
        virtual void createFeatures (Application& application) = 0;
        /** Installs the user's texts for a process that builds nothing else: a second start that has
            something to tell before it ends. Nothing by default (the keys stay as they are). */
        virtual void installTexts() {}
        /** The threads of the pool "Pool"; 0, the default, gives one per logical processor. */
        virtual int getNumPoolThreads() { return 0; }
        /** What brings the user to a song once everything exists, started on a thread of its own at the end
            of initialise; none by default. */
        virtual std::unique_ptr<PostLaunchWork> createPostLaunchWork (Application& application,
                                                                      bool firstStart)
        {
            juce::ignoreUnused (application, firstStart);
            return nullptr;
        }
    };

    /** The product identifier the crash reports and the content server know the product by. */
    static constexpr const char* productId = "6f0d3c9e-2b4a-4e71-9c58-a1d7e3b05f42";

    /**
        Whether the object is the process's own application, made by the program's entry. Only that one
        reports crashes, holds the instance channel and hands a second start's arguments on; objects made
        elsewhere (tests, tools) leave the process's signal handling and the user's running instance alone.
    */
    enum class Role
    {
        embedded,
        process
    };

    /** Without a builder, initialise makes nothing but runs its own steps on what was added by hand. */
    explicit Application (Role role = Role::embedded, std::unique_ptr<Builder> builder = nullptr);
    ~Application() override;

    const juce::String getApplicationName() override { return "Vendrall"; }
    /** "1.3.2", "+" and the build's source revision. */
    const juce::String getApplicationVersion() override;
    /**
        True exactly when one whole parameter of this process is "--restart"; always true for the program's
        own object, which takes the instance lock of its user in initialise (the framework's lock is shared
        by every user of the machine) and ends there, after the handover, when another instance holds it.
    */
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    /** Opens the first usable argument of the other start's command line. */
    void anotherInstanceStarted (const juce::String& commandLine) override;
    /** The quit protocol; a quit or restart that arrives while one runs is ignored. */
    void systemRequestedQuit() override;
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    /**
        Closes the overlays, saves the settings, stops the jobs (the quit flag is set and the pool drained
        while the message loop still serves their steps), starts the program again with "--restart" and
        ends the message loop. About-to-quit is left to shutdown.
    */
    void restart();
    /** True once the quit protocol or shutdown has started; any thread may ask. */
    bool isQuitRequested() const noexcept;
    /** Whether this start found no settings file; false until initialise has loaded the settings. */
    bool isFirstStart() const noexcept;
    /** Whether the post-launch work's thread still runs; false when there is none. */
    bool isPostLaunchWorkRunning() const;

    /**
        Opens the first usable argument (a URL with a scheme, or an existing file; relative paths against
        the working folder) through the installed file opener. True when one was found; otherwise a folder
        or a missing path among the arguments gets an error message that names it and says why.
    */
    bool openFiles (const juce::StringArray& arguments);

    /**
        Tells the user that files cannot be written in the folder, and why (a reason key of
        findWriteProblem), once a run for each folder and reason; the work goes on with what there is. What
        could not be kept (the changes to the user's song), when given, is the message's first line.
    */
    void reportWriteProblem (const juce::File& folder, const juce::String& reasonKey,
                             const juce::String& whatWasNotKept = {});

    Impl& getImpl() noexcept { return *impl; }

    Model::Model& getModel() noexcept;
    /** The engine state of the song document: one object for the application's lifetime. */
    Model::EngineState& getEngineState() noexcept;
    juce::UndoManager& getUndoManager() noexcept;
    /** The shared pool "Pool": one thread per logical processor. */
    juce::ThreadPool& getThreadPool() noexcept;
    juce::AudioDeviceManager& getAudioDeviceManager() noexcept;
    /** The handle on the playback engine; it is the audio device manager. */
    Engine& getEngine() noexcept;
    /** Every audio format the application reads; the song reader and the library previews use it. */
    juce::AudioFormatManager& getAudioFormatManager() noexcept;
    /** The formats whose wildcard list makes the open dialogs' file filters. */
    juce::AudioFormatManager& getFileFilterFormatManager() noexcept;
    /** The command manager: a command goes to the first feature, in creation order, that lists it. */
    juce::ApplicationCommandManager& getCommandManager() noexcept;

    /** The main window, or null while there is none. */
    juce::Component* getMainWindow() noexcept;
    /** Installs a main window, deleting the previous one; the builder's window replaces it at initialise. */
    void setMainWindow (std::unique_ptr<juce::Component> window);
    /** The top bar, or null while there is none. */
    juce::Component* getTopBar() noexcept;

    /** What closes every overlay open over the main window, at once; the main window installs it. */
    void setOverlayCloser (std::function<void()> closeAllOverlays);
    /** Runs the installed overlay closer, if any. */
    void closeAllOverlays();
    /** What remembers an overlay among those closeAllOverlays closes; the main window installs it. */
    void setOverlayRegistrar (std::function<void (const OverlayPlacer::HideToken&)> addOverlay);
    /** Hands the token (an empty one too) to the installed registrar; without one it is dropped. */
    void addOverlay (const OverlayPlacer::HideToken& token);
    /** The file controller's open-file operation; without it an opened argument is only logged. */
    void setFileOpener (std::function<void (const juce::URL&)> openFile);
    /** The settings controller's save, which the restart runs before the new process starts. */
    void setSettingsSaver (std::function<void()> saveSettings);
    /** Writes the settings file now through the installed saver (nothing without one). */
    void saveSettings();
    /** The program a restart starts: the running executable unless set. */
    void setRestartProgram (const juce::File& program);

    /** Appends unless null or already present. */
    void addListener (Listener* listener);
    /** Safe during a notification: a removed listener is not called afterwards. */
    void removeListener (Listener* listener);
    int getNumListeners() const noexcept;
    /** Calls the listeners from the last added to the first. */
    void callListeners (const std::function<void (Listener&)>& callback);

    /**
        One message for the user as the message operations fill it. The application cannot name the
        overlay that shows it, so an installed presenter turns it into one; whatever button is pressed
        hides the message, and only the OK/Cancel forms report which one it was.
    */
    struct Message
    {
        /** The values of the message overlay's types: icon and backdrop. */
        enum Type
        {
            information = 0,
            question = 1,
            warning = 2,
            error = 3
        };

        /** Bits: the buttons shown; also the pressed one. */
        enum Buttons
        {
            cancel = 1,
            ok = 2,
            okAndCancel = 3
        };

        int type = information;
        juce::String title;
        int buttons = ok;
        juce::String message;
        /** Empty: the translations of "labelOk" and "labelCancel". */
        juce::String okText, cancelText;
        /**
            Set by the OK/Cancel forms only, to the caller's function even when that is empty: reporting
            through an empty one throws BadFunctionCall out of the button's callback, a caller's fault that
            must not pass unnoticed.
        */
        std::optional<Function<void (bool)>> result;
    };

    // The messages below are shown one at a time, each once the one before it has gone, in the order they
    // were asked for (showInTurn).

    /** An error: titled with the translation of "errorError", one OK button. Returns at once. */
    void showErrorMessage (const juce::String& message);
    /** A warning with one OK button. */
    void showWarningMessage (const juce::String& title, const juce::String& message);
    /** A warning as showWarningMessage, whose turn the caller takes back (withdrawTurn) once what it says
        is over. */
    int showWithdrawableWarning (const juce::String& title, const juce::String& message);
    /** A plain message with one OK button; an empty text gives the button its default text. */
    void showMessage (const juce::String& title, const juce::String& message,
                      const juce::String& okText = {});
    /** A question with OK and Cancel; result gets true for OK and false for Cancel, after the hiding began.
     */
    void showOkCancelMessage (const juce::String& title, const juce::String& message,
                              Function<void (bool)> result, const juce::String& okText = {},
                              const juce::String& cancelText = {});
    /** As showOkCancelMessage, with the warning icon. */
    void showWarningOkCancelMessage (const juce::String& title, const juce::String& message,
                                     Function<void (bool)> result, const juce::String& okText = {},
                                     const juce::String& cancelText = {});

    /** What shows the messages of the operations above; the application builder installs the message
        overlay here. Until something is installed, messages go to the log and no result is reported. */
    void setMessagePresenter (std::function<void (Message&&)> presenter);
    /** For the message presenter: the overlay that now shows the message it was handed, which holds the
        turn until it has gone. A presenter that puts nothing on screen (a test's record) leaves the turn
        free, and the next message is presented at once. */
    void setPresentedOverlay (const OverlayPlacer::HideToken& overlay);

    /**
        Shows something the user must read (a message, a prompt of the start) over the main window when its
        turn comes: at once when nothing else shown in turn is on screen, else once everything asked for
        before it has gone, so that no two are ever drawn over each other. The show function puts the
        overlay up and returns its hide token; the turn passes on when that overlay is deleted, or at once
        for an empty token. The description goes to the log, when the turn waits and when it is shown.
        Turns still waiting when a quit begins are never shown. Message thread; returns the turn.
    */
    int showInTurn (const juce::String& description, Function<OverlayPlacer::HideToken()> show);
    /** A turn that has not come yet is dropped; one on screen is hidden. Nothing for a turn that is over. */
    void withdrawTurn (int turn);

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
    /** The controllers in creation order. */
    std::vector<ControllerBase*> getControllers() const;

    /** Destroys the controllers in the order in which they were created: settings first. */
    void destroyControllers();

    /** Appends a feature (null is ignored) and registers every command of its command target. */
    void addFeature (std::unique_ptr<FeatureBase> feature);

    /** The features in creation order. */
    const std::vector<std::unique_ptr<FeatureBase>>& getFeatures() const noexcept;

    /** The first feature, in creation order, that is a FeatureType or derived from it; null when none. */
    template <typename FeatureType> FeatureType* getFeature() const
    {
        for (const auto& feature : getFeatures())
            if (auto* match = dynamic_cast<FeatureType*> (feature.get()))
                return match;

        return nullptr;
    }

    /** Destroys the features in the order in which they were created. */
    void destroyFeatures();

private:
    int present (Message&& message);
    void appendController (ControllerBase* controller, void (*deleter) (ControllerBase*));

    const Role role;
    std::unique_ptr<Impl> impl;

    // Cleared once everything the application owns has gone: what the framework deletes at its own
    // shutdown, after this object (overlays still fading out when the loop ended), finds it gone.
    JUCE_DECLARE_WEAK_REFERENCEABLE (Application)
    JUCE_DECLARE_NON_COPYABLE (Application)
};

} // namespace ostrel::Vendrall
