#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall::Model
{
// Names of the project's tree that more than one part of the model reads or writes.
inline const juce::Identifier engineStateId ("ENGINESTATE");
inline const juce::Identifier bookmarksId ("BOOKMARKS");
inline const juce::Identifier pluginStateId ("pluginState");
} // namespace ostrel::Vendrall::Model
