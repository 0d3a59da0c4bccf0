/*
 * Converts lengths between logical pixels and millimetres with the density of the display under
 * the given point; both directions share one lookup, so they undo each other at the same point.
 */
#include "Millimetres.h"

namespace ostrel
{

namespace
{
struct Density
{
    double dpi = fallbackDotsPerInch;
    double scale = 1.0;
};

Density densityAt (juce::Point<int> screenPosition)
{
    // Without a running desktop (no message manager) there is no display list to ask.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return {};

    // A display whose dpi or scale is not positive is passed over, which keeps both conversions
    // from dividing by zero.
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.totalArea.contains (screenPosition) && display.dpi > 0.0 && display.scale > 0.0)
            return {display.dpi, display.scale};

    return {};
}
} // namespace

double pixelsToMillimetres (double lengthInPixels, juce::Point<int> screenPosition)
{
    const auto d = densityAt (screenPosition);
    return lengthInPixels * millimetresPerInch * d.scale / d.dpi;
}

double millimetresToPixels (double lengthInMillimetres, juce::Point<int> screenPosition)
{
    const auto d = densityAt (screenPosition);
    return lengthInMillimetres * d.dpi / (d.scale * millimetresPerInch);
}

} // namespace ostrel
