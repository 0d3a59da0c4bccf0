#pragma once

#include <Vendrall/Model/PropertyTypes.h>
#include <model/ModelObject.h>

namespace ostrel::Vendrall::Model
{

class Grid;

/** Where one section of the song starts; it ends where the next one starts. */
class Section : public TimestampedModelObject
{
public:
    Section (juce::ValueTree tree, juce::UndoManager* undo);

    ModelProperty<int> partIndex;
    ModelProperty<juce::String> label;
    ModelProperty<bool> wasModified;
};

/** The song's sections: one Section per "PART" child of "PARTS", sorted by time. */
class Sections : public TimestampedModelObjectList<Section>
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void sectionChanged (Section*, const ModelPropertySpec&) {}
        virtual void sectionAdded (Section*) {}
        /** Before the section is removed through remove(); it is still in the list. */
        virtual void sectionRemoving (Section*) {}
    };

    Sections (juce::ValueTree tree, juce::UndoManager* undo);
    ~Sections() override;

    Section* createNewObject (const juce::ValueTree& child) override;
    void deleteObject (Section* section) override;
    void childPropertyChanged (Section* section, const juce::Identifier& property) override;
    void remove (Section* section) override;
    /** Tells sectionRemoving of every section, in order, before any of them leaves the list. */
    void removeAll() override;

    /** Inserts after every section with the same or an earlier start and tells sectionAdded. */
    Section* addSection (double startInSeconds, int partIndex, const juce::String& label);

    /** Moves every section but the first to its nearest grid point; needs more than two points. */
    void snapToGrid (const Grid& grid);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The section list as a whole was changed by the user. */
    ModelProperty<bool> wasModified;

private:
    ostrel::detail::ListenerArray<Listener> listeners;
};

} // namespace ostrel::Vendrall::Model
