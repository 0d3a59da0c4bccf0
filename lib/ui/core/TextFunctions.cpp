#include "TextFunctions.h"

#include <cmath>

namespace ostrel
{

float gainToDecibels (float gain)
{
    return 20.0f * std::log10 (gain);
}

float decibelsToGain (float decibels)
{
    return std::pow (10.0f, decibels / 20.0f);
}

juce::String levelToText (float value, float minimum, float maximum, int decimals)
{
    if (value <= minimum)
        return "-";
    if (value > maximum)
        return "Over";
    // The framework prints every digit when asked for no decimals; a meter without decimals shows
    // whole numbers.
    if (decimals <= 0)
        return juce::String (static_cast<juce::int64> (std::nearbyint (value)));
    return juce::String (value, decimals);
}

bool areEqualToDecimals (float a, float b, int decimals)
{
    const float factor = std::pow (10.0f, static_cast<float> (decimals));
    // Cut off in floating point: a conversion to int would overflow for large values.
    return std::trunc (a * factor) == std::trunc (b * factor);
}

juce::Font makeFont (const FontDescription& description)
{
    return juce::Font (juce::String::fromUTF8 (description.typefaceName),
                       juce::String::fromUTF8 (description.typefaceStyle), description.height);
}

} // namespace ostrel
