#pragma once

#include <Vendrall/Application/Application.h>
#include <Vendrall/Overlays/TooltipIds.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

/**
    A component that is explained by its main button rather than by itself: a button with a drop-down
    menu derives from it. Its main button is the first of its children that is a juce::Button not named
    "ExpandCollapse" (the button that opens the menu); without one the component answers for itself.
*/
class ExplainedByMainButton
{
public:
    static constexpr const char* menuButtonName = "ExpandCollapse";

    virtual ~ExplainedByMainButton() = default;
};

/** The main button of such a component, else the component itself (null for null). */
juce::Component* getExplainedComponent (juce::Component* c);

/** The help texts of one place; an empty title means there is no help there. */
struct TooltipContent
{
    juce::String title;
    juce::String description;
    /** The component that gave the texts; null when none did. */
    juce::Component* component = nullptr;
};

/**
    The texts of one component (of its main button when it is explained by one), the component field
    left null:
    - nothing for a null component or one whose mode is set to 0, not even its own tooltip;
    - the translated texts of its id when its mode shares a bit with 3 (with overview ids) or 2 (without);
    - otherwise its own tooltip as title; a button bound to a command the command manager knows takes the
      command's short name, followed by its key presses in square brackets when it has any, and the
      command's description.
*/
TooltipContent getTooltipContent (Application& application, juce::Component* c, bool includeOverviewIds);

/**
    The texts for a place: those of start, else of its nearest ancestor that has any. Given a screen
    position (not (0, 0)), each component without texts on the way also asks its siblings that lie under
    that position (in their screen bounds less 2 pixels on every side), but never their children, since a
    transparent layer above them may be the one that got the pointer.
*/
TooltipContent findTooltipContent (Application& application, juce::Component* start, bool includeOverviewIds,
                                   juce::Point<int> screenPosition);

} // namespace ostrel::Vendrall::Features::HelpOverlays
