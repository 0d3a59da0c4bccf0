/*
 * Does float arithmetic on note values and derives denominators and bar lengths from them.
 * Subtraction and scaling refuse results that would not be positive, while the dot methods change
 * the value in place without a check. Time signatures compare through the tolerant note value
 * equality.
 */
#include <dsp/musictheory/TimeSignature.h>

#include <dsp/musictheory/Exceptions.h>

#include <cmath>

namespace ostrel::MusicTheory
{

namespace
{
// Note values are floats that come from divisions such as 1/3; this absorbs their rounding.
constexpr float noteValueTolerance = 1.0e-5f;

const char* const negativeNoteValueMessage = "Negative note values are not allowed";
} // namespace

bool NoteValue::operator== (NoteValue other) const noexcept
{
    // The tolerance is absolute and equality is not transitive: two values 1.8e-5 apart differ,
    // yet both can equal the one midway.
    return std::abs (value - other.value) < noteValueTolerance;
}

NoteValue NoteValue::operator- (NoteValue other) const
{
    // Written as a negated comparison so that NaN is refused as well. Equal values throw too,
    // since the result would be zero.
    if (!(value > other.value))
        throw InvalidArgumentException ("rhs", negativeNoteValueMessage);
    return NoteValue (value - other.value);
}

NoteValue NoteValue::operator* (float factor) const
{
    if (!(factor > 0.0f))
        throw InvalidArgumentException ("rhs", negativeNoteValueMessage);
    return NoteValue (value * factor);
}

NoteValue NoteValue::operator/ (float divisor) const
{
    if (!(divisor > 0.0f))
        throw InvalidArgumentException ("rhs", negativeNoteValueMessage);
    return NoteValue (value / divisor);
}

void NoteValue::dot() noexcept
{
    constexpr float dottedFactor = 1.5f;
    value *= dottedFactor;
}

void NoteValue::addDots (int numDots) noexcept
{
    // Each dot adds half of what the previous one added: factor 2 - 2^-n.
    const float power = std::ldexp (1.0f, numDots);
    // For two dots power is 4, so the factor is 3/4 + 1 = 1.75. No dots give 0/1 + 1 = 1.
    value *= (power - 1.0f) / power + 1.0f;
}

void NoteValue::doubleDot() noexcept
{
    constexpr float doubleDottedFactor = 1.75f;
    value *= doubleDottedFactor;
}

void NoteValue::tripleDot() noexcept
{
    constexpr float tripleDottedFactor = 1.875f;
    value *= tripleDottedFactor;
}

//==============================================================================
int TimeSignature::getDenominator() const noexcept
{
    const float reciprocal = std::round (1.0f / noteValue.getValue());
    constexpr float twoToThe31 = 2147483648.0f; // first magnitude an int cannot hold
    // Converting an out-of-range float to int is undefined behaviour, so this must come before the
    // cast. The negated form also catches NaN.
    if (!(std::abs (reciprocal) < twoToThe31))
        return 0;
    return static_cast<int> (reciprocal);
}

float TimeSignature::getBarLength() const noexcept
{
    return static_cast<float> (numerator) * noteValue.getValue();
}

bool TimeSignature::operator== (const TimeSignature& other) const noexcept
{
    return numerator == other.numerator && noteValue == other.noteValue;
}

bool TimeSignature::hasSameBarLength (const TimeSignature& other) const noexcept
{
    constexpr float barLengthTolerance = 1.0e-5f;
    return std::abs (getBarLength() - other.getBarLength()) < barLengthTolerance;
}

} // namespace ostrel::MusicTheory
