#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>

// How the chord lane writes a chord's name: the colour on a label or a dragged marker, and the detail
// levels of MusicTheory::chordToString it picks from.

namespace ostrel::Vendrall::Features::MainView
{

inline constexpr int chordTextColourId = Appearance::Palette::panelTextColourId;

inline constexpr int fullSymbolLevel = 1;     // the short chord symbol
inline constexpr int shortestSymbolLevel = 3; // the root name alone
inline constexpr int emptySymbolLevel = 4;    // nothing

} // namespace ostrel::Vendrall::Features::MainView
