/*
 * Builds the beat grid on a value tree: each BEAT child is wrapped in a Beat object, and listeners
 * hear of changes only when notifyListeners is called.
 */
#include <Vendrall/Model/Beats.h>

namespace ostrel::Vendrall::Model
{
namespace
{
const juce::Identifier beatType ("BEAT");
} // namespace

Beat::Beat (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : TimestampedModelObject (std::move (treeToUse), undo),
      indexInRelationToDownbeat (tree, "indexInRelationToDownbeat", undoManager, 0, true, {})
{
}

Beats::Beats (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : TimestampedModelObjectList<Beat> (beatType, std::move (treeToUse), undo),
      firstBarNumber (tree, "firstBarNumber", undoManager, 1, false, {})
{
    // Runs here and not in the base constructor, where virtual calls could not yet reach this
    // class's createNewObject.
    rebuildObjects();
}

Beats::~Beats()
{
    // Likewise, deleteObject is out of reach once this destructor ends.
    freeObjects();
}

Beat* Beats::createNewObject (const juce::ValueTree& child)
{
    return new Beat (child, undoManager);
}

void Beats::deleteObject (Beat* beat)
{
    delete beat;
}

void Beats::addBeat (double timeInSeconds, int index)
{
    Beat beat (juce::ValueTree (beatType), nullptr);
    beat.indexInRelationToDownbeat.set (index);
    add (&beat, juce::RelativeTime (timeInSeconds));
}

void Beats::notifyListeners()
{
    listeners.call ([] (Listener& l) { l.beatsChanged(); });
}

} // namespace ostrel::Vendrall::Model
