/*
 * Turns the song's notes and chords into MIDI sequences for playback and sounds single notes and
 * chords live. Model changes only trigger the two updaters, which later rebuild a whole sequence
 * from the model and hand it to the current target. Live messages go straight to that target,
 * stamped with the present time. The held notes, the brief chord's countdown and the state saved
 * by a prelisten are shared by the chord methods: whatever starts a chord first stops the one
 * before, and stopPrelisten puts the saved state back.
 */
#include "SynthController.h"

#include <Vendrall/Engine/Engine.h>
#include <dsp/musictheory/Helpers.h>

#include <cmath>

namespace ostrel::Vendrall
{

namespace
{
// Folds any number into 0 to 127, also negative ones, for which % alone gives a negative
// remainder: -1 becomes 127 and 137 becomes 9. Note on and note off both pass through here, so a
// wrapped pair still matches.
int wrapNote (int note)
{
    return ((note % 128) + 128) % 128;
}

juce::MidiMessage noteOn (int channel, int note)
{
    return juce::MidiMessage::noteOn (channel, wrapNote (note), SynthMidi::onVelocity);
}

juce::MidiMessage noteOff (int channel, int note)
{
    return juce::MidiMessage::noteOff (channel, wrapNote (note), SynthMidi::offVelocity);
}

juce::MidiMessage at (juce::MidiMessage message, double seconds)
{
    message.setTimeStamp (seconds);
    return message;
}

/** Live messages carry the framework's clock in seconds, as the collector expects. */
juce::MidiMessage now (juce::MidiMessage message)
{
    return at (std::move (message), juce::Time::getMillisecondCounter() / 1000.0);
}

/** The engine's note and chord players and its live collector, through the application's handle (which
    drops everything while the engine does not exist). */
class EngineMidiTarget : public SynthMidiTarget
{
public:
    // Keeps only a reference, so the engine has to outlive this object.
    explicit EngineMidiTarget (Engine& engineToUse) : engine (engineToUse) {}

    void setNoteSequence (const juce::MidiMessageSequence& sequence) override
    {
        engine.setNoteSequence (sequence);
    }
    void setChordSequence (const juce::MidiMessageSequence& sequence) override
    {
        engine.setChordSequence (sequence);
    }
    void addLiveMessage (const juce::MidiMessage& message) override
    {
        engine.addMidiMessageToQueue (message);
    }

private:
    Engine& engine;
};
} // namespace

namespace SynthMidi
{
int getTransposition (const Model::EngineState& engineState)
{
    // The octave and the transposition add up: octave up with a transposition of -3 gives 9
    // semitones.
    const int semitones = (engineState.octaveUp.get() ? 12 : 0) + engineState.transpose.get();
    // Through the ratio and back, as every other pitch shift of the playback is reckoned.
    return static_cast<int> (
        std::lround (MusicTheory::FrequencyRatio::fromSemitones (semitones).getSemitones()));
}

juce::Array<int> getVoicedNotes (const MusicTheory::Chord& chord, const MusicTheory::Key& key)
{
    juce::Array<int> notes;
    MusicTheory::forEachChordPitch (
        chord, key, [&notes] (const MusicTheory::Pitch& pitch) { notes.add (pitch.getMidiNoteNumber()); });
    return notes;
}

juce::Array<int> getVoicedNotes (const MusicTheory::PitchClass& root,
                                 const std::optional<MusicTheory::ChordType>& type,
                                 const MusicTheory::Key& key)
{
    // With a type the whole chord is voiced; without one the result is a single note, the root as
    // a chord tone in this key.
    if (type.has_value())
        return getVoicedNotes (MusicTheory::Chord (root, *type), key);
    return {MusicTheory::getChordTonePitch (root, key).getMidiNoteNumber()};
}
} // namespace SynthMidi

//==============================================================================
NoteSequenceUpdater::NoteSequenceUpdater (Application& app,
                                          std::function<void (const juce::MidiMessageSequence&)> deliverTo)
    : application (&app), deliver (std::move (deliverTo))
{
}

NoteSequenceUpdater::~NoteSequenceUpdater()
{
    // A pending update would call deliver, which is about to be destroyed.
    cancelPendingUpdate();
}

void NoteSequenceUpdater::handleAsyncUpdate()
{
    // The model is read at delivery and not at the trigger, so a burst of edits costs one rebuild
    // and that rebuild sees the last of them.
    deliver (buildSequence (application->getModel().file));
}

juce::MidiMessageSequence NoteSequenceUpdater::buildSequence (const Model::File& file)
{
    const int transposition = SynthMidi::getTransposition (file.getEngineState());
    juce::MidiMessageSequence sequence;
    for (auto* note : file.getAnalysis().notes)
    {
        if (note->isMuted.get())
            continue;

        const int number = note->pitch.get().getMidiNoteNumber() + transposition;
        const double start = note->timestamp.get().inSeconds();
        // A note shorter than the margin ends where it starts, after its note on, so it never hangs.
        const double end =
            juce::jmax (start, start + note->length.get().inSeconds() - SynthMidi::releaseMargin);
        sequence.addEvent (at (noteOn (SynthMidi::noteChannel, number), start));
        sequence.addEvent (at (noteOff (SynthMidi::noteChannel, number), end));
    }
    // Links each note on to its note off, which needs both to be in the sequence already.
    sequence.updateMatchedPairs();
    return sequence;
}

//==============================================================================
ChordSequenceUpdater::ChordSequenceUpdater (Application& app,
                                            std::function<void (const juce::MidiMessageSequence&)> deliverTo)
    : application (&app), deliver (std::move (deliverTo))
{
}

ChordSequenceUpdater::~ChordSequenceUpdater()
{
    cancelPendingUpdate();
}

void ChordSequenceUpdater::handleAsyncUpdate()
{
    deliver (buildSequence (application->getModel().file));
}

juce::MidiMessageSequence ChordSequenceUpdater::buildSequence (const Model::File& file)
{
    const int transposition = SynthMidi::getTransposition (file.getEngineState());
    const auto key = file.getAnalysis().key.get();
    juce::MidiMessageSequence sequence;
    // Holds the notes without the transposition, which is added for the note on and again for the
    // note off, so the two agree.
    juce::Array<int> sounding;

    // Same-time events keep the order in which they are added: the old chord's offs come first.
    const auto release = [&] (double time)
    {
        for (int note : sounding)
            sequence.addEvent (at (noteOff (SynthMidi::chordChannel, note + transposition), time));
        sounding.clearQuick();
    };

    // Chords carry no end of their own: each lasts until the next one starts. In a 10 s song with
    // chords at 0 and 4 s, the first sounds from 0 to 4 s and the second from 4 to 10 s. This
    // takes the list to be in time order.
    for (auto* chord : file.getAnalysis().chords)
    {
        const double start = chord->timestamp.get().inSeconds();
        release (start);
        sounding = SynthMidi::getVoicedNotes (chord->chord.get(), key);
        for (int note : sounding)
            sequence.addEvent (at (noteOn (SynthMidi::chordChannel, note + transposition), start));
    }
    // The last chord has no successor to end it, so the song's end does. Without chords nothing is
    // sounding and nothing is added.
    release (file.length.get().inSeconds());
    sequence.updateMatchedPairs();
    return sequence;
}

//==============================================================================
class SynthController::Impl
{
public:
    /** Sends one note's note off after a delay, then deletes itself (or goes with the implementation). */
    class NoteOffTimer
    {
    public:
        NoteOffTimer (Impl& ownerToUse, int noteToStop)
            : owner (ownerToUse), note (noteToStop), countdown ([this] { end(); }, owner.clock)
        {
            countdown.start (noteMilliseconds);
        }

    private:
        void end()
        {
            // Sent before the removal below, since the note and the owner are read from this
            // object.
            owner.send (now (noteOff (SynthMidi::singleChannel, note)));
            owner.noteOffTimers.removeObject (this); // deletes this; nothing touches it afterwards
        }

        Impl& owner;
        const int note;
        Countdown countdown;
    };

    // The updaters' callbacks ask for the target when they deliver, so a target set after a
    // trigger still gets that update.
    Impl (SynthController& owner, Countdown::Clock clockToUse)
        : controller (&owner), clock (std::move (clockToUse)), engineTarget (owner.application->getEngine()),
          noteUpdater (*owner.application, [this] (const juce::MidiMessageSequence& sequence)
                       { getTarget().setNoteSequence (sequence); }),
          chordUpdater (*owner.application, [this] (const juce::MidiMessageSequence& sequence)
                        { getTarget().setChordSequence (sequence); })
    {
    }

    // Everything that could call back later is stopped first, because those callbacks reach into
    // this object or its controller.
    ~Impl()
    {
        briefChord.stop();
        noteUpdater.cancelPendingUpdate();
        chordUpdater.cancelPendingUpdate();
        noteOffTimers.clear();
    }

    SynthMidiTarget& getTarget() noexcept { return target != nullptr ? *target : engineTarget; }

    void send (const juce::MidiMessage& message) { getTarget().addLiveMessage (message); }

    SynthController* controller;
    // Declared before briefChord, whose initialiser copies it; members are initialised in order of
    // declaration.
    const Countdown::Clock clock;
    /** Ends a brief chord. */
    Countdown briefChord{[this] { controller->stopNotes(); }, clock};
    EngineMidiTarget engineTarget;
    // 0 means that no preview is sounding, so note number 0 cannot be previewed.
    int previewNote = 0;
    // The chord notes now sounding live, numbered as they were passed to noteOn. Not being empty
    // is what counts as holding a chord.
    juce::Array<int> heldNotes;
    std::optional<juce::Range<juce::RelativeTime>> savedLoopBounds;
    std::optional<juce::RelativeTime> savedStartPosition;
    // Meaningful for restoring only while chordEnableSaved is true.
    bool savedChordEnable = false;
    /** Whether a prelisten saved the chord track's switch that stopPrelisten has not yet put back. */
    bool chordEnableSaved = false;
    NoteSequenceUpdater noteUpdater;
    ChordSequenceUpdater chordUpdater;
    juce::OwnedArray<NoteOffTimer> noteOffTimers;
    SynthMidiTarget* target = nullptr;
};

//==============================================================================
SynthController::SynthController (Application& app, Countdown::Clock clock)
    : ControllerBase (app), impl (std::make_unique<Impl> (*this, std::move (clock)))
{
    auto& file = model->file;
    // The lists ignore a listener that is already there, so each registration happens once.
    file.addListener (this);
    file.getEngineState().addListener (this);
    file.getAnalysis().notes.addListener (this);
    file.getAnalysis().chords.addListener (this);
    listenTo (file.getEngineState().transpose, file.getEngineState().octaveUp);
}

SynthController::~SynthController()
{
    // The listeners come off before impl is reset, since every callback uses impl without checking
    // it.
    auto& file = model->file;
    file.getAnalysis().chords.removeListener (this);
    file.getAnalysis().notes.removeListener (this);
    file.getEngineState().removeListener (this);
    file.removeListener (this);
    unlistenAll();
    impl = nullptr;
}

void SynthController::setMidiTarget (SynthMidiTarget* target)
{
    // Null goes back to the engine. The target is not owned, and nothing is sent or rebuilt by the
    // switch itself.
    impl->target = target;
}

void SynthController::propertyChanged (const ModelPropertySpec&)
{
    // Only "transpose" and "octaveUp" are subscribed; both move every sounding pitch.
    impl->noteUpdater.triggerAsyncUpdate();
    impl->chordUpdater.triggerAsyncUpdate();
}

void SynthController::fileAnalysed()
{
    impl->noteUpdater.triggerAsyncUpdate();
    impl->chordUpdater.triggerAsyncUpdate();
}

// Keeps at most one preview note sounding; 0 ends it. The calls 60, 60, 62, 0 give: 60 on,
// nothing, 60 off and 62 on, 62 off. A 0 with no preview sounding sends nothing.
void SynthController::previewNoteChanged (int midiNote)
{
    if (midiNote != 0 && midiNote == impl->previewNote)
        return;

    if (impl->previewNote != 0)
    {
        impl->send (now (noteOff (SynthMidi::singleChannel, impl->previewNote)));
        impl->previewNote = 0;
    }
    if (midiNote != 0)
    {
        impl->send (now (noteOn (SynthMidi::singleChannel, midiNote)));
        impl->previewNote = midiNote;
    }
}

void SynthController::noteChanged (Model::Note*, const ModelPropertySpec&)
{
    impl->noteUpdater.triggerAsyncUpdate();
}

void SynthController::noteAdded (Model::Note*)
{
    impl->noteUpdater.triggerAsyncUpdate();
}

void SynthController::noteRemoving (Model::Note*)
{
    // The rebuild runs after this call has returned, so it reads the list as it stands then and
    // not in the middle of the removal.
    impl->noteUpdater.triggerAsyncUpdate();
}

void SynthController::chordChanged (Model::Chord*, const ModelPropertySpec&)
{
    // One chord's change needs the whole sequence rebuilt, since its start is also where the chord
    // before it ends.
    impl->chordUpdater.triggerAsyncUpdate();
}

void SynthController::chordAdded (Model::Chord*)
{
    impl->chordUpdater.triggerAsyncUpdate();
}

void SynthController::chordRemoving (Model::Chord*)
{
    impl->chordUpdater.triggerAsyncUpdate();
}

void SynthController::playNote (int midiNote)
{
    impl->send (now (noteOn (SynthMidi::singleChannel, midiNote)));
    // Each call gets its own timer, owned by this list, so several notes can sound at once and end
    // independently.
    impl->noteOffTimers.add (new Impl::NoteOffTimer (*impl, midiNote));
}

void SynthController::playChord (const MusicTheory::PitchClass& root,
                                 const std::optional<MusicTheory::ChordType>& type)
{
    // Releases the chord before and also stops its countdown, which would otherwise cut the new
    // chord short.
    stopNotes();
    for (int note : SynthMidi::getVoicedNotes (root, type, model->file.getAnalysis().key.get()))
    {
        impl->send (now (noteOn (SynthMidi::chordChannel, note)));
        // Recorded so that stopNotes can release exactly these notes.
        impl->heldNotes.add (note);
    }
}

void SynthController::playChordBriefly (const MusicTheory::PitchClass& root,
                                        const std::optional<MusicTheory::ChordType>& type)
{
    playChord (root, type);
    // Has to follow playChord, which stops the countdown through stopNotes. Started earlier it
    // would be cancelled at once and the chord would go on sounding.
    impl->briefChord.start (briefChordMilliseconds);
}

void SynthController::prelistenChordAt (const MusicTheory::PitchClass& root,
                                        const std::optional<MusicTheory::ChordType>& type, double time)
{
    auto& file = model->file;
    auto& engine = file.getEngineState();
    const auto loop = file.getViewState().zoomBounds.get();

    // The region runs from the chord to the next chord, inside the loop and the song.
    double nextChord = juce::jmin (loop.getEnd(), file.length.get().inSeconds());
    // Stops at the first chord that starts after the given time, which is the next one as long as
    // the list is in time order. A chord at exactly that time is the one being heard and is passed
    // over.
    for (auto* chord : file.getAnalysis().chords)
    {
        const double start = chord->timestamp.get().inSeconds();
        if (start > time)
        {
            nextChord = start;
            break;
        }
    }
    // With a loop of 10 to 20 s and chords at 12 and 16 s, time 12 gives 12 to 16 s, and time 8
    // gives 10 to 12 s, cut at the loop's start. For time 25 in a longer song the end is first
    // held to 20 s and then raised to the start, so the region is empty at 25 s instead of
    // reversed.
    const double regionStart = juce::jmax (time, loop.getStart());
    const double regionEnd =
        juce::jmax (juce::jmin (juce::jmax (nextChord, time), loop.getEnd()), regionStart);
    const juce::Range<juce::RelativeTime> region{juce::RelativeTime (regionStart),
                                                 juce::RelativeTime (regionEnd)};

    if (!(impl->savedLoopBounds.has_value() && *impl->savedLoopBounds == region))
    {
        // A prelisten already running keeps what the first one saved; a chord merely held (a brief one)
        // saved nothing, so the state is saved now, or its switch would never come back on.
        if (!isHoldingChord() || !impl->chordEnableSaved)
        {
            impl->savedLoopBounds = engine.loopBounds.get();
            impl->savedStartPosition = engine.startPosition.get();
            impl->savedChordEnable = model->mixer.chordEnable.get();
            impl->chordEnableSaved = true;
        }
        model->mixer.chordEnable.set (false);
        // The region and the start position are set before playback is switched on, so that it
        // begins with them in place.
        engine.loopBounds.set (region);
        engine.startPosition.set (juce::RelativeTime (time));
        engine.setPlaying (true);
    }

    // Comes last because the check above asks whether the chord before is still held, and
    // playChord replaces that chord.
    playChord (root, type);
}

void SynthController::stopPrelisten (bool stopPlayback, bool restoreState)
{
    // Without a held chord the call does nothing at all, not even stop playback, so a repeated
    // call is harmless.
    if (!isHoldingChord())
        return;

    stopNotes();
    auto& engine = model->file.getEngineState();
    if (stopPlayback)
        engine.setPlaying (false);

    // Without restoring, the loop and the start position stay as the prelisten set them and the
    // saved ones are dropped; the chord track's switch is put back either way.
    if (restoreState)
    {
        if (impl->savedLoopBounds.has_value())
            engine.loopBounds.set (*impl->savedLoopBounds);
        if (impl->savedStartPosition.has_value())
            engine.startPosition.set (*impl->savedStartPosition);
    }
    // Only a prelisten switched the chord track off; a chord sounded briefly leaves it as it is.
    if (impl->chordEnableSaved)
        model->mixer.chordEnable.set (impl->savedChordEnable);
    // Forgetting what was saved makes the next prelisten save afresh instead of going back to an
    // older state.
    impl->chordEnableSaved = false;
    impl->savedLoopBounds.reset();
    impl->savedStartPosition.reset();
}

// Releases the recorded notes instead of voicing the chord again, so a key changed in the meantime
// leaves no note hanging. The brief chord's countdown ends here too, and with no chord held only
// the countdown is stopped.
void SynthController::stopNotes()
{
    impl->briefChord.stop();
    for (int note : impl->heldNotes)
        impl->send (now (noteOff (SynthMidi::chordChannel, note)));
    impl->heldNotes.clearQuick();
}

bool SynthController::isHoldingChord() const noexcept
{
    return !impl->heldNotes.isEmpty();
}

juce::Array<int> SynthController::getHeldNotes() const
{
    // Returns a copy, which does not follow later changes.
    return impl->heldNotes;
}

bool SynthController::getSavedChordEnable() const noexcept
{
    // Keeps the last saved value after stopPrelisten, which clears only the flag beside it; before
    // the first prelisten it is false.
    return impl->savedChordEnable;
}

} // namespace ostrel::Vendrall
