#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace ostrel
{

/** One property of a value tree; a tree of the given type is made when none is given. */
class ValueTreeObject
{
public:
    ValueTreeObject (const juce::Identifier& type, juce::ValueTree tree, const juce::Identifier& property);

    /** The property's value; void when the tree lacks it. */
    juce::var getValue() const { return tree.getProperty (property); }
    juce::ValueTree getTree() const { return tree; }
    const juce::Identifier& getProperty() const noexcept { return property; }

    /** What changed: the tree, its type and the property. */
    struct Change
    {
        juce::ValueTree tree;
        juce::Identifier type;
        juce::Identifier property;

        bool concerns (const juce::Identifier& treeType, const juce::Identifier& propertyName) const
        {
            return type == treeType && property == propertyName;
        }
    };

    /** A value-tree listener that hears every property change as one Change. */
    class Listener : public juce::ValueTree::Listener
    {
    public:
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        virtual void valueTreeObjectChanged (const Change& change) {}
    };

private:
    juce::ValueTree tree;
    juce::Identifier property;
};

} // namespace ostrel
