/*
 * Holds a song's chords as objects over the children of a value tree, finds the chord before a
 * given time and moves chords onto a grid. The list base makes and frees the objects through
 * createNewObject and deleteObject. Listeners hear of a removal before it happens, so deleteObject
 * can free a chord at once; an addition is told afterwards, when the list has its own object for
 * it.
 */
#include <Vendrall/Model/Chords.h>
#include <Vendrall/Model/Grid.h>

namespace ostrel::Vendrall::Model
{
namespace
{
const juce::Identifier chordType ("CHORD");

const MusicTheory::Chord& cMajor()
{
    static const MusicTheory::Chord chord (MusicTheory::PitchClass::C, MusicTheory::ChordType::major);
    return chord;
}
} // namespace

Chord::Chord (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : TimestampedModelObject (std::move (treeToUse), undo),
      chord (tree, "chord", undoManager, cMajor(), false, {})
{
}

Chords::Chords (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : TimestampedModelObjectList<Chord> (chordType, std::move (treeToUse), undo)
{
    rebuildObjects();
}

Chords::~Chords()
{
    freeObjects();
}

Chord* Chords::createNewObject (const juce::ValueTree& child)
{
    return new Chord (child, undoManager);
}

void Chords::deleteObject (Chord* chord)
{
    delete chord;
}

void Chords::childPropertyChanged (Chord* chord, const juce::Identifier& property)
{
    TimestampedModelObjectList<Chord>::childPropertyChanged (chord, property);
    const ModelPropertySpec spec{chord->getTree(), property};
    listeners.call ([chord, &spec] (Listener& l) { l.chordChanged (chord, spec); });
}

void Chords::remove (Chord* chord)
{
    listeners.call ([chord] (Listener& l) { l.chordRemoving (chord); });
    TimestampedModelObjectList<Chord>::remove (chord);
}

void Chords::removeAll()
{
    // A copy, since the removal below changes the list itself.
    const auto snapshot = objects;
    for (auto* chord : snapshot)
        listeners.call ([chord] (Listener& l) { l.chordRemoving (chord); });
    removeChildrenOf (snapshot);
}

Chord* Chords::addChord (double startInSeconds, const MusicTheory::Chord& value)
{
    // Only carries the value into add; the chord returned is the list's own object.
    Chord temporary (juce::ValueTree (chordType), nullptr);
    temporary.chord.set (value);

    auto* added = add (&temporary, juce::RelativeTime (startInSeconds));
    if (added != nullptr)
        listeners.call ([added] (Listener& l) { l.chordAdded (added); });

    return added;
}

Chord* Chords::getChordBefore (double timeInSeconds) const
{
    Chord* before = nullptr;
    for (auto* chord : objects)
    {
        // Relies on the time order to stop early. With starts 1, 2 and 3, a time of 2 gives the
        // chord at 1, and a time of 1 gives none.
        if (!(chord->timestamp.get().inSeconds() < timeInSeconds))
            break;
        before = chord;
    }
    return before;
}

void Chords::snapToGrid (const Grid& grid)
{
    if (grid.getNumPoints() <= 2)
        return;

    // Setting a timestamp can reorder the list, so the loop walks a copy.
    const auto snapshot = objects;
    for (auto* chord : snapshot)
    {
        const auto point = grid.getNearestPoint (chord->timestamp.get().inSeconds());
        chord->timestamp.set (juce::RelativeTime (point.time));
    }
}

} // namespace ostrel::Vendrall::Model
