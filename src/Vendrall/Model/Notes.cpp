/*
 * Keeps Note objects in step with the children of a tree and tells listeners of changes, additions
 * and removals. The two grid methods turn times into a start and a length and leave the insertion
 * to addNote.
 */
#include <Vendrall/Model/Grid.h>
#include <Vendrall/Model/Notes.h>

namespace ostrel::Vendrall::Model
{
namespace
{
const juce::Identifier noteType ("NOTE");
} // namespace

Note::Note (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : TimestampedModelObject (std::move (treeToUse), undo),
      pitch (tree, "pitch", undoManager, MusicTheory::Pitch(), false, {}),
      length (tree, "length", undoManager, juce::RelativeTime(), false, {}),
      isMuted (tree, "isMuted", undoManager, false, false, {})
{
}

void Note::setRangeAndPitch (double startInSeconds, double endInSeconds, const MusicTheory::Pitch& newPitch)
{
    timestamp.set (juce::RelativeTime (startInSeconds));
    length.set (juce::RelativeTime (endInSeconds - startInSeconds));
    pitch.set (newPitch);
}

Notes::Notes (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : TimestampedModelObjectList<Note> (noteType, std::move (treeToUse), undo)
{
    // Called here and not left to the base constructor, where a virtual call could not yet reach
    // createNewObject of this class.
    rebuildObjects();
}

Notes::~Notes()
{
    // Must run before the base destructor, from which deleteObject of this class can no longer be
    // reached.
    freeObjects();
}

Note* Notes::createNewObject (const juce::ValueTree& child)
{
    return new Note (child, undoManager);
}

void Notes::deleteObject (Note* note)
{
    delete note;
}

void Notes::childPropertyChanged (Note* note, const juce::Identifier& property)
{
    // The base handles the change first, so listeners run after its own work on the list is done.
    TimestampedModelObjectList<Note>::childPropertyChanged (note, property);
    const ModelPropertySpec spec{note->getTree(), property};
    listeners.call ([note, &spec] (Listener& l) { l.noteChanged (note, spec); });
}

void Notes::remove (Note* note)
{
    listeners.call ([note] (Listener& l) { l.noteRemoving (note); });
    TimestampedModelObjectList<Note>::remove (note);
}

void Notes::removeAll()
{
    // A copy of the pointers, so that telling and removing cover the same notes even if the list
    // changes meanwhile.
    const auto snapshot = objects;
    for (auto* note : snapshot)
        listeners.call ([note] (Listener& l) { l.noteRemoving (note); });
    removeChildrenOf (snapshot);
}

Note* Notes::addNote (double startInSeconds, const MusicTheory::Pitch& newPitch, double lengthInSeconds)
{
    // Filled without an undo manager, so preparing the note leaves no undo steps. It dies with
    // this call; callers get the list's own object from add.
    Note temporary (juce::ValueTree (noteType), nullptr);
    temporary.pitch.set (newPitch);
    temporary.length.set (juce::RelativeTime (lengthInSeconds));
    // Written explicitly: a new note carries every key, even one at its default.
    temporary.getTree().setProperty ("pitch", pitchToVar (newPitch), nullptr);
    temporary.getTree().setProperty ("length", lengthInSeconds, nullptr);
    temporary.getTree().setProperty ("isMuted", false, nullptr);

    auto* added = add (&temporary, juce::RelativeTime (startInSeconds));
    if (added != nullptr)
        listeners.call ([added] (Listener& l) { l.noteAdded (added); });

    return added;
}

Note* Notes::addNoteInGridCell (double timeInSeconds, const MusicTheory::Pitch& newPitch, const Grid& grid)
{
    const int numPoints = grid.getNumPoints();
    if (numPoints < 2)
        return nullptr;

    int index = 0;
    // Takes the last point strictly before the time. With points 0, 0.5, 1 and 1.5, time 0.5 gives
    // index 0 (note from 0 to 0.5) and 0.6 gives index 1.
    for (int i = 0; i < numPoints; ++i)
        if (grid.getPoint (i).time < timeInSeconds)
            index = i;

    // The last usable index is numPoints - 2, because index + 1 is read below. In the same grid,
    // time 9 finds index 3 and is clamped to 2: a note from 1 to 1.5.
    index = juce::jlimit (0, numPoints - 2, index);
    const double start = grid.getPoint (index).time;
    return addNote (start, newPitch, grid.getPoint (index + 1).time - start);
}

Note* Notes::addNoteOnGrid (double startInSeconds, double endInSeconds, const MusicTheory::Pitch& newPitch,
                            const Grid& grid)
{
    const int numPoints = grid.getNumPoints();
    if (numPoints < 2)
        return nullptr;

    const int i = juce::jmin (grid.getIndexOfNearestPoint (startInSeconds), numPoints - 2);
    const int j = juce::jmin (grid.getIndexOfNearestPoint (endInSeconds), numPoints - 1);
    const double start = grid.getPoint (i).time;
    // The end is at least the point after the start. With points 0, 0.5 and 1, a drag from 0.6 to
    // 0.7 gives i = 1 and j = 1, so point 2 is used and the note lasts 0.5.
    return addNote (start, newPitch, grid.getPoint (juce::jmax (j, i + 1)).time - start);
}

} // namespace ostrel::Vendrall::Model
