#pragma once

#include <Vendrall/Appearance/ButtonColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>

#include <juce_graphics/juce_graphics.h>

// What the main view's icon buttons share: the colours of a tinted icon, off and on, the colour of the
// chevrons that open a menu or a panel, and the shadow they go without.

namespace ostrel::Vendrall::Features::MainView
{

inline constexpr int iconColourId = Appearance::Palette::inactiveColourId;
inline constexpr int iconOnColourId = Appearance::Palette::activeColourId;
inline constexpr int chevronColourId = Appearance::ButtonColours::hoverIconColourId;

inline juce::DropShadow noShadow()
{
    return juce::DropShadow (juce::Colours::transparentBlack, 0, {});
}

} // namespace ostrel::Vendrall::Features::MainView
