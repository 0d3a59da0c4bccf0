#pragma once

#include <model/Optional.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::Vendrall::Features::HelpOverlays
{

/** Bits of a component's tooltip mode: at which level of the help its texts are shown. */
namespace TooltipMode
{
/** Never explained, not even by its own tooltip. */
static constexpr int none = 0;
/** A large region, explained at the overview level. */
static constexpr int overview = 1;
/** A single control, explained at the detailed level and by hover tooltips. */
static constexpr int detailed = 2;
} // namespace TooltipMode

/** The component properties that carry the id and the mode. */
extern const juce::Identifier tooltipIdProperty;   // "ostrelTooltipId"
extern const juce::Identifier tooltipModeProperty; // "ostrelTooltipMode"

/** Sets the id (the stem of the title and description keys) and then the mode. */
void setTooltipId (juce::Component& c, const juce::String& id, int mode);
/** Sets the id only; the mode stays as it was. */
void setTooltipId (juce::Component& c, const juce::String& id);
/** Empty when the component carries no id. */
juce::String getTooltipId (const juce::Component& c);

void setTooltipMode (juce::Component& c, int mode);
/** Empty when no mode is set (a stored -1 reads as none as well). */
Optional<int> getTooltipMode (const juce::Component& c);
/** False without an id; otherwise whether the mode (0 when unset) shares a bit with the mask. */
bool hasTooltipMode (const juce::Component& c, int mask);

/** The translations of the id followed by "Title" / "Description"; empty without an id. */
juce::String getTooltipTitle (const juce::Component& c);
juce::String getTooltipDescription (const juce::Component& c);

/**
    Calls the visitor for the root and then, only when it returned true, walks the root's children in
    child-list order (back to front), each in the same way: a false result skips that component's whole
    subtree, not its siblings. An empty visitor visits nothing.
*/
void forEachComponent (juce::Component& root, const std::function<bool (juce::Component&)>& visitor);

} // namespace ostrel::Vendrall::Features::HelpOverlays
