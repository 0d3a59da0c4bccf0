#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Controllers/Countdown.h>
#include <Vendrall/Model/Model.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::Vendrall
{

/**
    Where the synth controller's MIDI goes: the engine's note and chord sequence players and its live
    message collector. The application's engine is the one used in the running program.
*/
class SynthMidiTarget
{
public:
    virtual ~SynthMidiTarget() = default;
    virtual void setNoteSequence (const juce::MidiMessageSequence& sequence) = 0;
    virtual void setChordSequence (const juce::MidiMessageSequence& sequence) = 0;
    virtual void addLiveMessage (const juce::MidiMessage& message) = 0;
};

namespace SynthMidi
{
constexpr int noteChannel = 1;   // the piano roll's notes
constexpr int chordChannel = 2;  // the chord track and held chords
constexpr int singleChannel = 3; // single notes and the preview note
constexpr juce::uint8 onVelocity = 127;
constexpr juce::uint8 offVelocity = 0;
/** Notes end this much before their written end, so that a repeated pitch is struck again. */
constexpr double releaseMargin = 0.01;

/** The playback transposition in whole semitones: "transpose", plus an octave with "octaveUp". */
int getTransposition (const Model::EngineState& engineState);
/** The notes of a chord as sounded: close voicing in the key's octave around its fourth degree. */
juce::Array<int> getVoicedNotes (const MusicTheory::Chord& chord, const MusicTheory::Key& key);
/** The root alone without a chord type. */
juce::Array<int> getVoicedNotes (const MusicTheory::PitchClass& root,
                                 const std::optional<MusicTheory::ChordType>& type,
                                 const MusicTheory::Key& key);
} // namespace SynthMidi

/** Rebuilds the note player's sequence from the document's notes, once per burst of triggers. */
class NoteSequenceUpdater : public juce::AsyncUpdater
{
public:
    NoteSequenceUpdater (Application& application,
                         std::function<void (const juce::MidiMessageSequence&)> deliver);
    ~NoteSequenceUpdater() override;

    void handleAsyncUpdate() override;

    /** Every unmuted note on channel 1 from its start to its end less the release margin, transposed. */
    static juce::MidiMessageSequence buildSequence (const Model::File& file);

private:
    Application* application;
    std::function<void (const juce::MidiMessageSequence&)> deliver;
};

/** Rebuilds the chord player's sequence from the document's chords, once per burst of triggers. */
class ChordSequenceUpdater : public juce::AsyncUpdater
{
public:
    ChordSequenceUpdater (Application& application,
                          std::function<void (const juce::MidiMessageSequence&)> deliver);
    ~ChordSequenceUpdater() override;

    void handleAsyncUpdate() override;

    /** Each chord held on channel 2 until the next one (the last until the song's end), transposed. */
    static juce::MidiMessageSequence buildSequence (const Model::File& file);

private:
    Application* application;
    std::function<void (const juce::MidiMessageSequence&)> deliver;
};

/**
    Keeps the engine's note and chord players in step with the song document and sounds single notes,
    the piano roll's preview note and chords on request; it also lets the user prelisten an edited chord
    against the song by looping the region around it. Message thread only.
*/
class SynthController : public ControllerBase,
                        public ModelPropertyListener,
                        public Model::File::Listener,
                        public Model::EngineState::Listener,
                        public Model::Notes::Listener,
                        public Model::Chords::Listener
{
public:
    class Impl;

    /** The notes and brief chords end on the clock given, by default the framework's. */
    explicit SynthController (Application& application, Countdown::Clock clock = {});
    ~SynthController() override;

    void propertyChanged (const ModelPropertySpec& spec) override;
    void fileAnalysed() override;
    void previewNoteChanged (int midiNote) override;
    void noteChanged (Model::Note*, const ModelPropertySpec&) override;
    void noteAdded (Model::Note*) override;
    void noteRemoving (Model::Note*) override;
    void chordChanged (Model::Chord*, const ModelPropertySpec&) override;
    void chordAdded (Model::Chord*) override;
    void chordRemoving (Model::Chord*) override;

    /** Sounds the note for a moment (note off after noteMilliseconds). */
    virtual void playNote (int midiNote);

    /** Holds the chord (the root alone without a chord type) until stopNotes. */
    virtual void playChord (const MusicTheory::PitchClass& root,
                            const std::optional<MusicTheory::ChordType>& type);

    /** Holds the chord for half a second. */
    virtual void playChordBriefly (const MusicTheory::PitchClass& root,
                                   const std::optional<MusicTheory::ChordType>& type);

    /** Loops the song around the chord at that time with the chord track muted, and holds the chord. The
        state before the first prelisten is kept for stopPrelisten. */
    virtual void prelistenChordAt (const MusicTheory::PitchClass& root,
                                   const std::optional<MusicTheory::ChordType>& type, double time);

    /** Ends a prelisten: releases the chord, stops playback when asked, puts back the loop and start
        position when asked; the chord track's switch goes back only when a prelisten saved it. Nothing
        while no chord is held. */
    virtual void stopPrelisten (bool stopPlayback, bool restoreState);

    /** Releases the held chord. */
    virtual void stopNotes();

    bool isHoldingChord() const noexcept;
    /** The MIDI notes of the chord now sounding. */
    juce::Array<int> getHeldNotes() const;
    /** The chord track's switch as it was before the last prelisten (false until one saved it). */
    bool getSavedChordEnable() const noexcept;

    /** Sends to this target instead of the engine (null: the engine again); the target must outlive its
        use. */
    void setMidiTarget (SynthMidiTarget* target);

    /** How long playChordBriefly holds a chord. */
    static constexpr int briefChordMilliseconds = 500;
    /** How long playNote sounds a note. */
    static constexpr int noteMilliseconds = 300;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (SynthController)
};

} // namespace ostrel::Vendrall
