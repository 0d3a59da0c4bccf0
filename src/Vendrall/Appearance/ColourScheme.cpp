/*
 * Fills a LookAndFeel with one of two colour schemes, 0 for light and 1 for dark, from tables
 * whose entries hold either a literal ARGB value or a reference to another colour id.
 * applyColourScheme picks the table, and write resolves one entry at a time, reading a referenced
 * colour back from the same LookAndFeel that is being filled. That makes the order matter: a base
 * has to be in place before an entry that refers to it is written. The framework's own ids follow
 * the application's, since several of them refer to those.
 */
#include "ColourScheme.h"

#include "ButtonColourIds.h"
#include "HelpColourIds.h"
#include "ListColourIds.h"
#include "LoopViewColourIds.h"
#include "MainViewColourIds.h"
#include "OverlayColourIds.h"
#include "PaletteColourIds.h"

#include <vector>

namespace ostrel::Vendrall::Appearance
{

namespace
{

/** One entry of a scheme: a literal colour, or the colour another id has, optionally at an alpha. */
struct Entry
{
    int id;
    // Read only when baseId is 0; copyOf and atAlpha leave it at 0.
    juce::uint32 argb;
    // An id of 0 can therefore not serve as a base, as write would take the entry for a literal.
    int baseId;  // 0: a literal
    // Replaces the base's alpha rather than scaling it; write does not look at it for a literal.
    float alpha; // < 0: the base's own alpha
};

Entry literal (int colourId, juce::uint32 argb)
{
    return {colourId, argb, 0, -1.0f};
}

// The base is looked up when the entry is written, not here, so the same entry can give a
// different colour in each scheme.
Entry copyOf (int colourId, int baseId)
{
    return {colourId, 0, baseId, -1.0f};
}

Entry atAlpha (int colourId, int baseId, float alpha)
{
    return {colourId, 0, baseId, alpha};
}

/** The light scheme's table, in table order. */
std::vector<Entry> lightTable()
{
    // A value's position decides its id: index i goes to firstColourId + i, so 0xff0e388c, at
    // index 09, becomes the colour of firstColourId + 9. The row comments count in hex, up to 30
    // for the last of the 49 values. Inserting or removing a value would shift the colour of every
    // id after it, so repeated values have to stay in the list too.
    const juce::uint32 literals[] = {
        0xff39434d, 0xff465059, 0xff6b727a, 0xffb0b7bd,
        0xffb0b7bd, 0xffb0b7bd, 0xcc0f244d, 0x660f244d, // 00-07
        0xcc0f244d, 0xff0e388c, 0xff2e5aaf, 0xff6688cc,
        0xff6688cc, 0xff6688cc, 0xff6688cc, 0xff4d88ff, // 08-0f
        0xff2e5aaf, 0xff95b0e6, 0xffb3ccff, 0xffccddff,
        0xffdbe7ff, 0xffdbe7ff, 0xffffffff, 0xffedf3ff, // 10-17
        0xff7ab6fd, 0xff4d88ff, 0x590056ff, 0x590056ff,
        0xfff7f8fb, 0xffffffff, 0xffffffff, 0xff303840, // 18-1f
        0xff9aa0a6, 0xffe1e3e6, 0xfff7f8fb, 0xffe1e3e6,
        0xff002a80, 0x80000f2d, 0xccdbe7ff, 0x804e6187, // 20-27
        0x804e6187, 0xffffedf1, 0xffff7396, 0xffffa6bc,
        0xffff396a, 0x33ff4c79, 0xffab5252, 0xffab5252, // 28-2f
        0xffedeff2,                                     // 30
    };
    std::vector<Entry> table;
    for (int i = 0; i < (int)std::size (literals); ++i)
        table.push_back (literal (firstColourId + i, literals[i]));

    // Both schemes list the same ids from here on. Keep it so: an id that only one table sets
    // would keep its old colour when the other scheme is applied over it. Each base named is a
    // Palette id and none of these entries sets one, so they do not depend on each other's order.
    table.insert (table.end(),
                  {copyOf (ButtonColours::overlayButtonColourId, Palette::mutedColourId),
                   copyOf (ButtonColours::overlayButtonTextColourId, Palette::panelColourId),
                   copyOf (ButtonColours::toggledOnAccentColourId, Palette::beatLineColourId),
                   copyOf (MainViewColours::stepSizeTextColourId, Palette::mutedColourId),
                   copyOf (MainViewColours::stepSizeFrameColourId, Palette::beatLineColourId),
                   copyOf (MainViewColours::sidebarBackgroundColourId, Palette::windowBackgroundColourId),
                   copyOf (ButtonColours::offTextColourId, Palette::dimTextColourId),
                   copyOf (MainViewColours::metadataTextColourId, Palette::dimTextColourId),
                   copyOf (ButtonColours::buttonColourId, Palette::panelTextColourId),
                   copyOf (MainViewColours::mixerSeparatorColourId, Palette::separatorFirstLineColourId),
                   copyOf (MainViewColours::valueEditorColourId, Palette::activeColourId),
                   copyOf (LoopViewColours::focusDisplayBackgroundColourId, Palette::panelColourId),
                   copyOf (LoopViewColours::focusDisplayGridColourId, Palette::activeColourId),
                   copyOf (LoopViewColours::focusDisplayOutlineColourId, Palette::subdivisionLineColourId),
                   literal (LoopViewColours::bookmarkStarColourId, 0xffffffff),
                   literal (ButtonColours::settingsToggleTopColourId, 0xffffffff),
                   literal (ButtonColours::settingsToggleBottomColourId, 0xfff0f0f0),
                   literal (ButtonColours::settingsToggleOutlineColourId, 0x00000000),
                   copyOf (ButtonColours::menuHighlightColourId, Palette::mutedColourId),
                   copyOf (LoopViewColours::zoomBoundsFirstColourId, Palette::zoomBoundsBaseColourId),
                   atAlpha (LoopViewColours::zoomBoundsSecondColourId, Palette::zoomBoundsBaseColourId, 0.4f),
                   literal (ListColours::searchFieldColourId, 0x00000000),
                   copyOf (ListColours::searchIconColourId, Palette::mutedColourId),
                   copyOf (ListColours::groupHeaderColourId, Palette::activeColourId),
                   copyOf (ListColours::groupSeparatorColourId, Palette::activeColourId),
                   literal (HelpColours::dimmingColourId, 0x731e2026),
                   copyOf (HelpColours::markerPanelColourId, Palette::evenRowColourId),
                   copyOf (HelpColours::markerTextColourId, Palette::activeColourId),
                   literal (HelpColours::markerToggleTextColourId, 0xffffffff),
                   literal (HelpColours::clientMarkerFillColourId, 0x66ffffff),
                   copyOf (HelpColours::clientMarkerOutlineColourId, Palette::tooltipMarkerBaseColourId),
                   copyOf (HelpColours::highlightedOutlineColourId, Palette::oddRowColourId),
                   copyOf (OverlayColours::tooltipTextColourId, Palette::windowBackgroundColourId),
                   copyOf (OverlayColours::tooltipBackgroundColourId, Palette::tooltipBaseColourId),
                   literal (HelpColours::tutorialTextColourId, 0xffdbe7ff),
                   literal (OverlayColours::headingColourId, 0xffccddff),
                   literal (OverlayColours::optionColourId, 0xffe1e3e6),
                   literal (OverlayColours::linkColourId, 0xff70b6fd),
                   literal (ButtonColours::hoverIconColourId, 0xffb0b7bd),
                   copyOf (MainViewColours::chordEditorColourId, Palette::panelColourId),
                   literal (ButtonColours::focusOnColourId, 0xffa6c3ff),
                   literal (ButtonColours::focusOnTextColourId, 0xff1b2028),
                   literal (ButtonColours::focusOnOutlineColourId, 0xff7a8599)});
    return table;
}

/** The dark scheme's table, in table order. */
std::vector<Entry> darkTable()
{
    // The positions match the light table's, index by index. The values 0x00000000 at 24 to 26 and
    // at 29 are fully transparent but still needed: they hold the place of the ids after them, and
    // they overwrite the light scheme's colours, such as 0xff002a80 at 24.
    const juce::uint32 literals[] = {
        0xff15181c, 0xffd9e6ff, 0xff6b727a, 0xff656d80,
        0xff1a1c1f, 0xff3d424d, 0x80b0c1e8, 0x990e1a2f, // 00-07
        0x808f9bb3, 0xffa2c1ff, 0xff626f8c, 0xff7b838c,
        0xff191d24, 0xff3e4960, 0xff5e6c8c, 0xff4377e1, // 08-0f
        0xff5387f9, 0xff1a1d1f, 0xff212326, 0xff232629,
        0xff242629, 0xff596580, 0xff656d80, 0xff292c30, // 10-17
        0xff4377e1, 0xff4d88ff, 0x4c1546a9, 0x66080d19,
        0xff212226, 0xffd9e6ff, 0xff656d80, 0xff1d2026, // 18-1f
        0xff3d424c, 0xff1d1e21, 0xff33383b, 0xff33383b,
        0x00000000, 0x00000000, 0x00000000, 0xff5c6373, // 20-27
        0x807c84a6, 0x00000000, 0xffff7396, 0xffffa6bc,
        0xffff396a, 0x59ff4d79, 0xffbf4d69, 0xff993c56, // 28-2f
        0xff282a2e,                                     // 30
    };
    std::vector<Entry> table;
    for (int i = 0; i < (int)std::size (literals); ++i)
        table.push_back (literal (firstColourId + i, literals[i]));

    // Which ids are copies differs from the light table: offTextColourId is a literal here and a
    // copy of dimTextColourId there. A changed Palette value therefore carries over to different
    // ids in each scheme.
    table.insert (table.end(),
                  {literal (ButtonColours::overlayButtonColourId, 0xffb0b7bd),
                   literal (ButtonColours::overlayButtonTextColourId, 0xff39434d),
                   literal (ButtonColours::toggledOnAccentColourId, 0xff4d88ff),
                   copyOf (MainViewColours::stepSizeTextColourId, Palette::toggledOnFillColourId),
                   copyOf (MainViewColours::stepSizeFrameColourId, Palette::toggledOnFillColourId),
                   copyOf (MainViewColours::sidebarBackgroundColourId, Palette::oddRowColourId),
                   literal (ButtonColours::offTextColourId, 0xff656d80),
                   copyOf (MainViewColours::metadataTextColourId, Palette::panelTextColourId),
                   copyOf (ButtonColours::buttonColourId, Palette::windowBackgroundColourId),
                   copyOf (MainViewColours::mixerSeparatorColourId, Palette::separatorFirstLineColourId),
                   copyOf (MainViewColours::valueEditorColourId, Palette::beatLineColourId),
                   copyOf (LoopViewColours::focusDisplayBackgroundColourId, Palette::evenRowColourId),
                   literal (LoopViewColours::focusDisplayGridColourId, 0xff2e3237),
                   copyOf (LoopViewColours::focusDisplayOutlineColourId, Palette::panelTextColourId),
                   copyOf (LoopViewColours::bookmarkStarColourId, Palette::beatLineColourId),
                   literal (ButtonColours::settingsToggleTopColourId, 0xff303338),
                   literal (ButtonColours::settingsToggleBottomColourId, 0xff303338),
                   literal (ButtonColours::settingsToggleOutlineColourId, 0xff373a40),
                   copyOf (ButtonColours::menuHighlightColourId, Palette::textColourId),
                   copyOf (LoopViewColours::zoomBoundsFirstColourId, Palette::zoomBoundsBaseColourId),
                   literal (LoopViewColours::zoomBoundsSecondColourId, 0x80c1d0f2),
                   copyOf (ListColours::searchFieldColourId, Palette::toggledOnFillColourId),
                   literal (ListColours::searchIconColourId, 0xffb0b7bd),
                   literal (ListColours::groupHeaderColourId, 0xff465059),
                   copyOf (ListColours::groupSeparatorColourId, Palette::mutedColourId),
                   literal (HelpColours::dimmingColourId, 0x4c8695b3),
                   literal (HelpColours::markerPanelColourId, 0xffdbe7ff),
                   literal (HelpColours::markerTextColourId, 0xff465059),
                   literal (HelpColours::markerToggleTextColourId, 0xffffffff),
                   literal (HelpColours::clientMarkerFillColourId, 0x66ffffff),
                   literal (HelpColours::clientMarkerOutlineColourId, 0xff7ab6fd),
                   literal (HelpColours::highlightedOutlineColourId, 0xffedf3ff),
                   literal (OverlayColours::tooltipTextColourId, 0xfff7f8fb),
                   literal (OverlayColours::tooltipBackgroundColourId, 0xff303840),
                   literal (HelpColours::tutorialTextColourId, 0xffdbe7ff),
                   literal (OverlayColours::headingColourId, 0xffccddff),
                   literal (OverlayColours::optionColourId, 0xffe1e3e6),
                   literal (OverlayColours::linkColourId, 0xff70b6fd),
                   copyOf (ButtonColours::hoverIconColourId, Palette::inactiveColourId),
                   copyOf (MainViewColours::chordEditorColourId, Palette::mixerBackgroundColourId),
                   literal (ButtonColours::focusOnColourId, 0xffa6c3ff),
                   literal (ButtonColours::focusOnTextColourId, 0xff1b2028),
                   literal (ButtonColours::focusOnOutlineColourId, 0xff7a8599)});
    return table;
}

/** The framework ids of both schemes, after the application ids. */
std::vector<Entry> frameworkTable (int scheme)
{
    // applyColourScheme lets only 0 and 1 through, so not dark means light.
    const bool dark = scheme == 1;
    // The braced rows are literals, with 0 in third place for no base. The other rows all refer to
    // Palette ids, and a negative alpha makes atAlpha do the same as copyOf.
    return {
        {juce::Label::textColourId, dark ? 0xffffffffu : 0xff000000u, 0, -1.0f},
        {juce::ScrollBar::backgroundColourId, 0x00000000u, 0, -1.0f},
        atAlpha (juce::ScrollBar::thumbColourId, Palette::mutedColourId, 0.7f),
        atAlpha (juce::PopupMenu::textColourId, Palette::panelTextColourId, -1.0f),
        atAlpha (juce::PopupMenu::headerTextColourId, Palette::panelTextColourId, -1.0f),
        atAlpha (juce::PopupMenu::backgroundColourId, Palette::panelColourId, -1.0f),
        atAlpha (juce::PopupMenu::highlightedTextColourId, Palette::accentColourId, -1.0f),
        atAlpha (juce::PopupMenu::highlightedBackgroundColourId,
                 dark ? Palette::dimTextColourId : Palette::menuHighlightBaseColourId, -1.0f),
        {juce::Slider::textBoxTextColourId, dark ? 0xffffffffu : 0xff000000u, 0, -1.0f},
    };
}

// Stores a plain colour in both cases, so a derived id does not follow its base when other code
// changes the base later.
void write (juce::LookAndFeel& lookAndFeel, const Entry& entry)
{
    if (entry.baseId == 0)
    {
        lookAndFeel.setColour (entry.id, juce::Colour (entry.argb));
        return;
    }
    // An id without a colour gives black here, with an assertion in debug builds. When a scheme
    // was applied before, a base read too early gives that scheme's colour instead, with no such
    // sign.
    const auto base = lookAndFeel.findColour (entry.baseId);
    // withAlpha sets the alpha outright: 0.4 gives 102 of 255 even over a base with alpha 0x80,
    // where scaling would give 51.
    lookAndFeel.setColour (entry.id, entry.alpha < 0.0f ? base : base.withAlpha (entry.alpha));
}

} // namespace

// A number other than 0 or 1 leaves the LookAndFeel as it was. Setting an id again replaces its
// colour, so the schemes can be applied in turn to the same object.
void applyColourScheme (int scheme, juce::LookAndFeel& lookAndFeel)
{
    if (scheme != 0 && scheme != 1)
        return;

    const auto table = scheme == 0 ? lightTable() : darkTable();

    // Base colours first, then the ids that copy them, so a derived id never sees a stale base.
    for (const auto& entry : table)
        if (entry.baseId == 0)
            write (lookAndFeel, entry);
    // One pass is enough while no entry copies a derived id. A chain of copies would work only
    // with each base earlier in the table.
    for (const auto& entry : table)
        if (entry.baseId != 0)
            write (lookAndFeel, entry);

    // Needs no second pass, because none of these entries uses a framework id as its base.
    for (const auto& entry : frameworkTable (scheme))
        write (lookAndFeel, entry);

    // Both schemes close with the popup menu's header, highlight and highlighted text.
    write (lookAndFeel, atAlpha (juce::PopupMenu::headerTextColourId, Palette::panelTextColourId, -1.0f));
    // frameworkTable makes the same choice with its condition the other way round. The write here
    // comes later and wins, so a new base has to be entered in both places.
    write (lookAndFeel,
           atAlpha (juce::PopupMenu::highlightedBackgroundColourId,
                    scheme == 0 ? Palette::menuHighlightBaseColourId : Palette::dimTextColourId, -1.0f));
    write (lookAndFeel, atAlpha (juce::PopupMenu::highlightedTextColourId, Palette::accentColourId, -1.0f));
}

} // namespace ostrel::Vendrall::Appearance
