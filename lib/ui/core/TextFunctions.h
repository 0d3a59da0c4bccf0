#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** 20 log10 (gain); a gain of 0 gives minus infinity. */
float gainToDecibels (float gain);
float decibelsToGain (float decibels);

/** A level meter's text: "-" at or below the minimum, "Over" above the maximum, else the number. */
juce::String levelToText (float value, float minimum, float maximum, int decimals);

/** Whether two values agree in their first decimals (digits beyond are cut off, not rounded). */
bool areEqualToDecimals (float a, float b, int decimals);

/** A font described by static data, as the look-and-feels keep them. */
struct FontDescription
{
    const char* typefaceName;
    const char* typefaceStyle;
    float height;
};

juce::Font makeFont (const FontDescription& description);

} // namespace ostrel
