#pragma once

namespace ostrel::MusicTheory
{

/** A duration as a fraction of a whole note (0.25 = a quarter). Equality allows for float rounding
    (differences below 1e-5); the orderings are exact. */
class NoteValue
{
public:
    constexpr explicit NoteValue (float valueToUse) noexcept : value (valueToUse) {}

    static constexpr NoteValue quadrupleWhole() noexcept { return NoteValue (4.0f); }
    static constexpr NoteValue doubleWhole() noexcept { return NoteValue (2.0f); }
    static constexpr NoteValue whole() noexcept { return NoteValue (1.0f); }
    static constexpr NoteValue half() noexcept { return NoteValue (0.5f); }
    static constexpr NoteValue quarter() noexcept { return NoteValue (0.25f); }
    static constexpr NoteValue eighth() noexcept { return NoteValue (0.125f); }
    static constexpr NoteValue sixteenth() noexcept { return NoteValue (1.0f / 16.0f); }
    static constexpr NoteValue thirtySecond() noexcept { return NoteValue (1.0f / 32.0f); }
    static constexpr NoteValue sixtyFourth() noexcept { return NoteValue (1.0f / 64.0f); }
    static constexpr NoteValue hundredTwentyEighth() noexcept { return NoteValue (1.0f / 128.0f); }
    static constexpr NoteValue twoHundredFiftySixth() noexcept { return NoteValue (1.0f / 256.0f); }

    constexpr float getValue() const noexcept { return value; }

    bool operator== (NoteValue other) const noexcept;
    bool operator!= (NoteValue other) const noexcept { return !(*this == other); }
    constexpr bool operator<(NoteValue other) const noexcept { return value < other.value; }
    constexpr bool operator<= (NoteValue other) const noexcept { return value <= other.value; }
    constexpr bool operator> (NoteValue other) const noexcept { return value > other.value; }
    constexpr bool operator>= (NoteValue other) const noexcept { return value >= other.value; }

    NoteValue operator+ (NoteValue other) const noexcept { return NoteValue (value + other.value); }
    /** Throws InvalidArgumentException ("rhs") unless this is greater than other. */
    NoteValue operator- (NoteValue other) const;
    /** Both throw InvalidArgumentException ("rhs") unless the factor is positive. */
    NoteValue operator* (float factor) const;
    NoteValue operator/ (float divisor) const;
    /** How many of other fit into this. */
    float operator/ (NoteValue other) const noexcept { return value / other.value; }

    /** Multiplies by 1.5. */
    void dot() noexcept;
    /** Multiplies by (2^n - 1) / 2^n + 1: 1.5, 1.75, 1.875 for one, two, three dots. */
    void addDots (int numDots) noexcept;
    void doubleDot() noexcept;
    void tripleDot() noexcept;

private:
    float value;
};

/** Beats per bar and the note value of one beat. */
class TimeSignature
{
public:
    /** (0, whole). */
    constexpr TimeSignature() noexcept : numerator (0), noteValue (NoteValue::whole()) {}
    constexpr TimeSignature (int numeratorToUse, NoteValue noteValueToUse) noexcept
        : numerator (numeratorToUse), noteValue (noteValueToUse)
    {
    }

    static constexpr TimeSignature twoTwo() noexcept { return {2, NoteValue::half()}; }
    static constexpr TimeSignature cutTime() noexcept { return {2, NoteValue::half()}; }
    static constexpr TimeSignature twoFour() noexcept { return {2, NoteValue::quarter()}; }
    static constexpr TimeSignature threeTwo() noexcept { return {3, NoteValue::half()}; }
    static constexpr TimeSignature threeFour() noexcept { return {3, NoteValue::quarter()}; }
    static constexpr TimeSignature threeEight() noexcept { return {3, NoteValue::eighth()}; }
    static constexpr TimeSignature fourFour() noexcept { return {4, NoteValue::quarter()}; }
    static constexpr TimeSignature commonTime() noexcept { return {4, NoteValue::quarter()}; }
    static constexpr TimeSignature fiveEight() noexcept { return {5, NoteValue::eighth()}; }
    static constexpr TimeSignature sixEight() noexcept { return {6, NoteValue::eighth()}; }
    static constexpr TimeSignature sevenEight() noexcept { return {7, NoteValue::eighth()}; }
    static constexpr TimeSignature nineEight() noexcept { return {9, NoteValue::eighth()}; }
    static constexpr TimeSignature twelveEight() noexcept { return {12, NoteValue::eighth()}; }

    constexpr int getNumerator() const noexcept { return numerator; }
    constexpr NoteValue getNoteValue() const noexcept { return noteValue; }

    /** 1 / note value, rounded half away from zero (0.25 gives 4, 1/3 gives 3); 0 when that is not a
        representable int (a zero note value). */
    int getDenominator() const noexcept;

    /** Numerator x note value, in whole notes (6/8 gives 0.75). */
    float getBarLength() const noexcept;

    /** Numerators equal and note values equal within NoteValue's tolerance: 6/8 differs from 3/4. */
    bool operator== (const TimeSignature& other) const noexcept;
    bool operator!= (const TimeSignature& other) const noexcept { return !(*this == other); }

    /** Numerator x note value / eighth, rounded to the nearest integer with halves to the even one:
        8 for 4/4, 6 for 6/8, 2 for 5/16. */
    int getNumEighthNotesPerBar() const noexcept;

    /** Bar lengths within 1e-5 of each other: 6/8 and 3/4 have the same. */
    bool hasSameBarLength (const TimeSignature& other) const noexcept;

private:
    int numerator;
    NoteValue noteValue;
};

} // namespace ostrel::MusicTheory
