/*
 * Works out which chord types exist, what tones a chord has and which chords a scale yields on its
 * degrees. A chord type is a named list of intervals above a root, and the searches here run over
 * one shared table from detail::getChordTypeTable, returning pointers to its entries. Chord adds a
 * pitch class as root to a type, ScaleChord a numeral, and both derive their tones on demand by
 * adding the type's intervals to that root. Scale goes the other way: it stacks every other
 * numeral, measures the intervals from the lowest and looks for the table entry that has them.
 */
#include <dsp/musictheory/Chord.h>

#include <dsp/musictheory/Utilities.h>

#include <algorithm>

namespace ostrel::MusicTheory
{

namespace
{
const char* const intervalsArgument = "intervals";

// The result keeps the table's order and points at its entries, so nothing is copied and the
// caller must not delete them.
template <typename Test> std::vector<const ChordType*> collectChordTypes (Test&& accepts)
{
    const auto table = detail::getChordTypeTable();
    std::vector<const ChordType*> accepted;
    for (int i = 0; i < table.size; ++i)
        if (accepts (*table.entries[i]))
            accepted.push_back (table.entries[i]);
    return accepted;
}

// Says nothing about further intervals in the type, which is why the category tests below check
// the interval count as well.
bool hasNumbers (const ChordType& type, std::initializer_list<int> numbers)
{
    return std::all_of (numbers.begin(), numbers.end(),
                        [&type] (int number) { return type.containsIntervalNumber (number); });
}
} // namespace

//==============================================================================
ChordType::ChordType (std::string nameToUse, std::vector<Interval> intervalsToUse)
    : name (std::move (nameToUse)), intervals (std::move (intervalsToUse))
{
    // Only this constructor demands two intervals; the name-only one below leaves the list empty.
    if (intervals.size() < 2)
        throw InvalidArgumentException (intervalsArgument, "intervals.size() < 2");

    // The order of the checks decides the message: unison, third, third fails at the first third
    // as a duplicate, before the sorting test could refuse the same pair.
    for (std::size_t i = 0; i < intervals.size(); ++i)
    {
        if (std::count (intervals.begin(), intervals.end(), intervals[i]) != 1)
            throw InvalidArgumentException (intervalsArgument,
                                            "'intervals' contains multiple instances of the same interval");

        if (intervals[i] < Interval::unison)
            throw InvalidArgumentException (
                intervalsArgument,
                "'intervals' contains one or more intervals smaller than Interval::unison");

        // Orders by semitones, so an augmented fourth followed by a diminished fifth is refused too.
        if (i > 0 && intervals[i - 1] >= intervals[i])
            throw InvalidArgumentException (intervalsArgument,
                                            "'intervals' should be sorted in ascending order");
    }
}

// Makes a type without intervals, which the checks of the other constructor would refuse.
ChordType::ChordType (std::string nameToUse) : name (std::move (nameToUse)) {}

Interval ChordType::getInterval (int index) const
{
    if (index < 0 || index >= getNumIntervals())
        throw OutOfRangeException ("iIndex", "");
    return intervals[static_cast<std::size_t> (index)];
}

bool ChordType::containsInterval (const Interval& interval) const
{
    return std::find (intervals.begin(), intervals.end(), interval) != intervals.end();
}

// Compares the number alone and ignores the quality, so a minor and a major third both count as 3.
bool ChordType::containsIntervalNumber (Interval::Number number) const
{
    return std::any_of (intervals.begin(), intervals.end(),
                        [&number] (const Interval& interval) { return interval.getNumber() == number; });
}

// Names take no part: two types with the same intervals are equal. One direction of containment is
// enough because the sizes match and the constructor refuses duplicates. Two types without
// intervals are equal too.
bool ChordType::operator== (const ChordType& other) const
{
    if (intervals.size() != other.intervals.size())
        return false;
    return std::all_of (intervals.begin(), intervals.end(),
                        [&other] (const Interval& interval) { return other.containsInterval (interval); });
}

int ChordType::getNumChordTypes() noexcept
{
    return detail::getChordTypeTable().size;
}

// An index outside the table gives nullptr, where getInterval throws.
const ChordType* ChordType::getChordType (int index) noexcept
{
    const auto table = detail::getChordTypeTable();
    if (index < 0 || index >= table.size)
        return nullptr;
    return table.entries[index];
}

// The order of the given intervals doesn't matter, and the first matching entry in table order
// wins. The size test with one-way containment means equality only if the given intervals are
// distinct. Gives nullptr when no entry matches.
const ChordType* ChordType::find (const std::vector<Interval>& intervalsToFind)
{
    const auto table = detail::getChordTypeTable();
    for (int i = 0; i < table.size; ++i)
    {
        const ChordType& entry = *table.entries[i];
        if (entry.intervals.size() != intervalsToFind.size())
            continue;
        if (std::all_of (intervalsToFind.begin(), intervalsToFind.end(),
                         [&entry] (const Interval& interval) { return entry.containsInterval (interval); }))
            return &entry;
    }
    return nullptr;
}

// The mask's bits combine as alternatives: a type is taken if it passes the test of at least one
// set bit. It is listed once even if several match, as a major triad does for both
// majorOrMinorCategory and triadCategory. A mask of 0 selects nothing.
std::vector<const ChordType*> ChordType::getChordTypes (unsigned int categoryMask)
{
    using Test = bool (*) (const ChordType&);
    struct CategoryTest
    {
        unsigned int bit;
        Test test;
    };
    static constexpr CategoryTest categories[] = {
        {majorOrMinorCategory, isMajorOrMinor},
        {powerChordCategory, isPowerChord},
        {triadCategory, isTriad},
        {suspendedTriadCategory, isSuspendedTriad},
        {sixthChordCategory, isSixthChord},
        {seventhChordCategory, isSeventhChord},
        {ninthChordCategory, isNinthChord},
    };

    return collectChordTypes (
        [categoryMask] (const ChordType& type)
        {
            return std::any_of (std::begin (categories), std::end (categories),
                                [&] (const CategoryTest& category)
                                { return (categoryMask & category.bit) != 0 && category.test (type); });
        });
}

std::vector<const ChordType*> ChordType::getChordTypes (const Predicate& predicate)
{
    return collectChordTypes (predicate);
}

bool ChordType::isAny (const ChordType&)
{
    return true;
}

// The count alone decides; which two intervals they are is not looked at.
bool ChordType::isPowerChord (const ChordType& type)
{
    return type.getNumIntervals() == 2;
}

bool ChordType::isMajorOrMinor (const ChordType& type)
{
    return type == major || type == minor;
}

// Three intervals that cover three different numbers leave no room for another tone. Qualities are
// free, so diminished and augmented triads pass as well.
bool ChordType::isTriad (const ChordType& type)
{
    return type.getNumIntervals() == 3 && hasNumbers (type, {1, 3, 5});
}

// The remaining tone may have any number but 3, such as 2 or 4.
bool ChordType::isSuspendedTriad (const ChordType& type)
{
    return type.getNumIntervals() == 3 && hasNumbers (type, {1, 5}) && !type.containsIntervalNumber (3);
}

bool ChordType::isSixthChord (const ChordType& type)
{
    return type.getNumIntervals() == 4 && hasNumbers (type, {1, 3, 5, 6});
}

bool ChordType::isSeventhChord (const ChordType& type)
{
    return type.getNumIntervals() == 4 && hasNumbers (type, {1, 3, 5, 7});
}

// Accepts the ninth added straight to a triad, four intervals, as well as the ninth on top of a
// seventh chord, five.
bool ChordType::isNinthChord (const ChordType& type)
{
    return (type.getNumIntervals() == 4 && hasNumbers (type, {1, 3, 5, 9})) ||
           (type.getNumIntervals() == 5 && hasNumbers (type, {1, 3, 5, 7, 9}));
}

bool ChordType::isTriadOrSeventh (const ChordType& type)
{
    return isTriad (type) || isSeventhChord (type);
}

bool ChordType::isTriadSixthOrSeventh (const ChordType& type)
{
    return isTriad (type) || isSixthChord (type) || isSeventhChord (type);
}

bool ChordType::isTriadSeventhOrNinth (const ChordType& type)
{
    return isTriad (type) || isSeventhChord (type) || isNinthChord (type);
}

bool ChordType::isPowerTriadSixthOrSeventh (const ChordType& type)
{
    return isPowerChord (type) || isTriad (type) || isSixthChord (type) || isSeventhChord (type);
}

//==============================================================================
Chord::Chord() : root (PitchClass::none), type (ChordType::noChord) {}

Chord::Chord (const PitchClass& rootToUse, const ChordType& typeToUse) : root (rootToUse), type (typeToUse) {}

// Index 0 is the type's first interval, not the root as such; for C and a major third the result
// is E.
PitchClass Chord::getPitchClassAt (int index) const
{
    if (index < 0 || index >= getNumNotes())
        throw OutOfRangeException ("iAtIndex", "");
    return root.transpose (type.getInterval (index));
}

bool Chord::containsPitchClass (const PitchClass& pitchClass) const
{
    for (int i = 0; i < getNumNotes(); ++i)
        if (getPitchClassAt (i) == pitchClass)
            return true;
    return false;
}

// Only the roots may differ in spelling, as C sharp and D flat do; the types must have equal
// intervals.
bool Chord::isEnharmonicTo (const Chord& other) const
{
    return type == other.type && root.isEnharmonicTo (other.root);
}

std::string Chord::toString() const
{
    // Types compare by intervals, so the root is left out for whatever equals noChord, whatever
    // its name.
    if (type == ChordType::noChord)
        return type.getName();
    return root.getName() + ":" + type.getName();
}

//==============================================================================
ScaleChord::ScaleChord (const Numeral& numeralToUse, const ChordType& chordTypeToUse)
    : numeral (numeralToUse), chordType (chordTypeToUse)
{
}

Numeral ScaleChord::getNumeralAt (int index) const
{
    if (index < 0 || index >= getNumNumerals())
        throw OutOfRangeException ("iIndex", "");
    return numeral + chordType.getInterval (index);
}

std::vector<Numeral> ScaleChord::getNumerals() const
{
    std::vector<Numeral> numerals;
    for (int i = 0; i < getNumNumerals(); ++i)
        numerals.push_back (getNumeralAt (i));
    return numerals;
}

bool ScaleChord::containsNumeral (const Numeral& other) const
{
    for (int i = 0; i < getNumNumerals(); ++i)
        if (getNumeralAt (i) == other)
            return true;
    return false;
}

std::string ScaleChord::toString() const
{
    return numeral.getName() + ":" + chordType.getName();
}

//==============================================================================
ChordType Scale::getChordType (ScaleDegree degree, int numNotes) const
{
    // For degree 5 and four notes the loop visits degrees 5, 7, 9 and 11, wrapped to 5, 7, 2 and
    // 4, which are the zero-based indices 4, 6, 1 and 3.
    const Numeral root = getNumeral (degree);

    std::vector<Interval> stacked;
    for (int k = 0; k < numNotes; ++k)
    {
        // Every other numeral: degree, degree + 2, degree + 4, ... wrapped into 1..7.
        const int index = detail::wrapIntoRange64 (degree.getValue() + 2 * static_cast<std::int64_t> (k), 1,
                                                   ScaleDegree::numDegrees) -
                          1;
        // The wrap runs over all scale degrees whatever the scale's size, so a scale with fewer
        // numerals can be asked for one it lacks: with five, indices 5 and 6 end here.
        if (index >= getNumNumerals())
            throw OutOfRangeException ("iIndex", "");
        stacked.push_back (root.getIntervalTo (getNumeral (index)));
    }

    // Stacked intervals that match no table entry make the call throw, and getScaleChord,
    // getSeventhScaleChord and getTensions pass that on.
    const ChordType* found = ChordType::find (stacked);
    if (found == nullptr)
        throw InvalidArgumentException();
    return *found;
}

ScaleChord Scale::getScaleChord (ScaleDegree degree) const
{
    constexpr int triad = 3;
    return {getNumeral (degree), getChordType (degree, triad)};
}

ScaleChord Scale::getSeventhScaleChord (ScaleDegree degree) const
{
    constexpr int seventhChord = 4;
    return {getNumeral (degree), getChordType (degree, seventhChord)};
}

// On degree 1 of a major scale the eleventh, the fourth degree, lies a minor second above the
// third and is dropped, while the ninth and thirteenth stay.
std::vector<Interval> Scale::getTensions (ScaleDegree degree) const
{
    const Numeral root = getNumeral (degree);
    const ChordType triad = getChordType (degree, 3);

    std::vector<Interval> tensions;
    for (const int tension : {9, 11, 13})
    {
        // Interval numbers count the root as 1, so a ninth is 8 degrees up, an eleventh 10 and a
        // thirteenth 12.
        const Numeral tensionNumeral = getNumeral (degree + (tension - 1));

        // A tension a minor second above a triad tone clashes with it. The difference is not reduced,
        // so a tension just above a tone of the next octave down is kept.
        bool clashes = false;
        for (int i = 0; i < triad.getNumIntervals(); ++i)
            if (tensionNumeral - (root + triad.getInterval (i)) == Interval::minorSecond)
                clashes = true;

        // The added octave turns the interval to the tension's numeral into the compound one, a
        // major second into a major ninth.
        if (!clashes)
            tensions.push_back (root.getIntervalTo (tensionNumeral) + Interval::perfectOctave);
    }
    return tensions;
}

} // namespace ostrel::MusicTheory
