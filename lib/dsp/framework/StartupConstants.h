#pragma once

#include <dsp/framework/Any.h>

#include <string>

// Constants of the signal-processing foundation built once at start-up.
namespace ostrel::StartupConstants
{

/** An empty type-erased value. */
extern const any emptyValue;

/** The build date reported by the key-detection library. */
extern const std::string buildDate;

/** Single-precision natural logarithm of 2. */
extern const float ln2;

/** The band to which the playback focus clamps its frequency range, in Hz. */
struct FrequencyRange
{
    double lower;
    double upper;
};
extern const FrequencyRange focusFrequencyRange;

} // namespace ostrel::StartupConstants
