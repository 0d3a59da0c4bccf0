#pragma once

// What the engine-state and view-state controllers both need: the loop bounds' times as seconds and
// back.

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall
{
inline juce::Range<juce::RelativeTime> toTimes (juce::Range<double> range)
{
    return {juce::RelativeTime (range.getStart()), juce::RelativeTime (range.getEnd())};
}

inline juce::Range<double> toSeconds (juce::Range<juce::RelativeTime> range)
{
    return {range.getStart().inSeconds(), range.getEnd().inSeconds()};
}
} // namespace ostrel::Vendrall
