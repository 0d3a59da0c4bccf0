#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{
/** An empty flex item that takes its share (grow) of the space the overlay's fixed items leave. */
inline juce::FlexItem spring (float grow = 1.0f)
{
    return juce::FlexItem().withFlex (grow);
}
} // namespace ostrel::Vendrall
