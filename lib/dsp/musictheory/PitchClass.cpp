/*
 * Implements letters, numbered 0 to 6 from C with -1 for none, and pitch classes, which add a
 * signed accidental count (flats negative). Names are parsed into these two integers and written
 * back from them. Letter arithmetic wraps modulo 7 and chroma arithmetic modulo 12, and
 * transposition combines the two: the interval number picks the letter, then the semitones decide
 * its accidentals. Sums of letters, semitones and accidentals are formed in 64 bits before being
 * wrapped, so large counts do not overflow.
 */
#include <dsp/musictheory/PitchClass.h>

#include <dsp/musictheory/Utilities.h>
#include <dsp/musictheory/detail/ConstInit.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace ostrel::MusicTheory
{

OSTREL_MUSICTHEORY_CONSTINIT const AlphabeticPitchClass AlphabeticPitchClass::none (-1);
OSTREL_MUSICTHEORY_CONSTINIT const AlphabeticPitchClass AlphabeticPitchClass::C (0);
OSTREL_MUSICTHEORY_CONSTINIT const AlphabeticPitchClass AlphabeticPitchClass::D (1);
OSTREL_MUSICTHEORY_CONSTINIT const AlphabeticPitchClass AlphabeticPitchClass::E (2);
OSTREL_MUSICTHEORY_CONSTINIT const AlphabeticPitchClass AlphabeticPitchClass::F (3);
OSTREL_MUSICTHEORY_CONSTINIT const AlphabeticPitchClass AlphabeticPitchClass::G (4);
OSTREL_MUSICTHEORY_CONSTINIT const AlphabeticPitchClass AlphabeticPitchClass::A (5);
OSTREL_MUSICTHEORY_CONSTINIT const AlphabeticPitchClass AlphabeticPitchClass::B (6);

// The entries are built from integers again instead of copying the constants above. With none in
// front, the letter at staff position 0 sits at index 1.
OSTREL_MUSICTHEORY_CONSTINIT const std::array<AlphabeticPitchClass, AlphabeticPitchClass::numLetters>
    AlphabeticPitchClass::all{AlphabeticPitchClass (-1), AlphabeticPitchClass (0), AlphabeticPitchClass (1),
                              AlphabeticPitchClass (2),  AlphabeticPitchClass (3), AlphabeticPitchClass (4),
                              AlphabeticPitchClass (5),  AlphabeticPitchClass (6)};

OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::none;

// The arguments after the tag are staff position and accidentals. The position stays that of the
// written letter even when the sound crosses the octave: CDoubleFlat is 0 - 2, which wraps to
// chroma 10, the same as BFlat.
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::CDoubleFlat (detail::FromIntegers{}, 0, -2);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::CFlat (detail::FromIntegers{}, 0, -1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::C (detail::FromIntegers{}, 0, 0);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::CSharp (detail::FromIntegers{}, 0, 1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::CDoubleSharp (detail::FromIntegers{}, 0, 2);

OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::DDoubleFlat (detail::FromIntegers{}, 1, -2);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::DFlat (detail::FromIntegers{}, 1, -1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::D (detail::FromIntegers{}, 1, 0);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::DSharp (detail::FromIntegers{}, 1, 1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::DDoubleSharp (detail::FromIntegers{}, 1, 2);

OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::EDoubleFlat (detail::FromIntegers{}, 2, -2);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::EFlat (detail::FromIntegers{}, 2, -1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::E (detail::FromIntegers{}, 2, 0);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::ESharp (detail::FromIntegers{}, 2, 1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::EDoubleSharp (detail::FromIntegers{}, 2, 2);

OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::FDoubleFlat (detail::FromIntegers{}, 3, -2);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::FFlat (detail::FromIntegers{}, 3, -1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::F (detail::FromIntegers{}, 3, 0);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::FSharp (detail::FromIntegers{}, 3, 1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::FDoubleSharp (detail::FromIntegers{}, 3, 2);

OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::GDoubleFlat (detail::FromIntegers{}, 4, -2);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::GFlat (detail::FromIntegers{}, 4, -1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::G (detail::FromIntegers{}, 4, 0);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::GSharp (detail::FromIntegers{}, 4, 1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::GDoubleSharp (detail::FromIntegers{}, 4, 2);

OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::ADoubleFlat (detail::FromIntegers{}, 5, -2);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::AFlat (detail::FromIntegers{}, 5, -1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::A (detail::FromIntegers{}, 5, 0);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::ASharp (detail::FromIntegers{}, 5, 1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::ADoubleSharp (detail::FromIntegers{}, 5, 2);

OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::BDoubleFlat (detail::FromIntegers{}, 6, -2);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::BFlat (detail::FromIntegers{}, 6, -1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::B (detail::FromIntegers{}, 6, 0);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::BSharp (detail::FromIntegers{}, 6, 1);
OSTREL_MUSICTHEORY_CONSTINIT const PitchClass PitchClass::BDoubleSharp (detail::FromIntegers{}, 6, 2);

namespace
{
// Counts the real letters only, unlike AlphabeticPitchClass::numLetters, which sizes the list that
// includes none.
constexpr int numLettersInOctave = 7;
constexpr int numSemitonesInOctave = 12;

const char* const letterMessage = "'name' must be one of C, D, E, F, G, A, B, c, d, e, f, g, a, b";
const char* const letterOrEmptyMessage =
    "'name' must be empty or one of C, D, E, F, G, A, B, c, d, e, f, g, a, b";
const char* const pitchClassNameMessage = "'name' must be a string as returned by PitchClass::getName()";
const char* const noneLetterMessage = "Operation is not defined on AlphabeticPitchClass::none.";

/** The staff position of a name's first character, which must be a letter A..G in either case. */
int parseLetter (char character)
{
    // std::toupper is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the cast.
    const int upper = std::toupper (static_cast<unsigned char> (character));
    if (upper < 'A' || upper > 'G')
        throw InvalidArgumentException ("name", letterOrEmptyMessage);

    // 'C' is 67, so subtracting 60 puts C at a multiple of 7 and A, B just below the next one.
    constexpr int offsetPuttingCAtZero = 60;
    // C gives 7 % 7 = 0, G gives 11 % 7 = 4, A gives 5 and B gives 6. The range check above keeps
    // the difference between 5 and 11, so the remainder is never negative.
    return (upper - offsetPuttingCAtZero) % numLettersInOctave;
}
} // namespace

//==============================================================================
AlphabeticPitchClass::AlphabeticPitchClass (const std::string& name) : staffPosition (-1)
{
    // An empty name means none. The text "none" that getName() returns is not accepted here, as it
    // is longer than one character.
    if (name.empty())
        return;
    if (name.size() > 1)
        throw InvalidArgumentException ("name", letterMessage);
    staffPosition = parseLetter (name[0]);
}

int AlphabeticPitchClass::getNumSemitones() const
{
    static constexpr int semitonesAboveC[] = {0, 2, 4, 5, 7, 9, 11};
    // The -1 is a marker, not a semitone count, but callers that add it up unchecked treat it as
    // one below C.
    if (staffPosition == -1)
        return -1;
    // Guards the table: a position other than -1 to 6 would read outside it.
    if (staffPosition < 0 || staffPosition >= numLettersInOctave)
        throw InternalErrorException ("");
    return semitonesAboveC[staffPosition];
}

std::string AlphabeticPitchClass::getName() const
{
    static const char* const names[] = {"C", "D", "E", "F", "G", "A", "B"};
    if (staffPosition == -1)
        return "none";
    if (staffPosition < 0 || staffPosition >= numLettersInOctave)
        throw InternalErrorException ("");
    return names[staffPosition];
}

AlphabeticPitchClass AlphabeticPitchClass::operator+ (int numSteps) const
{
    // none has no place in the cycle of letters, and its -1 would otherwise be counted as a step
    // below C.
    if (staffPosition == -1)
        throw InvalidOperationException (noneLetterMessage);
    // Wraps round the seven letters in both directions: B + 1 is 7, which becomes 0 (C), and C +
    // -1 becomes 6 (B).
    return AlphabeticPitchClass (detail::wrapIntoRange64 (
        static_cast<std::int64_t> (staffPosition) + numSteps, 0, numLettersInOctave - 1));
}

AlphabeticPitchClass AlphabeticPitchClass::operator- (int numSteps) const
{
    if (staffPosition == -1)
        throw InvalidOperationException (noneLetterMessage);
    // Subtracts in 64 bits instead of calling operator+ with -numSteps, since negating the
    // smallest int would overflow.
    return AlphabeticPitchClass (detail::wrapIntoRange64 (
        static_cast<std::int64_t> (staffPosition) - numSteps, 0, numLettersInOctave - 1));
}

// Returns a pointer into the static list, which the caller must not delete, or nullptr when there
// is no match. Position -1 is rejected, so none cannot be looked up this way.
const AlphabeticPitchClass* AlphabeticPitchClass::findByStaffPosition (int position)
{
    // The list starts with none, so a list index is not a staff position: position 7 finds nothing.
    if (position < 0 || position >= numLetters)
        return nullptr;
    for (const auto& letter : all)
        if (letter.staffPosition == position)
            return &letter;
    return nullptr;
}

const AlphabeticPitchClass* AlphabeticPitchClass::findByName (const std::string& name)
{
    // Matches the exact text of getName(): "none" finds the none entry, while "c" and the empty
    // string find nothing, although the constructor accepts both.
    for (const auto& letter : all)
        if (letter.getName() == name)
            return &letter;
    return nullptr;
}

const AlphabeticPitchClass* AlphabeticPitchClass::findBySemitones (unsigned int numSemitones)
{
    // Only the natural letters can match, so 1, 3, 6, 8 and 10 give nullptr, and so does 12,
    // because the count is not wrapped.
    for (const auto& letter : all)
    {
        const int semitones = letter.getNumSemitones();
        // The sign test has to come first: the -1 of none would turn into the largest unsigned
        // value and match a search for it.
        if (semitones >= 0 && static_cast<unsigned int> (semitones) == numSemitones)
            return &letter;
    }
    return nullptr;
}

//==============================================================================
PitchClass::PitchClass (const std::string& name) : letter (-1), accidentals (0)
{
    if (name.empty())
        return;

    // Only the first character is the letter, so "bb" is B with one flat and "Bbb" is B with two.
    letter = AlphabeticPitchClass (parseLetter (name[0]));

    const std::string suffix = name.substr (1);
    std::int64_t count = 0;
    if (!suffix.empty())
    {
        const char mark = suffix[0];
        if (mark == 'b' || mark == '#')
        {
            // Length of the unbroken run of the first mark; npos means that the whole suffix is
            // one run. For "C#b" the run is 1 while the suffix is 2 long, which the check below
            // turns into an exception. A suffix starting with another character leaves count at 0
            // and fails in the same way.
            const auto runLength = static_cast<std::int64_t> (
                suffix.find_first_not_of (mark) == std::string::npos ? suffix.size()
                                                                     : suffix.find_first_not_of (mark));
            count = mark == 'b' ? -runLength : runLength;
        }
    }

    // Anything but one unbroken run of flats or of sharps (C#b, Cx, a trailing blank) is refused.
    if (static_cast<std::int64_t> (suffix.size()) != std::llabs (count))
        throw InvalidArgumentException ("name", pitchClassNameMessage);

    accidentals = detail::saturateToInt (count);
}

int PitchClass::getChromaIndex() const
{
    // Wrapping folds spellings onto 0..11: Cb is 0 - 1 = -1, which becomes 11, and B# is 11 + 1 =
    // 12, which becomes 0. The none letter without accidentals also comes out as 11, from its -1.
    return detail::wrapIntoRange64 (static_cast<std::int64_t> (letter.getNumSemitones()) + accidentals, 0,
                                    numSemitonesInOctave - 1);
}

std::string PitchClass::getName() const
{
    // Widened before taking the absolute value, because the smallest int has no positive
    // counterpart in int.
    const auto numMarks = static_cast<std::size_t> (std::llabs (static_cast<long long> (accidentals)));
    // With no accidentals the repeat count is 0, so the '#' chosen here does not appear.
    return letter.getName() + std::string (numMarks, accidentals < 0 ? 'b' : '#');
}

PitchClass PitchClass::transpose (const Interval& interval) const
{
    // The interval number alone picks the letter, and the none letter throws here, before any
    // semitones are counted. B up an augmented fourth is 6 + 3 = 9, which wraps to 2, E.
    const AlphabeticPitchClass newLetter = letter + interval.getNumber().getNumSteps();

    // The sound to be reached, whatever the letter: for B up an augmented fourth, 11 + 6 + 0 = 17
    // becomes 5. E is 4, so one sharp is left over and the result is E#.
    const int targetChroma = detail::wrapIntoRange64 (static_cast<std::int64_t> (letter.getNumSemitones()) +
                                                          interval.getNumSemitones() + accidentals,
                                                      0, numSemitonesInOctave - 1);

    // The spelling keeps at most five flats or six sharps; a semitone count that does not match the
    // interval number wraps round rather than piling up accidentals.
    constexpr int mostFlats = -5;
    // The range holds exactly twelve values, so each chroma difference has one accidental count.
    // Cb up an octave needs it: the target is 11 and the letter C is 0, and the difference 11
    // wraps to -1, giving Cb again.
    constexpr int mostSharps = 6;
    return {newLetter, wrapIntoRange (targetChroma - newLetter.getNumSemitones(), mostFlats, mostSharps)};
}

PitchClass PitchClass::transposeDown (const Interval& interval) const
{
    return transpose (-interval);
}

Interval PitchClass::operator- (const PitchClass& other) const
{
    // Staff distance and chroma distance are taken separately, so the interval keeps the spelling.
    // Both can be negative: C minus A gives -5 steps and -9 semitones, which is why the result is
    // mapped to the base octave before it is returned.
    const int staffDistance = letter.getStaffPosition() - other.letter.getStaffPosition();
    Interval difference (static_cast<int> (detail::stepsToNumber (staffDistance)),
                         getChromaIndex() - other.getChromaIndex());
    difference.mapToBaseOctave();
    return difference;
}

bool PitchClass::isEnharmonicTo (const PitchClass& other) const
{
    // Compares the sound within one octave only: B# and C both have index 0 and count as
    // enharmonic here, while Pitch::isEnharmonicTo also tells octaves apart.
    return getChromaIndex() == other.getChromaIndex();
}

} // namespace ostrel::MusicTheory
