/*
 * Folds integers into a closed range and turns reals into ints without overflow. wrapIntoRange and
 * both truncateToInt overloads only forward, to a 64-bit wrap and to a shared template. No state
 * is kept.
 */
#include <dsp/musictheory/Utilities.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

namespace ostrel::MusicTheory
{

namespace detail
{
int wrapIntoRange64 (std::int64_t value, int low, int high)
{
    jassert (low <= high);
    const std::int64_t size = static_cast<std::int64_t> (high) - low + 1;
    // An inverted range such as 5..4 has size 0, which would divide by zero below.
    if (size <= 0)
        return low;

    std::int64_t offset = (value - low) % size;
    // The remainder takes the sign of the dividend: -13 into 0..11 leaves -1, and adding 12 gives
    // 11.
    if (offset < 0)
        offset += size;
    return static_cast<int> (low + offset);
}

int saturateToInt (std::int64_t value) noexcept
{
    constexpr auto lowest = static_cast<std::int64_t> (std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<std::int64_t> (std::numeric_limits<int>::max());
    jassert (value >= lowest && value <= highest);
    return static_cast<int> (value < lowest ? lowest : (value > highest ? highest : value));
}
} // namespace detail

int wrapIntoRange (int value, int low, int high)
{
    return detail::wrapIntoRange64 (value, low, high);
}

int modulo12 (int value)
{
    constexpr int octave = 12;
    // For -12 the inner sum is 12, which the second remainder turns into 0.
    return value < 0 ? ((value % octave) + octave) % octave : value % octave;
}

namespace
{
template <typename Real> int truncateRealToInt (Real value)
{
    if (std::isnan (value))
        return 0;
    // Compare in double: every int is exactly representable there.
    const double truncated = std::trunc (static_cast<double> (value));
    // Casting a double outside the int range is undefined, so both ends, infinities included, are
    // settled before the cast.
    if (truncated <= static_cast<double> (std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (truncated >= static_cast<double> (std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int> (truncated);
}
} // namespace

int truncateToInt (float value)
{
    return truncateRealToInt (value);
}

int truncateToInt (double value)
{
    return truncateRealToInt (value);
}

} // namespace ostrel::MusicTheory
