#pragma once

namespace ostrel::Vendrall::Appearance
{

/**
    The application's own buttons: text buttons, overlay buttons and the focus button.

    Ids of the application's colour scheme (see PaletteColourIds.h): their values never change.
*/
struct ButtonColours
{
    enum ColourIds : int
    {
        overlayButtonColourId = 0x3000031,
        overlayButtonTextColourId = 0x3000032,
        toggledOnAccentColourId = 0x3000033,
        offTextColourId = 0x3000037, // off text of sidebar and inward-shadow buttons, sidebar pages
        buttonColourId = 0x3000039,
        settingsToggleTopColourId = 0x3000040,
        settingsToggleBottomColourId = 0x3000041,
        settingsToggleOutlineColourId = 0x3000042,
        menuHighlightColourId = 0x3000043, // buttons with a menu
        hoverIconColourId =
            0x3000057, // icon buttons with a hover effect, chevrons of up/down editors and menus
        focusOnColourId = 0x3000059,
        focusOnTextColourId = 0x300005a,
        focusOnOutlineColourId = 0x300005b
    };
};

} // namespace ostrel::Vendrall::Appearance
