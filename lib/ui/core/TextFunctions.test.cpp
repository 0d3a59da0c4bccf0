/*
 * Checks the decibel conversions, the meter text at its limits, the comparison by cut-off
 * decimals, and fonts built from static descriptions.
 */
#include "TextFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace ostrel;

TEST (LevelText, DecibelsAndTheMeterTextAtItsLimits)
{
    EXPECT_FLOAT_EQ (gainToDecibels (0.5f), -6.0206f);
    EXPECT_FLOAT_EQ (gainToDecibels (10.0f), 20.0f);
    EXPECT_TRUE (std::isinf (gainToDecibels (0.0f)) && gainToDecibels (0.0f) < 0.0f);
    EXPECT_FLOAT_EQ (decibelsToGain (-20.0f), 0.1f);
    EXPECT_FLOAT_EQ (decibelsToGain (6.0206f), 2.0f);

    struct Case
    {
        float value;
        int decimals;
        const char* text;
    };
    // The range is -60 to 0. The minimum itself already prints "-", while the maximum still prints
    // its number and 0.001 is the first row to give "Over". Without decimals -59.99 rounds to -60.
    const Case cases[] = {{-60.0f, 1, "-"},        {-61.0f, 1, "-"},    {0.0f, 1, "0.0"},
                          {-12.345f, 2, "-12.35"}, {0.001f, 1, "Over"}, {-59.99f, 0, "-60"},
                          {-3.0f, 3, "-3.000"}};
    for (const auto& c : cases)
        EXPECT_EQ (levelToText (c.value, -60.0f, 0.0f, c.decimals), c.text) << c.value;
}

TEST (LevelText, ValuesAgreeInTheirFirstDecimalsCutOffNotRounded)
{
    struct Case
    {
        float a, b;
        int decimals;
        bool equal;
    };
    // With two decimals 1.234 and 1.236 become 123.4 and 123.6, both cut to 123. 1.19 and 1.21 lie
    // closer than 0.1 but cut to 11 and 12. Cutting goes towards zero, so -0.5 and 0.5 agree. The
    // last row scales to 3e16, far beyond an int.
    const Case cases[] = {{1.234f, 1.236f, 2, true}, {1.234f, 1.236f, 3, false}, {1.19f, 1.21f, 1, false},
                          {2.0f, 2.9f, 0, true},     {-0.5f, 0.5f, 0, true},     {3.0e12f, 3.0e12f, 4, true}};
    for (const auto& c : cases)
        EXPECT_EQ (areEqualToDecimals (c.a, c.b, c.decimals), c.equal)
            << c.a << " " << c.b << " " << c.decimals;
}

TEST (LevelText, FontsComeFromTheirDescription)
{
    static constexpr FontDescription heading{"Roboto", "Bold", 18.0f};
    const auto font = makeFont (heading);
    EXPECT_EQ (font.getTypefaceName(), "Roboto");
    EXPECT_EQ (font.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (font.getHeight(), 18.0f);
    // makeFont passes the height on unchanged; the limit of 10000 comes from juce::Font.
    EXPECT_FLOAT_EQ (makeFont ({"Roboto", "Regular", 50000.0f}).getHeight(), 10000.0f);
}

} // namespace
