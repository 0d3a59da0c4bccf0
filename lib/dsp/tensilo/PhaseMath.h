#pragma once

// Phase arithmetic shared by the phase vocoders, with the single-precision constants of the
// vector library's phase-wrapping kernel so that scalar and vector wrapping agree.

#include <cmath>

namespace ostrel::tensilo
{
static constexpr float kPi = 3.14159274f;
static constexpr float kTwoPi = 6.28318548f;
static constexpr float kMinusInvTwoPi = -0.159154937f;

// Wraps an angle into (-pi, pi], as x - 2 pi ceil((x - pi) / 2 pi).
inline float princarg (float x)
{
    const float y = x + kPi;
    return std::floor (y * kMinusInvTwoPi) * kTwoPi + y + kPi;
}
} // namespace ostrel::tensilo
