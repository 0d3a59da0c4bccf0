#pragma once

namespace ostrel::Vendrall::Appearance
{

/**
    The main view's panels: project sidebar, step-size spinner, mixer, bottom-bar editors and chord editor.

    Ids of the application's colour scheme (see PaletteColourIds.h): their values never change.
*/
struct MainViewColours
{
    enum ColourIds : int
    {
        stepSizeTextColourId = 0x3000034,
        stepSizeFrameColourId = 0x3000035,
        sidebarBackgroundColourId = 0x3000036,
        metadataTextColourId = 0x3000038,
        mixerSeparatorColourId = 0x300003a,
        valueEditorColourId = 0x300003b, // up/down value editors
        chordEditorColourId = 0x3000058
    };
};

} // namespace ostrel::Vendrall::Appearance
