#pragma once

namespace ostrel::Vendrall::Appearance
{

/**
    The help: overlays, markers and tutorials.

    Ids of the application's colour scheme (see PaletteColourIds.h): their values never change.
*/
struct HelpColours
{
    enum ColourIds : int
    {
        dimmingColourId = 0x300004a,
        markerPanelColourId = 0x300004b,
        markerTextColourId = 0x300004c,
        markerToggleTextColourId = 0x300004d,
        clientMarkerFillColourId = 0x300004e,
        clientMarkerOutlineColourId = 0x300004f,
        highlightedOutlineColourId = 0x3000050,
        tutorialTextColourId = 0x3000053
    };
};

} // namespace ostrel::Vendrall::Appearance
