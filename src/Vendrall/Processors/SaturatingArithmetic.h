#pragma once

#include <cstdint>
#include <limits>

// Sample positions run up to the ends of the 64-bit range (open play bounds), where a plain sum
// would overflow.

namespace ostrel::Vendrall
{
/** a + b, held at the lowest or highest 64-bit value instead of overflowing. */
inline std::int64_t saturatingAdd (std::int64_t a, std::int64_t b)
{
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    if (b > 0 && a > highest - b)
        return highest;
    if (b < 0 && a < lowest - b)
        return lowest;
    return a + b;
}

/** a - b, held at the lowest or highest 64-bit value instead of overflowing. */
inline std::int64_t saturatingSubtract (std::int64_t a, std::int64_t b)
{
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    if (b < 0 && a > highest + b)
        return highest;
    if (b > 0 && a < lowest + b)
        return lowest;
    return a - b;
}
} // namespace ostrel::Vendrall
