#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall::Appearance
{

/** The application's colour ids: 0x3000000 to 0x300005b, shared by all views, without names. */
static constexpr int firstColourId = 0x3000000;
static constexpr int lastColourId = 0x300005b;

/**
    Writes the light (0) or dark (1) colour table into the look-and-feel: the scheme's own colours
    in table order, then the ids derived from them (so they always equal their base afterwards),
    the framework ids and the closing popup-menu entries. Any other scheme changes nothing.
*/
void applyColourScheme (int scheme, juce::LookAndFeel& lookAndFeel);

} // namespace ostrel::Vendrall::Appearance
