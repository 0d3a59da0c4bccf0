/*
 * Checks range wrapping and truncation with GoogleTest. One table pins wrapping at range edges and
 * at the int limits, a sweep compares it and modulo12 with a floor-based formula, and the last
 * test covers rounding toward zero, saturation and NaN.
 */
#include <dsp/musictheory/Utilities.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace ostrel::MusicTheory
{
namespace
{

TEST (WrapIntoRange, WrapsCongruentlyIntoTheClosedRange)
{
    struct Case
    {
        int value, low, high, expected;
    };
    const Case cases[] = {
        {-1, 0, 11, 11},     {-12, 0, 11, 0}, {12, 0, 11, 0}, {-13, 0, 11, 11}, {5, 0, 11, 5},
        {7, -5, 6, -5},      {-6, -5, 6, 6},  {6, -5, 6, 6},  {-5, -5, 6, -5},  {8, 1, 7, 1},
        {0, 1, 7, 7},        {-7, 0, 6, 0},   {3, 3, 3, 3},   {-100, 3, 3, 3},  {25, 0, 11, 1},
        {INT_MIN, 0, 11, 4}, // -2^31 = -178956971 * 12 + 4
        {INT_MAX, 0, 11, 7}, // 2^31 - 1 = 178956970 * 12 + 7
    };
    for (const auto& c : cases)
        EXPECT_EQ (wrapIntoRange (c.value, c.low, c.high), c.expected)
            << c.value << " into " << c.low << ".." << c.high;
}

TEST (WrapIntoRange, AgreesWithFlooredModuloEverywhereNearZero)
{
    for (int value = -50; value <= 50; ++value)
    {
        const int size = 12;
        // Floor rounds the quotient down, so -1 gives -1 - 12 * -1 = 11, where integer division
        // would leave -1.
        const int floored = value - size * static_cast<int> (std::floor (value / static_cast<double> (size)));
        EXPECT_EQ (wrapIntoRange (value, 0, 11), floored);
        // Adding 5 moves the start of the range to 0: a floored 7 becomes 12 % 12 - 5 = -5, while
        // 6 stays 6.
        EXPECT_EQ (wrapIntoRange (value, -5, 6), (floored + 5) % size - 5) << value;
        EXPECT_EQ (modulo12 (value), floored) << value;
    }
}

TEST (TruncateToInt, DropsTheFractionTowardZero)
{
    EXPECT_EQ (truncateToInt (2.9f), 2);
    EXPECT_EQ (truncateToInt (-2.9f), -2);
    EXPECT_EQ (truncateToInt (-0.5), 0);
    EXPECT_EQ (truncateToInt (1.0e12), INT_MAX);
    EXPECT_EQ (truncateToInt (-1.0e12), INT_MIN);
    EXPECT_EQ (truncateToInt (std::nan ("")), 0);
}

} // namespace
} // namespace ostrel::MusicTheory
