#pragma once

#include <cstdint>

namespace ostrel::MusicTheory
{

/** Wraps value into the closed range low..high (low <= high), keeping it congruent modulo the range's
    size: -1 into 0..11 gives 11, 7 into -5..6 gives -5. */
int wrapIntoRange (int value, int low, int high);

/** Any value wrapped into 0..11. */
int modulo12 (int value);

/** Drops the fraction toward zero; values beyond the int range saturate and NaN gives 0. */
int truncateToInt (float value);
int truncateToInt (double value);

namespace detail
{
/** wrapIntoRange on a 64-bit value, for sums of user-supplied counts that could overflow an int. */
int wrapIntoRange64 (std::int64_t value, int low, int high);

/** Interval-number steps and their inverse (0 steps make a unison, never "no number"). */
constexpr std::int64_t numberToSteps (std::int64_t number) noexcept
{
    return number > 0 ? number - 1 : (number < 0 ? number + 1 : 0);
}

constexpr std::int64_t stepsToNumber (std::int64_t steps) noexcept
{
    return steps >= 0 ? steps + 1 : steps - 1;
}

/** Narrows a 64-bit intermediate back to int; out-of-range values saturate instead of wrapping. */
int saturateToInt (std::int64_t value) noexcept;
} // namespace detail

} // namespace ostrel::MusicTheory
