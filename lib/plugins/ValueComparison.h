#pragma once

#include <cmath>
#include <limits>

namespace ostrel::detail
{

/**
    The value times the factor, truncated toward zero, as parameters compare values to a number of
    decimals. A product outside the 32-bit range, or not a number, gives -2147483648, as the processor's
    own conversion does, instead of the undefined behaviour of the plain cast.
*/
inline int truncatedMultiple (float value, float factor)
{
    constexpr float limit = 2147483648.0f; // 2^31, exact in float
    const float product = value * factor;

    if (std::isnan (product) || product >= limit || product < -limit)
        return std::numeric_limits<int>::min();

    return static_cast<int> (product);
}

/** Equal to the third decimal: what counts as a change of a parameter's value. */
inline bool sameToThreeDecimals (float a, float b)
{
    return truncatedMultiple (a, 1000.0f) == truncatedMultiple (b, 1000.0f);
}

/** Equal to the second decimal: what the parameter observer counts as a change. */
inline bool sameToTwoDecimals (float a, float b)
{
    return truncatedMultiple (a, 100.0f) == truncatedMultiple (b, 100.0f);
}

} // namespace ostrel::detail
