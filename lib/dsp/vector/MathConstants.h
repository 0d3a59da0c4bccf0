#pragma once

// The circle constants in the precision of the caller's arithmetic, in one place, so that every
// library rounds them alike (the float values are the nearest floats to the exact ones).

namespace ostf
{
template <typename T> struct MathConstants
{
    static constexpr T pi = static_cast<T> (3.141592653589793238462643383279502884L);
    static constexpr T twoPi = static_cast<T> (6.283185307179586476925286766559005768L);
    static constexpr T halfPi = static_cast<T> (1.570796326794896619231321691639751442L);
    static constexpr T invTwoPi = static_cast<T> (0.159154943091895335768883763372514362L);
};
} // namespace ostf
