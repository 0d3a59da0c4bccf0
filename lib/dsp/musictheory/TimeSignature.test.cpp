/*
 * Checks note value arithmetic, dots and tolerance, then the denominators and bar lengths of time
 * signatures built on them. Many expected values are sums of a few powers of two, which a float
 * holds exactly, so those tests compare with plain equality. The tolerant float comparison is kept
 * for bar lengths, where values such as 1/3 and 0.4 bring in rounding.
 */
#include <dsp/musictheory/Exceptions.h>
#include <dsp/musictheory/TimeSignature.h>

#include <gtest/gtest.h>

namespace ostrel::MusicTheory
{
namespace
{

TEST (NoteValue, FactoriesGiveFractionsOfAWholeNote)
{
    struct Case
    {
        NoteValue value;
        float expected;
    };
    // Compares raw floats through getValue(), because NoteValue equality would hide an error below
    // 1e-5.
    const Case cases[] = {
        {NoteValue::quadrupleWhole(), 4.0f},
        {NoteValue::doubleWhole(), 2.0f},
        {NoteValue::whole(), 1.0f},
        {NoteValue::half(), 0.5f},
        {NoteValue::quarter(), 0.25f},
        {NoteValue::eighth(), 0.125f},
        {NoteValue::sixteenth(), 0.0625f},
        {NoteValue::thirtySecond(), 0.03125f},
        {NoteValue::sixtyFourth(), 0.015625f},
        {NoteValue::hundredTwentyEighth(), 0.0078125f},
        {NoteValue::twoHundredFiftySixth(), 0.00390625f},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.value.getValue(), c.expected);
}

TEST (NoteValue, EqualityHasAToleranceButOrderingIsExact)
{
    const NoteValue quarter = NoteValue::quarter();
    // About 5e-6 above a quarter: inside the 1e-5 tolerance, so equal, yet many float steps away,
    // so the exact < still sees it as larger. Both can therefore be true of one pair.
    const NoteValue nearlyQuarter (0.25000001f + 5.0e-6f);
    EXPECT_TRUE (quarter == nearlyQuarter);
    EXPECT_FALSE (quarter != nearlyQuarter);
    EXPECT_TRUE (quarter < nearlyQuarter);
    // A difference of 2e-5 lies outside the tolerance.
    EXPECT_FALSE (quarter == NoteValue (0.25f + 2.0e-5f));
    EXPECT_TRUE (NoteValue (1.0f / 3.0f) == NoteValue (0.333333f));
}

TEST (NoteValue, Arithmetic)
{
    EXPECT_EQ ((NoteValue::quarter() + NoteValue::eighth()).getValue(), 0.375f);
    EXPECT_EQ ((NoteValue::quarter() - NoteValue::eighth()).getValue(), 0.125f);
    EXPECT_EQ ((NoteValue::quarter() * 2.0f).getValue(), 0.5f);
    EXPECT_EQ ((NoteValue::quarter() / 2.0f).getValue(), 0.125f);
    // Dividing by another NoteValue gives a plain count, here 1 / 0.125 = 8, whereas dividing by a
    // float gives a new NoteValue.
    EXPECT_EQ (NoteValue::whole() / NoteValue::eighth(), 8.0f);
    // Zero results are refused along with negative ones, so equal operands and a zero factor both
    // throw.
    EXPECT_THROW ((void)(NoteValue::quarter() - NoteValue::quarter()), InvalidArgumentException);
    EXPECT_THROW ((void)(NoteValue::quarter() * 0.0f), InvalidArgumentException);
    EXPECT_THROW ((void)(NoteValue::quarter() / -2.0f), InvalidArgumentException);
}

TEST (NoteValue, Dots)
{
    struct Case
    {
        int numDots;
        float expected; // quarter with that many dots
    };
    // Four dots give 0.25 x (15/16 + 1) = 0.484375. With no dots the value stays as it was.
    const Case cases[] = {{0, 0.25f}, {1, 0.375f}, {2, 0.4375f}, {3, 0.46875f}, {4, 0.484375f}};
    for (const auto& c : cases)
    {
        // addDots changes the object itself, so a fresh quarter is needed for each case.
        NoteValue value = NoteValue::quarter();
        value.addDots (c.numDots);
        EXPECT_EQ (value.getValue(), c.expected) << c.numDots;
    }

    // The fixed-factor methods must agree with addDots for one and two dots. The triple dot starts
    // from a half: 0.5 x 1.875 = 0.9375.
    NoteValue dotted = NoteValue::quarter();
    dotted.dot();
    EXPECT_EQ (dotted.getValue(), 0.375f);
    NoteValue doubleDotted = NoteValue::quarter();
    doubleDotted.doubleDot();
    EXPECT_EQ (doubleDotted.getValue(), 0.4375f);
    NoteValue tripleDotted = NoteValue::half();
    tripleDotted.tripleDot();
    EXPECT_EQ (tripleDotted.getValue(), 0.9375f);
}

TEST (TimeSignature, DenominatorBarLengthAndEquality)
{
    struct Case
    {
        TimeSignature signature;
        int numerator, denominator;
        float barLength;
    };
    // The default signature has no beats, so its bar length is 0, but its whole-note beat still
    // gives a denominator of 1. Negative note values are accepted, and their denominator keeps the
    // sign.
    const Case cases[] = {
        {TimeSignature(), 0, 1, 0.0f},
        {TimeSignature::fourFour(), 4, 4, 1.0f},
        {TimeSignature::commonTime(), 4, 4, 1.0f},
        {TimeSignature::twoTwo(), 2, 2, 1.0f},
        {TimeSignature::cutTime(), 2, 2, 1.0f},
        {TimeSignature::twoFour(), 2, 4, 0.5f},
        {TimeSignature::threeTwo(), 3, 2, 1.5f},
        {TimeSignature::threeFour(), 3, 4, 0.75f},
        {TimeSignature::threeEight(), 3, 8, 0.375f},
        {TimeSignature::fiveEight(), 5, 8, 0.625f},
        {TimeSignature::sixEight(), 6, 8, 0.75f},
        {TimeSignature::sevenEight(), 7, 8, 0.875f},
        {TimeSignature::nineEight(), 9, 8, 1.125f},
        {TimeSignature::twelveEight(), 12, 8, 1.5f},
        {TimeSignature (3, NoteValue (1.0f / 3.0f)), 3, 3, 1.0f},
        {TimeSignature (5, NoteValue (0.4f)), 5, 3, 2.0f},    // 2.5: halves go away from zero
        {TimeSignature (1, NoteValue (-0.4f)), 1, -3, -0.4f}, // -2.5
        {TimeSignature (4, NoteValue (0.0f)), 4, 0, 0.0f},    // no representable denominator
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.signature.getNumerator(), c.numerator);
        EXPECT_EQ (c.signature.getDenominator(), c.denominator) << c.numerator;
        // Allows a few float steps of error, since products such as 3 x 1/3 are rounded.
        EXPECT_FLOAT_EQ (c.signature.getBarLength(), c.barLength) << c.numerator;
    }

    EXPECT_EQ (TimeSignature (4, NoteValue (0.25000001f)), TimeSignature::fourFour());
    // Both bars last 0.75 of a whole note, but the numerators 6 and 3 differ, so only
    // hasSameBarLength treats them alike.
    EXPECT_NE (TimeSignature::sixEight(), TimeSignature::threeFour());
    EXPECT_TRUE (TimeSignature::sixEight().hasSameBarLength (TimeSignature::threeFour()));
    EXPECT_FALSE (TimeSignature::sixEight().hasSameBarLength (TimeSignature::fourFour()));
    EXPECT_EQ (TimeSignature().getNoteValue(), NoteValue::whole());
}

} // namespace
} // namespace ostrel::MusicTheory
