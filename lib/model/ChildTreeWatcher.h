#pragma once

// Model lists tell their listeners only of their own additions and removals; undo and redo add and
// remove children through the tree alone. A view that must never keep an object the tree has lost
// watches the tree's direct children as well.

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>

namespace ostrel
{

/** Calls back for each child added to or removed from one tree (not from its grandchildren). */
class ChildTreeWatcher final : private juce::ValueTree::Listener
{
public:
    using Callback = std::function<void (juce::ValueTree& child)>;

    ChildTreeWatcher (juce::ValueTree treeToWatch, Callback added, Callback removed)
        : tree (std::move (treeToWatch)), onAdded (std::move (added)), onRemoved (std::move (removed))
    {
        tree.addListener (this);
    }

    ~ChildTreeWatcher() override { tree.removeListener (this); }

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (parent == tree)
            onAdded (child);
    }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override
    {
        if (parent == tree)
            onRemoved (child);
    }

    juce::ValueTree tree;
    Callback onAdded, onRemoved;

    JUCE_DECLARE_NON_COPYABLE (ChildTreeWatcher)
};

} // namespace ostrel
