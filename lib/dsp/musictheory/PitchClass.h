#pragma once

#include <dsp/musictheory/Exceptions.h>
#include <dsp/musictheory/Interval.h>
#include <dsp/musictheory/detail/ConstInit.h>

#include <array>
#include <string>

namespace ostrel::MusicTheory
{

/** The letter of a note, as its staff position within one octave: -1 = none, 0 = C ... 6 = B. */
class AlphabeticPitchClass
{
public:
    /** Throws OutOfRangeException ("iStaffPosition") outside -1..6. */
    constexpr explicit AlphabeticPitchClass (int staffPositionToUse) : staffPosition (staffPositionToUse)
    {
        if (staffPositionToUse < -1 || staffPositionToUse > 6)
            throw OutOfRangeException ("iStaffPosition", "");
    }

    /** One letter A..G in either case, or the empty text for none. */
    explicit AlphabeticPitchClass (const std::string& name);

    virtual ~AlphabeticPitchClass() = default;

    constexpr AlphabeticPitchClass (const AlphabeticPitchClass&) noexcept = default;
    AlphabeticPitchClass& operator= (const AlphabeticPitchClass&) noexcept = default;

    int getStaffPosition() const noexcept { return staffPosition; }

    /** Semitones above C (C 0, D 2, E 4, F 5, G 7, A 9, B 11; none -1). */
    int getNumSemitones() const;

    /** "C" ... "B", or "none". */
    std::string getName() const;

    /** Moves by staff steps, wrapping within C..B; throws InvalidOperationException for none. */
    AlphabeticPitchClass operator+ (int numSteps) const;
    AlphabeticPitchClass operator- (int numSteps) const;

    bool operator== (const AlphabeticPitchClass& other) const noexcept
    {
        return staffPosition == other.staffPosition;
    }
    bool operator!= (const AlphabeticPitchClass& other) const noexcept { return !(*this == other); }

    static const AlphabeticPitchClass none;
    static const AlphabeticPitchClass C;
    static const AlphabeticPitchClass D;
    static const AlphabeticPitchClass E;
    static const AlphabeticPitchClass F;
    static const AlphabeticPitchClass G;
    static const AlphabeticPitchClass A;
    static const AlphabeticPitchClass B;

    static constexpr int numLetters = 8; // none and C..B

    /** none, C, D, E, F, G, A, B. */
    static const std::array<AlphabeticPitchClass, numLetters> all;

    /** Lookups over all; each returns a pointer into it, or nullptr when no entry matches. */
    static const AlphabeticPitchClass* findByStaffPosition (int staffPosition);
    static const AlphabeticPitchClass* findByName (const std::string& name);
    static const AlphabeticPitchClass* findBySemitones (unsigned int numSemitones);
    static int getNumAlphabeticPitchClasses() noexcept { return numLetters; }

private:
    int staffPosition;
};

/** A letter plus a signed accidental count (negative = flats, positive = sharps). */
class PitchClass
{
public:
    /** PitchClass::none. */
    constexpr PitchClass() noexcept : letter (-1), accidentals (0) {}

    /** Any accidental count is accepted. */
    constexpr PitchClass (const AlphabeticPitchClass& letterToUse, int accidentalsToUse) noexcept
        : letter (letterToUse), accidentals (accidentalsToUse)
    {
    }

    /** From a staff position and an accidental count, for compile-time constants. */
    constexpr PitchClass (detail::FromIntegers, int staffPosition, int accidentalsToUse)
        : letter (staffPosition), accidentals (accidentalsToUse)
    {
    }

    /** Parses what getName() prints (C, F#, Bb, Ebb, G##; the letter in either case); the empty text
        gives none. Throws InvalidArgumentException ("name") for anything else. */
    explicit PitchClass (const std::string& name);

    virtual ~PitchClass() = default;

    constexpr PitchClass (const PitchClass&) noexcept = default;
    PitchClass& operator= (const PitchClass&) noexcept = default;

    AlphabeticPitchClass getAlphabeticPitchClass() const noexcept { return letter; }
    int getAccidentals() const noexcept { return accidentals; }

    /** 0..11 (C 0 ... B 11), accidentals included and wrapped; none gives 11. */
    int getChromaIndex() const;

    /** The letter's name followed by one "b" per flat or one "#" per sharp. */
    std::string getName() const;

    /** Moves up by an interval: the letter follows the interval number, the accidentals (kept within
        -5..+6) follow the semitones. Throws InvalidOperationException for the none letter. */
    PitchClass transpose (const Interval& interval) const;
    PitchClass transposeDown (const Interval& interval) const;

    /** The interval from other up to this, reduced into one octave. */
    Interval operator- (const PitchClass& other) const;

    bool operator== (const PitchClass& other) const noexcept
    {
        return letter == other.letter && accidentals == other.accidentals;
    }
    bool operator!= (const PitchClass& other) const noexcept { return !(*this == other); }

    /** Same chroma index (C# and Db, B# and C). */
    bool isEnharmonicTo (const PitchClass& other) const;

    static const PitchClass none;

    static const PitchClass CDoubleFlat, CFlat, C, CSharp, CDoubleSharp;
    static const PitchClass DDoubleFlat, DFlat, D, DSharp, DDoubleSharp;
    static const PitchClass EDoubleFlat, EFlat, E, ESharp, EDoubleSharp;
    static const PitchClass FDoubleFlat, FFlat, F, FSharp, FDoubleSharp;
    static const PitchClass GDoubleFlat, GFlat, G, GSharp, GDoubleSharp;
    static const PitchClass ADoubleFlat, AFlat, A, ASharp, ADoubleSharp;
    static const PitchClass BDoubleFlat, BFlat, B, BSharp, BDoubleSharp;

private:
    AlphabeticPitchClass letter;
    int accidentals;
};

} // namespace ostrel::MusicTheory
