#pragma once

namespace ostrel::Vendrall::Appearance
{

/**
    The loop view's contents and the overview: focus display, zoom bounds, bookmark stars.

    Ids of the application's colour scheme (see PaletteColourIds.h): their values never change.
*/
struct LoopViewColours
{
    enum ColourIds : int
    {
        focusDisplayBackgroundColourId = 0x300003c,
        focusDisplayGridColourId = 0x300003d,
        focusDisplayOutlineColourId = 0x300003e,
        bookmarkStarColourId = 0x300003f,
        zoomBoundsFirstColourId = 0x3000044,
        zoomBoundsSecondColourId = 0x3000045
    };
};

} // namespace ostrel::Vendrall::Appearance
