/*
 * Keeps one global pointer per icon SVG and switches the whole set between a light and a dark
 * group of embedded resources. applyIconTheme is the entry point: it fills every pointer from the
 * light group and, for theme 1, lays the dark group over it. The point cursor follows a second,
 * lazy path: the first request reads Point_Cursor_svg as it stands then, draws it into
 * pointCursorImage and keeps that bitmap. So applyIconTheme has to run before icons are read or a
 * cursor is requested, and a later theme switch moves the pointers but not the cached bitmap.
 */
#include "Icons.h"

#include <VendrallDarkIcons.h>
#include <VendrallIcons.h>
#include <ui/components/ColoredBox.h>

namespace ostrel::Vendrall::Appearance
{

namespace Icons
{
// The characters are const but the pointers are not, which is what lets applyIconTheme retarget
// them at run time. The nulls are constant initialisers, so they are in place before any dynamic
// initialiser runs. A new icon needs a declaration in the header, a definition in this block, a
// line in pointAtLightIcons and, if it has a dark variant, a line in pointAtDarkIcons.
const char* PlayOn_svg = nullptr;
const char* PlayOff_svg = nullptr;
const char* Play_to_stop_On_svg = nullptr;
const char* Play_to_stop_Off_svg = nullptr;
const char* MetroOn1_svg = nullptr;
const char* MetroOff_svg = nullptr;
const char* MetroLoop0_svg = nullptr;
const char* MetroLoop1_svg = nullptr;
const char* Count0_svg = nullptr;
// An identifier cannot begin with a digit, hence the underscore. Names with a leading underscore
// are reserved in the global namespace, so these must stay inside a namespace.
const char* _1bCount1_svg = nullptr;
const char* _2bCount0_svg = nullptr;
const char* _2bCount1_svg = nullptr;
const char* OctOn_svg = nullptr;
const char* OctOff_svg = nullptr;
const char* StarOff_svg = nullptr;
const char* StarOff_Copy_svg = nullptr;
const char* UndoArrow1_svg = nullptr;
const char* Focus0_svg = nullptr;
const char* Focus1_svg = nullptr;
const char* Focus2_svg = nullptr;
const char* EditON_svg = nullptr;
const char* EditOff_svg = nullptr;
const char* Fx_0_svg = nullptr;
const char* Fx_1_svg = nullptr;
const char* Keys_0_svg = nullptr;
const char* Keys_1_svg = nullptr;
const char* Wave_0_svg = nullptr;
const char* Wave_1_svg = nullptr;
const char* Mixer_0_svg = nullptr;
const char* Mixer_1_svg = nullptr;
const char* ApplyLoop0_svg = nullptr;
const char* ApplyLoop1_svg = nullptr;
const char* ApplyLoop_nA_svg = nullptr;
const char* Fader_svg = nullptr;
const char* FaderSpk_svg = nullptr;
const char* FaderTouch_svg = nullptr;
const char* FaderTouchSpk_svg = nullptr;
const char* FaderVert_svg = nullptr;
const char* FaderVertTouch_svg = nullptr;
const char* Contract_loopL0_svg = nullptr;
const char* Contract_loopL1_svg = nullptr;
const char* Contract_loopR0_svg = nullptr;
const char* Contract_loopR1_svg = nullptr;
const char* Expand_loopL0_svg = nullptr;
const char* Expand_loopL1_svg = nullptr;
const char* Expand_loopR0_svg = nullptr;
const char* Expand_loopR1_svg = nullptr;
const char* Left_svg = nullptr;
const char* Left_hov_svg = nullptr;
const char* Right_svg = nullptr;
const char* Right_hov_svg = nullptr;
const char* ChordPrelisten0_svg = nullptr;
const char* ChordPrelisten1_svg = nullptr;
const char* DeleteChord_svg = nullptr;
const char* MoveChordLeft_svg = nullptr;
const char* MoveChordRight_svg = nullptr;
const char* _1Star_svg = nullptr;
const char* _2Star_svg = nullptr;
const char* OK_svg = nullptr;
const char* OK_hov_svg = nullptr;
const char* Cancel_svg = nullptr;
const char* Cancel_hov_svg = nullptr;
const char* Chevron_Down_svg = nullptr;
const char* Chevron_Down_On_svg = nullptr;
const char* Chevron_Up_svg = nullptr;
const char* Chevron_Up_On_svg = nullptr;
const char* Chevron_L_svg = nullptr;
const char* Chevron_L_On_svg = nullptr;
const char* Chevron_R_svg = nullptr;
const char* Chevron_R_On_svg = nullptr;
const char* ChevXSup0_svg = nullptr;
const char* ChevXSup1_svg = nullptr;
const char* ChevXSdown0_svg = nullptr;
const char* ChevXSdown1_svg = nullptr;
const char* HamMen0_svg = nullptr;
const char* HamMen1_svg = nullptr;
const char* MinMax0_svg = nullptr;
const char* MinMax1_svg = nullptr;
const char* onTop_0_svg = nullptr;
const char* onTop_1_svg = nullptr;
// Spelled with FX here and with Fx on the next line. Names are case-sensitive, so each spelling
// has to match the header and both resource groups exactly.
const char* openFX_0_svg = nullptr;
const char* openFx_1_svg = nullptr;
const char* Settings0_svg = nullptr;
const char* Settings1_svg = nullptr;
const char* FolderB1_svg = nullptr;
const char* History1_svg = nullptr;
const char* HomeL1_svg = nullptr;
const char* Search1_svg = nullptr;
const char* RMenu_svg = nullptr;
const char* RMenu_Act_svg = nullptr;
const char* sidebar0_svg = nullptr;
const char* sidebar1_svg = nullptr;
const char* xicon_svg = nullptr;
const char* PLUS_190_svg = nullptr;
const char* Help_0_svg = nullptr;
const char* Help_1_svg = nullptr;
const char* Tuts_Vid0_svg = nullptr;
const char* Tuts_Doc_PDF_svg = nullptr;
const char* WarnRed_svg = nullptr;
const char* WarnYel_svg = nullptr;
const char* Crosshair_Cursor_svg = nullptr;
// Besides being offered to callers, this one is read by buildPointCursorImage, so its value at the
// first cursor request decides how the cursor looks from then on.
const char* Point_Cursor_svg = nullptr;
const char* Zoom_Cursor_svg = nullptr;
const char* Stift_Cursor_svg = nullptr;
} // namespace Icons

namespace
{
// Assigns all 104 variables, and has to: one left out would stay null in the light theme after
// start-up, and after a switch from dark back to light it would go on pointing at its dark text.
void pointAtLightIcons()
{
    // Only an address is copied, so switching themes costs no parsing and no allocation.
    // Unqualified Icons finds the variables of this namespace; the Resources:: prefix is what
    // selects the embedded text instead of assigning a variable to itself.
    Icons::PlayOn_svg = Resources::Icons::PlayOn_svg;
    Icons::PlayOff_svg = Resources::Icons::PlayOff_svg;
    Icons::Play_to_stop_On_svg = Resources::Icons::Play_to_stop_On_svg;
    Icons::Play_to_stop_Off_svg = Resources::Icons::Play_to_stop_Off_svg;
    Icons::MetroOn1_svg = Resources::Icons::MetroOn1_svg;
    Icons::MetroOff_svg = Resources::Icons::MetroOff_svg;
    Icons::MetroLoop0_svg = Resources::Icons::MetroLoop0_svg;
    Icons::MetroLoop1_svg = Resources::Icons::MetroLoop1_svg;
    Icons::Count0_svg = Resources::Icons::Count0_svg;
    Icons::_1bCount1_svg = Resources::Icons::_1bCount1_svg;
    Icons::_2bCount0_svg = Resources::Icons::_2bCount0_svg;
    Icons::_2bCount1_svg = Resources::Icons::_2bCount1_svg;
    Icons::OctOn_svg = Resources::Icons::OctOn_svg;
    Icons::OctOff_svg = Resources::Icons::OctOff_svg;
    Icons::StarOff_svg = Resources::Icons::StarOff_svg;
    Icons::StarOff_Copy_svg = Resources::Icons::StarOff_Copy_svg;
    Icons::UndoArrow1_svg = Resources::Icons::UndoArrow1_svg;
    Icons::Focus0_svg = Resources::Icons::Focus0_svg;
    Icons::Focus1_svg = Resources::Icons::Focus1_svg;
    Icons::Focus2_svg = Resources::Icons::Focus2_svg;
    Icons::EditON_svg = Resources::Icons::EditON_svg;
    Icons::EditOff_svg = Resources::Icons::EditOff_svg;
    Icons::Fx_0_svg = Resources::Icons::Fx_0_svg;
    Icons::Fx_1_svg = Resources::Icons::Fx_1_svg;
    Icons::Keys_0_svg = Resources::Icons::Keys_0_svg;
    Icons::Keys_1_svg = Resources::Icons::Keys_1_svg;
    Icons::Wave_0_svg = Resources::Icons::Wave_0_svg;
    Icons::Wave_1_svg = Resources::Icons::Wave_1_svg;
    Icons::Mixer_0_svg = Resources::Icons::Mixer_0_svg;
    Icons::Mixer_1_svg = Resources::Icons::Mixer_1_svg;
    Icons::ApplyLoop0_svg = Resources::Icons::ApplyLoop0_svg;
    Icons::ApplyLoop1_svg = Resources::Icons::ApplyLoop1_svg;
    Icons::ApplyLoop_nA_svg = Resources::Icons::ApplyLoop_nA_svg;
    Icons::Fader_svg = Resources::Icons::Fader_svg;
    Icons::FaderSpk_svg = Resources::Icons::FaderSpk_svg;
    Icons::FaderTouch_svg = Resources::Icons::FaderTouch_svg;
    Icons::FaderTouchSpk_svg = Resources::Icons::FaderTouchSpk_svg;
    Icons::FaderVert_svg = Resources::Icons::FaderVert_svg;
    Icons::FaderVertTouch_svg = Resources::Icons::FaderVertTouch_svg;
    Icons::Contract_loopL0_svg = Resources::Icons::Contract_loopL0_svg;
    Icons::Contract_loopL1_svg = Resources::Icons::Contract_loopL1_svg;
    Icons::Contract_loopR0_svg = Resources::Icons::Contract_loopR0_svg;
    Icons::Contract_loopR1_svg = Resources::Icons::Contract_loopR1_svg;
    Icons::Expand_loopL0_svg = Resources::Icons::Expand_loopL0_svg;
    Icons::Expand_loopL1_svg = Resources::Icons::Expand_loopL1_svg;
    Icons::Expand_loopR0_svg = Resources::Icons::Expand_loopR0_svg;
    Icons::Expand_loopR1_svg = Resources::Icons::Expand_loopR1_svg;
    Icons::Left_svg = Resources::Icons::Left_svg;
    Icons::Left_hov_svg = Resources::Icons::Left_hov_svg;
    Icons::Right_svg = Resources::Icons::Right_svg;
    Icons::Right_hov_svg = Resources::Icons::Right_hov_svg;
    Icons::ChordPrelisten0_svg = Resources::Icons::ChordPrelisten0_svg;
    Icons::ChordPrelisten1_svg = Resources::Icons::ChordPrelisten1_svg;
    // pointAtDarkIcons has no line for this icon or the two after it, so what is assigned here
    // holds in both themes.
    Icons::DeleteChord_svg = Resources::Icons::DeleteChord_svg;
    Icons::MoveChordLeft_svg = Resources::Icons::MoveChordLeft_svg;
    Icons::MoveChordRight_svg = Resources::Icons::MoveChordRight_svg;
    Icons::_1Star_svg = Resources::Icons::_1Star_svg;
    Icons::_2Star_svg = Resources::Icons::_2Star_svg;
    Icons::OK_svg = Resources::Icons::OK_svg;
    Icons::OK_hov_svg = Resources::Icons::OK_hov_svg;
    Icons::Cancel_svg = Resources::Icons::Cancel_svg;
    Icons::Cancel_hov_svg = Resources::Icons::Cancel_hov_svg;
    Icons::Chevron_Down_svg = Resources::Icons::Chevron_Down_svg;
    Icons::Chevron_Down_On_svg = Resources::Icons::Chevron_Down_On_svg;
    Icons::Chevron_Up_svg = Resources::Icons::Chevron_Up_svg;
    Icons::Chevron_Up_On_svg = Resources::Icons::Chevron_Up_On_svg;
    Icons::Chevron_L_svg = Resources::Icons::Chevron_L_svg;
    Icons::Chevron_L_On_svg = Resources::Icons::Chevron_L_On_svg;
    Icons::Chevron_R_svg = Resources::Icons::Chevron_R_svg;
    Icons::Chevron_R_On_svg = Resources::Icons::Chevron_R_On_svg;
    Icons::ChevXSup0_svg = Resources::Icons::ChevXSup0_svg;
    Icons::ChevXSup1_svg = Resources::Icons::ChevXSup1_svg;
    Icons::ChevXSdown0_svg = Resources::Icons::ChevXSdown0_svg;
    Icons::ChevXSdown1_svg = Resources::Icons::ChevXSdown1_svg;
    Icons::HamMen0_svg = Resources::Icons::HamMen0_svg;
    Icons::HamMen1_svg = Resources::Icons::HamMen1_svg;
    Icons::MinMax0_svg = Resources::Icons::MinMax0_svg;
    Icons::MinMax1_svg = Resources::Icons::MinMax1_svg;
    Icons::onTop_0_svg = Resources::Icons::onTop_0_svg;
    Icons::onTop_1_svg = Resources::Icons::onTop_1_svg;
    Icons::openFX_0_svg = Resources::Icons::openFX_0_svg;
    Icons::openFx_1_svg = Resources::Icons::openFx_1_svg;
    Icons::Settings0_svg = Resources::Icons::Settings0_svg;
    Icons::Settings1_svg = Resources::Icons::Settings1_svg;
    Icons::FolderB1_svg = Resources::Icons::FolderB1_svg;
    Icons::History1_svg = Resources::Icons::History1_svg;
    Icons::HomeL1_svg = Resources::Icons::HomeL1_svg;
    Icons::Search1_svg = Resources::Icons::Search1_svg;
    // Both RMenu variables also keep this light value under theme 1.
    Icons::RMenu_svg = Resources::Icons::RMenu_svg;
    Icons::RMenu_Act_svg = Resources::Icons::RMenu_Act_svg;
    Icons::sidebar0_svg = Resources::Icons::sidebar0_svg;
    Icons::sidebar1_svg = Resources::Icons::sidebar1_svg;
    Icons::xicon_svg = Resources::Icons::xicon_svg;
    Icons::PLUS_190_svg = Resources::Icons::PLUS_190_svg;
    Icons::Help_0_svg = Resources::Icons::Help_0_svg;
    Icons::Help_1_svg = Resources::Icons::Help_1_svg;
    Icons::Tuts_Vid0_svg = Resources::Icons::Tuts_Vid0_svg;
    Icons::Tuts_Doc_PDF_svg = Resources::Icons::Tuts_Doc_PDF_svg;
    // The two Warn variables complete the seven that the dark pass leaves alone.
    Icons::WarnRed_svg = Resources::Icons::WarnRed_svg;
    Icons::WarnYel_svg = Resources::Icons::WarnYel_svg;
    Icons::Crosshair_Cursor_svg = Resources::Icons::Crosshair_Cursor_svg;
    Icons::Point_Cursor_svg = Resources::Icons::Point_Cursor_svg;
    Icons::Zoom_Cursor_svg = Resources::Icons::Zoom_Cursor_svg;
    Icons::Stift_Cursor_svg = Resources::Icons::Stift_Cursor_svg;
}

// Seven icons have no dark variant and keep the light one.
void pointAtDarkIcons()
{
    // Replaces the address that pointAtLightIcons has just written. These 97 lines are no full
    // set: run from the initial nulls without the light pass, they would leave 104 - 97 = 7
    // variables null.
    Icons::PlayOn_svg = Resources::DarkIcons::PlayOn_svg;
    Icons::PlayOff_svg = Resources::DarkIcons::PlayOff_svg;
    Icons::Play_to_stop_On_svg = Resources::DarkIcons::Play_to_stop_On_svg;
    Icons::Play_to_stop_Off_svg = Resources::DarkIcons::Play_to_stop_Off_svg;
    Icons::MetroOn1_svg = Resources::DarkIcons::MetroOn1_svg;
    Icons::MetroOff_svg = Resources::DarkIcons::MetroOff_svg;
    Icons::MetroLoop0_svg = Resources::DarkIcons::MetroLoop0_svg;
    Icons::MetroLoop1_svg = Resources::DarkIcons::MetroLoop1_svg;
    Icons::Count0_svg = Resources::DarkIcons::Count0_svg;
    Icons::_1bCount1_svg = Resources::DarkIcons::_1bCount1_svg;
    Icons::_2bCount0_svg = Resources::DarkIcons::_2bCount0_svg;
    Icons::_2bCount1_svg = Resources::DarkIcons::_2bCount1_svg;
    Icons::OctOn_svg = Resources::DarkIcons::OctOn_svg;
    Icons::OctOff_svg = Resources::DarkIcons::OctOff_svg;
    Icons::StarOff_svg = Resources::DarkIcons::StarOff_svg;
    Icons::StarOff_Copy_svg = Resources::DarkIcons::StarOff_Copy_svg;
    Icons::UndoArrow1_svg = Resources::DarkIcons::UndoArrow1_svg;
    Icons::Focus0_svg = Resources::DarkIcons::Focus0_svg;
    Icons::Focus1_svg = Resources::DarkIcons::Focus1_svg;
    Icons::Focus2_svg = Resources::DarkIcons::Focus2_svg;
    Icons::EditON_svg = Resources::DarkIcons::EditON_svg;
    Icons::EditOff_svg = Resources::DarkIcons::EditOff_svg;
    Icons::Fx_0_svg = Resources::DarkIcons::Fx_0_svg;
    Icons::Fx_1_svg = Resources::DarkIcons::Fx_1_svg;
    Icons::Keys_0_svg = Resources::DarkIcons::Keys_0_svg;
    Icons::Keys_1_svg = Resources::DarkIcons::Keys_1_svg;
    Icons::Wave_0_svg = Resources::DarkIcons::Wave_0_svg;
    Icons::Wave_1_svg = Resources::DarkIcons::Wave_1_svg;
    Icons::Mixer_0_svg = Resources::DarkIcons::Mixer_0_svg;
    Icons::Mixer_1_svg = Resources::DarkIcons::Mixer_1_svg;
    Icons::ApplyLoop0_svg = Resources::DarkIcons::ApplyLoop0_svg;
    Icons::ApplyLoop1_svg = Resources::DarkIcons::ApplyLoop1_svg;
    Icons::ApplyLoop_nA_svg = Resources::DarkIcons::ApplyLoop_nA_svg;
    Icons::Fader_svg = Resources::DarkIcons::Fader_svg;
    Icons::FaderSpk_svg = Resources::DarkIcons::FaderSpk_svg;
    Icons::FaderTouch_svg = Resources::DarkIcons::FaderTouch_svg;
    Icons::FaderTouchSpk_svg = Resources::DarkIcons::FaderTouchSpk_svg;
    Icons::FaderVert_svg = Resources::DarkIcons::FaderVert_svg;
    Icons::FaderVertTouch_svg = Resources::DarkIcons::FaderVertTouch_svg;
    Icons::Contract_loopL0_svg = Resources::DarkIcons::Contract_loopL0_svg;
    Icons::Contract_loopL1_svg = Resources::DarkIcons::Contract_loopL1_svg;
    Icons::Contract_loopR0_svg = Resources::DarkIcons::Contract_loopR0_svg;
    Icons::Contract_loopR1_svg = Resources::DarkIcons::Contract_loopR1_svg;
    Icons::Expand_loopL0_svg = Resources::DarkIcons::Expand_loopL0_svg;
    Icons::Expand_loopL1_svg = Resources::DarkIcons::Expand_loopL1_svg;
    Icons::Expand_loopR0_svg = Resources::DarkIcons::Expand_loopR0_svg;
    Icons::Expand_loopR1_svg = Resources::DarkIcons::Expand_loopR1_svg;
    Icons::Left_svg = Resources::DarkIcons::Left_svg;
    Icons::Left_hov_svg = Resources::DarkIcons::Left_hov_svg;
    Icons::Right_svg = Resources::DarkIcons::Right_svg;
    Icons::Right_hov_svg = Resources::DarkIcons::Right_hov_svg;
    Icons::ChordPrelisten0_svg = Resources::DarkIcons::ChordPrelisten0_svg;
    Icons::ChordPrelisten1_svg = Resources::DarkIcons::ChordPrelisten1_svg;
    // The list follows the header's order, but DeleteChord_svg, MoveChordLeft_svg and
    // MoveChordRight_svg are passed over before this line. Adding a line for one of them requires
    // a resource of that name in DarkIcons.
    Icons::_1Star_svg = Resources::DarkIcons::_1Star_svg;
    Icons::_2Star_svg = Resources::DarkIcons::_2Star_svg;
    Icons::OK_svg = Resources::DarkIcons::OK_svg;
    Icons::OK_hov_svg = Resources::DarkIcons::OK_hov_svg;
    Icons::Cancel_svg = Resources::DarkIcons::Cancel_svg;
    Icons::Cancel_hov_svg = Resources::DarkIcons::Cancel_hov_svg;
    Icons::Chevron_Down_svg = Resources::DarkIcons::Chevron_Down_svg;
    Icons::Chevron_Down_On_svg = Resources::DarkIcons::Chevron_Down_On_svg;
    Icons::Chevron_Up_svg = Resources::DarkIcons::Chevron_Up_svg;
    Icons::Chevron_Up_On_svg = Resources::DarkIcons::Chevron_Up_On_svg;
    Icons::Chevron_L_svg = Resources::DarkIcons::Chevron_L_svg;
    Icons::Chevron_L_On_svg = Resources::DarkIcons::Chevron_L_On_svg;
    Icons::Chevron_R_svg = Resources::DarkIcons::Chevron_R_svg;
    Icons::Chevron_R_On_svg = Resources::DarkIcons::Chevron_R_On_svg;
    Icons::ChevXSup0_svg = Resources::DarkIcons::ChevXSup0_svg;
    Icons::ChevXSup1_svg = Resources::DarkIcons::ChevXSup1_svg;
    Icons::ChevXSdown0_svg = Resources::DarkIcons::ChevXSdown0_svg;
    Icons::ChevXSdown1_svg = Resources::DarkIcons::ChevXSdown1_svg;
    Icons::HamMen0_svg = Resources::DarkIcons::HamMen0_svg;
    Icons::HamMen1_svg = Resources::DarkIcons::HamMen1_svg;
    Icons::MinMax0_svg = Resources::DarkIcons::MinMax0_svg;
    Icons::MinMax1_svg = Resources::DarkIcons::MinMax1_svg;
    Icons::onTop_0_svg = Resources::DarkIcons::onTop_0_svg;
    Icons::onTop_1_svg = Resources::DarkIcons::onTop_1_svg;
    Icons::openFX_0_svg = Resources::DarkIcons::openFX_0_svg;
    Icons::openFx_1_svg = Resources::DarkIcons::openFx_1_svg;
    Icons::Settings0_svg = Resources::DarkIcons::Settings0_svg;
    Icons::Settings1_svg = Resources::DarkIcons::Settings1_svg;
    Icons::FolderB1_svg = Resources::DarkIcons::FolderB1_svg;
    Icons::History1_svg = Resources::DarkIcons::History1_svg;
    Icons::HomeL1_svg = Resources::DarkIcons::HomeL1_svg;
    Icons::Search1_svg = Resources::DarkIcons::Search1_svg;
    // RMenu_svg and RMenu_Act_svg are passed over here, between Search1_svg and the sidebar pair.
    Icons::sidebar0_svg = Resources::DarkIcons::sidebar0_svg;
    Icons::sidebar1_svg = Resources::DarkIcons::sidebar1_svg;
    Icons::xicon_svg = Resources::DarkIcons::xicon_svg;
    Icons::PLUS_190_svg = Resources::DarkIcons::PLUS_190_svg;
    Icons::Help_0_svg = Resources::DarkIcons::Help_0_svg;
    Icons::Help_1_svg = Resources::DarkIcons::Help_1_svg;
    Icons::Tuts_Vid0_svg = Resources::DarkIcons::Tuts_Vid0_svg;
    Icons::Tuts_Doc_PDF_svg = Resources::DarkIcons::Tuts_Doc_PDF_svg;
    // WarnRed_svg and WarnYel_svg are passed over before the cursors.
    Icons::Crosshair_Cursor_svg = Resources::DarkIcons::Crosshair_Cursor_svg;
    Icons::Point_Cursor_svg = Resources::DarkIcons::Point_Cursor_svg;
    Icons::Zoom_Cursor_svg = Resources::DarkIcons::Zoom_Cursor_svg;
    Icons::Stift_Cursor_svg = Resources::DarkIcons::Stift_Cursor_svg;
}

// The cached cursor bitmap. A default-constructed juce::Image is null, and that state doubles as
// the "not built yet" flag that getPointCursorImage tests, so no separate bool is needed.
juce::Image pointCursorImage;

// Renders the current Point_Cursor_svg into pointCursorImage. Each early return leaves the cache
// null, so a failed attempt is not remembered and the next getPointCursorImage call tries again.
void buildPointCursorImage()
{
    // This local owns the drawable; composite below merely borrows it and is valid no longer than
    // this function runs.
    auto drawable = createDrawableFromSvgText (Icons::Point_Cursor_svg);
    // A dynamic_cast of a null pointer yields null, so the single check below covers both a
    // missing drawable and one of another type. The cast is needed because getContentArea belongs
    // to DrawableComposite, not to the Drawable base.
    auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());
    if (composite == nullptr)
        return;
    const auto area = composite->getContentArea();
    // The content area is in floats while an image needs whole pixels. Rounding goes to the
    // nearest integer: 33.6 becomes 34, and 0.4 becomes 0, which the next check catches.
    const int width = juce::roundToInt (area.getWidth()), height = juce::roundToInt (area.getHeight());
    // JUCE does not allow images of zero size, so an empty or tiny area has to stop here, before
    // the constructor.
    if (width <= 0 || height <= 0)
        return;
    // ARGB gives the cursor an alpha channel, and the true argument clears the image first, so
    // pixels that the icon does not cover stay transparent instead of holding undefined data.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
    {
        // The inner block ends the graphics context before the image is handed on, so drawing is
        // finished by the time the cache receives it.
        juce::Graphics g (image);
        // Full opacity; whatever transparency shows in the cursor comes from the SVG itself.
        composite->draw (g, 1.0f);
    }
    // juce::Image is a reference-counted handle, so this shares the pixels instead of copying
    // them. Assigning last means that the cache goes from null straight to a finished picture.
    pointCursorImage = image;
}
} // namespace

// Works in two layers, light and then dark. It swaps pointers and nothing more: a drawable already
// parsed from the old text keeps its look until its owner reads the variable again, and the cached
// point cursor is not rebuilt. The variables are plain globals without locking, so switch themes
// on the thread that reads them.
void applyIconTheme (int theme)
{
    // Checked before any assignment, so a value such as 5 or -1 keeps the current theme whole, or
    // keeps the nulls if no theme was applied yet.
    if (theme != 0 && theme != 1)
        return;
    // Runs for theme 1 as well, to give the icons without a dark variant their value. It must come
    // before the dark pass; in the other order it would overwrite all the dark pointers.
    pointAtLightIcons();
    if (theme == 1)
        pointAtDarkIcons();
}

namespace detail
{
// Builds the bitmap on first use and returns a reference to the cached object itself. The theme
// has to be set before the first successful call, since nothing clears the cache afterwards.
const juce::Image& getPointCursorImage()
{
    // Once a build succeeds this is false for good; while builds fail, it stays true and each call
    // repeats the attempt.
    if (pointCursorImage.isNull())
        buildPointCursorImage();
    // Can still be a null image if the build gave up, so callers that need pixels should test
    // isValid.
    return pointCursorImage;
}

// Derives the hot spot from the size of the cached image, measured from its top left corner: a
// little left of the centre and further above it.
juce::Point<int> getPointCursorHotSpot()
{
    // May trigger the build. For a 34 by 34 image the result is x = 34 / 2 - 3 = 14 and y = 34 / 2
    // - 8 = 9.
    const auto& image = getPointCursorImage();
    // Without an image the integer halves are 0, which leaves the plain offsets.
    return {image.getWidth() / 2 - 3, image.getHeight() / 2 - 8};
}
} // namespace detail

// Makes a new cursor object on each call, but from the one cached bitmap, so the SVG is not parsed
// again.
juce::MouseCursor getPointCursor()
{
    // This call already builds the image if needed; the one in the next statement then finds it
    // cached, so the hot spot and the picture belong to the same bitmap.
    const auto hotSpot = detail::getPointCursorHotSpot();
    return juce::MouseCursor (detail::getPointCursorImage(), hotSpot.x, hotSpot.y);
}

} // namespace ostrel::Vendrall::Appearance
