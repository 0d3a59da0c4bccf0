#pragma once

// Gesture thresholds are physical lengths, so a gesture needs the same finger travel on every
// display: these convert between logical pixels and millimetres at a point on the screen.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** Density assumed where no display covers the point (or there is no display at all). */
inline constexpr double fallbackDotsPerInch = 300.0;
inline constexpr double millimetresPerInch = 25.4;

/** Length in logical pixels at a screen position, in millimetres. */
double pixelsToMillimetres (double lengthInPixels, juce::Point<int> screenPosition);

/** Length in millimetres at a screen position, in logical pixels. */
double millimetresToPixels (double lengthInMillimetres, juce::Point<int> screenPosition);

} // namespace ostrel
