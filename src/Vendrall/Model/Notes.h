#pragma once

#include <Vendrall/Model/PropertyTypes.h>
#include <model/ModelObject.h>

#include <vector>

namespace ostrel::Vendrall::Model
{

class Grid;

/** One note of the piano roll; "timestamp" is its start. */
class Note : public TimestampedModelObject
{
public:
    Note (juce::ValueTree tree, juce::UndoManager* undo);

    /** Moves and re-pitches the note: start, length (end - start) and pitch, each through the undo manager.
     */
    void setRangeAndPitch (double startInSeconds, double endInSeconds, const MusicTheory::Pitch& pitch);

    ModelProperty<MusicTheory::Pitch> pitch;
    ModelProperty<juce::RelativeTime> length;
    ModelProperty<bool> isMuted;
};

/** The notes the user wrote: one Note per "NOTE" child of "NOTES", sorted by start. */
class Notes : public TimestampedModelObjectList<Note>
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void noteChanged (Note*, const ModelPropertySpec&) {}
        virtual void noteAdded (Note*) {}
        /** Before the note is removed through remove(); it is still in the list and readable. */
        virtual void noteRemoving (Note*) {}
    };

    Notes (juce::ValueTree tree, juce::UndoManager* undo);
    ~Notes() override;

    Note* createNewObject (const juce::ValueTree& child) override;
    void deleteObject (Note* note) override;
    void childPropertyChanged (Note* note, const juce::Identifier& property) override;
    void remove (Note* note) override;
    /** Tells noteRemoving of every note, in order, before any of them leaves the list. */
    void removeAll() override;

    /** Inserts after every note with the same or an earlier start (one undoable step) and tells noteAdded. */
    Note* addNote (double startInSeconds, const MusicTheory::Pitch& pitch, double lengthInSeconds);

    /** A note over the grid cell that ends at or after the time (clamped to the first and last cells).
        Needs at least two points; with fewer nothing is added and none is returned. */
    Note* addNoteInGridCell (double timeInSeconds, const MusicTheory::Pitch& pitch, const Grid& grid);

    /** A note from the grid point nearest the start to the one nearest the end, at least one step long.
        Needs at least two points; with fewer nothing is added and none is returned. */
    Note* addNoteOnGrid (double startInSeconds, double endInSeconds, const MusicTheory::Pitch& pitch,
                         const Grid& grid);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    ostrel::detail::ListenerArray<Listener> listeners;
};

} // namespace ostrel::Vendrall::Model
