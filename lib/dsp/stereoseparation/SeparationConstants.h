#pragma once

// The constants the separation's sources share. Internal to the library.

#include <dsp/vector/MathConstants.h>

namespace ostrel::separation
{
inline constexpr float kHalfPi = ostf::MathConstants<float>::halfPi;
inline constexpr int kStereo = 2; // channels of the separated signal
} // namespace ostrel::separation
