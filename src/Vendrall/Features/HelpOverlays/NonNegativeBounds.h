#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

/** A layout's rectangle with its width and height held at zero when the room left is less than nothing. */
inline juce::Rectangle<int> nonNegative (int x, int y, int width, int height)
{
    return {x, y, juce::jmax (0, width), juce::jmax (0, height)};
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
