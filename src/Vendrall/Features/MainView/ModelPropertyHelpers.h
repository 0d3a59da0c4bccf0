#pragma once

#include <model/ModelProperty.h>

#include <juce_data_structures/juce_data_structures.h>

// The views' small helper around model properties: a juce::Value bound to a property's place in its
// tree.

namespace ostrel::Vendrall::Features::MainView
{

/** A value on the property's place in its tree, written through the property's undo manager. */
template <typename T> juce::Value valueOf (ModelProperty<T>& property)
{
    return property.tree.getPropertyAsValue (property.property, property.getUndoManager());
}

} // namespace ostrel::Vendrall::Features::MainView
