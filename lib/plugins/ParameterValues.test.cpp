/*
 * Pins down the small value helpers behind parameter handling with tables of inputs and exact
 * results: comparison by truncated decimals, distances between values, and conversion between list
 * index and text. The tests share no state and need no JUCE set-up.
 */
#include <plugins/Distance.h>
#include <plugins/StringListConverter.h>
#include <plugins/ValueComparison.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{

TEST (ValueComparison, TruncatedMultiplesAndTheirLimits)
{
    // The result expected whenever the product does not fit an int, infinity and NaN included.
    constexpr int outside = std::numeric_limits<int>::min();
    struct Case
    {
        float value, factor;
        int expected;
    };
    // Products are cut towards zero, so -0.99 gives 0. The product 214748360 lies between two
    // floats 16 apart and rounds to 214748352. 3.0e38 times 1000 overflows to infinity.
    const Case cases[] = {
        {0.509f, 100.0f, 50},
        {0.511f, 100.0f, 51},
        {0.5004f, 1000.0f, 500},
        {-0.509f, 100.0f, -50},
        {-0.0099f, 100.0f, 0},
        {21474836.0f, 10.0f, 214748352},
        {3.0e7f, 100.0f, outside},
        {-3.0e7f, 100.0f, outside},
        {3.0e38f, 1000.0f, outside},
        {std::numeric_limits<float>::infinity(), 100.0f, outside},
        {std::numeric_limits<float>::quiet_NaN(), 100.0f, outside},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ostrel::detail::truncatedMultiple (c.value, c.factor), c.expected)
            << c.value << " x " << c.factor;

    // Two values beyond the range compare equal, as the processor's conversion makes them.
    EXPECT_TRUE (ostrel::detail::sameToTwoDecimals (3.0e7f, -5.0e8f));
    // Cutting, not closeness, decides: 500.1 and 500.9 both give 500, while 500.9 and 501.1 are
    // nearer but give 500 and 501.
    EXPECT_TRUE (ostrel::detail::sameToThreeDecimals (0.5001f, 0.5009f));
    EXPECT_FALSE (ostrel::detail::sameToThreeDecimals (0.5009f, 0.5011f));
}

TEST (Distance, StringsCountDifferingCharactersAndLengths)
{
    struct Case
    {
        const char* a;
        const char* b;
        double expected;
    };
    // For Mix and mIxer, two case differences add 0.5 each and two extra characters add 2, which
    // makes 3. Halves are exact in a double, so plain equality works.
    const Case cases[] = {
        {"", "", 0.0},         {"gain", "gain", 0.0},  {"gain", "Gain", 0.5},  {"gain", "GAIN", 2.0},
        {"gain", "pain", 1.0}, {"gain", "gains", 1.0}, {"gains", "gain", 1.0}, {"gain", "", 4.0},
        {"Mix", "mIxer", 3.0}, {"a1", "A2", 1.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ostrel::getDistance (std::string (c.a), std::string (c.b)), c.expected)
            << c.a << " / " << c.b;
}

TEST (Distance, NumbersGiveTheSecondMinusTheFirst)
{
    // The literal's type picks the overload: double here, then float, then unsigned int.
    EXPECT_EQ (ostrel::getDistance (3.0, 1.0), -2.0);
    EXPECT_EQ (ostrel::getDistance (1.5f, 4.0f), 2.5);
    EXPECT_EQ (ostrel::getDistance (5u, 2u), -3.0) << "no unsigned wrap-around";
    EXPECT_EQ (ostrel::getDistance (0u, 4294967295u), 4294967295.0);
}

TEST (StringListConverter, IndexToTextAndBack)
{
    // The repeated text makes the way back ambiguous: index 1 and index 3 both read mid.
    const ostrel::StringListConverter converter ({"low", "mid", "high", "mid"});
    std::string text = "unchanged";
    EXPECT_TRUE (converter.convert (1, text));
    EXPECT_EQ (text, "mid");

    // With four entries, 4 is the first index past the end.
    for (const int outside : {4, -1, std::numeric_limits<int>::max()})
    {
        text = "unchanged";
        EXPECT_FALSE (converter.convert (outside, text)) << outside;
        EXPECT_EQ (text, "unchanged");
    }

    // A value no lookup returns, so an output left untouched on failure can be told from a written
    // one.
    int index = -7;
    EXPECT_TRUE (converter.convertBack ("mid", index));
    EXPECT_EQ (index, 1) << "the first equal text";
    index = -7;
    EXPECT_FALSE (converter.convertBack ("Mid", index));
    EXPECT_EQ (index, -7);

    const ostrel::StringListConverter empty;
    EXPECT_FALSE (empty.convert (0, text));
    EXPECT_FALSE (empty.convertBack ("", index));
}

} // namespace
