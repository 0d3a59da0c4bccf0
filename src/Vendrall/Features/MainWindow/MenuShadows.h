#pragma once

#include <juce_graphics/juce_graphics.h>

// The shadows of the top bar's menus: the one under an open menu, and none for their icon buttons.

namespace ostrel::Vendrall
{

inline const juce::DropShadow menuShadow (juce::Colours::black.withAlpha (static_cast<juce::uint8> (76)), 8,
                                          {0, 4});
inline const juce::DropShadow noShadow (juce::Colours::transparentBlack, 1, {});

} // namespace ostrel::Vendrall
