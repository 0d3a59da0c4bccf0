#pragma once

#include <dsp/musictheory/Exceptions.h>
#include <dsp/musictheory/Interval.h>
#include <dsp/musictheory/detail/Constants.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel::MusicTheory
{

class ChordType;
class ScaleChord;

/** A step of a scale, 1 (tonic) .. 7. */
class ScaleDegree
{
public:
    /** Throws OutOfRangeException ("iDegree") outside 1..7. */
    constexpr explicit ScaleDegree (int valueToUse) : value (valueToUse)
    {
        if (valueToUse < 1 || valueToUse > numDegrees)
            throw OutOfRangeException ("iDegree", "");
    }

    /** The number reduced into the base octave; throws InvalidArgumentException ("number") for none. */
    explicit ScaleDegree (Interval::Number number);

    constexpr int getValue() const noexcept { return value; }

    /** "I" .. "VII". */
    std::string getName() const;

    /** Moves by steps, wrapping within 1..7 (7 + 1 = 1). */
    ScaleDegree operator+ (int numSteps) const;
    ScaleDegree operator- (int numSteps) const;

    constexpr bool operator== (ScaleDegree other) const noexcept { return value == other.value; }
    constexpr bool operator!= (ScaleDegree other) const noexcept { return value != other.value; }

    static constexpr int numDegrees = 7;

private:
    int value;
};

/** A scale degree plus the exact semitone offset above the tonic: II is (2, 2), IIb (2, 1). */
class Numeral
{
public:
    /** Throws OutOfRangeException ("iNumSemitones") for an offset outside 0..11. */
    constexpr Numeral (ScaleDegree degreeToUse, int numSemitonesToUse)
        : degree (degreeToUse), numSemitones (numSemitonesToUse)
    {
        if (static_cast<unsigned int> (numSemitonesToUse) > lastSemitoneOffset)
            throw OutOfRangeException ("iNumSemitones", "");
    }

    /** Degree from the interval number (unreduced: a ninth throws "iDegree"), offset from its semitones,
        which may exceed 11; throws OutOfRangeException ("interval") for a negative semitone count. */
    explicit Numeral (const Interval& interval);

    virtual ~Numeral() = default;

    constexpr Numeral (const Numeral&) noexcept = default;
    Numeral& operator= (const Numeral&) noexcept = default;

    ScaleDegree getDegree() const noexcept { return degree; }
    int getNumSemitones() const noexcept { return numSemitones; }

    /** From the tonic up to this numeral: V gives (5, 7). */
    Interval toInterval() const;

    /** From this numeral up to other, reduced into one octave (VII to II is a minor third). */
    Interval getIntervalTo (const Numeral& other) const;

    /** Moves by an interval, wrapping the degree into 1..7 and the offset into 0..11. */
    Numeral operator+ (const Interval& interval) const;
    Numeral operator- (const Interval& interval) const;

    /** The raw, unreduced interval from other up to this. */
    Interval operator- (const Numeral& other) const;

    bool operator== (const Numeral& other) const noexcept
    {
        return degree == other.degree && numSemitones == other.numSemitones;
    }
    bool operator!= (const Numeral& other) const noexcept { return !(*this == other); }

    /** Orderings compare the offsets only (#IV and Vb are neither less nor greater). */
    bool operator<(const Numeral& other) const noexcept { return numSemitones < other.numSemitones; }
    bool operator<= (const Numeral& other) const noexcept { return numSemitones <= other.numSemitones; }
    bool operator> (const Numeral& other) const noexcept { return numSemitones > other.numSemitones; }
    bool operator>= (const Numeral& other) const noexcept { return numSemitones >= other.numSemitones; }

    /** The roman name chosen by the offset alone ("I", "IIb", ..., "Vb" for 6, ..., "VII"); throws
        InternalErrorException for an offset outside 0..11. */
    std::string getName() const;

    static const Numeral I;
    static const Numeral IIb;
    static const Numeral II;
    static const Numeral IIIb;
    static const Numeral III;
    static const Numeral IV;
    static const Numeral sharpIV;
    static const Numeral Vb;
    static const Numeral V;
    static const Numeral VIb;
    static const Numeral VI;
    static const Numeral VIIb;
    static const Numeral VII;

    static constexpr unsigned int lastSemitoneOffset = 11;

private:
    ScaleDegree degree;
    int numSemitones;
};

/** A named list of numerals with strictly rising offsets and no repeats. Equality compares the numeral
    sets, not the names or the order. */
class Scale
{
public:
    /** Throws InvalidArgumentException ("numerals") for a repeated numeral or offsets that do not rise. */
    Scale (std::string name, std::vector<Numeral> numerals);
    virtual ~Scale() = default;

    Scale (const Scale&) = default;
    Scale& operator= (const Scale&) = default;

    std::string getName() const { return name; }
    int getNumNumerals() const noexcept { return static_cast<int> (numerals.size()); }

    /** By 0-based position; throws OutOfRangeException ("iIndex") outside the list. */
    Numeral getNumeral (int index) const;
    /** The numeral at position degree - 1 (which is that degree only in seven-note modes). */
    Numeral getNumeral (ScaleDegree degree) const;
    Numeral getTonicNumeral() const;

    bool containsNumeral (const Numeral& numeral) const;
    /** Contains III (degree 3, offset 4). */
    bool hasMajorThird() const;

    bool operator== (const Scale& other) const;
    bool operator!= (const Scale& other) const { return !(*this == other); }

    // Chords of the scale (defined with ChordType; include Chord.h to use them).

    /** Stacks thirds from the numeral at degree: the numerals at positions degree, degree + 2, ... (wrapped
        into 1..7) measured up from it, named by the chord-type table. Throws OutOfRangeException ("iIndex")
        when a position lies beyond the scale and the general InvalidArgumentException when the table
        has no such chord. */
    ChordType getChordType (ScaleDegree degree, int numNotes) const;
    /** The triad (three notes) and the seventh chord (four notes) on a degree. */
    ScaleChord getScaleChord (ScaleDegree degree) const;
    ScaleChord getSeventhScaleChord (ScaleDegree degree) const;
    /** The 9th, 11th and 13th above the degree, each left out when it lies a minor second above a tone of
        the degree's triad. */
    std::vector<Interval> getTensions (ScaleDegree degree) const;

protected:
    /** Throws the general InvalidArgumentException unless the degrees are exactly these, in order. */
    void checkDegrees (const std::vector<int>& expectedDegrees) const;

private:
    std::string name;
    std::vector<Numeral> numerals;
};

/** Seven numerals of the degrees 1..7 in order. */
class Mode : public Scale
{
public:
    Mode (std::string name, Numeral first, Numeral second, Numeral third, Numeral fourth, Numeral fifth,
          Numeral sixth, Numeral seventh);
    ~Mode() override = default;

    Mode (const Mode&) = default;
    Mode& operator= (const Mode&) = default;

    static const Mode& ionian;
    static const Mode& dorian;
    static const Mode& phrygian;
    static const Mode& lydian;
    static const Mode& mixolydian;
    static const Mode& aeolian;
    static const Mode& locrian;
};

/** The scale of a key type. */
class DiatonicScale : public Mode
{
public:
    DiatonicScale (std::string name, Numeral first, Numeral second, Numeral third, Numeral fourth,
                   Numeral fifth, Numeral sixth, Numeral seventh);
    ~DiatonicScale() override = default;

    DiatonicScale (const DiatonicScale&) = default;
    DiatonicScale& operator= (const DiatonicScale&) = default;

    static const DiatonicScale& major;         // "maj"
    static const DiatonicScale& minor;         // "min"
    static const DiatonicScale& harmonicMinor; // "harmmin"
    static const DiatonicScale& melodicMinor;  // "melomin"

    using Predicate = std::function<bool (const DiatonicScale&)>;

    /** The table of diatonic scales: "maj", "min", "harmmin", "melomin". */
    static int getNumDiatonicScales() noexcept;
    /** Throws OutOfRangeException ("iIndex") outside 0..3. */
    static const DiatonicScale& getDiatonicScale (int index);
    /** The table entries the predicate accepts, in table order. */
    static std::vector<DiatonicScale> getDiatonicScales (const Predicate& predicate);

    static bool isAny (const DiatonicScale& scale);
    static bool isMajorOrMinor (const DiatonicScale& scale);
    static bool isMajorOrMinorVariant (const DiatonicScale& scale);
};

/** Five numerals of the degrees 1, 2, 3, 5, 6 in order. */
class PentatonicScale : public Scale
{
public:
    PentatonicScale (std::string name, Numeral first, Numeral second, Numeral third, Numeral fourth,
                     Numeral fifth);
    ~PentatonicScale() override = default;

    PentatonicScale (const PentatonicScale&) = default;
    PentatonicScale& operator= (const PentatonicScale&) = default;

    static const PentatonicScale& major; // "pentMaj"
    static const PentatonicScale& minor; // "pentMin": degrees 1, 2, 3, 5, 6 of natural minor
};

/** The twelve numerals I, IIb, II, IIIb, III, IV, #IV, V, VIb, VI, VIIb, VII ("chromatic"). */
class ChromaticScale : public Scale
{
public:
    /** A copy of ChromaticScale::chromatic. */
    ChromaticScale();
    ~ChromaticScale() override = default;

    ChromaticScale (const ChromaticScale&) = default;
    ChromaticScale& operator= (const ChromaticScale&) = default;

    static const ChromaticScale& chromatic;

private:
    friend struct detail::ConstantsStore;
    ChromaticScale (std::string name, std::vector<Numeral> numerals);
};

} // namespace ostrel::MusicTheory
