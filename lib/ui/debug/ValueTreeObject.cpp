/*
 * Pairs a value tree with one property name, making a new tree if the given one is invalid, and
 * repackages property callbacks as Change values.
 */
#include "ValueTreeObject.h"

namespace ostrel
{

ValueTreeObject::ValueTreeObject (const juce::Identifier& type, juce::ValueTree t, const juce::Identifier& p)
    : tree (t.isValid() ? t : juce::ValueTree (type)), property (p)
{
}

void ValueTreeObject::Listener::valueTreePropertyChanged (juce::ValueTree& tree,
                                                          const juce::Identifier& property)
{
    valueTreeObjectChanged ({tree, tree.getType(), property});
}

} // namespace ostrel
