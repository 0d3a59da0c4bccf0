#pragma once

// Phase arithmetic shared by the phase vocoders, with the single-precision constants of the
// vector library's phase-wrapping kernel so that scalar and vector wrapping agree.

#include <dsp/vector/MathConstants.h>

#include <cmath>

namespace ostrel::tensilo
{

// Wraps an angle into (-pi, pi], as x - 2 pi ceil((x - pi) / 2 pi).
inline float princarg (float x)
{
    const float y = x + ostf::MathConstants<float>::pi;
    return std::floor (y * -ostf::MathConstants<float>::invTwoPi) * ostf::MathConstants<float>::twoPi + y +
           ostf::MathConstants<float>::pi;
}
} // namespace ostrel::tensilo
