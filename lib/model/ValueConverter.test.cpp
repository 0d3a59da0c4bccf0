/*
 * Runs the converters with known inputs and compares the results, in both directions and at the
 * edges: failed reads, rounding, clamping and sign handling. Two call forms are used. A variable
 * as second argument picks the form that returns a success flag and writes into the variable,
 * while a literal or temporary picks the form that returns the value. Start values such as 999 or
 * 7 differ from the expected results, so a converter that left its output untouched would be
 * noticed.
 */
#include <model/ValueConverter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TEST (StringConverter, TextToNumber)
{
    struct Case
    {
        const char* text;
        bool fullMatch;
        bool ok;
        int value;
    };
    // Leading white space is skipped by the stream, so " 42" passes a full match, whereas "42 "
    // leaves a character behind and fails. A failed full match still delivers the 42 that was
    // read.
    const Case cases[] = {
        {" 42", true, true, 42}, {"42 ", true, false, 42}, {"42abc", true, false, 42},
        {"abc", true, false, 0}, {"42 ", false, true, 42}, {"42abc", false, true, 42},
        {"", true, false, 0},    {"", false, false, 0},    {"-17", true, true, -17},
        {"+8", true, true, 8},   {"   ", false, false, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("'") + c.text + "' full match " + (c.fullMatch ? "on" : "off"));
        const ostrel::StringConverter<int> converter (c.fullMatch);
        int value = 999;
        // For "abc" the flag is false and value becomes 0 rather than staying 999, because convert
        // assigns its own zero-initialised number before it looks at the stream state.
        EXPECT_EQ (converter.convert (c.text, value), c.ok);
        EXPECT_EQ (value, c.value);
        EXPECT_EQ (converter.convert (std::string (c.text), 555), c.value) << "the convenience form";
    }

    const ostrel::StringConverter<double> doubles (true);
    double d = 0;
    EXPECT_TRUE (doubles.convert ("2.5e-3", d));
    EXPECT_EQ (d, 2.5e-3);
    // Reading stops at the comma with 1 already read; the full match then fails on the leftover
    // ",5", and d keeps the 1.
    EXPECT_FALSE (doubles.convert ("1,5", d)) << "the classic locale has no decimal comma";
    EXPECT_EQ (d, 1.0);
}

TEST (StringConverter, NumberToTextUsesPrecisionSixGeneralNotation)
{
    const ostrel::StringConverter<double> converter (false);
    std::string text;
    EXPECT_TRUE (converter.convertBack (0.1, text));
    EXPECT_EQ (text, "0.1");
    // Seven integer digits exceed the six significant ones, so general notation switches to an
    // exponent and rounds 1.234567 to 1.23457.
    converter.convertBack (1234567.0, text);
    EXPECT_EQ (text, "1.23457e+06");
    EXPECT_EQ (converter.convertBack (-2.5, std::string ("unused")), "-2.5");

    const ostrel::StringConverter<int> ints (false);
    EXPECT_EQ (ints.convertBack (1234567, std::string()), "1234567") << "no digit grouping";
}

// Decimals are maxCharacters minus integer digits, sign and point, held within 0..maxDecimals. For
// 123.456 and 5 characters that is 5 - 3 - 1 = 1, giving "123.5"; for 12345.6 it is -1, raised to
// 0. The digits are counted before rounding, so 9.999 in 4 characters gets two decimals and
// becomes the five characters "10.00". With no decimals, 2.5 is an exact tie and rounds to the
// even 2.
TEST (NumericStringConverter, FitsTheTextIntoMaxCharacters)
{
    struct Case
    {
        int maxDecimals;
        bool showPositiveSign;
        int maxCharacters;
        float value;
        const char* text;
    };
    // Known values: 3.14159 is a number to format here, not pi.
    const Case cases[] = {
        {2, false, 5, 3.14159f, "3.14"},   {2, false, 5, 123.456f, "123.5"}, {2, false, 5, 12345.6f, "12346"},
        {2, false, 5, -3.14159f, "-3.14"}, {2, true, 5, 3.14159f, "+3.14"},  {2, true, 5, 0.0f, "0.00"},
        {2, false, 4, 9.999f, "10.00"},    {4, false, 10, 0.5f, "0.5000"},   {0, false, 10, 2.5f, "2"},
        {2, false, 5, 0.001f, "0.00"},     {2, true, 5, -1.5f, "-1.50"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const ostrel::NumericStringConverter<float> converter (c.maxDecimals, c.showPositiveSign, false,
                                                               c.maxCharacters);
        std::string text;
        EXPECT_TRUE (converter.convertBack (c.value, text));
        EXPECT_EQ (text, c.text);
    }

    // Precision and fixed notation have no effect on integers, so the two allowed decimals don't
    // show. The plus sign does, except for 0.
    const ostrel::NumericStringConverter<int> ints (2, true, false, 5);
    EXPECT_EQ (ints.convertBack (5, std::string()), "+5");
    EXPECT_EQ (ints.convertBack (0, std::string()), "0");
    EXPECT_EQ (ints.convertBack (-5, std::string()), "-5");

    const ostrel::NumericStringConverter<double> strict (2, false, true, 8);
    double d = 0;
    EXPECT_FALSE (strict.convert ("1.5 ", d)) << "full match goes to the base";
    EXPECT_EQ (d, 1.5);
}

TEST (MultiplyingConverter, ScalesAndDividesTowardZero)
{
    const ostrel::MultiplyingConverter<int> ints (3);
    EXPECT_EQ (ints.convert (7, 0), 21);
    // 7 / 3 is 2.33 and -7 / 3 is -2.33; both lose their fraction toward zero, so converting back
    // and forth does not restore an int that isn't a multiple of the factor.
    EXPECT_EQ (ints.convertBack (7, 0), 2);
    EXPECT_EQ (ints.convertBack (-7, 0), -2);

    const ostrel::MultiplyingConverter<double> doubles (0.5);
    double out = 0;
    EXPECT_TRUE (doubles.convert (3.0, out));
    EXPECT_EQ (out, 1.5);
    EXPECT_TRUE (doubles.convertBack (3.0, out));
    EXPECT_EQ (out, 6.0);
}

TEST (NormalisableRangeConverter, NormalisedToPlainAndBack)
{
    const ostrel::NormalisableRangeConverter<float> plain (10.0f, 20.0f, false);
    EXPECT_FLOAT_EQ (plain.convert (0.25f, 0.0f), 12.5f);
    EXPECT_FLOAT_EQ (plain.convertBack (15.0f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (plain.convertBack (30.0f, 0.0f), 1.0f) << "the range clamps";

    const ostrel::NormalisableRangeConverter<float> inverted (10.0f, 20.0f, true);
    // Inverted, convert takes the plain value: 15 lies halfway between 10 and 20 and gives 0.5.
    EXPECT_FLOAT_EQ (inverted.convert (15.0f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (inverted.convertBack (0.25f, 0.0f), 12.5f);

    // A skewed range keeps its skew: 0.5 maps to start + span * 0.5^(1/skew).
    const juce::NormalisableRange<double> skewed (0.0, 100.0, 0.0, 0.5);
    const ostrel::NormalisableRangeConverter<double> withSkew (skewed, false);
    // With skew 0.5 the exponent is 2, so 0.5 becomes 0.25 of the span of 100, which is 25.
    EXPECT_NEAR (withSkew.convert (0.5, 0.0), 100.0 * 0.25, 1e-9);
}

TEST (LogarithmicConverter, MapsDecadesAndClamps)
{
    const ostrel::LogarithmicConverter<double> hz (20.0, 20000.0, 0.0, 1.0);
    // 20 to 20000 spans three decades, so the middle position lies 1.5 decades above 20, at about
    // 632.46.
    EXPECT_NEAR (hz.convert (0.5, 0.0), 20.0 * std::pow (10.0, 1.5), 1e-9);
    EXPECT_NEAR (hz.convertBack (20.0 * std::pow (10.0, 1.5), 0.0), 0.5, 1e-12);
    EXPECT_NEAR (hz.convert (0.0, 0.0), 20.0, 1e-9);
    EXPECT_NEAR (hz.convert (1.0, 0.0), 20000.0, 1e-6);

    const ostrel::LogarithmicConverter<float> f (20.0f, 20000.0f, 0.0f, 1.0f);
    EXPECT_NEAR (f.convert (0.5f, 0.0f), 632.4555f, 1e-3f);
    EXPECT_NEAR (f.convertBack (632.46f, 0.0f), 0.5f, 1e-5f);
    // Position -1 would give 20 * 10^-3 = 0.02 and position 2 would give 20 * 10^6; both are
    // brought back to the nearer bound.
    EXPECT_EQ (f.convert (-1.0f, 0.0f), 20.0f);
    EXPECT_EQ (f.convert (2.0f, 0.0f), 20000.0f);
    EXPECT_EQ (f.convertBack (1.0f, 7.0f), 0.0f) << "a negative result is raised to the normalised minimum";
    EXPECT_EQ (f.convertBack (1.0e6f, 7.0f), 1.0f);

    const ostrel::LogarithmicConverter<int> ints (20, 20000, 0, 100);
    EXPECT_EQ (ints.convert (50, 0), 632) << "20 * 10^1.5 = 632.46, truncated";
    // log10 (632 / 20) is about 1.49969, and a third of that times 100 is 49.99. The int round
    // trip 50, 632, 49 therefore loses one step.
    EXPECT_EQ (ints.convertBack (632, 0), 49) << "49.99..., truncated";
    // The unclamped result is 20 * 10^30, far too large for an int, so the clamp has to come
    // before the conversion to int.
    EXPECT_EQ (ints.convert (1000, 0), 20000) << "far beyond the range still clamps";

    // Equal bounds span zero decades, so each position yields 50. The reverse direction is left
    // out here because it divides by those decades.
    const ostrel::LogarithmicConverter<float> flat (50.0f, 50.0f, 0.0f, 1.0f);
    EXPECT_EQ (flat.convert (0.3f, 0.0f), 50.0f);
    EXPECT_EQ (flat.convert (0.9f, 0.0f), 50.0f);
}

TEST (ValueConverterWithDefault, UsesTheCustomConverterOnlyWhileOneIsSet)
{
    ostrel::ValueConverterWithDefault<float, float> converter (
        std::make_unique<ostrel::MultiplyingConverter<float>> (2.0f));
    float out = 0;
    EXPECT_TRUE (converter.convert (3.0f, out));
    EXPECT_EQ (out, 6.0f);
    EXPECT_EQ (converter.convertBack (3.0f, 0.0f), 1.5f);

    converter.setCustomConverter (std::make_unique<ostrel::MultiplyingConverter<float>> (10.0f));
    EXPECT_EQ (converter.convert (3.0f, 0.0f), 30.0f);
    EXPECT_EQ (converter.convertBack (30.0f, 0.0f), 3.0f);

    // The default converter stays owned while a custom one is set, so null brings the factor 2
    // back without building anything anew.
    converter.setCustomConverter (nullptr);
    EXPECT_EQ (converter.convert (3.0f, 0.0f), 6.0f);
}

} // namespace
