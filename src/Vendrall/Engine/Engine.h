#pragma once

#include <Vendrall/Processors/FocusProcessor.h>
#include <app/CrashReporter.h>
#include <dsp/musictheory/TimeSignature.h>
#include <ui/async/CancellationToken.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace ostrel::Vendrall
{
class Application;
class SoundCardWatcher;

/**
    The application's handle on the playback engine: its one audio device manager, which also owns the
    engine itself once the application has created it (after the controllers). Controllers and views
    reach the engine only through these operations; before the engine exists they do nothing and
    return empty results. Message thread only.

    The device manager's part (construction, destruction) is built with the engine's files, below the
    application; the operations that reach the engine are built with the engine itself.
*/
class Engine : public juce::AudioDeviceManager
{
public:
    class Impl;

    /** What the views hear from the engine; every operation does nothing unless overridden. */
    class Listener
    {
    public:
        /** The cursor moved onto or away from the play start (where the count-in applies). */
        virtual void atPlayStartChanged() {}
        /** A plug-in was loaded into the live input. */
        virtual void pluginLoaded() {}
        /** The live input's plug-in was unloaded. */
        virtual void pluginUnloaded() {}
        /** The user changed the loaded plug-in in its editor (told soon after, not for every value). */
        virtual void pluginEdited() {}

    protected:
        // Listeners are never deleted through this interface.
        ~Listener() = default;
    };

    Engine();
    /** Deletes the engine before the device manager goes. */
    ~Engine() override;

    /** Creates the engine on this device manager, replacing (and deleting) an earlier one. */
    void createImplementation (Application& application);
    /** Deletes the engine; the application does so first when it goes. */
    void deleteImplementation();

    /** Null until createImplementation. */
    Impl* getImpl() const noexcept { return impl.get(); }

    /** Appends unless null or present; removing is safe during a notification. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Whether the cursor is at the start of the play range, where a count-in applies; true without
        the engine, which has nothing moved away from the start. */
    bool isAtPlayStart() const;
    /** Moves playback there, clamped to the play range; the cursor stays. */
    void setPlayPosition (double seconds);
    /** One bar of clicks spread evenly over the range: a downbeat, then quarters (x/4) or eighths. */
    void setBarClicks (juce::Range<double> range, const MusicTheory::TimeSignature& timeSignature);
    /** Rebuilds the metronome clicks from the song's grids. */
    void updateMetronomeSequence();
    void setNoteSequence (const juce::MidiMessageSequence& sequence);
    void setChordSequence (const juce::MidiMessageSequence& sequence);
    /** A live message (a previewed note) for the synths. */
    void addMidiMessageToQueue (const juce::MidiMessage& message);

    /** Renders one pass of the current loop, as it plays now, into a WAV file at the target and returns
        when it is written; the error text, empty on success or cancellation. Without the engine the
        token is released and nothing is written. */
    juce::String exportLoop (const juce::File& target, CancellationToken token);

    /** Unloads the current plug-in and loads the described one; the error text, empty on success. */
    juce::String loadPlugin (const juce::PluginDescription& description,
                             juce::AudioPluginFormatManager& formatManager);
    void unloadPlugin();
    std::optional<juce::PluginDescription> getPluginDescription() const;
    void getPluginState (juce::MemoryBlock& destination);
    void setPluginState (const juce::MemoryBlock& state);
    /** The plug-in's editor, made when it has none and kept; null without a plug-in. */
    juce::Component::SafePointer<juce::Component> getPluginEditor();
    void closePluginEditor();
    /** Marks what the caller does next with the open editor (placing it in a window, showing or removing
        that window, which attaches or detaches the plug-in's own view) as a call of the plug-in's editor,
        so that a crash inside it names the plug-in. Marks nothing while no editor is open. Keep the result
        on the stack for as long as that lasts. */
    CrashReporter::ScopedCall markPluginEditorCall() const noexcept;

    /** False at once, without waiting, while the focus publishes its display data. */
    bool copyFocusDisplayData (std::vector<FocusProcessor::DisplayEntry>& destination) const;
    /** Exchanges the file player's hold position; returns the previous one. */
    double setHoldPosition (double seconds);
    /** Seconds the file player took for its last scrub block: a scrub position sent more often than
        every two of these is not heard. 0 without the engine. */
    double getScrubPeriod() const;
    /** Where the sound is held while scrubbing (an atomic exchange on the file player). */
    void setScrubPosition (double seconds);

    /** The folders JUCE's VST3 format searches here, then those of its VST format. */
    static juce::FileSearchPath getDefaultPluginSearchPaths();

protected:
    /** The framework's types, with an ALSA type that reports sound cards plugged in or removed and whose
        devices close after their audio thread has ended. */
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    std::unique_ptr<SoundCardWatcher> soundCardWatcher;
    // The engine is built above this class's own files, so its deletion is handed in with it.
    std::unique_ptr<Impl, void (*) (Impl*)> impl{nullptr, nullptr};

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

} // namespace ostrel::Vendrall
