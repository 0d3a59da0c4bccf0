#pragma once

#include <Vendrall/Application/Application.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Playback/EngineProcessor.h>
#include <Vendrall/Engine/Playback/LibraryPreviewPlayer.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Processors/LiveInputProcessor.h>
#include <model/ListenerArray.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

/**
    The playback engine. It owns the song's processor graph with its player, the live input with its
    hosted plug-in and a player of its own, and the library preview player, all on the application's
    device manager, and keeps them in line with the document: every change of the song, its engine
    state and focus, the beats, the mixer and the settings becomes parameter values, play bounds,
    count-in, metronome clicks or plug-in state. The other way round it writes the play position and
    the playing flag into the engine state and tells its own listeners about the play start and the
    plug-in.

    Message thread only; the graphs run on the device's audio thread. Values cross to it as processor
    parameters and the processors' atomics, and come back through the posted stop callback, the
    sounding-notes callback and a 40 ms timer that polls the play head while playing.
*/
class Engine::Impl : public Application::Listener,
                     public Model::File::Listener,
                     public Model::EngineState::Listener,
                     public Model::Focus::Listener,
                     public Model::Mixer::Listener,
                     public Model::Beats::Listener,
                     public Model::Settings::Listener,
                     private juce::Timer
{
public:
    /** The count-in before the loop start: its length in seconds and whether every pass repeats it. */
    struct CountIn
    {
        double length = 0.0;
        bool repeat = false;
    };

    static constexpr int timerPeriodMs = 40;

    Impl (Application& application, juce::AudioDeviceManager& deviceManager);
    ~Impl() override;

    // Application::Listener
    void applicationAboutToQuit() override;

    // Model::File::Listener
    void fileResetting() override;
    void fileAnalysed() override;

    // Model::EngineState::Listener
    void playingChanged (bool isPlaying) override;
    void scrubbingChanged (bool isScrubbing) override;
    void previewNoteChanged (int) override {}
    void enginePropertyChanged (const ModelPropertySpec& spec) override;

    void focusChanged (const ModelPropertySpec& spec) override;
    void mixerChanged (const ModelPropertySpec& spec) override;
    void beatsChanged() override;
    void settingsChanged (const ModelPropertySpec& spec) override;

    /** Unloads the current plug-in, then loads the described one; its error text, empty on success. */
    juce::String loadPlugin (const juce::PluginDescription& description,
                             juce::AudioPluginFormatManager& formatManager);
    /** Closes the editor, unloads the plug-in and tells the listeners; nothing without a plug-in. */
    void unloadPlugin();
    /** The plug-in's editor, created when it has none; null without one. */
    juce::AudioProcessorEditor* createPluginEditor();
    void deletePluginEditor();
    /** Both only with a plug-in; the live input is suspended while the plug-in's state moves. */
    void getPluginState (juce::MemoryBlock& destination);
    void setPluginState (const juce::MemoryBlock& state);

    /** Rebuilds the metronome clicks from the song's grids (after a beat-grid correction). */
    void updateMetronomeClicks();
    /** The clicks of one bar spread evenly over the range (while a bar is drawn). */
    void setMetronomeBarClicks (juce::Range<double> range, const MusicTheory::TimeSignature& timeSignature);

    /** The count-in the current document asks for. */
    CountIn computeCountIn() const;

    void addListener (Engine::Listener* listener);
    void removeListener (Engine::Listener* listener);

    // What the outer engine reaches directly.
    Application& application;
    Model::Model& model;
    juce::AudioDeviceManager& deviceManager;
    EngineProcessor engineProcessor;
    juce::AudioProcessorPlayer enginePlayer;
    LiveInputProcessor liveInputProcessor;
    std::unique_ptr<juce::AudioProcessorEditor> pluginEditor;
    juce::AudioProcessorPlayer liveInputPlayer;
    LibraryPreviewPlayer libraryPreviewPlayer;
    ostrel::detail::ListenerArray<Engine::Listener> listeners;

private:
    void timerCallback() override;

    void unregister();
    void detach();
    void releaseProcessors();
    void moveCursor();
    void updatePlayRange();
    void updateMetronomeSwitch();
    void updateLevels();
    void updateSongLevel();
    void updateSwitches();
    void updateTempo();
    void updatePitch();
    void updateTuning();
    void updateFocusMode();
    void updateFocusRanges();
    void notifyPlayStartChanged();
    void closeEditor();
    void onStop();
    void onSoundingNotesChanged();

    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall
