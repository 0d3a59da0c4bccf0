/*
 * Checks interval arithmetic, octave reduction, comparison and the named constants, mostly through
 * tables of inputs and hand-worked results. The number tests come first, because Interval's
 * operators build on Number's. Multiplication is also compared with a slow reference that repeats
 * the addition step by step. The later tests cover pairs of number and semitones, including what
 * happens to a none number and how ordering differs from equality.
 */
#include <dsp/musictheory/Interval.h>
#include <dsp/musictheory/TestPrinters.h>

#include <gtest/gtest.h>

#include <set>

namespace ostrel::MusicTheory
{
namespace
{

TEST (IntervalNumber, StepsCountLettersMovedInEitherDirection)
{
    struct Case
    {
        int value, steps;
    };
    // 0, 1 and -1 share zero steps; away from them the step count is one closer to zero than the
    // number, so 8 gives 7 and -8 gives -7.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {8, 7}, {13, 12}, {-1, 0}, {-2, -1}, {-8, -7}};
    for (const auto& c : cases)
        EXPECT_EQ (Interval::Number (c.value).getNumSteps(), c.steps) << c.value;

    EXPECT_EQ (Interval::Number(), Interval::Number::none);
    // Both move no letter, yet equality compares the stored values.
    EXPECT_NE (Interval::Number (1), Interval::Number (-1));

    // The position in this array is the expected value, so the order matters and the loop bound
    // below must match the last index.
    const Interval::Number* constants[] = {
        &Interval::Number::none,    &Interval::Number::unison,     &Interval::Number::second,
        &Interval::Number::third,   &Interval::Number::fourth,     &Interval::Number::fifth,
        &Interval::Number::sixth,   &Interval::Number::seventh,    &Interval::Number::octave,
        &Interval::Number::ninth,   &Interval::Number::tenth,      &Interval::Number::eleventh,
        &Interval::Number::twelfth, &Interval::Number::thirteenth,
    };
    for (int value = 0; value <= 13; ++value)
        EXPECT_EQ (constants[value]->getValue(), value);
}

TEST (IntervalNumber, ArithmeticGoesThroughSteps)
{
    using N = Interval::Number;
    // 2 + 2 steps make 4, which is number 5.
    EXPECT_EQ (N::third + N::third, N::fifth);
    // None contributes zero steps and so leaves the other operand as it is.
    EXPECT_EQ (N::none + N::fifth, N::fifth);
    EXPECT_EQ (N::third - N::third, N::unison);
    // 3 - 4 = -1 step, and a negative step count moves one further from zero to become a number:
    // -2.
    EXPECT_EQ (N::fourth - N::fifth, N (-2));
    EXPECT_EQ (N::octave + N::octave, N (15));
    EXPECT_EQ (-N::none, N::none);
    EXPECT_EQ (-N::unison, N (-1));
    // Downwards works as a mirror image: -2 + -2 = -4 steps, number -5.
    EXPECT_EQ (N (-3) + N (-3), N (-5));
    // Ordering uses the raw value, so none sorts between the downward and the upward numbers.
    EXPECT_TRUE (N (-2) < N::none);
    EXPECT_TRUE (N::ninth >= N::octave);
}

/** The repeated addition that defines multiplication, written out as a reference. */
Interval::Number multiplyByRepeatedAddition (Interval::Number number, int factor)
{
    if (factor == 0)
        return Interval::Number::unison;
    const int count = factor < 0 ? -factor : factor;
    Interval::Number product = number;
    // Starts at 1 because product already holds one copy. With a count of 1 the loop never runs,
    // which is how none stays none here.
    for (int i = 1; i < count; ++i)
    {
        // Adds through getNumSteps() and not operator+, so the reference does not depend on the
        // addition operator.
        const int steps = product.getNumSteps() + number.getNumSteps();
        // Zero steps become 1, so after one pass the product can no longer be none.
        product = Interval::Number (steps >= 0 ? steps + 1 : steps - 1);
    }
    return factor < 0 ? -product : product;
}

TEST (IntervalNumber, MultiplicationMatchesRepeatedAddition)
{
    // The ranges take in none, both unisons, numbers past the octave in both directions, and
    // factors 0, 1 and -1, where the operator branches.
    for (int value = -9; value <= 9; ++value)
        for (int factor = -12; factor <= 12; ++factor)
            EXPECT_EQ (Interval::Number (value) * factor,
                       multiplyByRepeatedAddition (Interval::Number (value), factor))
                << value << " x " << factor;

    // none keeps being none only for factors 1 and -1; otherwise it behaves as a unison
    EXPECT_EQ (Interval::Number::none * 1, Interval::Number::none);
    EXPECT_EQ (Interval::Number::none * -1, Interval::Number::none);
    // 2 * 0 steps is 0 steps, which converts back to 1.
    EXPECT_EQ (Interval::Number::none * 2, Interval::Number::unison);
}

TEST (IntervalNumber, MultiplicationByALargeFactorIsImmediate)
{
    // A key-signature position read from a damaged file can be huge; this must not loop that often.
    EXPECT_EQ (Interval::Number::fifth * 100000000, Interval::Number (400000001));
    // 4 * 100000000 = 400000000 steps give 400000001, and the sign is applied last.
    EXPECT_EQ (Interval::Number::fifth * -100000000, Interval::Number (-400000001));
}

TEST (Interval, SumsDifferencesAndNegation)
{
    struct Case
    {
        Interval result, expected;
    };
    // Number and semitones are worked out separately: majorThird + minorThird is 2 + 2 steps and 4
    // + 3 semitones, giving (5, 7). Negating (0, 3) changes only the semitones, since none is its
    // own negative.
    const Case cases[] = {
        {Interval::majorThird + Interval::minorThird, Interval (5, 7)},
        {Interval::perfectFifth - Interval::majorThird, Interval (3, 3)},
        {Interval::perfectFourth - Interval::perfectFifth, Interval (-2, -2)},
        {Interval::perfectOctave + Interval::perfectOctave, Interval (15, 24)},
        {Interval::unison + Interval::unison, Interval::unison},
        {Interval (0, 0) + Interval::perfectFifth, Interval::perfectFifth},
        {-Interval::majorThird, Interval (-3, -4)},
        {-Interval (0, 3), Interval (0, -3)},
        {Interval::majorNinth - Interval::perfectOctave, Interval::majorSecond},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.result, c.expected);
}

TEST (Interval, MultiplicationScalesNumberAndSemitones)
{
    struct Case
    {
        Interval result, expected;
    };
    // perfectFifth * 3 is 12 steps and 21 semitones, hence (13, 21). Factor 0 gives (1, 0) even
    // for (0, 5), whose number is none.
    const Case cases[] = {
        {Interval::perfectOctave * 2, Interval (15, 24)},
        {Interval::perfectOctave * -1, Interval (-8, -12)},
        {Interval::perfectFifth * 3, Interval (13, 21)},
        {Interval::majorSixth * 1, Interval::majorSixth},
        {Interval::majorSixth * 0, Interval (1, 0)},
        {Interval (0, 5) * 0, Interval (1, 0)},
        {Interval::perfectFifth * -7, Interval (-29, -49)},
        {Interval::perfectFourth * 2, Interval (7, 10)},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.result, c.expected);
}

TEST (Interval, ReductionIntoTheBaseOctave)
{
    struct Case
    {
        Interval input, expected;
    };
    // (-2, -2) has -1 step, wrapping to 6 and so to number 7, while -2 semitones wrap to 10. (2,
    // -1) shows the parts wrapping independently: the number stays and only the semitones move, to
    // 11.
    const Case cases[] = {
        {Interval (9, 14), Interval (2, 2)},   {Interval (-2, -2), Interval (7, 10)},
        {Interval (8, 12), Interval (1, 0)},   {Interval (11, 18), Interval (4, 6)},
        {Interval (15, 24), Interval (1, 0)},  {Interval (2, -1), Interval (2, 11)},
        {Interval (-8, -12), Interval (1, 0)}, {Interval (13, 21), Interval (6, 9)},
        {Interval (-1, 0), Interval (1, 0)},   {Interval (3, 4), Interval (3, 4)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.input.getMappedToBaseOctave(), c.expected);
        // The table is const, so the in-place form needs its own copy.
        Interval inPlace = c.input;
        inPlace.mapToBaseOctave();
        EXPECT_EQ (inPlace, c.expected);
    }
    EXPECT_EQ (Interval::Number (-2).getMappedToBaseOctave(), Interval::Number::seventh);
    EXPECT_EQ (Interval::Number::thirteenth.getMappedToBaseOctave(), Interval::Number::sixth);
}

TEST (Interval, ReducingANoneNumberThrowsAndLeavesTheIntervalUnchanged)
{
    // 14 lies outside 0..11, so if the semitones were wrapped before the throw, the comparison
    // below would see 2.
    Interval interval (0, 14);
    EXPECT_THROW (interval.mapToBaseOctave(), InvalidOperationException);
    EXPECT_EQ (interval, Interval (0, 14));
}

TEST (Interval, EqualityUsesBothPartsButOrderOnlySemitones)
{
    EXPECT_EQ (Interval(), Interval::unison);
    EXPECT_EQ (Interval::unison, Interval (1, 0));
    EXPECT_NE (Interval::unison, Interval (-1, 0));
    EXPECT_NE (Interval::augmentedFourth, Interval::diminishedFifth);
    EXPECT_FALSE (Interval::augmentedFourth < Interval::diminishedFifth);
    EXPECT_FALSE (Interval::diminishedFifth < Interval::augmentedFourth);
    // True although the two are unequal, so <= here does not mean "less or equal by ==".
    EXPECT_TRUE (Interval::augmentedFourth <= Interval::diminishedFifth);
    EXPECT_TRUE (Interval::minorThird < Interval::diminishedFourth);
    EXPECT_TRUE (Interval::majorSeventh > Interval::perfectFifth);

    // std::set treats two elements as the same key when neither is less than the other, and
    // operator< sees 6 semitones in both.
    std::set<Interval> set;
    set.insert (Interval::augmentedFourth);
    set.insert (Interval::diminishedFifth);
    ASSERT_EQ (set.size(), 1u);
    // The rejected insert leaves the first element in place; equality can tell which one it is
    // because it also compares the number.
    EXPECT_EQ (*set.begin(), Interval::augmentedFourth);
}

TEST (Interval, NamedConstantsHoldTheirNumbersAndSemitones)
{
    struct Case
    {
        // A reference, so the comparison reads the named constant itself and not a copy.
        const Interval& constant;
        int number, semitones;
    };
    const Case cases[] = {
        {Interval::unison, 1, 0},
        {Interval::minorSecond, 2, 1},
        {Interval::majorSecond, 2, 2},
        {Interval::minorThird, 3, 3},
        {Interval::majorThird, 3, 4},
        {Interval::diminishedFourth, 4, 4},
        {Interval::perfectFourth, 4, 5},
        {Interval::augmentedFourth, 4, 6},
        {Interval::diminishedFifth, 5, 6},
        {Interval::perfectFifth, 5, 7},
        {Interval::augmentedFifth, 5, 8},
        {Interval::minorSixth, 6, 8},
        {Interval::majorSixth, 6, 9},
        {Interval::diminishedSeventh, 7, 9},
        {Interval::minorSeventh, 7, 10},
        {Interval::majorSeventh, 7, 11},
        {Interval::perfectOctave, 8, 12},
        {Interval::minorNinth, 9, 13},
        {Interval::majorNinth, 9, 14},
        {Interval::perfectEleventh, 11, 17},
        {Interval::augmentedEleventh, 11, 18},
        {Interval::minorThirteenth, 13, 20},
        {Interval::majorThirteenth, 13, 21},
    };
    // Equality covers both parts, so swapping augmentedFourth (4, 6) and diminishedFifth (5, 6)
    // would fail here despite their equal semitones.
    for (const auto& c : cases)
        EXPECT_EQ (c.constant, Interval (c.number, c.semitones));
}

} // namespace
} // namespace ostrel::MusicTheory
