#pragma once

#include <cmath>
#include <limits>

namespace ostrel::Vendrall::Appearance
{

/**
    The whole pixel nearest to a coordinate, halves to the even neighbour (the default rounding mode), so
    every view places times and frequencies alike. A value beyond the int range is held at its edge and
    NaN gives `whenNotANumber`: no non-finite value ever reaches an integer conversion.
*/
inline int roundToPixel (double x, int whenNotANumber = 0)
{
    if (std::isnan (x))
        return whenNotANumber;
    const auto rounded = std::nearbyint (x);
    constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<double> (std::numeric_limits<int>::max());
    if (rounded <= lowest)
        return std::numeric_limits<int>::min();
    if (rounded >= highest)
        return std::numeric_limits<int>::max();
    return static_cast<int> (rounded);
}

} // namespace ostrel::Vendrall::Appearance
