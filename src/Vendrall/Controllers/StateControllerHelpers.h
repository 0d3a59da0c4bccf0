#pragma once

// What the engine-state and view-state controllers both need: telling which property a change
// names, and the loop bounds' times as seconds and back.

#include <model/ModelProperty.h>

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall
{
inline bool refersTo (const ModelPropertySpec& spec, const ModelPropertySpec& property)
{
    return spec.tree == property.tree && spec.property == property.property;
}

inline juce::Range<juce::RelativeTime> toTimes (juce::Range<double> range)
{
    return {juce::RelativeTime (range.getStart()), juce::RelativeTime (range.getEnd())};
}

inline juce::Range<double> toSeconds (juce::Range<juce::RelativeTime> range)
{
    return {range.getStart().inSeconds(), range.getEnd().inSeconds()};
}
} // namespace ostrel::Vendrall
