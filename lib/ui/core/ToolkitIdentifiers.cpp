/*
 * Defines the constants that the header declares extern. The include matters for linkage: a const
 * object at namespace scope is otherwise internal to its translation unit, and the other users of
 * the header would then fail to link.
 */
#include "ToolkitIdentifiers.h"

namespace ostrel
{

namespace ToggleButtonProperties
{
const juce::Identifier fontName{"ost::FontNameId"};
const juce::Identifier fontTypefaceName{"ost::FontTypefaceNameId"};
const juce::Identifier roundedOutlineCornerRadius{"ost::roundedOutlineCornerRadiusInPx"};
const juce::Identifier shadowWidth{"ost::ShadowWidthInPxId"};
const juce::Identifier onText{"ost::OnTextId"};
const juce::Identifier offText{"ost::OffTextId"};
} // namespace ToggleButtonProperties

namespace LayoutPathElements
{
const juce::String separator{"/"};
const juce::String anyChild{"*"};
} // namespace LayoutPathElements

namespace SelectorElements
{
const juce::String separator{"/"};
const juce::String anyChild{"*"};
const juce::String anyDescendant{"**"};
const juce::String negation{"!"};
} // namespace SelectorElements

} // namespace ostrel
