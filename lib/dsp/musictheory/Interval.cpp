/*
 * Defines the named intervals and the arithmetic on numbers and on number/semitone pairs. Interval
 * numbers count both ends (a third moves two letters), so sums, differences and products turn
 * numbers into steps, calculate there and turn the result back. Semitones are plain counts and are
 * calculated directly. Interval's operators leave the number to Number's operators and handle the
 * semitones themselves, with 64-bit intermediates brought back to int at the end.
 */
#include <dsp/musictheory/Interval.h>

#include <dsp/musictheory/Exceptions.h>
#include <dsp/musictheory/Utilities.h>
#include <dsp/musictheory/detail/ConstInit.h>

#include <cstdint>

namespace ostrel::MusicTheory
{

using detail::numberToSteps;
using detail::saturateToInt;
using detail::stepsToNumber;

// Literal arguments to the constexpr constructor make these constant-initialised, so static
// objects in other files can read them during their own start-up, whatever the initialisation
// order.
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::none (0);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::unison (1);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::second (2);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::third (3);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::fourth (4);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::fifth (5);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::sixth (6);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::seventh (7);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::octave (8);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::ninth (9);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::tenth (10);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::eleventh (11);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::twelfth (12);
OSTREL_MUSICTHEORY_CONSTINIT const Interval::Number Interval::Number::thirteenth (13);

// Two int arguments select the constexpr constructor; the overload taking a Number is not
// constexpr and would not guarantee constant initialisation.
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::unison (1, 0);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::minorSecond (2, 1);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::majorSecond (2, 2);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::minorThird (3, 3);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::majorThird (3, 4);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::diminishedFourth (4, 4);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::perfectFourth (4, 5);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::augmentedFourth (4, 6);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::diminishedFifth (5, 6);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::perfectFifth (5, 7);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::augmentedFifth (5, 8);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::minorSixth (6, 8);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::majorSixth (6, 9);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::diminishedSeventh (7, 9);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::minorSeventh (7, 10);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::majorSeventh (7, 11);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::perfectOctave (8, 12);
// The intervals from here on are an octave plus a simple interval: 7 + 1 steps give number 9, and
// 12 + 1 semitones give 13.
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::minorNinth (9, 13);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::majorNinth (9, 14);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::perfectEleventh (11, 17);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::augmentedEleventh (11, 18);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::minorThirteenth (13, 20);
OSTREL_MUSICTHEORY_CONSTINIT const Interval Interval::majorThirteenth (13, 21);

//==============================================================================
int Interval::Number::getNumSteps() const noexcept
{
    // Steps lie no further from zero than the value itself, so narrowing to int loses nothing.
    return static_cast<int> (numberToSteps (value));
}

void Interval::Number::mapToBaseOctave()
{
    // None has zero steps, just like the unison, so without this check it would silently become 1.
    if (value == 0)
        throw InvalidOperationException ("mapToBaseOctave() is not allowed on Interval::Number::none");

    constexpr int lastStepInOctave = 6; // a seventh
    // Steps start at 0, which makes them wrap evenly: a ninth has 8 steps, wrapping to 1 and
    // giving 2; number -2 has -1 step, wrapping to 6 and giving 7.
    value = wrapIntoRange (getNumSteps(), 0, lastStepInOctave) + 1;
}

Interval::Number Interval::Number::getMappedToBaseOctave() const
{
    Number copy (*this);
    copy.mapToBaseOctave();
    return copy;
}

Interval::Number Interval::Number::operator+ (const Number& other) const noexcept
{
    // A third plus a third is 2 + 2 = 4 steps, hence 5 and not 6. Zero steps come back as 1, so
    // none + none is a unison.
    return saturateToInt (stepsToNumber (numberToSteps (value) + numberToSteps (other.value)));
}

Interval::Number Interval::Number::operator- (const Number& other) const noexcept
{
    return saturateToInt (stepsToNumber (numberToSteps (value) - numberToSteps (other.value)));
}

Interval::Number Interval::Number::operator-() const noexcept
{
    // Flips the value, not the steps, so unison becomes -1, which still moves no letter but is
    // unequal to 1. The lowest int has no positive counterpart in int, hence the widening.
    return saturateToInt (-static_cast<std::int64_t> (value));
}

Interval::Number Interval::Number::operator* (int factor) const noexcept
{
    if (factor == 0)
        return unison;

    // Adding the number to itself |factor| - 1 times through steps, in closed form; a single factor
    // keeps the number as it is (so none stays none).
    const std::int64_t count = factor < 0 ? -static_cast<std::int64_t> (factor) : factor;
    // Neither operand exceeds 2^31 in magnitude, so the product fits in 64 bits.
    const std::int64_t product = count == 1 ? value : stepsToNumber (count * numberToSteps (value));
    // The sign goes onto the finished number: fifth * -7 is 7 * 4 = 28 steps, then 29, then -29.
    return saturateToInt (factor < 0 ? -product : product);
}

//==============================================================================
void Interval::mapToBaseOctave()
{
    number.mapToBaseOctave(); // throws before anything has changed
    constexpr int lastSemitoneInOctave = 11;
    // Wrapped independently of the number, so (2, -1) becomes (2, 11).
    numSemitones = wrapIntoRange (numSemitones, 0, lastSemitoneInOctave);
}

Interval Interval::getMappedToBaseOctave() const
{
    Interval copy (*this);
    copy.mapToBaseOctave();
    return copy;
}

Interval Interval::operator+ (const Interval& other) const noexcept
{
    return {number + other.number,
            saturateToInt (static_cast<std::int64_t> (numSemitones) + other.numSemitones)};
}

Interval Interval::operator- (const Interval& other) const noexcept
{
    return {number - other.number,
            saturateToInt (static_cast<std::int64_t> (numSemitones) - other.numSemitones)};
}

Interval Interval::operator-() const noexcept
{
    return {-number, saturateToInt (-static_cast<std::int64_t> (numSemitones))};
}

Interval Interval::operator* (int factor) const noexcept
{
    // Factor 0 gives (1, 0), equal to Interval::unison, even if the number was none.
    return {number * factor, saturateToInt (static_cast<std::int64_t> (numSemitones) * factor)};
}

} // namespace ostrel::MusicTheory
