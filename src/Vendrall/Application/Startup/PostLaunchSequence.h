#pragma once

#include <Vendrall/Application/Application.h>
#include <Vendrall/Plugins/AmplitubeSearch.h>
#include <model/Optional.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace ostrel::Vendrall
{

/**
    What brings the user to a usable state after start-up, on a thread of its own: the audio-device check,
    what's new, the AmpliTube search, the song library, the main view; on the first start the initial
    audio set-up, the demo project and the welcome overlay; otherwise the demo project when the library
    was created on this start, the song of the command line or else the last project, the question about
    a song whose opening ended the last run, and the welcome overlay or else the new-version check; last,
    while its setting is on, the feedback warning.

    Everything that touches the model, a controller or the window is posted to the message thread, and
    each posted step first looks whether a quit has been requested. A step that waits (for an overlay to be
    closed, for the library, for the demo song's analysis) also stops waiting when its post was refused or
    dropped, when no overlay could be shown, and when stop() is called; the sequence then ends at its next
    look at the quit.
*/
class PostLaunchSequence final : public PostLaunchWork
{
public:
    /** The command line is the process's own parameters in the program; tests hand their own. */
    PostLaunchSequence (Application& application, bool firstStart, juce::StringArray commandLine);
    ~PostLaunchSequence() override;

    /** The sequence, on its own thread. */
    void run() override;
    /** Releases whatever step waits and keeps the sequence from going on, and what it posted from running;
        message thread. The application calls it before it goes. */
    void stop() override;

    /** Hears the name of each step as it begins, on the sequence's thread; for tests. */
    void setStepObserver (std::function<void (const juce::String&)> observer);

    /** Installs the demo project into the library and opens the last file imported, behind a progress
        overlay, then waits until its analysis has ended. On the sequence's thread. */
    void loadDemoProject();
    /** Posts the opening of the first usable argument of the command line without waiting; whether there
        was one. */
    bool openCommandLineFile();
    /** Opens the library item of "lastOpenedProjectLibraryId" when the library is usable and holds it, then
        calls onDone in every case. Message thread. */
    static void reopenLastProject (Application& application, const std::function<void()>& onDone);

    /**
        Posts the work to the message thread and waits until it calls the function it is given (at once or
        later, from an overlay's on-hide function). Also returns when the post is refused or dropped unrun,
        and when stop() is called. The work does not run once a quit has been requested. Returns whether the
        work ran.
    */
    bool postAndWait (std::function<void (std::function<void()> done)> work);
    /** Posts without waiting; the work does not run once a quit has been requested. False when refused. */
    bool post (std::function<void()> work);
    /** Runs the work on the message thread and waits for it, unless a quit has been requested. */
    bool callAndWait (const std::function<void()>& work);
    /** Whether stop() was called or a quit requested. */
    bool shouldStop() const;

    Application& getApplication() noexcept { return application; }

private:
    struct Step;
    void tell (const juce::String& stepName);
    void runSteps();
    void waitForDemoSong (const juce::String& demoId);

    Application& application;
    const bool firstStart;
    const juce::StringArray commandLine;
    std::function<void (const juce::String&)> stepObserver;

    std::mutex stepLock;
    std::shared_ptr<Step> currentStep;
    /** Shared with what a step hands to an answer that may come after the sequence has gone. */
    const std::shared_ptr<std::atomic<bool>> stopFlag = std::make_shared<std::atomic<bool>> (false);

    JUCE_DECLARE_NON_COPYABLE (PostLaunchSequence)
};

//==============================================================================
// The start-up prompts: steps of the sequence that may wait for the user.

/** Opens the audio device on the message thread; except on the first start, whose initial set-up covers
    the device, a failure shows the change-audio-settings overlay and waits until it is closed. */
void checkAudioDeviceOnStartup (PostLaunchSequence& sequence, bool firstStart);
/** Shows the initial audio settings overlay and waits until it is closed. */
void runInitialAudioSettingsStep (PostLaunchSequence& sequence);
/**
    Unless "searchForAmplitubeOnStartup" is off, a default input plug-in is set or a known plug-in is
    AmpliTube already: searches the plug-in folders for AmpliTube, then shows the outcome and waits until
    it is closed. Without a matching file nothing is shown and the step ends at once.
*/
void runAmplitubeSearchStep (PostLaunchSequence& sequence);
/** The first known plug-in, in list order, whose identifier string contains "amplitube" in any letter
    case; nothing when none does. Any thread: the list is copied under its lock. */
Optional<juce::PluginDescription> findKnownAmplitube (Application& application);

/** The show functions of the prompts, on the message thread. Each covers the main window, is registered
    with it (so that a quit closes it) and calls onHidden once it hides; when it could not be shown,
    onHidden is called at once. */
void showChangeAudioSettingsOverlay (Application& application, const juce::String& errorText,
                                     std::function<void()> onHidden);
void showInitialAudioSettingsOverlay (Application& application, std::function<void()> onHidden);
void showAmplitubeScanResult (Application& application, const AmplitubeScanResult& result,
                              std::function<void()> onHidden);

} // namespace ostrel::Vendrall
