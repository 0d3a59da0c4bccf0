#pragma once

// What both phase vocoders share besides the phase arithmetic. Internal to the library.

#include <cstddef>
#include <cstring>

namespace ostrel::tensilo::detail
{
// Squared magnitude differences below this are rounding noise, not flux.
inline constexpr float kFluxFloor = 1e-14f;
// Added to the denominators of the flux, timing and energy ratios.
inline constexpr float kTiny = 1e-24f;

// Copies n floats; the ranges may overlap, and n <= 0 copies nothing.
inline void copyFloats (float* dst, const float* src, int n)
{
    if (n > 0)
        std::memmove (dst, src, sizeof (float) * static_cast<std::size_t> (n));
}
} // namespace ostrel::tensilo::detail
