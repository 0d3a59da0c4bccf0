/*
 * Checks the marker in two halves: where its texts come from and how long they last, and what it
 * paints in each state. The first builds a small parent chain and changes ids and lifetimes after
 * construction; the second paints into an image without a window and samples pixels on both sides
 * of the outline's inner edge.
 */
#include "TooltipClientMarker.h"

#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Overlays/OverlaysTestSupport.h>

#include <memory>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using namespace ostrel::Vendrall::Features::HelpOverlays;

struct Markers : Vendrall::testing::OverlayTest
{
};

TEST_F (Markers, TakeTheTextsOfTheNearestAncestorThatHasAnyAndKeepThemWhenTheTargetGoes)
{
    juce::Component bar, strip;
    auto target = std::make_unique<juce::Component>();
    bar.addAndMakeVisible (strip);
    strip.addAndMakeVisible (*target);
    setTooltipId (bar, "tooltipBottomBar", TooltipMode::overview);
    setTooltipId (strip, "tooltipTempoButtons", TooltipMode::detailed);

    // The target has neither an id nor a tooltip, so the search climbs to strip and stops there,
    // before reaching bar.
    TooltipClientMarker fromParent (*application, *target);
    EXPECT_EQ (fromParent.getTitle(), "Tempo shortcut buttons");
    EXPECT_EQ (fromParent.getDescription(), "Quickly change the playback tempo.");
    EXPECT_EQ (fromParent.getTarget(), target.get());

    // Overview regions count for markers too.
    setTooltipMode (strip, TooltipMode::overview);
    TooltipClientMarker ofRegionNow (*application, strip);
    EXPECT_EQ (ofRegionNow.getTitle(), "Tempo shortcut buttons");

    // The texts were found once: a later id does not change them, a deleted target leaves them.
    setTooltipId (*target, "tooltipMixerToggle", TooltipMode::detailed);
    EXPECT_EQ (fromParent.getTitle(), "Tempo shortcut buttons");
    // Deletes the target while the marker lives on; its weak reference turns null, while the texts
    // are its own copies.
    target = nullptr;
    EXPECT_EQ (fromParent.getTarget(), nullptr);
    EXPECT_EQ (fromParent.getTitle(), "Tempo shortcut buttons");
    EXPECT_EQ (fromParent.getDescription(), "Quickly change the playback tempo.");
    // The marker does not place itself over its target, so its bounds stay empty until an owner
    // sets them.
    EXPECT_TRUE (fromParent.getBounds().isEmpty());
}

TEST_F (Markers, DrawFilledWithAnOutlineOrOnlyTheHighlightedOutline)
{
    juce::Component target;
    setTooltipId (target, "tooltipMixerToggle", TooltipMode::detailed);
    TooltipClientMarker marker (*application, target);
    marker.setBounds (0, 0, 60, 40);
    EXPECT_FALSE (marker.isHighlighted());

    const auto fill = lookAndFeel.findColour (TooltipClientMarker::fillColourId);
    const auto outline = lookAndFeel.findColour (TooltipClientMarker::outlineColourId);
    const auto highlight = lookAndFeel.findColour (TooltipClientMarker::highlightedOutlineColourId);
    const auto transparent = juce::Colours::transparentBlack;

    struct Case
    {
        bool highlighted;
        const char* name;
        juce::Colour border, inside;
    };
    // Each case gives the colour expected on the border and the one expected inside it.
    const Case cases[]{
        // The outline is drawn over the fill.
        {false, "marker-plain.png", fill.overlaidWith (outline), fill},
        {true, "marker-highlighted.png", highlight, transparent},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        marker.setHighlighted (c.highlighted);
        EXPECT_EQ (marker.isHighlighted(), c.highlighted);
        // The image starts out cleared, so an inside left unpainted stays transparent.
        juce::Image picture (juce::Image::ARGB, 60, 40, true);
        {
            juce::Graphics g (picture);
            marker.paintEntireComponent (g, false);
        }
        Vendrall::testing::keepScreenshot (
            picture, juce::File (VENDRALL_HELPOVERLAYS_SCREENSHOTS).getChildFile (c.name));
        // The outline is 3 pixels wide on every side; the inside starts at the fourth.
        for (const auto p : {juce::Point<int> (0, 0), juce::Point<int> (2, 20), juce::Point<int> (59, 39),
                             juce::Point<int> (30, 37)})
            EXPECT_LE (colourDistance (picture.getPixelAt (p.x, p.y), c.border), 1) << p.toString();
        // In a 60 by 40 marker the outline covers columns 57 to 59 and rows 37 to 39, so (56, 36)
        // is the last inside pixel.
        for (const auto p : {juce::Point<int> (3, 3), juce::Point<int> (30, 20), juce::Point<int> (56, 36)})
            EXPECT_LE (colourDistance (picture.getPixelAt (p.x, p.y), c.inside), 1) << p.toString();
    }
}

} // namespace
