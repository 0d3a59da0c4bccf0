#pragma once

namespace ostrel::Vendrall::Appearance
{

/**
    Overlays: tooltip pop-ups, information overlays and their links.

    Ids of the application's colour scheme (see PaletteColourIds.h): their values never change.
*/
struct OverlayColours
{
    enum ColourIds : int
    {
        tooltipTextColourId = 0x3000051,
        tooltipBackgroundColourId = 0x3000052,
        headingColourId = 0x3000054, // text of information overlays, the octave-up button
        optionColourId = 0x3000055,  // options and link-list titles
        linkColourId = 0x3000056
    };
};

} // namespace ostrel::Vendrall::Appearance
