#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace ostrel::Vendrall::Features::Preferences
{

/** A value over the setting's own tree entry, written through the setting's undo manager: what a row is
    bound to, so that the row shows every change at once, also one made elsewhere. */
template <typename Property> juce::Value valueOfSetting (Property& setting)
{
    return setting.tree.getPropertyAsValue (setting.property, setting.getUndoManager());
}

} // namespace ostrel::Vendrall::Features::Preferences
