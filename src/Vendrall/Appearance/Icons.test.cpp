/*
 * Checks the icon pointers and the point cursor against the embedded resources themselves. A
 * typed-in table of names and sizes drives the loops; variable() turns a name into the current
 * pointer and resource() into the expected one. The icon pointers and the cursor bitmap are
 * process-wide and outlive a test, so order matters: the null check must run before a valid theme
 * is applied, and the cursor test must be the first to build the bitmap. The order of definition
 * here satisfies both.
 */
#include "Icons.h"

#include <VendrallDarkIcons.h>
#include <VendrallIcons.h>

#include <ui/testing/UiTestSupport.h>

#include <set>

namespace
{

namespace Appearance = ostrel::Vendrall::Appearance;
namespace Resources = ostrel::Vendrall::Resources;

// One row of the table below: an icon and the size its SVG should declare.
struct IconSize
{
    // Must be spelled exactly like the variable, as it is compared with the macro's stringised
    // names and also passed to getNamedResource.
    const char* name;
    int width, height; // -1: no size listed
};

// The icon variables with the sizes listed for them, typed in.
const IconSize listedIcons[]{{"PlayOn_svg", 30, 27},
                             {"PlayOff_svg", 30, 27},
                             {"Play_to_stop_On_svg", 30, 27},
                             {"Play_to_stop_Off_svg", 30, 27},
                             {"MetroOn1_svg", 27, 27},
                             {"MetroOff_svg", 27, 27},
                             {"MetroLoop0_svg", 25, 19},
                             {"MetroLoop1_svg", 25, 19},
                             {"Count0_svg", 17, 7},
                             {"_1bCount1_svg", 17, 7},
                             {"_2bCount0_svg", 17, 7},
                             {"_2bCount1_svg", 17, 7},
                             {"OctOn_svg", 27, 27},
                             {"OctOff_svg", 27, 27},
                             {"StarOff_svg", 27, 27},
                             {"StarOff_Copy_svg", 27, 27},
                             {"UndoArrow1_svg", 17, 14},
                             {"Focus0_svg", 27, 27},
                             {"Focus1_svg", 27, 27},
                             {"Focus2_svg", 27, 27},
                             {"EditON_svg", 27, 27},
                             {"EditOff_svg", 27, 27},
                             {"Fx_0_svg", 37, 29},
                             {"Fx_1_svg", 37, 29},
                             {"Keys_0_svg", 37, 29},
                             {"Keys_1_svg", 37, 29},
                             {"Wave_0_svg", 37, 29},
                             {"Wave_1_svg", 37, 29},
                             {"Mixer_0_svg", 27, 27},
                             {"Mixer_1_svg", 27, 27},
                             {"ApplyLoop0_svg", 37, 29},
                             {"ApplyLoop1_svg", 37, 29},
                             {"ApplyLoop_nA_svg", 37, 29},
                             {"Fader_svg", 37, 23},
                             {"FaderSpk_svg", 37, 23},
                             {"FaderTouch_svg", 37, 23},
                             {"FaderTouchSpk_svg", 37, 23},
                             {"FaderVert_svg", 24, 37},
                             {"FaderVertTouch_svg", 24, 37},
                             {"Contract_loopL0_svg", 48, 54},
                             {"Contract_loopL1_svg", 48, 54},
                             {"Contract_loopR0_svg", 48, 54},
                             {"Contract_loopR1_svg", 48, 54},
                             {"Expand_loopL0_svg", 48, 54},
                             {"Expand_loopL1_svg", 48, 54},
                             {"Expand_loopR0_svg", 48, 54},
                             {"Expand_loopR1_svg", 48, 54},
                             {"Left_svg", 32, 55},
                             {"Left_hov_svg", 32, 55},
                             {"Right_svg", 32, 55},
                             {"Right_hov_svg", 32, 55},
                             {"ChordPrelisten0_svg", 33, 33},
                             {"ChordPrelisten1_svg", 33, 33},
                             {"DeleteChord_svg", 16, 16},
                             {"MoveChordLeft_svg", 16, 16},
                             {"MoveChordRight_svg", 16, 16},
                             {"_1Star_svg", 17, 17},
                             {"_2Star_svg", 17, 17},
                             {"OK_svg", 36, 36},
                             {"OK_hov_svg", 36, 36},
                             {"Cancel_svg", 36, 36},
                             {"Cancel_hov_svg", 36, 36},
                             {"Chevron_Down_svg", 27, 27},
                             {"Chevron_Down_On_svg", 27, 27},
                             {"Chevron_Up_svg", 27, 27},
                             {"Chevron_Up_On_svg", 27, 27},
                             {"Chevron_L_svg", 27, 27},
                             {"Chevron_L_On_svg", 27, 27},
                             {"Chevron_R_svg", 27, 27},
                             {"Chevron_R_On_svg", 27, 27},
                             {"ChevXSup0_svg", 6, 6},
                             {"ChevXSup1_svg", 6, 6},
                             {"ChevXSdown0_svg", 6, 6},
                             {"ChevXSdown1_svg", 6, 6},
                             {"HamMen0_svg", 23, 17},
                             {"HamMen1_svg", 23, 17},
                             {"MinMax0_svg", 23, 17},
                             {"MinMax1_svg", 23, 17},
                             {"onTop_0_svg", 23, 17},
                             {"onTop_1_svg", 23, 17},
                             {"openFX_0_svg", 23, 17},
                             {"openFx_1_svg", 23, 17},
                             {"Settings0_svg", 23, 23},
                             {"Settings1_svg", 23, 23},
                             {"FolderB1_svg", 23, 23},
                             {"History1_svg", 23, 23},
                             {"HomeL1_svg", 23, 23},
                             {"Search1_svg", 23, 23},
                             {"RMenu_svg", 27, 27},
                             {"RMenu_Act_svg", 27, 27},
                             {"sidebar0_svg", 24, 15},
                             {"sidebar1_svg", 24, 15},
                             {"xicon_svg", 16, 16},
                             {"PLUS_190_svg", 190, 190},
                             {"Help_0_svg", 27, 27},
                             {"Help_1_svg", 27, 27},
                             {"Tuts_Vid0_svg", 27, 27},
                             {"Tuts_Doc_PDF_svg", -1, -1},
                             {"WarnRed_svg", 90, 84},
                             {"WarnYel_svg", 90, 84},
                             {"Crosshair_Cursor_svg", 26, 26},
                             {"Point_Cursor_svg", 34, 34},
                             {"Zoom_Cursor_svg", 34, 34},
                             {"Stift_Cursor_svg", 26, 25}};

// The icons expected to keep their light text under theme 1. It has to mirror the lines left out
// of pointAtDarkIcons: giving one of these a dark variant means removing it here and raising the
// expected dark count.
const std::set<std::string> lightOnly{"DeleteChord_svg", "MoveChordLeft_svg", "MoveChordRight_svg",
                                      "RMenu_svg",       "RMenu_Act_svg",     "WarnRed_svg",
                                      "WarnYel_svg"};

/** Every icon variable by name; the list is the header's, so a missing variable fails to compile. */
const char* variable (const std::string& name)
{
// #n makes the string from the same token that names the variable, so the text and the pointer
// returned cannot drift apart. The macro returns from the enclosing function on a match, which is
// why a plain sequence of uses works as a lookup.
#define VENDRALL_ICON(n)                                                                                     \
    if (name == #n)                                                                                          \
        return Appearance::Icons::n;
    // One use for each of the 104 variables. A name that matches none falls through to the failure
    // at the end.
    VENDRALL_ICON (PlayOn_svg)
    VENDRALL_ICON (PlayOff_svg)
    VENDRALL_ICON (Play_to_stop_On_svg)
    VENDRALL_ICON (Play_to_stop_Off_svg)
    VENDRALL_ICON (MetroOn1_svg)
    VENDRALL_ICON (MetroOff_svg)
    VENDRALL_ICON (MetroLoop0_svg)
    VENDRALL_ICON (MetroLoop1_svg)
    VENDRALL_ICON (Count0_svg)
    VENDRALL_ICON (_1bCount1_svg)
    VENDRALL_ICON (_2bCount0_svg)
    VENDRALL_ICON (_2bCount1_svg)
    VENDRALL_ICON (OctOn_svg)
    VENDRALL_ICON (OctOff_svg)
    VENDRALL_ICON (StarOff_svg)
    VENDRALL_ICON (StarOff_Copy_svg)
    VENDRALL_ICON (UndoArrow1_svg)
    VENDRALL_ICON (Focus0_svg)
    VENDRALL_ICON (Focus1_svg)
    VENDRALL_ICON (Focus2_svg)
    VENDRALL_ICON (EditON_svg)
    VENDRALL_ICON (EditOff_svg)
    VENDRALL_ICON (Fx_0_svg)
    VENDRALL_ICON (Fx_1_svg)
    VENDRALL_ICON (Keys_0_svg)
    VENDRALL_ICON (Keys_1_svg)
    VENDRALL_ICON (Wave_0_svg)
    VENDRALL_ICON (Wave_1_svg)
    VENDRALL_ICON (Mixer_0_svg)
    VENDRALL_ICON (Mixer_1_svg)
    VENDRALL_ICON (ApplyLoop0_svg)
    VENDRALL_ICON (ApplyLoop1_svg)
    VENDRALL_ICON (ApplyLoop_nA_svg)
    VENDRALL_ICON (Fader_svg)
    VENDRALL_ICON (FaderSpk_svg)
    VENDRALL_ICON (FaderTouch_svg)
    VENDRALL_ICON (FaderTouchSpk_svg)
    VENDRALL_ICON (FaderVert_svg)
    VENDRALL_ICON (FaderVertTouch_svg)
    VENDRALL_ICON (Contract_loopL0_svg)
    VENDRALL_ICON (Contract_loopL1_svg)
    VENDRALL_ICON (Contract_loopR0_svg)
    VENDRALL_ICON (Contract_loopR1_svg)
    VENDRALL_ICON (Expand_loopL0_svg)
    VENDRALL_ICON (Expand_loopL1_svg)
    VENDRALL_ICON (Expand_loopR0_svg)
    VENDRALL_ICON (Expand_loopR1_svg)
    VENDRALL_ICON (Left_svg)
    VENDRALL_ICON (Left_hov_svg)
    VENDRALL_ICON (Right_svg)
    VENDRALL_ICON (Right_hov_svg)
    VENDRALL_ICON (ChordPrelisten0_svg)
    VENDRALL_ICON (ChordPrelisten1_svg)
    VENDRALL_ICON (DeleteChord_svg)
    VENDRALL_ICON (MoveChordLeft_svg)
    VENDRALL_ICON (MoveChordRight_svg)
    VENDRALL_ICON (_1Star_svg)
    VENDRALL_ICON (_2Star_svg)
    VENDRALL_ICON (OK_svg)
    VENDRALL_ICON (OK_hov_svg)
    VENDRALL_ICON (Cancel_svg)
    VENDRALL_ICON (Cancel_hov_svg)
    VENDRALL_ICON (Chevron_Down_svg)
    VENDRALL_ICON (Chevron_Down_On_svg)
    VENDRALL_ICON (Chevron_Up_svg)
    VENDRALL_ICON (Chevron_Up_On_svg)
    VENDRALL_ICON (Chevron_L_svg)
    VENDRALL_ICON (Chevron_L_On_svg)
    VENDRALL_ICON (Chevron_R_svg)
    VENDRALL_ICON (Chevron_R_On_svg)
    VENDRALL_ICON (ChevXSup0_svg)
    VENDRALL_ICON (ChevXSup1_svg)
    VENDRALL_ICON (ChevXSdown0_svg)
    VENDRALL_ICON (ChevXSdown1_svg)
    VENDRALL_ICON (HamMen0_svg)
    VENDRALL_ICON (HamMen1_svg)
    VENDRALL_ICON (MinMax0_svg)
    VENDRALL_ICON (MinMax1_svg)
    VENDRALL_ICON (onTop_0_svg)
    VENDRALL_ICON (onTop_1_svg)
    VENDRALL_ICON (openFX_0_svg)
    VENDRALL_ICON (openFx_1_svg)
    VENDRALL_ICON (Settings0_svg)
    VENDRALL_ICON (Settings1_svg)
    VENDRALL_ICON (FolderB1_svg)
    VENDRALL_ICON (History1_svg)
    VENDRALL_ICON (HomeL1_svg)
    VENDRALL_ICON (Search1_svg)
    VENDRALL_ICON (RMenu_svg)
    VENDRALL_ICON (RMenu_Act_svg)
    VENDRALL_ICON (sidebar0_svg)
    VENDRALL_ICON (sidebar1_svg)
    VENDRALL_ICON (xicon_svg)
    VENDRALL_ICON (PLUS_190_svg)
    VENDRALL_ICON (Help_0_svg)
    VENDRALL_ICON (Help_1_svg)
    VENDRALL_ICON (Tuts_Vid0_svg)
    VENDRALL_ICON (Tuts_Doc_PDF_svg)
    VENDRALL_ICON (WarnRed_svg)
    VENDRALL_ICON (WarnYel_svg)
    VENDRALL_ICON (Crosshair_Cursor_svg)
    VENDRALL_ICON (Point_Cursor_svg)
    VENDRALL_ICON (Zoom_Cursor_svg)
    VENDRALL_ICON (Stift_Cursor_svg)
#undef VENDRALL_ICON
    ADD_FAILURE() << "no variable " << name;
    // ADD_FAILURE records the failure but does not stop the function, so a value is still needed.
    // The recorded failure matters in the first test, where null is the expected answer and a
    // misspelt name would otherwise pass.
    return nullptr;
}

// Adds no set-up or reset of its own to GuiTest, so icon pointers changed by one test are still
// changed in the next unless that test applies a theme.
struct IconTheme : ostrel::uitest::GuiTest
{
};

// Looks the expected pointer up by name in the chosen resource unit, independently of the
// assignments in Icons.cpp.
const char* resource (bool dark, const std::string& name)
{
    // getNamedResource needs somewhere to write the length; the tests compare addresses, so the
    // value is dropped.
    int size = 0;
    return dark ? Resources::DarkIcons::getNamedResource (name.c_str(), size)
                : Resources::Icons::getNamedResource (name.c_str(), size);
}

// Relies on the initial nulls, so no earlier code in the process may have applied theme 0 or 1.
TEST_F (IconTheme, AnUnknownThemeBeforeAnyOtherLeavesEveryVariableNull)
{
    // Guards the loops below and in the other tests: a row lost from the table would otherwise
    // just shrink the coverage unnoticed.
    ASSERT_EQ (std::size (listedIcons), 104u);
    // One value above the valid range and, next, one below it.
    Appearance::applyIconTheme (5);
    Appearance::applyIconTheme (-1);
    for (const auto& icon : listedIcons)
        EXPECT_EQ (variable (icon.name), nullptr) << icon.name;
}

// Goes through dark, an ignored theme and light in turn, each step starting from the state the
// last one left.
TEST_F (IconTheme, DarkThemePointsAtTheDarkUnitExceptTheSevenLightOnlyIconsAndLightRestoresAll)
{
    Appearance::applyIconTheme (1);
    // Counts the icons expected to be dark, to tie the table and lightOnly together.
    int dark = 0;
    for (const auto& icon : listedIcons)
    {
        const bool keepsLight = lightOnly.count (icon.name) != 0;
        // For const char* arguments EXPECT_EQ compares addresses, not text. So this proves that
        // the variable points into the right unit, even where a light and a dark text might be
        // equal.
        EXPECT_EQ (variable (icon.name), resource (!keepsLight, icon.name)) << icon.name;
        // Needed beside the comparison above, which would also hold if the variable and the lookup
        // were both null.
        EXPECT_NE (variable (icon.name), nullptr) << icon.name;
        dark += keepsLight ? 0 : 1;
    }
    // 104 rows less the 7 in lightOnly. A misspelt entry in lightOnly would match no row and push
    // the count to 98.
    EXPECT_EQ (dark, 97);

    Appearance::applyIconTheme (7); // ignored: the dark variants stay
    // One icon with a dark variant is enough here: had theme 7 been treated as light, this pointer
    // would have moved.
    EXPECT_EQ (Appearance::Icons::PlayOn_svg, resource (true, "PlayOn_svg"));

    // Going back from dark shows that the light pass rewrites all variables, including the 97 that
    // the dark pass had changed.
    Appearance::applyIconTheme (0);
    for (const auto& icon : listedIcons)
        EXPECT_EQ (variable (icon.name), resource (false, icon.name)) << icon.name;
}

// Checks the contents behind the pointers, where the tests above check only where they point.
TEST_F (IconTheme, EveryVariableParsesAsSvgOfItsListedSizeInBothThemes)
{
    for (const int theme : {0, 1})
    {
        Appearance::applyIconTheme (theme);
        for (const auto& icon : listedIcons)
        {
            // Adds the icon and theme, such as "PlayOn_svg theme 0", to failures inside this
            // iteration; the assertions themselves do not name them.
            SCOPED_TRACE (std::string (icon.name) + " theme " + std::to_string (theme));
            // No length is passed, so the text is read up to its terminating zero.
            auto xml = juce::parseXML (juce::String::fromUTF8 (variable (icon.name)));
            // An ASSERT, because the next lines dereference xml. It ends the whole test, so later
            // icons are not checked after such a failure.
            ASSERT_NE (xml, nullptr);
            ASSERT_TRUE (xml->hasTagName ("svg"));
            EXPECT_NE (juce::Drawable::createFromSVG (*xml), nullptr);
            // Skips just the size check, for Tuts_Doc_PDF_svg; its text has already been parsed
            // and turned into a drawable.
            if (icon.width < 0)
                continue;
            // getIntValue reads the leading integer, so a width written as "30px" still counts as
            // 30.
            EXPECT_EQ (xml->getStringAttribute ("width").getIntValue(), icon.width);
            EXPECT_EQ (xml->getStringAttribute ("height").getIntValue(), icon.height);
        }
    }
}

// Needs the cursor bitmap to be unbuilt when it starts, as the dark theme set first must be the
// one it is drawn from.
TEST_F (IconTheme, ThePointCursorIsRenderedOnceFromTheThemeOfTheFirstCall)
{
    Appearance::applyIconTheme (1);
    // A reference to the cached object, not a copy, so it would also show any later change to the
    // cache.
    const auto& image = Appearance::detail::getPointCursorImage();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 34);
    EXPECT_EQ (image.getHeight(), 34);
    // With the numbers worked out, the expected point is (14, 9).
    EXPECT_EQ (Appearance::detail::getPointCursorHotSpot(), juce::Point<int> (34 / 2 - 3, 34 / 2 - 8));

    // Drawn from the dark variant: the same pixels as rendering that SVG by hand.
    auto render = [] (const char* svg)
    {
        auto xml = juce::parseXML (juce::String::fromUTF8 (svg));
        auto drawable = juce::Drawable::createFromSVG (*xml);
        // Cleared to transparent and of the size checked above, to match how the cached image was
        // prepared.
        juce::Image out (juce::Image::ARGB, 34, 34, true);
        juce::Graphics g (out);
        drawable->draw (g, 1.0f);
        return out;
    };
    // Both renderings take their text straight from the resource units, so the theme in force has
    // no influence on them.
    const auto dark = render (resource (true, "Point_Cursor_svg"));
    const auto light = render (resource (false, "Point_Cursor_svg"));
    auto samePixels = [] (const juce::Image& a, const juce::Image& b)
    {
        // Compares all 34 * 34 = 1156 pixels and stops at the first difference.
        for (int y = 0; y < 34; ++y)
            for (int x = 0; x < 34; ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    ASSERT_FALSE (samePixels (dark, light)); // the two variants differ, so the check below means something
    EXPECT_TRUE (samePixels (image, dark));

    // Built once: a later theme does not change it.
    Appearance::applyIconTheme (0);
    // Shows that the same object is returned. Since a rebuild could assign new pixels to that
    // object, the next line compares the pixels as well.
    EXPECT_EQ (&Appearance::detail::getPointCursorImage(), &image);
    EXPECT_TRUE (samePixels (Appearance::detail::getPointCursorImage(), dark));
    const auto cursor = Appearance::getPointCursor();
    // A default MouseCursor is the normal arrow, so this confirms that a custom cursor came back.
    EXPECT_NE (cursor, juce::MouseCursor());
}

} // namespace
