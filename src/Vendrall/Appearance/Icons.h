#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall::Appearance
{

/** The SVG text of every icon of the interface, in the variant of the current theme; null until the
    first applyIconTheme. Each points at the embedded resource of its own name. */
namespace Icons
{
extern const char* PlayOn_svg;
extern const char* PlayOff_svg;
extern const char* Play_to_stop_On_svg;
extern const char* Play_to_stop_Off_svg;
extern const char* MetroOn1_svg;
extern const char* MetroOff_svg;
extern const char* MetroLoop0_svg;
extern const char* MetroLoop1_svg;
extern const char* Count0_svg;
extern const char* _1bCount1_svg;
extern const char* _2bCount0_svg;
extern const char* _2bCount1_svg;
extern const char* OctOn_svg;
extern const char* OctOff_svg;
extern const char* StarOff_svg;
extern const char* StarOff_Copy_svg;
extern const char* UndoArrow1_svg;
extern const char* Focus0_svg;
extern const char* Focus1_svg;
extern const char* Focus2_svg;
extern const char* EditON_svg;
extern const char* EditOff_svg;
extern const char* Fx_0_svg;
extern const char* Fx_1_svg;
extern const char* Keys_0_svg;
extern const char* Keys_1_svg;
extern const char* Wave_0_svg;
extern const char* Wave_1_svg;
extern const char* Mixer_0_svg;
extern const char* Mixer_1_svg;
extern const char* ApplyLoop0_svg;
extern const char* ApplyLoop1_svg;
extern const char* ApplyLoop_nA_svg;
extern const char* Fader_svg;
extern const char* FaderSpk_svg;
extern const char* FaderTouch_svg;
extern const char* FaderTouchSpk_svg;
extern const char* FaderVert_svg;
extern const char* FaderVertTouch_svg;
extern const char* Contract_loopL0_svg;
extern const char* Contract_loopL1_svg;
extern const char* Contract_loopR0_svg;
extern const char* Contract_loopR1_svg;
extern const char* Expand_loopL0_svg;
extern const char* Expand_loopL1_svg;
extern const char* Expand_loopR0_svg;
extern const char* Expand_loopR1_svg;
extern const char* Left_svg;
extern const char* Left_hov_svg;
extern const char* Right_svg;
extern const char* Right_hov_svg;
extern const char* ChordPrelisten0_svg;
extern const char* ChordPrelisten1_svg;
extern const char* DeleteChord_svg;
extern const char* MoveChordLeft_svg;
extern const char* MoveChordRight_svg;
extern const char* _1Star_svg;
extern const char* _2Star_svg;
extern const char* OK_svg;
extern const char* OK_hov_svg;
extern const char* Cancel_svg;
extern const char* Cancel_hov_svg;
extern const char* Chevron_Down_svg;
extern const char* Chevron_Down_On_svg;
extern const char* Chevron_Up_svg;
extern const char* Chevron_Up_On_svg;
extern const char* Chevron_L_svg;
extern const char* Chevron_L_On_svg;
extern const char* Chevron_R_svg;
extern const char* Chevron_R_On_svg;
extern const char* ChevXSup0_svg;
extern const char* ChevXSup1_svg;
extern const char* ChevXSdown0_svg;
extern const char* ChevXSdown1_svg;
extern const char* HamMen0_svg;
extern const char* HamMen1_svg;
extern const char* MinMax0_svg;
extern const char* MinMax1_svg;
extern const char* onTop_0_svg;
extern const char* onTop_1_svg;
extern const char* openFX_0_svg;
extern const char* openFx_1_svg;
extern const char* Settings0_svg;
extern const char* Settings1_svg;
extern const char* FolderB1_svg;
extern const char* History1_svg;
extern const char* HomeL1_svg;
extern const char* Search1_svg;
extern const char* RMenu_svg;
extern const char* RMenu_Act_svg;
extern const char* sidebar0_svg;
extern const char* sidebar1_svg;
extern const char* xicon_svg;
extern const char* PLUS_190_svg;
extern const char* Help_0_svg;
extern const char* Help_1_svg;
extern const char* Tuts_Vid0_svg;
extern const char* Tuts_Doc_PDF_svg;
extern const char* WarnRed_svg;
extern const char* WarnYel_svg;
extern const char* Crosshair_Cursor_svg;
extern const char* Point_Cursor_svg;
extern const char* Zoom_Cursor_svg;
extern const char* Stift_Cursor_svg;
} // namespace Icons

/** Points the icon variables at the light (0) or dark (1) variants; any other theme changes nothing. */
void applyIconTheme (int theme);

/** The pointer shown over chords: the point-cursor icon, rendered once from the theme current then. */
juce::MouseCursor getPointCursor();

namespace detail
{
/** The point cursor's image and hot spot, as getPointCursor builds them. */
const juce::Image& getPointCursorImage();
juce::Point<int> getPointCursorHotSpot();
} // namespace detail

} // namespace ostrel::Vendrall::Appearance
