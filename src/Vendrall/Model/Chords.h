#pragma once

#include <Vendrall/Model/PropertyTypes.h>
#include <model/ModelObject.h>

namespace ostrel::Vendrall::Model
{

class Grid;

/** One chord symbol that starts at its "timestamp" and lasts until the next chord. */
class Chord : public TimestampedModelObject
{
public:
    Chord (juce::ValueTree tree, juce::UndoManager* undo);

    /** C major while the tree lacks it. */
    ModelProperty<MusicTheory::Chord> chord;
};

/** The chord track: one Chord per "CHORD" child of "CHORDS", sorted by time. */
class Chords : public TimestampedModelObjectList<Chord>
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void chordChanged (Chord*, const ModelPropertySpec&) {}
        virtual void chordAdded (Chord*) {}
        /** Before the chord is removed through remove(); it is still in the list. */
        virtual void chordRemoving (Chord*) {}
    };

    Chords (juce::ValueTree tree, juce::UndoManager* undo);
    ~Chords() override;

    Chord* createNewObject (const juce::ValueTree& child) override;
    void deleteObject (Chord* chord) override;
    void childPropertyChanged (Chord* chord, const juce::Identifier& property) override;
    void remove (Chord* chord) override;
    /** Tells chordRemoving of every chord, in order, before any of them leaves the list. */
    void removeAll() override;

    /** Inserts after every chord with the same or an earlier start and tells chordAdded. */
    Chord* addChord (double startInSeconds, const MusicTheory::Chord& chord);

    /** The last chord starting strictly before the time, or none. */
    Chord* getChordBefore (double timeInSeconds) const;

    /** Moves every chord to its nearest grid point; a grid of two points or fewer changes nothing. */
    void snapToGrid (const Grid& grid);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    ostrel::detail::ListenerArray<Listener> listeners;
};

} // namespace ostrel::Vendrall::Model
