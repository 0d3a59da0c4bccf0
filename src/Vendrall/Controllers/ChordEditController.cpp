/*
 * Runs one chord edit at a time, either on a chord already in the song or on a new one being built
 * at a given time. A start call opens the session, selection and scope changes are written to the
 * song through the undo manager and sounded through the synth, and stopping clears the session
 * state. The public methods work on the state held in Impl. Roots exist in two forms, the stored
 * one used for the song and the synth, and the shown one shifted by the engine's transpose
 * setting; conversion happens where selections enter or leave.
 */
#include "ChordEditController.h"

#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Controllers/SynthController.h>

#include <algorithm>

namespace ostrel::Vendrall
{

namespace
{
// The framework's default limits of an undo manager.
constexpr int maxUndoUnits = 30000;
constexpr int minUndoTransactions = 30;

// Triads, suspended triads, sixths, sevenths and ninths: what the chord selector offers.
constexpr unsigned int selectorCategories = 124;
// Every category, for the related chord types.
constexpr unsigned int allCategories = 127;

// A chord with no intervals becomes a selection with a root but an empty chordType, the state that
// toChord() refuses to turn into a chord.
ChordEditController::Selection selectionOf (const MusicTheory::Chord& chord)
{
    ChordEditController::Selection selection{chord.getRoot(), {}};
    if (chord.getType().getNumIntervals() > 0)
        selection.chordType = chord.getType();
    return selection;
}
} // namespace

std::optional<MusicTheory::Chord> ChordEditController::Selection::toChord() const
{
    if (!chordType.has_value())
        return std::nullopt;
    return MusicTheory::Chord (root, *chordType);
}

//==============================================================================
ChordEditController::Impl::Impl (Application& app, ChordEditController& ownerToUse)
    : application (app), owner (ownerToUse), undoManager (maxUndoUnits, minUndoTransactions),
      prelistenTrigger ([this] { prelisten(); })
{
    changeScopeValue.addListener (this);
    playValue.addListener (this);
    listenTo (model().file.getEngineState().loopBounds);
}

ChordEditController::Impl::~Impl()
{
    playValue.removeListener (this);
    changeScopeValue.removeListener (this);
    unlistenAll();
}

Model::Model& ChordEditController::Impl::model() const
{
    return application.getModel();
}

// Check this before reading through editedChord or changing it; commitSelection() and
// resetSelection() both do.
bool ChordEditController::Impl::isEditedChordInSong() const
{
    // The chord may have left the song meanwhile (removed, or taken away by an undo).
    return editedChord != nullptr && model().file.getAnalysis().chords.getObjects().contains (editedChord);
}

// The bound value counts from 1 and the scope from 0, so the initial value 1 gives scope 0.
int ChordEditController::Impl::getScope() const
{
    return static_cast<int> (changeScopeValue.getValue()) - 1;
}

// Goes from the song's pitch to the displayed pitch. With a transpose of 2, a stored C is shown
// two semitones higher, as D. Only the root changes; the chord type is carried over, and a root of
// none is returned untouched.
ChordEditController::Selection ChordEditController::Impl::toShown (const Selection& stored) const
{
    const auto& file = model().file;
    const auto interval = MusicTheory::getIntervalForSemitones (file.getEngineState().transpose.get());
    auto shown = stored;
    if (stored.root == MusicTheory::PitchClass::none)
        return shown;

    shown.root = stored.root.transpose (interval);
    // Without a key there is no spelling to follow: the transposed root stands.
    const auto spelled = file.getPitchClassInKey (shown.root);
    if (spelled != MusicTheory::PitchClass::none)
        shown.root = spelled;
    return shown;
}

// The reverse of toShown(): with a transpose of 2, a shown D is stored as C. The root is respelled
// after the shift, so the spelling follows the stored pitch and not the shown one.
ChordEditController::Selection ChordEditController::Impl::toStored (const Selection& shown) const
{
    const auto& file = model().file;
    const auto interval = MusicTheory::getIntervalForSemitones (file.getEngineState().transpose.get());
    auto stored = shown;
    if (shown.root == MusicTheory::PitchClass::none)
        return stored;

    stored.root = shown.root.transposeDown (interval);
    const auto spelled = file.getPitchClassInKey (stored.root);
    if (spelled != MusicTheory::PitchClass::none)
        stored.root = spelled;
    return stored;
}

void ChordEditController::Impl::startEditing (Model::Chord& chord)
{
    // An open session must end before editedChord is set, because stopEditing() sets it to null.
    // The overload called below then finds no stored selection and leaves the new pointer alone.
    if (storedSelection.has_value())
        stopEditing (true);

    editedChord = &chord;
    startEditing (chord.chord.get(), chord.timestamp.get().inSeconds());
}

// Shared start for existing and new chords. The value is taken as stored pitch, without
// transposing, and the time is in seconds. Callers set editedChord themselves, and null there
// marks a chord that is not in the song yet.
void ChordEditController::Impl::startEditing (const MusicTheory::Chord& value, double time)
{
    if (storedSelection.has_value())
        stopEditing (true);

    storedSelection = selectionOf (value);
    pendingSelection.reset();
    chordTime = time;

    // Both values tell their listeners later, on a message of their own, when editing has begun.
    changeScopeValue = 1;
    playValue = model().file.getEngineState().isPlaying();

    isEditing = true;
    listeners.call ([] (ChordEditController::Listener& l) { l.editingStarted(); });

    // Closes off the transaction of any earlier edit. The first commitSelection() starts by
    // undoing the current transaction, and without this it would take back the previous session's
    // change.
    undoManager.beginNewTransaction();
}

std::optional<ChordEditController::Selection> ChordEditController::Impl::getSelection() const
{
    if (!storedSelection.has_value())
        return std::nullopt;
    return toShown (*storedSelection);
}

// Takes a selection in shown pitch. The song is updated before the listeners hear of it, so they
// find both the selection and the song in the new state. The sound follows later through the
// trigger.
void ChordEditController::Impl::setSelection (const Selection& shown)
{
    storedSelection = toStored (shown);
    commitSelection();
    prelistenTrigger.triggerAsyncUpdate();
    listeners.call ([] (ChordEditController::Listener& l) { l.selectionChanged(); });
}

// A pending selection is only heard, never written to the song. Clearing it triggers the prelisten
// too, so that the stored selection sounds again.
void ChordEditController::Impl::setPendingSelection (const std::optional<Selection>& shown)
{
    if (shown.has_value())
        pendingSelection = toStored (*shown);
    else
        pendingSelection.reset();
    prelistenTrigger.triggerAsyncUpdate();
}

// Replaces the session's earlier change instead of adding to it. If a C is changed to D and then
// to E, the second call first undoes D, so E is applied to the original C and one undo brings C
// back. The same holds for scope: whatever a wider scope changed is taken back before a narrower
// one is applied.
void ChordEditController::Impl::commitSelection()
{
    undoManager.undoCurrentTransactionOnly();
    undoManager.beginNewTransaction();

    // By now the earlier change is already undone, so returning here or below leaves the song as
    // it was before that change.
    if (!isEditedChordInSong() || !storedSelection.has_value())
        return;

    // A root without chord type is never written into the document.
    const auto chord = storedSelection->toChord();
    if (!chord.has_value())
        return;

    if (auto* edit = application.getController<EditController>())
        edit->changeChords (*editedChord, *chord, getScope(), &undoManager);
}

void ChordEditController::Impl::prelisten()
{
    // The pending selection takes precedence over the stored one. Both hold stored pitch, which is
    // what the synth receives.
    const auto& selection = pendingSelection.has_value() ? pendingSelection : storedSelection;
    if (!selection.has_value())
        return;

    auto* synth = application.getController<SynthController>();
    if (synth == nullptr)
        return;

    // While the play value is on, the chord is played without the brief variant and whatever the
    // setting says; otherwise it sounds briefly, and only if the user enabled automatic
    // prelistening.
    if (static_cast<bool> (playValue.getValue()))
        synth->playChord (selection->root, selection->chordType);
    else if (model().settings.autoPrelistenWhileChordEditing.get())
        synth->playChordBriefly (selection->root, selection->chordType);
}

void ChordEditController::Impl::updatePlayback (bool restore)
{
    auto* synth = application.getController<SynthController>();
    if (synth == nullptr)
        return;

    // Loop bounds that change during the synth calls below must not count as the user's choice.
    // propertyChanged() returns while busy is set; otherwise starting playback could end the edit.
    const juce::ScopedValueSetter<bool> drivingPlayback (busy, true);

    if (storedSelection.has_value() && chordTime.has_value() && static_cast<bool> (playValue.getValue()))
        synth->prelistenChordAt (storedSelection->root, storedSelection->chordType, *chordTime);
    else
        synth->stopPrelisten (isEditing, restore);
}

// Ends the session but keeps what was committed to the song. The flag restorePlayback is handed on
// to the synth when the prelisten stops.
void ChordEditController::Impl::stopEditing (bool restorePlayback)
{
    if (!isEditing)
        return;

    // Cleared first, so a listener that calls back into stopEditing() returns at once, and the
    // late notifications from resetting the two values are ignored by valueChanged(). The
    // selection is still readable while the listeners run.
    isEditing = false;
    listeners.call ([] (ChordEditController::Listener& l) { l.editingStopped(); });

    // An empty var differs from any int or bool, so the assignments at the next start count as
    // changes and notify again, even when they repeat the last session's values.
    changeScopeValue = juce::var();
    playValue = juce::var();

    editedChord = nullptr;
    chordTime.reset();
    storedSelection.reset();
    pendingSelection.reset();

    // Runs after the selection is cleared, which steers updatePlayback() into its stopping branch.
    updatePlayback (restorePlayback);
}

// Reads the selection back from the song, for use after the song changed underneath it. With no
// edited chord in the song the selection becomes empty.
void ChordEditController::Impl::resetSelection()
{
    if (isEditedChordInSong())
        storedSelection = selectionOf (editedChord->chord.get());
    else
        storedSelection.reset();

    listeners.call ([] (ChordEditController::Listener& l) { l.selectionChanged(); });
}

// Adds the chord only when the session began without an existing one. If the selection has no
// chord type yet, nothing is added and the session stays open.
void ChordEditController::Impl::createChord()
{
    if (editedChord != nullptr || !storedSelection.has_value() || !chordTime.has_value())
        return;

    const auto chord = storedSelection->toChord();
    if (!chord.has_value())
        return;

    model().file.getAnalysis().chords.addChord (*chordTime, *chord);
    stopEditing (true);
}

std::vector<MusicTheory::PitchClass> ChordEditController::Impl::getRootChoices() const
{
    return model().file.getKeySpelling();
}

void ChordEditController::Impl::undo()
{
    undoManager.undoCurrentTransactionOnly();
    resetSelection();
}

void ChordEditController::Impl::valueChanged (juce::Value& value)
{
    if (!isEditing)
        return;

    // The Value passed in need not be the member object itself, so the two are told apart by their
    // shared source.
    if (value.refersToSameSourceAs (changeScopeValue))
        commitSelection();
    else if (value.refersToSameSourceAs (playValue))
        updatePlayback (true);
}

void ChordEditController::Impl::propertyChanged (const ModelPropertySpec&)
{
    // Only "loopBounds" is subscribed: a loop the user chose ends the edit and is kept.
    if (!isEditing || busy)
        return;

    // Must be read before stopEditing(), which resets the play value.
    const bool wasPlaying = static_cast<bool> (playValue.getValue());
    stopEditing (false);

    auto* synth = application.getController<SynthController>();
    // If the synth still holds the chord after the session ended, its notes are stopped and the
    // mixer's chord switch goes back to the state the synth had saved.
    if (wasPlaying && synth != nullptr && synth->isHoldingChord())
    {
        synth->stopNotes();
        model().mixer.chordEnable.set (synth->getSavedChordEnable());
    }
}

//==============================================================================
ChordEditController::ChordEditController (Application& app)
    : ControllerBase (app), impl (std::make_unique<Impl> (app, *this))
{
}

ChordEditController::~ChordEditController() = default;

void ChordEditController::startCreatingChord (const MusicTheory::Chord& value, double time)
{
    if (impl->isEditing)
        impl->stopEditing (true);
    impl->editedChord = nullptr;
    impl->startEditing (value, time);
}

// Changes the root alone and keeps the chord type, or its absence. Ignored outside a session.
void ChordEditController::setRoot (const MusicTheory::PitchClass& shownRoot)
{
    if (!impl->isEditing || !impl->storedSelection.has_value())
        return;

    auto shown = impl->toShown (*impl->storedSelection);
    shown.root = shownRoot;
    impl->storedSelection->root = impl->toStored (shown).root;
    impl->commitSelection();
    impl->prelistenTrigger.triggerAsyncUpdate();
    impl->listeners.call ([] (Listener& l) { l.selectionChanged(); });
}

void ChordEditController::addCreatedChord()
{
    if (impl->isEditing)
        impl->createChord();
}

// With a chord type chosen, returns the types made of the same intervals, whatever their order.
// With only a root, returns the type of the scale chord on that root: in C major, D is the second
// degree, so the chord on degree 2 supplies it. Without a key or a root the list is empty.
std::vector<MusicTheory::ChordType> ChordEditController::getChordTypeSuggestions() const
{
    std::vector<MusicTheory::ChordType> suggestions;
    const auto& selection = impl->storedSelection;
    if (!impl->isEditing || !selection.has_value())
        return suggestions;

    if (selection->chordType.has_value())
    {
        const auto wanted = makeIntervalSet (*selection->chordType);
        for (const auto* type : MusicTheory::ChordType::getChordTypes (allCategories))
            if (makeIntervalSet (*type) == wanted)
                suggestions.push_back (*type);
        return suggestions;
    }

    const auto key = application->getModel().file.getAnalysis().key.get();
    if (key.getTonic() == MusicTheory::PitchClass::none || selection->root == MusicTheory::PitchClass::none)
        return suggestions;

    suggestions.push_back (key.getScaleChord (key.getScaleDegree (selection->root)).getType());
    return suggestions;
}

// With a chord type chosen this offers the wider set of related types; otherwise it falls back to
// the scale chord for the root.
std::vector<MusicTheory::ChordType> ChordEditController::getSuggestedChordTypes() const
{
    const auto& selection = impl->storedSelection;
    if (impl->isEditing && selection.has_value() && selection->chordType.has_value())
        return getRelatedChordTypes (*selection->chordType);
    return getChordTypeSuggestions();
}

std::vector<MusicTheory::PitchClass> ChordEditController::getKeyPitchClasses() const
{
    std::vector<MusicTheory::PitchClass> pitchClasses;
    const auto key = application->getModel().file.getAnalysis().key.get();
    if (key.getTonic() == MusicTheory::PitchClass::none)
        return pitchClasses;

    // Scale degrees count from 1, so the result starts with the tonic.
    for (int degree = 1; degree <= 7; ++degree)
        pitchClasses.push_back (key.getPitchClass (MusicTheory::ScaleDegree (degree)));
    return pitchClasses;
}

std::vector<MusicTheory::ChordType> ChordEditController::getChordTypes()
{
    std::vector<MusicTheory::ChordType> types;
    // The selector mask 124 is 127 without its two lowest bits, 1 and 2.
    for (const auto* type : MusicTheory::ChordType::getChordTypes (selectorCategories))
        if (*type != MusicTheory::ChordType::noChord)
            types.push_back (*type);
    return types;
}

// Gives a sorted list without duplicates. std::unique only drops neighbours, so the sort must come
// first. Both the equality test on these sets and includesIntervals() depend on this form.
std::vector<MusicTheory::Interval> ChordEditController::makeIntervalSet (const MusicTheory::ChordType& type)
{
    auto intervals = type.getIntervals();
    std::stable_sort (intervals.begin(), intervals.end());
    intervals.erase (std::unique (intervals.begin(), intervals.end()), intervals.end());
    return intervals;
}

// Tells whether first contains every interval of second, in one pass over both; each must be
// sorted and free of duplicates. In semitones, with first {0, 4, 7, 10} and second {0, 7}, 0
// matches, 4 is skipped, 7 matches, and the result is true. For second {0, 3} the walk stops at 4,
// which is not 3, and returns false. An empty second is always contained.
bool ChordEditController::includesIntervals (const std::vector<MusicTheory::Interval>& first,
                                             const std::vector<MusicTheory::Interval>& second)
{
    size_t i = 0;
    for (const auto& wanted : second)
    {
        while (i < first.size() && first[i] < wanted)
            ++i;
        if (i == first.size() || first[i] != wanted)
            return false;
        ++i;
    }
    return true;
}

std::vector<MusicTheory::ChordType>
ChordEditController::getRelatedChordTypes (const MusicTheory::ChordType& type)
{
    const auto own = makeIntervalSet (type);
    std::vector<MusicTheory::ChordType> related;
    for (const auto* candidate : MusicTheory::ChordType::getChordTypes (allCategories))
    {
        const auto other = makeIntervalSet (*candidate);
        // Related means that either set contains the other: {0, 4, 7} is related to {0, 4, 7, 10}
        // and to {0, 7}, but not to {0, 3, 7}. Equal sets pass as well, so a listed type is
        // related to itself.
        if (includesIntervals (own, other) || includesIntervals (other, own))
            related.push_back (*candidate);
    }
    return related;
}

} // namespace ostrel::Vendrall
