/*
 * Keeps a song's playback state in two halves: properties bound to a ValueTree, and live values
 * held in atomics. Property changes arrive in propertyChanged, through the listenTo calls of the
 * constructors, and are passed on to the registered listeners. The simple live setters notify on
 * the calling thread, while the note block goes through a sequence lock and is announced on the
 * message thread. The editing modes at the end are plain properties without such forwarding.
 */
#include <Vendrall/Model/Analysis.h>
#include <Vendrall/Model/EngineState.h>

#include <cmath>
#include <cstring>

namespace ostrel::Vendrall::Model
{
namespace
{
const juce::Identifier focusId ("FOCUS");
constexpr int semitonesPerOctave = 12;

// The exchange stores the new value and returns the old one in a single step, so a listener that
// calls the getter already sees the new value. The notification runs on the calling thread, before
// the setter returns.
template <typename T>
void notifyIfChanged (std::atomic<T>& value, T newValue, const std::function<void()>& notify)
{
    const T old = value.exchange (newValue);
    // Written as "not equal" so that a NaN position always counts as a change.
    if (!(old == newValue))
        notify();
}
} // namespace

//==============================================================================
Focus::Focus (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : ModelObject (std::move (treeToUse), undo), state (tree, "state", undoManager),
      isNotBypassed (tree, "isNotBypassed", undoManager, true, false, {}),
      frequencyRange (tree, "frequencyRange", undoManager),
      untransposedFrequencyRange (tree, "untransposedFrequencyRange", undoManager,
                                  {MusicTheory::Frequency (50.0), MusicTheory::Frequency (8000.0)}, false,
                                  {}),
      azimuthRange (tree, "azimuthRange", undoManager, {-1.0, 1.0}, false, {})
{
    listenTo (state);
    listenTo (isNotBypassed);
    listenTo (frequencyRange);
    listenTo (untransposedFrequencyRange);
    listenTo (azimuthRange);
}

Focus::~Focus()
{
    // Before any property goes away.
    unlistenAll();
}

void Focus::propertyChanged (const ModelPropertySpec& spec)
{
    listeners.call ([&spec] (Listener& l) { l.focusChanged (spec); });
}

//==============================================================================
EngineState::EngineState (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : ModelObject (std::move (treeToUse), undo),
      focus (tree.getOrCreateChildWithName (focusId, nullptr), undoManager),
      startPosition (tree, "startPosition", undoManager),
      isLooping (tree, "isLooping", undoManager, true, true, {}),
      loopBounds (tree, "loopBounds", undoManager), pauseAfterLoop (tree, "pauseAfterLoop", undoManager),
      isMetronomeEnabled (tree, "isMetronomeEnabled", undoManager),
      metronomeResolution (tree, "metronomeResolution", undoManager, GridPointType::eighth, true, {}),
      numPrerollBars (tree, "numPrerollBars", undoManager),
      repeatPreroll (tree, "repeatPreroll", undoManager), tempo (tree, "tempo", undoManager),
      transpose (tree, "transpose", undoManager), octaveUp (tree, "octaveUp", undoManager),
      pluginState (tree, "pluginState", undoManager)
{
    // Relaxed stores are enough, as no other thread can be using the object while it is being
    // constructed.
    for (auto& word : noteStateWords)
        word.store (0, std::memory_order_relaxed);

    listenTo (startPosition);
    listenTo (isLooping);
    listenTo (loopBounds);
    listenTo (pauseAfterLoop);
    listenTo (isMetronomeEnabled);
    listenTo (metronomeResolution);
    listenTo (numPrerollBars);
    listenTo (repeatPreroll);
    listenTo (tempo);
    listenTo (transpose);
    listenTo (octaveUp);
    listenTo (pluginState);
}

EngineState::~EngineState()
{
    // Withdraws a posted note notification before the listeners and note words it uses go away.
    // The writer thread must have stopped by now, since another setNoteStates could post a new
    // one.
    cancelPendingUpdate();
    unlistenAll();
}

void EngineState::propertyChanged (const ModelPropertySpec& spec)
{
    listeners.call ([&spec] (Listener& l) { l.enginePropertyChanged (spec); });
}

void EngineState::setPlaying (bool shouldBePlaying)
{
    notifyIfChanged (playing, shouldBePlaying,
                     [this, shouldBePlaying]
                     { listeners.call ([=] (Listener& l) { l.playingChanged (shouldBePlaying); }); });
}

void EngineState::setPlayPosition (double seconds)
{
    notifyIfChanged (playPosition, seconds,
                     [this, seconds]
                     { listeners.call ([=] (Listener& l) { l.playPositionChanged (seconds); }); });
}

void EngineState::setScrubbing (bool isScrubbingNow)
{
    notifyIfChanged (scrubbing, isScrubbingNow,
                     [this, isScrubbingNow]
                     { listeners.call ([=] (Listener& l) { l.scrubbingChanged (isScrubbingNow); }); });
}

void EngineState::setPreviewNote (int midiNote)
{
    notifyIfChanged (previewNote, midiNote,
                     [this, midiNote]
                     { listeners.call ([=] (Listener& l) { l.previewNoteChanged (midiNote); }); });
}

// The block must hold noteStatesSize bytes, read as 256 words of 8 bytes. Two writers at once
// would break the odd and even scheme, because the sequence is loaded and stored in separate
// steps.
void EngineState::setNoteStates (const std::uint8_t* block)
{
    const auto sequence = noteStateSequence.load (std::memory_order_relaxed);
    noteStateSequence.store (sequence + 1, std::memory_order_relaxed);
    // Keeps the word stores below from becoming visible ahead of the odd sequence value. Without
    // it a reader could copy new words and still find the old even number on both of its checks.
    std::atomic_thread_fence (std::memory_order_release);

    for (int i = 0; i < numWords; ++i)
    {
        std::uint64_t word;
        // The caller's bytes need not be aligned for 64-bit access, so they are copied rather than
        // read through a cast pointer.
        std::memcpy (&word, block + i * 8, sizeof (word));
        noteStateWords[static_cast<size_t> (i)].store (word, std::memory_order_relaxed);
    }

    // Publishes the words: a reader that loads this value with acquire sees all of them. Starting
    // from 4, the sequence is 5 during the copy and 6 afterwards.
    noteStateSequence.store (sequence + 2, std::memory_order_release);

    // Posted updates merge, so several blocks written before the message thread gets round to it
    // lead to one notification carrying the newest. The direct call leaves a posted update
    // pending, so listeners can hear the same block twice.
    if (juce::MessageManager::existsAndIsCurrentThread())
        notifyNoteStates();
    else
        triggerAsyncUpdate();
}

void EngineState::getNoteStates (std::uint8_t* destination) const
{
    for (;;)
    {
        const auto before = noteStateSequence.load (std::memory_order_acquire);
        // Odd means a write is under way. The loop spins without sleeping, so a reader waits for
        // as long as the writer takes to finish.
        if ((before & 1u) != 0)
            continue;

        for (int i = 0; i < numWords; ++i)
        {
            const auto word = noteStateWords[static_cast<size_t> (i)].load (std::memory_order_relaxed);
            std::memcpy (destination + i * 8, &word, sizeof (word));
        }

        // Keeps the word loads above from moving past the second look at the sequence. If that
        // differs from the first, the destination may hold a mix of two blocks and is filled
        // again.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (noteStateSequence.load (std::memory_order_relaxed) == before)
            return;
    }
}

void EngineState::handleAsyncUpdate()
{
    notifyNoteStates();
}

void EngineState::notifyNoteStates()
{
    // Listeners get a pointer into this member buffer, which the next notification overwrites, so
    // one that needs the bytes later must copy them.
    getNoteStates (notifiedNoteStates.data());
    const auto* block = notifiedNoteStates.data();
    listeners.call ([block] (Listener& l) { l.noteStatesChanged (block); });
}

double EngineState::getPitchFactor() const
{
    // With transpose at -2 and octaveUp on this is 10 semitones, a factor of about 1.78. The
    // division below has to be in floating point, as 10 / 12 in integers would give 0.
    const int semitones = transpose.get() + (octaveUp.get() ? semitonesPerOctave : 0);
    return std::pow (2.0, semitones / static_cast<double> (semitonesPerOctave));
}

void EngineState::resetTransientValues()
{
    // Going through the setters means listeners hear only about values that were not already at
    // rest.
    setPlaying (false);
    setPlayPosition (0.0);
    setScrubbing (false);
    setPreviewNote (0);

    // Called without a value, writeToTree goes back to the default. A property whose default is
    // not written, such as tempo, loses its key, while isLooping is stored as true again.
    focus.state.writeToTree();
    focus.frequencyRange.writeToTree();
    focus.untransposedFrequencyRange.writeToTree();
    focus.azimuthRange.writeToTree();

    startPosition.writeToTree();
    isLooping.writeToTree();
    loopBounds.writeToTree();
    pauseAfterLoop.writeToTree();
    isMetronomeEnabled.writeToTree();
    metronomeResolution.writeToTree();
    numPrerollBars.writeToTree();
    repeatPreroll.writeToTree();
    tempo.writeToTree();
    transpose.writeToTree();
    octaveUp.writeToTree();
    pluginState.writeToTree();
}

void EngineState::loadFromTree (const juce::ValueTree& readTree)
{
    // A ValueTree is a handle to shared data, so writing through this local copy changes the
    // focus's own tree. Copying into the existing trees keeps the property members bound to them.
    auto focusTree = focus.getTree();
    const auto readFocus = readTree.getChildWithName (focusId);
    copyPropertiesFrom (focusTree, readFocus, undoManager);
    copyPropertiesFrom (tree, readTree, undoManager);
}

//==============================================================================
EditState::EditState (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : ModelObject (std::move (treeToUse), undo),
      isInCorrectionMode (tree, "isInCorrectionMode", undoManager, false, true, {}),
      isInNoteEditMode (tree, "isInNoteEditMode", undoManager, false, true, {}),
      isSnapToGridEnabled (tree, "isSnapToGridEnabled", undoManager, true, true, {}),
      isSnapToGridInvertedByKeyboard (tree, "isSnapToGridInvertedByKeyboard", undoManager),
      noteGridResolution (tree, "noteGridResolution", undoManager, GridResolution::eighth, false, {}),
      noteGridTupletMode (tree, "noteGridTupletMode", undoManager)
{
}

// Ends with both editing modes off, snapping on and an eighth-note grid, the defaults given in the
// constructor.
void EditState::reset()
{
    isInCorrectionMode.writeToTree();
    isInNoteEditMode.writeToTree();
    isSnapToGridEnabled.writeToTree();
    isSnapToGridInvertedByKeyboard.writeToTree();
    noteGridResolution.writeToTree();
    noteGridTupletMode.writeToTree();
}

} // namespace ostrel::Vendrall::Model
