/*
 * Checks the conversions in both directions, first with no JUCE running and then with the displays
 * forced to known densities.
 */
#include "Millimetres.h"

#include "GestureTestWindow.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel;

// Far outside any display of the virtual screen.
const juce::Point<int> nowhere{-100000, -100000};

// A plain TEST without the window fixture, so no message manager exists and the density lookup
// returns its fallback.
TEST (Millimetres, WithoutDesktopAssume300DotsPerInch)
{
    EXPECT_NEAR (pixelsToMillimetres (100.0, {10, 10}), 8.4667, 1e-4); // 100 x 25.4 / 300
    EXPECT_NEAR (millimetresToPixels (8.4667, {10, 10}), 100.0, 1e-3);
}

struct MillimetresOnDisplay : gesturetest::GestureWindowTest
{
};

TEST_F (MillimetresOnDisplay, ConvertAtTheDisplayDensityAndFallBackOffScreen)
{
    ASSERT_TRUE (hasDisplay);
    {
        gesturetest::ScopedDisplayDensity density (96.0, 1.0);
        EXPECT_NEAR (millimetresToPixels (5.0, {200, 200}), 18.8976, 1e-4); // 5 x 96 / 25.4
        EXPECT_NEAR (pixelsToMillimetres (96.0, {200, 200}), 25.4, 1e-9);
        // The override changes only the displays in the list, so a point outside them still gets
        // 300 dots per inch.
        EXPECT_NEAR (pixelsToMillimetres (100.0, nowhere), 8.4667, 1e-4);
        EXPECT_NEAR (millimetresToPixels (25.4, nowhere), 300.0, 1e-9);
    }
    {
        // Logical pixels of a doubled display cover twice the physical length.
        gesturetest::ScopedDisplayDensity density (192.0, 2.0);
        EXPECT_NEAR (pixelsToMillimetres (96.0, {200, 200}), 25.4, 1e-9);
        EXPECT_NEAR (millimetresToPixels (25.4, {200, 200}), 96.0, 1e-9);
    }
}

} // namespace
