/*
 * Looks up the help texts of its target on construction and afterwards only draws: setHighlighted
 * stores the state and repaints, and paint picks fill and outline colour from it.
 */
#include "TooltipClientMarker.h"

#include "TooltipContent.h"

namespace ostrel::Vendrall::Features::HelpOverlays
{

TooltipClientMarker::TooltipClientMarker (Application& app, juce::Component& targetToExplain)
    : target (&targetToExplain), application (app)
{
    // Overview ids count here, and the origin as position switches off the sibling search, leaving
    // the target and its ancestors.
    const auto content = findTooltipContent (application, &targetToExplain, true, {});
    title = content.title;
    description = content.description;
}

TooltipClientMarker::~TooltipClientMarker() = default;

void TooltipClientMarker::setHighlighted (bool shouldBeHighlighted)
{
    highlighted = shouldBeHighlighted;
    repaint();
}

void TooltipClientMarker::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds();
    if (!highlighted)
    {
        g.setColour (findColour (fillColourId));
        g.fillRect (area);
    }
    g.setColour (findColour (highlighted ? highlightedOutlineColourId : outlineColourId));
    g.drawRect (area, outlineThickness);
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
