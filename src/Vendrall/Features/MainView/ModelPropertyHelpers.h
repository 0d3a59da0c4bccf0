#pragma once

#include <model/ModelProperty.h>

#include <juce_data_structures/juce_data_structures.h>

// The views' small helpers around model properties: whether a change notification is about a given
// property, and a juce::Value bound to a property's place in its tree.

namespace ostrel::Vendrall::Features::MainView
{

/** Whether the notified spec names this property: the same key on the same tree. */
template <typename T> bool refersTo (const ModelPropertySpec& spec, const ModelProperty<T>& property)
{
    return spec.property == property.property && spec.tree == property.tree;
}

/** Whether the notified spec names the same property as the other spec. */
inline bool sameProperty (const ModelPropertySpec& spec, const ModelPropertySpec& property)
{
    return spec.tree == property.tree && spec.property == property.property;
}

/** A value on the property's place in its tree, written through the property's undo manager. */
template <typename T> juce::Value valueOf (ModelProperty<T>& property)
{
    return property.tree.getPropertyAsValue (property.property, property.getUndoManager());
}

} // namespace ostrel::Vendrall::Features::MainView
