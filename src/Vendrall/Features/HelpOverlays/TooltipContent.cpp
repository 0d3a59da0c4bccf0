/*
 * Finds the help texts for a component or a screen position. The search climbs from the starting
 * component through its parents, asking each for its own texts and, when a position is given, its
 * siblings under that position too. An empty title is the sign to go on, so a description alone
 * does not end the search.
 */
#include "TooltipContent.h"

namespace ostrel::Vendrall::Features::HelpOverlays
{

namespace
{
// Both levels of the help, or the detailed one only.
constexpr int overviewAndDetailed = TooltipMode::overview | TooltipMode::detailed;
// A sibling counts only well inside its edges, where it cannot be mistaken for its neighbour.
constexpr int siblingEdgeInset = 2;

// Replaces the button's own tooltip with the command's texts; for an unknown command the tooltip
// stays. A short name "Play" with the keys A and B gives "Play [A, B]".
void takeCommandTexts (Application& application, const juce::Button& button, TooltipContent& content)
{
    auto& commands = application.getCommandManager();
    const auto id = button.getCommandID();
    const auto* info = commands.getCommandForID (id);
    if (info == nullptr)
        return;

    content.title = info->shortName;
    content.description = info->description;

    juce::StringArray keys;
    if (auto* mappings = commands.getKeyMappings())
        for (const auto& key : mappings->getKeyPressesAssignedToCommand (id))
            keys.add (key.getTextDescription());
    if (!keys.isEmpty())
        content.title = info->shortName + " [" + keys.joinIntoString (", ") + "]";
}
} // namespace

juce::Component* getExplainedComponent (juce::Component* c)
{
    // The cast of a null pointer gives null, so a null component is returned as it came.
    if (dynamic_cast<ExplainedByMainButton*> (c) == nullptr)
        return c;
    for (auto* child : c->getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr &&
            child->getName() != ExplainedByMainButton::menuButtonName)
            return child;
    return c;
}

TooltipContent getTooltipContent (Application& application, juce::Component* c, bool includeOverviewIds)
{
    TooltipContent content;
    c = getExplainedComponent (c);
    if (c == nullptr)
        return content;

    const auto mode = getTooltipMode (*c);
    // Must come before the tooltip is read, since a mode of none silences that as well; an unset
    // mode goes on.
    if (mode.hasValue() && mode.value() == TooltipMode::none)
        return content;

    if (hasTooltipMode (*c, includeOverviewIds ? overviewAndDetailed : TooltipMode::detailed))
    {
        content.title = getTooltipTitle (*c);
        content.description = getTooltipDescription (*c);
        return content;
    }

    if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
    {
        content.title = client->getTooltip();
        if (auto* button = dynamic_cast<juce::Button*> (c))
            takeCommandTexts (application, *button, content);
    }
    return content;
}

TooltipContent findTooltipContent (Application& application, juce::Component* start, bool includeOverviewIds,
                                   juce::Point<int> screenPosition)
{
    TooltipContent result;
    for (auto* c = start; c != nullptr; c = c->getParentComponent())
    {
        result = getTooltipContent (application, c, includeOverviewIds);
        auto* parent = c->getParentComponent();
        // Siblings are asked only if this component has no title, a position was given and there
        // is a parent to list them.
        if (result.title.isNotEmpty() || screenPosition.isOrigin() || parent == nullptr)
        {
            result.component = c;
        }
        else
        {
            for (auto* sibling : parent->getChildren())
            {
                if (sibling == c)
                    continue;
                // A sibling 20 pixels wide at x = 100 counts from 102 to 117.
                const auto onScreen =
                    sibling->localAreaToGlobal (sibling->getLocalBounds()).reduced (siblingEdgeInset);
                if (!onScreen.contains (screenPosition))
                    continue;
                // Overwrites the result even when this sibling has no texts, which is harmless as
                // the previous one was empty too.
                result = getTooltipContent (application, sibling, includeOverviewIds);
                if (result.title.isNotEmpty())
                {
                    result.component = sibling;
                    // The first sibling with a title wins, in the order of the parent's children.
                    break;
                }
            }
        }

        if (result.title.isNotEmpty())
            return result;
    }
    return result;
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
