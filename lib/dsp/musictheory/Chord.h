#pragma once

#include <dsp/musictheory/Interval.h>
#include <dsp/musictheory/PitchClass.h>
#include <dsp/musictheory/Scale.h>
#include <dsp/musictheory/detail/Constants.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel::MusicTheory
{

/** A named set of intervals above a root. The library keeps one ordered table of the chord types it
    knows; symbols are derived from the intervals, never from the name. */
class ChordType
{
public:
    /** Requires at least two intervals, none below the unison, no repeats and strictly rising semitones;
        throws InvalidArgumentException ("intervals") otherwise. */
    ChordType (std::string name, std::vector<Interval> intervals);

    /** An empty interval list without checks: the no-chord type "N". */
    explicit ChordType (std::string name);

    std::string getName() const { return name; }
    std::vector<Interval> getIntervals() const { return intervals; }
    int getNumIntervals() const noexcept { return static_cast<int> (intervals.size()); }

    /** Throws OutOfRangeException ("iIndex") outside 0 .. count - 1. */
    Interval getInterval (int index) const;

    bool containsInterval (const Interval& interval) const;
    bool containsIntervalNumber (Interval::Number number) const;

    /** The same interval sets; the names are not compared, so "N" equals every empty type. */
    bool operator== (const ChordType& other) const;
    bool operator!= (const ChordType& other) const { return !(*this == other); }

    //==============================================================================
    /** Category bits for getChordTypes (unsigned). */
    enum Category : unsigned int
    {
        majorOrMinorCategory = 1,
        powerChordCategory = 2,
        triadCategory = 4,
        suspendedTriadCategory = 8,
        sixthChordCategory = 16,
        seventhChordCategory = 32,
        ninthChordCategory = 64
    };

    using Predicate = std::function<bool (const ChordType&)>;

    static int getNumChordTypes() noexcept;
    /** The table entry at index, or nullptr outside 0 .. count - 1. */
    static const ChordType* getChordType (int index) noexcept;
    /** The first entry with as many intervals as the list that contains all of them (in any order), or
        nullptr. */
    static const ChordType* find (const std::vector<Interval>& intervals);
    /** The entries in at least one selected category, in table order; bits above 64 are ignored. */
    static std::vector<const ChordType*> getChordTypes (unsigned int categoryMask);
    /** The entries the predicate accepts, in table order. */
    static std::vector<const ChordType*> getChordTypes (const Predicate& predicate);

    static bool isAny (const ChordType& type);
    static bool isPowerChord (const ChordType& type);
    static bool isMajorOrMinor (const ChordType& type);
    static bool isTriad (const ChordType& type);
    static bool isSuspendedTriad (const ChordType& type);
    static bool isSixthChord (const ChordType& type);
    static bool isSeventhChord (const ChordType& type);
    static bool isNinthChord (const ChordType& type);
    static bool isTriadOrSeventh (const ChordType& type);
    static bool isTriadSixthOrSeventh (const ChordType& type);
    static bool isTriadSeventhOrNinth (const ChordType& type);
    static bool isPowerTriadSixthOrSeventh (const ChordType& type);

    // The table, in order.
    static const ChordType& noChord;               // "N"
    static const ChordType& power;                 // "5"
    static const ChordType& major;                 // "maj"
    static const ChordType& minor;                 // "min"
    static const ChordType& diminished;            // "dim"
    static const ChordType& augmented;             // "aug"
    static const ChordType& suspendedSecond;       // "sus2"
    static const ChordType& suspendedFourth;       // "sus4"
    static const ChordType& majorSeventh;          // "maj7"
    static const ChordType& minorSeventh;          // "min7"
    static const ChordType& dominantSeventh;       // "7"
    static const ChordType& diminishedSeventh;     // "dim7"
    static const ChordType& halfDiminishedSeventh; // "hdim7"
    static const ChordType& majorSixth;            // "maj6"
    static const ChordType& minorSixth;            // "min6"
    static const ChordType& dominantNinth;         // "9"
    static const ChordType& majorNinth;            // "maj9"
    static const ChordType& minorNinth;            // "min9"

private:
    std::string name;
    std::vector<Interval> intervals;
};

/** A root pitch class with a chord type. The no chord is root PitchClass::none with type "N". */
class Chord
{
public:
    /** The no chord. */
    Chord();
    Chord (const PitchClass& root, const ChordType& type);
    virtual ~Chord() = default;

    Chord (const Chord&) = default;
    Chord& operator= (const Chord&) = default;

    PitchClass getRoot() const noexcept { return root; }
    ChordType getType() const { return type; }
    int getNumNotes() const noexcept { return type.getNumIntervals(); }

    /** The root moved up by interval index; throws OutOfRangeException ("iAtIndex") outside the chord. */
    PitchClass getPitchClassAt (int index) const;

    /** A tone equal to it in spelling (C major contains E, not Fb). */
    bool containsPitchClass (const PitchClass& pitchClass) const;

    bool operator== (const Chord& other) const { return root == other.root && type == other.type; }
    bool operator!= (const Chord& other) const { return !(*this == other); }

    /** Equal types and enharmonic roots (C# major and Db major). */
    bool isEnharmonicTo (const Chord& other) const;

    /** "N" for the no-chord type, otherwise root ":" type name (C:min7). */
    std::string toString() const;

private:
    PitchClass root;
    ChordType type;
};

/** A chord on a numeral of a scale. */
class ScaleChord
{
public:
    ScaleChord (const Numeral& numeral, const ChordType& chordType);

    Numeral getNumeral() const noexcept { return numeral; }
    ChordType getChordType() const { return chordType; }
    int getNumNumerals() const noexcept { return chordType.getNumIntervals(); }

    /** The numeral moved by interval index; throws OutOfRangeException ("iIndex") outside. */
    Numeral getNumeralAt (int index) const;
    std::vector<Numeral> getNumerals() const;
    bool containsNumeral (const Numeral& other) const;

    bool operator== (const ScaleChord& other) const
    {
        return numeral == other.numeral && chordType == other.chordType;
    }
    bool operator!= (const ScaleChord& other) const { return !(*this == other); }

    /** The numeral's name, ":" and the type name (V:7). */
    std::string toString() const;

private:
    Numeral numeral;
    ChordType chordType;
};

} // namespace ostrel::MusicTheory
