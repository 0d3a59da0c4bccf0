#pragma once

#include <juce_core/juce_core.h>

// Names and path elements the toolkit shares between its parts. They are made once, during static
// initialisation, so every user compares against the same objects.

namespace ostrel
{

/** Component properties read by the toggle buttons' painters. */
namespace ToggleButtonProperties
{
/** Font name of the button's text. */
extern const juce::Identifier fontName;
/** Typeface style of the button's text. */
extern const juce::Identifier fontTypefaceName;
/** Corner radius of the outline in pixels. */
extern const juce::Identifier roundedOutlineCornerRadius;
/** Width of the shadow in pixels. */
extern const juce::Identifier shadowWidth;
/** Text shown while the button is on. */
extern const juce::Identifier onText;
/** Text shown while the button is off. */
extern const juce::Identifier offText;
} // namespace ToggleButtonProperties

/** Elements of the layout sections' paths. */
namespace LayoutPathElements
{
extern const juce::String separator;
extern const juce::String anyChild;
} // namespace LayoutPathElements

/** Elements of the component selector paths. */
namespace SelectorElements
{
extern const juce::String separator;
extern const juce::String anyChild;
extern const juce::String anyDescendant;
extern const juce::String negation;
} // namespace SelectorElements

} // namespace ostrel
