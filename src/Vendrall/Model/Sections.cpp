/*
 * Wraps the song's sections as objects over a value tree and tells listeners about changes. A
 * removal is announced while the section is still in the list, an addition only after add() has
 * returned it. Bulk removal and snapping walk a copy of the list, since listeners or a moved start
 * can change the original under the loop.
 */
#include <Vendrall/Model/Grid.h>
#include <Vendrall/Model/Sections.h>

namespace ostrel::Vendrall::Model
{
namespace
{
const juce::Identifier partType ("PART");
} // namespace

Section::Section (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : TimestampedModelObject (std::move (treeToUse), undo),
      partIndex (tree, "partIndex", undoManager, 0, false, {}),
      label (tree, "label", undoManager, {}, false, {}),
      wasModified (tree, "wasModified", undoManager, false, false, {})
{
}

Sections::Sections (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : TimestampedModelObjectList<Section> (partType, std::move (treeToUse), undo),
      wasModified (tree, "wasModified", undoManager, false, false, {})
{
    // Called here and not from the base constructor, where a virtual call could not reach this
    // class's createNewObject; the destructor frees its objects here for the same reason.
    rebuildObjects();
}

Sections::~Sections()
{
    freeObjects();
}

Section* Sections::createNewObject (const juce::ValueTree& child)
{
    return new Section (child, undoManager);
}

void Sections::deleteObject (Section* section)
{
    delete section;
}

void Sections::childPropertyChanged (Section* section, const juce::Identifier& property)
{
    TimestampedModelObjectList<Section>::childPropertyChanged (section, property);
    const ModelPropertySpec spec{section->getTree(), property};
    listeners.call ([section, &spec] (Listener& l) { l.sectionChanged (section, spec); });
}

void Sections::remove (Section* section)
{
    listeners.call ([section] (Listener& l) { l.sectionRemoving (section); });
    TimestampedModelObjectList<Section>::remove (section);
}

void Sections::removeAll()
{
    const auto snapshot = objects;
    for (auto* section : snapshot)
        listeners.call ([section] (Listener& l) { l.sectionRemoving (section); });
    removeChildrenOf (snapshot);
}

Section* Sections::addSection (double startInSeconds, int index, const juce::String& text)
{
    // Only carries the values into add(); without an undo manager, setting them records nothing.
    Section temporary (juce::ValueTree (partType), nullptr);
    temporary.partIndex.set (index);
    temporary.label.set (text);

    auto* added = add (&temporary, juce::RelativeTime (startInSeconds));
    if (added != nullptr)
        listeners.call ([added] (Listener& l) { l.sectionAdded (added); });

    return added;
}

void Sections::snapToGrid (const Grid& grid)
{
    if (grid.getNumPoints() <= 2)
        return;

    const auto snapshot = objects;
    // Starts at 1, so the first section keeps its start. Two sections nearest to the same point
    // both get its time.
    for (int i = 1; i < snapshot.size(); ++i)
    {
        auto* section = snapshot.getUnchecked (i);
        const auto point = grid.getNearestPoint (section->timestamp.get().inSeconds());
        section->timestamp.set (juce::RelativeTime (point.time));
    }
}

} // namespace ostrel::Vendrall::Model
