/*
 * Runs both validations over tables of inputs and compares the whole result: validity, whether a
 * correction is offered, and the corrected value of rejected inputs. One generic checker handles
 * numbers and text and calls validate through the base class; a few single cases and the
 * descriptions are tested directly.
 */
#include <model/Validation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

template <typename T> struct Expect
{
    T input;
    bool valid;
    bool hasCorrection;
    T corrected;
};

template <typename T>
void check (const ostrel::Validation<T>& validation, const std::vector<Expect<T>>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.input));
        const auto result = validation.validate (c.input);
        EXPECT_EQ (result.isValid, c.valid);
        EXPECT_EQ (result.hasCorrection, c.hasCorrection);
        // For valid inputs the replacement has no meaning, so the last field of such a row is not
        // compared.
        if (!c.valid)
        {
            EXPECT_EQ (result.correctedValue, c.corrected);
        }
    }
}

TEST (MinMaxValidation, RejectsClampsOrWrapsAround)
{
    check<int> (ostrel::MinMaxValidation<int> (0, 10, 1),
                {{-5, false, true, 0}, {15, false, true, 10}, {0, true, false, 0}, {10, true, false, 0}});
    check<int> (ostrel::MinMaxValidation<int> (0, 10, 2), {{-5, false, true, 10}, {15, false, true, 0}});
    // Any mode other than 0 and 1 wraps around, so 7 behaves like 2.
    check<int> (ostrel::MinMaxValidation<int> (0, 10, 7), {{-5, false, true, 10}, {15, false, true, 0}});
    // Mode 0 still fills in the opposite bound, but marks it as not offered.
    check<int> (ostrel::MinMaxValidation<int> (0, 10, 0), {{-5, false, false, 10}, {15, false, false, 0}});

    // Bounds the wrong way round: the minimum test comes first.
    check<int> (ostrel::MinMaxValidation<int> (10, 0, 1), {{5, false, true, 10}, {-1, false, true, 10}});

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both comparisons with a NaN are false, so it passes as in range.
    EXPECT_TRUE (ostrel::MinMaxValidation<double> (0, 1, 1).validate (nan).isValid);
    check<float> (ostrel::MinMaxValidation<float> (0.0f, 1.0f, 1), {{1.5f, false, true, 1.0f}});
}

TEST (MinMaxValidation, DescribesItsBounds)
{
    EXPECT_EQ (ostrel::MinMaxValidation<int> (1, 10, 0).describe(), "min 1, max 10");
    EXPECT_EQ (ostrel::MinMaxValidation<float> (0.0f, 1.0f, 0).describe(), "min 0.000, max 1.000");
    // The third decimal is rounded, .5678 to .568, and the thousands are not grouped.
    EXPECT_EQ (ostrel::MinMaxValidation<double> (-2.5, 1234.5678, 0).describe(), "min -2.500, max 1234.568");
}

TEST (AllowedValuesValidation, CorrectsToTheNearestAllowedValue)
{
    check<int> (ostrel::AllowedValuesValidation<int> (std::vector<int>{1, 5, 10}, true),
                {{5, true, false, 0},
                 {4, false, true, 5},
                 {8, false, true, 10},
                 {100, false, true, 10},
                 {-3, false, true, 1},
                 {3, false, true, 1}}); // equally near to 1 and 5: the first wins
    // Without correction the result carries the default value 0, although 5 is near.
    check<int> (ostrel::AllowedValuesValidation<int> (std::vector<int>{1, 5, 10}, false),
                {{4, false, false, 0}});
    check<int> (ostrel::AllowedValuesValidation<int> (std::vector<int>{}, true), {{4, false, true, 0}});

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A distance from a NaN is itself a NaN and never less than the best so far, so the default 0
    // remains. 1.4 is 0.1 from 1.5 and 0.9 from 0.5.
    check<float> (ostrel::AllowedValuesValidation<float> (std::vector<float>{0.5f, 1.5f}, true),
                  {{nan, false, true, 0.0f}, {1.4f, false, true, 1.5f}});

    const ostrel::AllowedValuesValidation<double> labelled ({{0.25, "quarter"}, {0.5, "half"}}, true);
    EXPECT_EQ (labelled.validate (0.3).correctedValue, 0.25);
    EXPECT_EQ (labelled.describe(), "");
}

TEST (AllowedValuesValidation, TextsCompareByBytesWithHalfCostForCase)
{
    using TextValidation = ostrel::AllowedValuesValidation<std::string>;
    const TextValidation modes (
        std::vector<TextValidation::Entry>{{"Major", "major key"}, {"Minor", "minor key"}}, true);
    // "Mi" is three letters shorter than both entries; its i differs from the a of Major, which
    // adds 1.
    check<std::string> (modes, {{"Major", true, false, ""},
                                {"major", false, true, "Major"},   // 0.5 against 2.5
                                {"Mi", false, true, "Minor"},      // 3 against 4
                                {"", false, true, "Major"},        // 5 against 5: the first wins
                                {"MINOR", false, true, "Minor"}}); // 2 against 3
    EXPECT_EQ (modes.describe(), "");

    const ostrel::AllowedValuesValidation<std::string> strict (std::vector<std::string>{"a"}, false);
    // The equality test respects case, so A does not match a.
    check<std::string> (strict, {{"A", false, false, ""}});
}

} // namespace
