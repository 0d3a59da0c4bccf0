#pragma once

#include <Vendrall/Model/PropertyTypes.h>
#include <model/ModelObject.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace ostrel::Vendrall::Model
{

/** The focus settings ("FOCUS" inside "ENGINESTATE"): which region of the stereo field and frequency range
    is kept or removed. */
class Focus : public ModelObject, private ModelPropertyListener
{
public:
    using State = FocusState;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void focusChanged (const ModelPropertySpec&) {}
    };

    Focus (juce::ValueTree tree, juce::UndoManager* undo);
    ~Focus() override;

    bool isEnabled() const { return state.get() != State::disabled; }
    bool isInverted() const { return state.get() == State::enabledInverted; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    ModelProperty<State> state;
    ModelProperty<bool> isNotBypassed;
    ModelProperty<juce::Range<MusicTheory::Frequency>> frequencyRange;
    ModelProperty<juce::Range<MusicTheory::Frequency>> untransposedFrequencyRange;
    ModelProperty<juce::Range<double>> azimuthRange;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;

    ostrel::detail::ListenerArray<Listener> listeners;
};

/** How the song is played ("ENGINESTATE"): the saved playback settings and the live values that are
    never saved (playing, position, scrubbing, previewed note, sounding notes). */
class EngineState : public ModelObject, private ModelPropertyListener, private juce::AsyncUpdater
{
public:
    static constexpr int noteStatesSize = 2048;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void playingChanged (bool) {}
        virtual void playPositionChanged (double) {}
        virtual void scrubbingChanged (bool) {}
        virtual void previewNoteChanged (int) {}
        /** The sounding notes, one byte per MIDI note in the first 128 bytes; on the message thread. */
        virtual void noteStatesChanged (const std::uint8_t*) {}
        /** One of the twelve saved properties changed. */
        virtual void enginePropertyChanged (const ModelPropertySpec&) {}
    };

    EngineState (juce::ValueTree tree, juce::UndoManager* undo);
    ~EngineState() override;

    Focus& getFocus() noexcept { return focus; }

    // Transient values: written by atomic exchange, listeners told only on a change.
    void setPlaying (bool shouldBePlaying);
    void setPlayPosition (double seconds);
    void setScrubbing (bool isScrubbingNow);
    void setPreviewNote (int midiNote);
    bool isPlaying() const noexcept { return playing.load(); }
    double getPlayPosition() const noexcept { return playPosition.load(); }
    bool isScrubbing() const noexcept { return scrubbing.load(); }
    int getPreviewNote() const noexcept { return previewNote.load(); }

    /** Replaces the 2048-byte block; callable from any one writer thread (the audio thread included).
        Listeners hear noteStatesChanged on the message thread: at once when called there, else soon after. */
    void setNoteStates (const std::uint8_t* block);
    /** A consistent copy of the block, from any thread. */
    void getNoteStates (std::uint8_t* destination) const;

    /** 2^((transpose + 12 when octaveUp) / 12). */
    double getPitchFactor() const;

    /** Clears the four transients (with notification) and resets the focus (except "isNotBypassed") and the
        twelve saved properties to their defaults. */
    void resetTransientValues();

    /** Takes over a read "ENGINESTATE" tree: its "FOCUS" properties, then its own, missing ones removed. */
    void loadFromTree (const juce::ValueTree& readTree);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void handleAsyncUpdate() override;
    void notifyNoteStates();

    Focus focus;

public:
    ModelProperty<juce::RelativeTime> startPosition;
    ModelProperty<bool> isLooping;
    ModelProperty<juce::Range<juce::RelativeTime>> loopBounds;
    ModelProperty<juce::RelativeTime> pauseAfterLoop;
    ModelProperty<bool> isMetronomeEnabled;
    ModelProperty<GridPointType> metronomeResolution;
    ModelProperty<int> numPrerollBars;
    ModelProperty<bool> repeatPreroll;
    ConstrainedModelProperty<Tempo, 5, 300> tempo;
    ConstrainedModelProperty<int, -6, 6> transpose;
    ModelProperty<bool> octaveUp;
    ModelProperty<Optional<PluginState>> pluginState;

private:
    static constexpr int numWords = noteStatesSize / 8;

    ostrel::detail::ListenerArray<Listener> listeners;
    std::atomic<bool> playing{false};
    std::atomic<double> playPosition{0.0};
    std::atomic<bool> scrubbing{false};
    std::atomic<int> previewNote{0};

    // A sequence lock over atomic words: the writer makes the sequence odd while it writes, readers retry
    // until they copied between two equal even sequence values. Every access is atomic, so there is no
    // data race with the audio thread.
    std::array<std::atomic<std::uint64_t>, numWords> noteStateWords{};
    std::atomic<std::uint32_t> noteStateSequence{0};
    std::array<std::uint8_t, noteStatesSize> notifiedNoteStates{};
};

/** The editing modes of the correction and note-edit views and their snapping grid ("EDITSTATE"). */
class EditState : public ModelObject
{
public:
    EditState (juce::ValueTree tree, juce::UndoManager* undo);

    /** All six properties back to their defaults, in declaration order. */
    void reset();

    ModelProperty<bool> isInCorrectionMode;
    ModelProperty<bool> isInNoteEditMode;
    ModelProperty<bool> isSnapToGridEnabled;
    ModelProperty<bool> isSnapToGridInvertedByKeyboard;
    ModelProperty<GridResolution> noteGridResolution;
    ModelProperty<GridTupletMode> noteGridTupletMode;
};

} // namespace ostrel::Vendrall::Model
