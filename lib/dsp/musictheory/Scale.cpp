/*
 * Implements interval arithmetic on scale steps and the checks that keep scales well formed. A
 * numeral pairs a degree with a semitone offset, and the arithmetic works on the two separately.
 * The scale constructor rejects repeated numerals and offsets that do not rise, and equality
 * relies on the absence of repeats. Derived scales run that constructor first; the seven-note and
 * pentatonic ones then compare their degrees with a fixed pattern.
 */
#include <dsp/musictheory/Scale.h>

#include <dsp/musictheory/Utilities.h>
#include <dsp/musictheory/detail/ConstInit.h>

#include <algorithm>
#include <cstdint>

namespace ostrel::MusicTheory
{

// The arguments are constants and the constructor is constexpr, so these are set before any
// dynamic initialization, and other static objects may be built from them.
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::I (ScaleDegree (1), 0);
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::IIb (ScaleDegree (2), 1);
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::II (ScaleDegree (2), 2);
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::IIIb (ScaleDegree (3), 3);
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::III (ScaleDegree (3), 4);
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::IV (ScaleDegree (4), 5);
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::sharpIV (ScaleDegree (4), 6);
// Shares offset 6 with sharpIV: the two are unequal, yet neither orders before the other, and both
// print as Vb.
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::Vb (ScaleDegree (5), 6);
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::V (ScaleDegree (5), 7);
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::VIb (ScaleDegree (6), 8);
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::VI (ScaleDegree (6), 9);
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::VIIb (ScaleDegree (7), 10);
OSTREL_MUSICTHEORY_CONSTINIT const Numeral Numeral::VII (ScaleDegree (7), 11);

namespace
{
// Must stay equal to Numeral::lastSemitoneOffset, since operator+ wraps offsets up to this value
// and the Numeral constructor throws above that one.
constexpr int lastSemitoneInOctave = 11;
} // namespace

//==============================================================================
ScaleDegree::ScaleDegree (Interval::Number number) : value (1)
{
    if (number == Interval::Number::none)
        throw InvalidArgumentException ("number", "number must not be Interval::Number::none");
    value = number.getMappedToBaseOctave().getValue();
}

std::string ScaleDegree::getName() const
{
    static const char* const names[] = {"I", "II", "III", "IV", "V", "VI", "VII"};
    return names[value - 1];
}

ScaleDegree ScaleDegree::operator+ (int numSteps) const
{
    return ScaleDegree (
        detail::wrapIntoRange64 (static_cast<std::int64_t> (value) + numSteps, 1, numDegrees));
}

ScaleDegree ScaleDegree::operator- (int numSteps) const
{
    // Widened to 64 bits so that a huge step count cannot overflow, and subtracted directly
    // because negating the smallest int would overflow too. 1 - 1 = 0 wraps to 7.
    return ScaleDegree (
        detail::wrapIntoRange64 (static_cast<std::int64_t> (value) - numSteps, 1, numDegrees));
}

//==============================================================================
Numeral::Numeral (const Interval& interval)
    : degree (interval.getNumber().getValue()), numSemitones (interval.getNumSemitones())
{
    // Runs after the members are set, so a number outside 1..7 has already thrown from
    // ScaleDegree. An offset above 11 passes, and getName() then throws for it.
    if (interval < Interval::unison)
        throw OutOfRangeException ("interval", "");
}

Interval Numeral::toInterval() const
{
    return {degree.getValue(), numSemitones};
}

Interval Numeral::getIntervalTo (const Numeral& other) const
{
    Interval interval (static_cast<int> (detail::stepsToNumber (other.degree.getValue() - degree.getValue())),
                       other.numSemitones - numSemitones);
    // VII to II starts as 2 - 7 = -5 steps and 2 - 11 = -9 semitones; lifted by an octave these
    // are 2 steps and 3 semitones, a minor third.
    interval.mapToBaseOctave();
    return interval;
}

Numeral Numeral::operator+ (const Interval& interval) const
{
    // Degree and offset wrap on their own: V up a perfect fifth is 5 + 4 = 9, giving 2, and 7 + 7
    // = 14, giving 2, which is II.
    const int newDegree = detail::wrapIntoRange64 (static_cast<std::int64_t> (degree.getValue()) +
                                                       interval.getNumber().getNumSteps(),
                                                   1, ScaleDegree::numDegrees);
    const int newOffset = detail::wrapIntoRange64 (
        static_cast<std::int64_t> (numSemitones) + interval.getNumSemitones(), 0, lastSemitoneInOctave);
    return {ScaleDegree (newDegree), newOffset};
}

Numeral Numeral::operator- (const Interval& interval) const
{
    return *this + (-interval);
}

Interval Numeral::operator- (const Numeral& other) const
{
    return {static_cast<int> (detail::stepsToNumber (degree.getValue() - other.degree.getValue())),
            numSemitones - other.numSemitones};
}

std::string Numeral::getName() const
{
    static const char* const names[] = {"I",  "IIb", "II",  "IIIb", "III",  "IV",
                                        "Vb", "V",   "VIb", "VI",   "VIIb", "VII"};
    if (numSemitones < 0 || numSemitones > lastSemitoneInOctave)
        throw InternalErrorException ("");
    return names[numSemitones];
}

//==============================================================================
Scale::Scale (std::string nameToUse, std::vector<Numeral> numeralsToUse)
    : name (std::move (nameToUse)), numerals (std::move (numeralsToUse))
{
    // Duplicates are reported before the order, numeral by numeral.
    for (std::size_t i = 0; i < numerals.size(); ++i)
    {
        // Equality includes the degree, so #IV beside Vb is no repeat, but the pair fails the
        // order check because both offsets are 6.
        if (std::count (numerals.begin(), numerals.end(), numerals[i]) != 1)
            throw InvalidArgumentException ("numerals",
                                            "'numerals' contains multiple instances of the same numeral");

        if (i > 0 && numerals[i - 1].getNumSemitones() >= numerals[i].getNumSemitones())
            throw InvalidArgumentException ("numerals", "'numerals' must be sorted in ascending order");
    }
}

Numeral Scale::getNumeral (int index) const
{
    if (index < 0 || index >= getNumNumerals())
        throw OutOfRangeException ("iIndex", "");
    return numerals[static_cast<std::size_t> (index)];
}

Numeral Scale::getNumeral (ScaleDegree degree) const
{
    // Uses the degree as a position: in a five-note scale with degrees 1, 2, 3, 5, 6, degree 5
    // reads index 4, the numeral of degree 6, and degree 6 throws.
    return getNumeral (degree.getValue() - 1);
}

Numeral Scale::getTonicNumeral() const
{
    return getNumeral (0);
}

bool Scale::containsNumeral (const Numeral& numeral) const
{
    return std::find (numerals.begin(), numerals.end(), numeral) != numerals.end();
}

bool Scale::hasMajorThird() const
{
    return containsNumeral (Numeral::III);
}

bool Scale::operator== (const Scale& other) const
{
    if (numerals.size() != other.numerals.size())
        return false;
    // One direction is enough: with equal sizes and no repeats in either list, finding each
    // numeral of other here means the sets are the same.
    return std::all_of (other.numerals.begin(), other.numerals.end(),
                        [this] (const Numeral& numeral) { return containsNumeral (numeral); });
}

void Scale::checkDegrees (const std::vector<int>& expectedDegrees) const
{
    if (numerals.size() != expectedDegrees.size())
        throw InvalidArgumentException();
    for (std::size_t i = 0; i < numerals.size(); ++i)
        if (numerals[i].getDegree().getValue() != expectedDegrees[i])
            throw InvalidArgumentException();
}

//==============================================================================
Mode::Mode (std::string nameToUse, Numeral first, Numeral second, Numeral third, Numeral fourth,
            Numeral fifth, Numeral sixth, Numeral seventh)
    : Scale (std::move (nameToUse), {first, second, third, fourth, fifth, sixth, seventh})
{
    // Rising offsets alone do not fix the spelling: Vb in fourth place still lies between III and
    // V, but its degree 5 fails here where #IV passes.
    checkDegrees ({1, 2, 3, 4, 5, 6, 7});
}

DiatonicScale::DiatonicScale (std::string nameToUse, Numeral first, Numeral second, Numeral third,
                              Numeral fourth, Numeral fifth, Numeral sixth, Numeral seventh)
    : Mode (std::move (nameToUse), first, second, third, fourth, fifth, sixth, seventh)
{
}

bool DiatonicScale::isAny (const DiatonicScale&)
{
    return true;
}

bool DiatonicScale::isMajorOrMinor (const DiatonicScale& scale)
{
    // Equality ignores names, so a scale with the same numerals under another name is accepted
    // too.
    return scale == major || scale == minor;
}

bool DiatonicScale::isMajorOrMinorVariant (const DiatonicScale& scale)
{
    return scale == major || scale == minor || scale == harmonicMinor || scale == melodicMinor;
}

PentatonicScale::PentatonicScale (std::string nameToUse, Numeral first, Numeral second, Numeral third,
                                  Numeral fourth, Numeral fifth)
    : Scale (std::move (nameToUse), {first, second, third, fourth, fifth})
{
    checkDegrees ({1, 2, 3, 5, 6});
}

// Copies the shared constant, so chromatic must already be built, and through the other
// constructor, not this one.
ChromaticScale::ChromaticScale() : Scale (chromatic) {}

// Adds no degree check, because a chromatic list repeats degrees: IIb and II are both degree 2.
ChromaticScale::ChromaticScale (std::string nameToUse, std::vector<Numeral> numeralsToUse)
    : Scale (std::move (nameToUse), std::move (numeralsToUse))
{
}

} // namespace ostrel::MusicTheory
