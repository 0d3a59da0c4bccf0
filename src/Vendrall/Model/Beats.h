#pragma once

#include <Vendrall/Model/PropertyTypes.h>
#include <model/ModelObject.h>

namespace ostrel::Vendrall::Model
{

/** One beat: its time ("timestamp") and its place in its bar in eighth notes from the downbeat. */
class Beat : public TimestampedModelObject
{
public:
    Beat (juce::ValueTree tree, juce::UndoManager* undo);

    /** 0 is the downbeat; always written. */
    ModelProperty<int> indexInRelationToDownbeat;
};

/** The beat grid: one Beat per "BEAT" child of "BEATS", sorted by time. */
class Beats : public TimestampedModelObjectList<Beat>
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void beatsChanged() = 0;
    };

    Beats (juce::ValueTree tree, juce::UndoManager* undo);
    ~Beats() override;

    Beat* createNewObject (const juce::ValueTree& child) override;
    void deleteObject (Beat* beat) override;

    /** Inserts a beat after every beat with an equal or earlier time, through the undo manager. Tells no
        listener: whoever adds a batch calls notifyListeners once afterwards. */
    void addBeat (double timeInSeconds, int indexInRelationToDownbeat);

    void notifyListeners();
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The number shown for the first bar; 1 while the tree lacks it. */
    ModelProperty<int> firstBarNumber;

private:
    ostrel::detail::ListenerArray<Listener> listeners;
};

} // namespace ostrel::Vendrall::Model
