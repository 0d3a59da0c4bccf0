#pragma once

#include <Vendrall/Appearance/ButtonColourIds.h>
#include <Vendrall/Overlays/TooltipIds.h>

#include <juce_gui_basics/juce_gui_basics.h>

// What the project sidebar and its pages share of their look and layout.

namespace ostrel::Vendrall::Features::MainView::SidebarLayout
{

inline constexpr int textColourId = Appearance::ButtonColours::offTextColourId;
/** The darkest end of the sidebar's shades, which fade to clear. */
inline const juce::Colour shadeColour = juce::Colours::black.withAlpha ((juce::uint8)18);
inline constexpr int spacerSize = 10;
inline constexpr int separatorMargin = 4;

inline juce::FlexItem spacer()
{
    return juce::FlexItem().withMinWidth ((float)spacerSize).withMinHeight ((float)spacerSize);
}

inline juce::FlexBox flexBox (juce::FlexBox::Direction direction)
{
    return juce::FlexBox (direction, juce::FlexBox::Wrap::noWrap, juce::FlexBox::AlignContent::stretch,
                          juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::flexStart);
}

inline juce::Rectangle<int> rounded (juce::Rectangle<float> r)
{
    return {juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
            juce::roundToInt (r.getHeight())};
}

/** A transparent region over a group of items that explains them in the detailed help. */
inline void makeRegion (juce::Component& region, const char* tooltipId)
{
    region.setInterceptsMouseClicks (false, false);
    HelpOverlays::setTooltipId (region, tooltipId, HelpOverlays::TooltipMode::detailed);
}

} // namespace ostrel::Vendrall::Features::MainView::SidebarLayout
