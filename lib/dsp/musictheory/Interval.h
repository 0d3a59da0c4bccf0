#pragma once

namespace ostrel::MusicTheory
{

/** A staff distance (the interval number, which names the target letter) paired with a semitone
    count (which decides how far it sounds). There is no quality field: a major third is (3, 4), a
    diminished fourth (4, 4). Neither part is normalised. */
class Interval
{
public:
    /** Unison = 1, second = 2, ...; negative values count downwards; 0 means "no number". */
    class Number
    {
    public:
        constexpr Number() noexcept = default;
        constexpr Number (int valueToUse) noexcept : value (valueToUse) {}
        virtual ~Number() = default;

        constexpr Number (const Number&) noexcept = default;
        Number& operator= (const Number&) noexcept = default;

        int getValue() const noexcept { return value; }

        /** Letters moved: n - 1 upwards, n + 1 downwards, 0 for none. */
        int getNumSteps() const noexcept;

        /** Reduces into unison..seventh; throws InvalidOperationException for none. */
        void mapToBaseOctave();
        Number getMappedToBaseOctave() const;

        Number operator+ (const Number& other) const noexcept;
        Number operator- (const Number& other) const noexcept;
        Number operator-() const noexcept;
        Number operator* (int factor) const noexcept;

        bool operator== (const Number& other) const noexcept { return value == other.value; }
        bool operator!= (const Number& other) const noexcept { return value != other.value; }
        bool operator<(const Number& other) const noexcept { return value < other.value; }
        bool operator<= (const Number& other) const noexcept { return value <= other.value; }
        bool operator> (const Number& other) const noexcept { return value > other.value; }
        bool operator>= (const Number& other) const noexcept { return value >= other.value; }

        static const Number none;
        static const Number unison;
        static const Number second;
        static const Number third;
        static const Number fourth;
        static const Number fifth;
        static const Number sixth;
        static const Number seventh;
        static const Number octave;
        static const Number ninth;
        static const Number tenth;
        static const Number eleventh;
        static const Number twelfth;
        static const Number thirteenth;

    private:
        int value = 0;
    };

    /** The unison (1, 0). */
    constexpr Interval() noexcept : number (1), numSemitones (0) {}
    Interval (Number numberToUse, int numSemitonesToUse) noexcept
        : number (numberToUse), numSemitones (numSemitonesToUse)
    {
    }
    /** The same from the number's value; usable where a constant must be built at compile time. */
    constexpr Interval (int numberValue, int numSemitonesToUse) noexcept
        : number (numberValue), numSemitones (numSemitonesToUse)
    {
    }
    virtual ~Interval() = default;

    constexpr Interval (const Interval&) noexcept = default;
    Interval& operator= (const Interval&) noexcept = default;

    Number getNumber() const noexcept { return number; }
    int getNumSemitones() const noexcept { return numSemitones; }

    /** Number into 1..7 and semitones into 0..11; throws InvalidOperationException for a none number. */
    void mapToBaseOctave();
    Interval getMappedToBaseOctave() const;

    Interval operator+ (const Interval& other) const noexcept;
    Interval operator- (const Interval& other) const noexcept;
    Interval operator-() const noexcept;
    Interval operator* (int factor) const noexcept;

    bool operator== (const Interval& other) const noexcept
    {
        return number == other.number && numSemitones == other.numSemitones;
    }
    bool operator!= (const Interval& other) const noexcept { return !(*this == other); }

    /** Orderings look at the semitones only: an augmented fourth and a diminished fifth are neither
        less nor greater than each other, so sorted containers treat them as one key. */
    bool operator<(const Interval& other) const noexcept { return numSemitones < other.numSemitones; }
    bool operator<= (const Interval& other) const noexcept { return numSemitones <= other.numSemitones; }
    bool operator> (const Interval& other) const noexcept { return numSemitones > other.numSemitones; }
    bool operator>= (const Interval& other) const noexcept { return numSemitones >= other.numSemitones; }

    static const Interval unison;
    static const Interval minorSecond;
    static const Interval majorSecond;
    static const Interval minorThird;
    static const Interval majorThird;
    static const Interval diminishedFourth;
    static const Interval perfectFourth;
    static const Interval augmentedFourth;
    static const Interval diminishedFifth;
    static const Interval perfectFifth;
    static const Interval augmentedFifth;
    static const Interval minorSixth;
    static const Interval majorSixth;
    static const Interval diminishedSeventh;
    static const Interval minorSeventh;
    static const Interval majorSeventh;
    static const Interval perfectOctave;
    static const Interval minorNinth;
    static const Interval majorNinth;
    static const Interval perfectEleventh;
    static const Interval augmentedEleventh;
    static const Interval minorThirteenth;
    static const Interval majorThirteenth;

private:
    Number number;
    int numSemitones;
};

} // namespace ostrel::MusicTheory
