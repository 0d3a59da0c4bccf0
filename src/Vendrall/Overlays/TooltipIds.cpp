/*
 * Stores a help text id and a mode in a component's own properties, so that a component needs no
 * special base class to carry them. Titles and descriptions are not stored but translated on
 * request from the id plus a suffix.
 */
#include "TooltipIds.h"

namespace ostrel::Vendrall::Features::HelpOverlays
{

const juce::Identifier tooltipIdProperty ("ostrelTooltipId");
const juce::Identifier tooltipModeProperty ("ostrelTooltipMode");

void setTooltipId (juce::Component& c, const juce::String& id, int mode)
{
    setTooltipId (c, id);
    setTooltipMode (c, mode);
}

void setTooltipId (juce::Component& c, const juce::String& id)
{
    c.getProperties().set (tooltipIdProperty, id);
}

juce::String getTooltipId (const juce::Component& c)
{
    return c.getProperties()[tooltipIdProperty].toString();
}

void setTooltipMode (juce::Component& c, int mode)
{
    c.getProperties().set (tooltipModeProperty, mode);
}

Optional<int> getTooltipMode (const juce::Component& c)
{
    // A mode of -1 that was set on purpose therefore also reads as no mode.
    const int mode = c.getProperties().getWithDefault (tooltipModeProperty, -1);
    if (mode == -1)
        return {};
    return mode;
}

bool hasTooltipMode (const juce::Component& c, int mask)
{
    if (getTooltipId (c).isEmpty())
        return false;
    // A missing mode counts as 0 here and matches no mask. Mode 6 matches mask 2, since 6 & 2 is
    // 2.
    const int mode = c.getProperties().getWithDefault (tooltipModeProperty, 0);
    return (mode & mask) != 0;
}

juce::String getTooltipTitle (const juce::Component& c)
{
    const auto id = getTooltipId (c);
    return id.isEmpty() ? juce::String() : juce::translate (id + "Title");
}

juce::String getTooltipDescription (const juce::Component& c)
{
    const auto id = getTooltipId (c);
    return id.isEmpty() ? juce::String() : juce::translate (id + "Description");
}

void forEachComponent (juce::Component& root, const std::function<bool (juce::Component&)>& visitor)
{
    // Parents come before their children. A visitor that returns false skips what lies below that
    // component, but its siblings are still visited.
    if (!visitor || !visitor (root))
        return;
    // The loop runs over the live child list, so the visitor must not add or remove siblings.
    for (auto* child : root.getChildren())
        if (child != nullptr)
            forEachComponent (*child, visitor);
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
