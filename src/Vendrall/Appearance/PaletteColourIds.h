#pragma once

namespace ostrel::Vendrall::Appearance
{

/**
    The theme's base colours, shared by all views: each scheme writes them as literals, and the ids of the
    other families are derived from them. Named by the role the views give them.

    The ids of all families run from 0x3000000 to 0x300005b; their values are the colour scheme's
    keys, so they never change. 0x300001b, 0x3000024 to 0x3000026, 0x3000028 and 0x3000029 are
    written by the schemes but read by no view, so they have no names.
*/
struct Palette
{
    enum ColourIds : int
    {
        panelColourId = 0x3000000, // dark panels: top bar, chord editor, bars, popup menus, overlay backdrops
        activeColourId = 0x3000001,             // text and icons that are on or pointed at
        textColourId = 0x3000002,               // text of settings, lists and menus
        inactiveColourId = 0x3000003,           // icons and text that are off
        selectorBackgroundColourId = 0x3000004, // chord selector background, the faders' second colour
        mutedColourId = 0x3000005,              // dim text on panels, menu headers, scroll-bar thumbs
        overviewExpandedWaveformColourId = 0x3000006,
        overviewCollapsedWaveformColourId = 0x3000007,
        zoomBoundsBaseColourId = 0x3000008, // the base of the waveform view's zoom bounds
        deepAccentColourId = 0x3000009,     // correction prompts, pressed black keys
        laneColourId = 0x300000a,           // odd chord labels, even overview sections, outlines
        gridLabelColourId = 0x300000b,      // bar numbers and the focus display's grid labels
        barLineColourId = 0x300000c,
        alternateLaneColourId = 0x300000d, // even chord labels, odd overview sections, carets, loop markers
        songLevelColourId = 0x300000e,     // the song's level fader and balance
        accentColourId = 0x300000f,        // the current chord, notes, the loop frame, dragged markers
        harmonicSumColourId = 0x3000010,
        beatLineColourId = 0x3000011,
        subdivisionLineColourId = 0x3000012,
        oddBarSubdivisionLineColourId = 0x3000013,
        evenRowColourId = 0x3000014,       // even list rows and bars, light keys and notes
        toggledOnFillColourId = 0x3000015, // the fill of toggled-on buttons
        toggledOnBackgroundColourId = 0x3000016,
        oddRowColourId = 0x3000017,            // odd list rows and bars, lower areas
        tooltipMarkerBaseColourId = 0x3000018, // the base of the tooltip markers' outline
        brightAccentColourId = 0x3000019,      // tutorial buttons, note outlines
        selectionColourId = 0x300001a,         // text highlight, the loop's fill
        windowBackgroundColourId = 0x300001c,  // the main window, its content and the menus
        panelTextColourId = 0x300001d,         // text and icons on the dark panels and overlays
        keyAndTimeButtonTextColourId = 0x300001e,
        tooltipBaseColourId = 0x300001f, // the base of the tooltip pop-up's background
        dimTextColourId = 0x3000020,     // off text of settings buttons, loop-marker labels
        separatorFirstLineColourId = 0x3000021,
        separatorSecondLineColourId = 0x3000022,
        expandedMenuEntryColourId = 0x3000023,
        menuHighlightBaseColourId = 0x3000027, // the base of the popup menu's highlight (light scheme)
        alertColourId = 0x300002a,             // bar-selection beat lines, failed plug-in scans
        lightAlertColourId = 0x300002b,        // bar-selection off-beat lines
        strongAlertColourId = 0x300002c,       // bar-selection outline, delete crosses
        alertFillColourId = 0x300002d,         // bar-selection fill
        mixerToggleOnColourId = 0x300002e,     // toggled-on channels of the mixer and the plug-in toolbar
        mixerLevelColourId = 0x300002f,     // level faders of the mixer, the plug-in toolbar and the settings
        mixerBackgroundColourId = 0x3000030 // the mixer menu, the right bar and the plug-in toolbar
    };
};

} // namespace ostrel::Vendrall::Appearance
