#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace ostrel::Vendrall::Model
{
/** The child of that type, created without undo (building a document records nothing). */
inline juce::ValueTree childOf (juce::ValueTree& tree, const juce::Identifier& type)
{
    return tree.getOrCreateChildWithName (type, nullptr);
}
} // namespace ostrel::Vendrall::Model
