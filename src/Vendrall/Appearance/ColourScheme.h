#pragma once

#include "ButtonColourIds.h"
#include "PaletteColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall::Appearance
{

/** The application's colour ids, shared by all views: the families of *ColourIds.h, which the scheme's
    literal table (in id order from the first) and derived entries fill. */
static constexpr int firstColourId = Palette::panelColourId;
static constexpr int lastColourId = ButtonColours::focusOnOutlineColourId;

/**
    Writes the light (0) or dark (1) colour table into the look-and-feel: the scheme's own colours
    in table order, then the ids derived from them (so they always equal their base afterwards),
    the framework ids and the closing popup-menu entries. Any other scheme changes nothing.
*/
void applyColourScheme (int scheme, juce::LookAndFeel& lookAndFeel);

} // namespace ostrel::Vendrall::Appearance
