/*
 * Checks the arithmetic of note letters and spelled pitch classes, where the letter and its signed
 * accidental count are followed apart from the sounding semitone. Small case tables pin spellings
 * and edge values, while nested loops sweep letters, accidental counts and intervals against
 * formulas written out in the tests. Two tables indexed by staff position supply expected letters
 * and semitones, so they must keep the order C to B. The tests share only constant data and can
 * run in any order.
 */
#include <dsp/musictheory/PitchClass.h>
#include <dsp/musictheory/TestPrinters.h>

#include <gtest/gtest.h>

#include <string>

namespace ostrel::MusicTheory
{
namespace
{

// Index 0..6 is the staff position here and in semitonesAboveC, so the entries of the two arrays
// must stay paired: index 3 is F, 5 semitones above C.
const char letters[] = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};
const int semitonesAboveC[] = {0, 2, 4, 5, 7, 9, 11};

TEST (AlphabeticPitchClass, LettersHaveTheirPositionsNamesAndSemitones)
{
    EXPECT_EQ (AlphabeticPitchClass::none.getStaffPosition(), -1);
    EXPECT_EQ (AlphabeticPitchClass::none.getName(), "none");
    EXPECT_EQ (AlphabeticPitchClass::none.getNumSemitones(), -1);

    // In staff order, so that constants[position] can be compared with a letter built from the
    // bare number; two swapped definitions would fail there.
    const AlphabeticPitchClass* constants[] = {&AlphabeticPitchClass::C, &AlphabeticPitchClass::D,
                                               &AlphabeticPitchClass::E, &AlphabeticPitchClass::F,
                                               &AlphabeticPitchClass::G, &AlphabeticPitchClass::A,
                                               &AlphabeticPitchClass::B};
    for (int position = 0; position < 7; ++position)
    {
        const AlphabeticPitchClass letter (position);
        EXPECT_EQ (letter, *constants[position]);
        EXPECT_EQ (letter.getName(), std::string (1, letters[position]));
        EXPECT_EQ (letter.getNumSemitones(), semitonesAboveC[position]);
        EXPECT_EQ (AlphabeticPitchClass (std::string (1, letters[position])), letter);
        EXPECT_EQ (
            AlphabeticPitchClass (std::string (1, static_cast<char> (letters[position] + ('a' - 'A')))),
            letter);
    }
    EXPECT_EQ (AlphabeticPitchClass (std::string()), AlphabeticPitchClass::none);

    ASSERT_EQ (AlphabeticPitchClass::all.size(), 8u);
    EXPECT_EQ (AlphabeticPitchClass::all[0], AlphabeticPitchClass::none);
    // The none entry fills slot 0 and pushes the letters up by one, so slot i holds position i -
    // 1: slot 7 holds B at 6.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ (AlphabeticPitchClass::all[static_cast<std::size_t> (i)].getStaffPosition(), i - 1);
}

TEST (AlphabeticPitchClass, StepsWrapWithinTheOctave)
{
    struct Case
    {
        AlphabeticPitchClass start;
        int steps;
        AlphabeticPitchClass expected;
    };
    // The sums leave 0..6 on either side, also by more than one turn: D is 1, so 1 + 20 = 21 and 1
    // - 15 = -14 are both multiples of 7 and land on C.
    const Case cases[] = {
        {AlphabeticPitchClass::B, 1, AlphabeticPitchClass::C},
        {AlphabeticPitchClass::C, -1, AlphabeticPitchClass::B},
        {AlphabeticPitchClass::C, 7, AlphabeticPitchClass::C},
        {AlphabeticPitchClass::E, 2, AlphabeticPitchClass::G},
        {AlphabeticPitchClass::D, 20, AlphabeticPitchClass::C},
        {AlphabeticPitchClass::D, -15, AlphabeticPitchClass::C},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.start + c.steps, c.expected) << c.start.getName() << " + " << c.steps;
        // Subtracting the negated count must agree with adding it, so a single table covers both
        // operators and both signs.
        EXPECT_EQ (c.start - (-c.steps), c.expected) << c.start.getName() << " - " << -c.steps;
    }
}

TEST (AlphabeticPitchClass, LookupsFindOnlyListedEntries)
{
    // The none letter is an entry of the table with position -1, yet looking up -1 must give
    // nullptr, so a non-null result here means a real letter.
    EXPECT_EQ (AlphabeticPitchClass::findByStaffPosition (-1), nullptr);
    EXPECT_EQ (AlphabeticPitchClass::findByStaffPosition (7), nullptr);
    ASSERT_NE (AlphabeticPitchClass::findByStaffPosition (0), nullptr);
    EXPECT_EQ (*AlphabeticPitchClass::findByStaffPosition (0), AlphabeticPitchClass::C);
    EXPECT_EQ (*AlphabeticPitchClass::findByStaffPosition (6), AlphabeticPitchClass::B);

    ASSERT_NE (AlphabeticPitchClass::findByName ("none"), nullptr);
    EXPECT_EQ (*AlphabeticPitchClass::findByName ("none"), AlphabeticPitchClass::none);
    EXPECT_EQ (*AlphabeticPitchClass::findByName ("G"), AlphabeticPitchClass::G);
    // The lookup matches printed names exactly, unlike the constructor, which accepts a lower-case
    // letter.
    EXPECT_EQ (AlphabeticPitchClass::findByName ("g"), nullptr);

    // Runs past 11 to show that the lookup does not wrap: 12 gives nullptr, not C.
    for (unsigned int semitones = 0; semitones <= 13; ++semitones)
    {
        const AlphabeticPitchClass* found = AlphabeticPitchClass::findBySemitones (semitones);
        int expectedPosition = -1;
        for (int position = 0; position < 7; ++position)
            if (static_cast<unsigned int> (semitonesAboveC[position]) == semitones)
                expectedPosition = position;
        if (expectedPosition < 0)
            EXPECT_EQ (found, nullptr) << semitones;
        else
            EXPECT_TRUE (found != nullptr && found->getStaffPosition() == expectedPosition) << semitones;
    }
    EXPECT_EQ (AlphabeticPitchClass::getNumAlphabeticPitchClasses(), 8);
}

/** Every letter with up to seven flats or sharps prints as the letter plus marks and parses back. */
TEST (PitchClass, NamesRoundTripForEveryLetterAndAccidentalCount)
{
    for (int position = 0; position < 7; ++position)
    {
        for (int accidentals = -7; accidentals <= 7; ++accidentals)
        {
            const PitchClass pitchClass (AlphabeticPitchClass (position), accidentals);
            const std::string expectedName =
                std::string (1, letters[position]) +
                std::string (static_cast<std::size_t> (std::abs (accidentals)), accidentals < 0 ? 'b' : '#');

            EXPECT_EQ (pitchClass.getName(), expectedName);
            EXPECT_EQ (PitchClass (expectedName), pitchClass) << expectedName;
            // The % operator keeps the sign of the dividend, so the remainder is lifted by 12 and
            // reduced again: C with seven flats gives -7, which becomes 5.
            EXPECT_EQ (pitchClass.getChromaIndex(),
                       ((semitonesAboveC[position] + accidentals) % 12 + 12) % 12)
                << expectedName;
        }
    }
}

TEST (PitchClass, ParsesLowerCaseLettersAndTheEmptyText)
{
    struct Case
    {
        const char* text;
        PitchClass expected;
        const char* printed;
    };
    // The first character is taken as the letter and only the rest as marks, which settles the
    // double use of b: "b" is B natural and "bb" is B flat.
    const Case cases[] = {
        {"", PitchClass::none, "none"},           {"c#", PitchClass::CSharp, "C#"},
        {"bb", PitchClass::BFlat, "Bb"},          {"b", PitchClass::B, "B"},
        {"B##", PitchClass::BDoubleSharp, "B##"}, {"ebb", PitchClass::EDoubleFlat, "Ebb"},
    };
    for (const auto& c : cases)
    {
        const PitchClass parsed (c.text);
        EXPECT_EQ (parsed, c.expected) << c.text;
        EXPECT_EQ (parsed.getName(), c.printed) << c.text;
    }
    EXPECT_EQ (PitchClass(), PitchClass::none);
}

TEST (PitchClass, ConstantsAreLetterAndAccidentalPairs)
{
    // Rows follow the staff position and columns the accidental count plus 2, so column 2 holds
    // the naturals and F# sits at [3][3].
    const PitchClass* constants[7][5] = {
        {&PitchClass::CDoubleFlat, &PitchClass::CFlat, &PitchClass::C, &PitchClass::CSharp,
         &PitchClass::CDoubleSharp},
        {&PitchClass::DDoubleFlat, &PitchClass::DFlat, &PitchClass::D, &PitchClass::DSharp,
         &PitchClass::DDoubleSharp},
        {&PitchClass::EDoubleFlat, &PitchClass::EFlat, &PitchClass::E, &PitchClass::ESharp,
         &PitchClass::EDoubleSharp},
        {&PitchClass::FDoubleFlat, &PitchClass::FFlat, &PitchClass::F, &PitchClass::FSharp,
         &PitchClass::FDoubleSharp},
        {&PitchClass::GDoubleFlat, &PitchClass::GFlat, &PitchClass::G, &PitchClass::GSharp,
         &PitchClass::GDoubleSharp},
        {&PitchClass::ADoubleFlat, &PitchClass::AFlat, &PitchClass::A, &PitchClass::ASharp,
         &PitchClass::ADoubleSharp},
        {&PitchClass::BDoubleFlat, &PitchClass::BFlat, &PitchClass::B, &PitchClass::BSharp,
         &PitchClass::BDoubleSharp},
    };
    for (int position = 0; position < 7; ++position)
        for (int accidentals = -2; accidentals <= 2; ++accidentals)
            EXPECT_EQ (*constants[position][accidentals + 2],
                       PitchClass (AlphabeticPitchClass (position), accidentals));

    EXPECT_EQ (PitchClass::none.getAlphabeticPitchClass(), AlphabeticPitchClass::none);
    EXPECT_EQ (PitchClass::none.getAccidentals(), 0);
}

TEST (PitchClass, ChromaIndexWrapsAccidentalsAcrossC)
{
    struct Case
    {
        PitchClass pitchClass;
        int expected;
    };
    // Letter semitones plus accidentals, wrapped into 0..11: Cb is 0 - 1 = -1, giving 11, and B#
    // is 11 + 1 = 12, giving 0. The none entry reaches 11 the same way from its -1.
    const Case cases[] = {
        {PitchClass::CFlat, 11},
        {PitchClass::BSharp, 0},
        {PitchClass::FDoubleFlat, 3},
        {PitchClass::none, 11},
        {PitchClass (AlphabeticPitchClass::C, 7), 7},
        {PitchClass (AlphabeticPitchClass::C, -13), 11},
        {PitchClass::DFlat, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.pitchClass.getChromaIndex(), c.expected) << c.pitchClass.getName();

    // Only the chroma wraps; the spelling keeps all seven sharps and is not respelled as G.
    EXPECT_EQ (PitchClass (AlphabeticPitchClass::C, 7).getName(), "C#######");
}

TEST (PitchClass, EqualityIsExactSpellingAndEnharmonicIsSameChroma)
{
    EXPECT_EQ (PitchClass::CSharp, PitchClass ("C#"));
    // The two sound alike but differ in letter, so == must keep them apart; code that cares about
    // sound alone needs isEnharmonicTo().
    EXPECT_NE (PitchClass::CSharp, PitchClass::DFlat);
    EXPECT_TRUE (PitchClass::CSharp.isEnharmonicTo (PitchClass::DFlat));
    EXPECT_TRUE (PitchClass::BSharp.isEnharmonicTo (PitchClass::C));
    EXPECT_TRUE (PitchClass::CFlat.isEnharmonicTo (PitchClass::B));
    EXPECT_FALSE (PitchClass::C.isEnharmonicTo (PitchClass::CSharp));
}

TEST (PitchClass, TransposeNamesTheResultByTheIntervalNumber)
{
    struct Case
    {
        PitchClass start;
        Interval interval;
        PitchClass expected;
        const char* name;
    };
    // The letter comes from the interval number, and the accidentals make up the semitones. E up a
    // major third: two letters up is G at 7, the target is 4 + 4 = 8, so one sharp. C with (1, 7)
    // stays on C and needs +7, outside -5..+6, so it becomes 7 - 12 = -5. D with (-3, -4) goes
    // down two letters to B, needs -2 - 11 = -13, and ends at -1, which is Bb.
    const Case cases[] = {
        {PitchClass::E, Interval::majorThird, PitchClass::GSharp, "G#"},
        {PitchClass::B, Interval::majorSecond, PitchClass::CSharp, "C#"},
        {PitchClass::FFlat, Interval::minorThird, PitchClass::ADoubleFlat, "Abb"},
        {PitchClass::BSharp, Interval::augmentedFourth, PitchClass::EDoubleSharp, "E##"},
        {PitchClass::AFlat, Interval::majorSeventh, PitchClass::G, "G"},
        {PitchClass::C, Interval::perfectOctave, PitchClass::C, "C"},
        {PitchClass::C, Interval (1, 7), PitchClass (AlphabeticPitchClass::C, -5), "Cbbbbb"},
        {PitchClass::CDoubleFlat, Interval (3, 2), PitchClass (AlphabeticPitchClass::E, -4), "Ebbbb"},
        {PitchClass::BDoubleSharp, Interval (3, 6), PitchClass (AlphabeticPitchClass::D, 5), "D#####"},
        {PitchClass::FSharp, Interval::majorNinth, PitchClass::GSharp, "G#"},
        {PitchClass::D, Interval (-3, -4), PitchClass::BFlat, "Bb"},
    };
    for (const auto& c : cases)
    {
        const PitchClass result = c.start.transpose (c.interval);
        EXPECT_EQ (result, c.expected) << c.start.getName();
        EXPECT_EQ (result.getName(), c.name);
    }
}

TEST (PitchClass, TransposeDownNegatesTheInterval)
{
    // C down a major third moves two letters back to A and four semitones below C to chroma 8; A
    // is 9, hence one flat.
    EXPECT_EQ (PitchClass::C.transposeDown (Interval::majorThird), PitchClass::AFlat);
    EXPECT_EQ (PitchClass::C.transposeDown (Interval::minorSecond), PitchClass::B);
    EXPECT_EQ (PitchClass::F.transposeDown (Interval::diminishedFifth), PitchClass::B);
    EXPECT_EQ (PitchClass::G.transposeDown (Interval::perfectFifth), PitchClass::C);
}

/** For every double-flat..double-sharp pitch class and every named interval, the letter moves by the
    number's steps, the chroma by the semitones, and moving back down restores the start. */
TEST (PitchClass, TransposeMovesLetterAndChromaIndependentlyAndIsUndoneByTransposeDown)
{
    const Interval intervals[] = {
        Interval::unison,          Interval::minorSecond,       Interval::majorSecond,
        Interval::minorThird,      Interval::majorThird,        Interval::diminishedFourth,
        Interval::perfectFourth,   Interval::augmentedFourth,   Interval::diminishedFifth,
        Interval::perfectFifth,    Interval::augmentedFifth,    Interval::minorSixth,
        Interval::majorSixth,      Interval::diminishedSeventh, Interval::minorSeventh,
        Interval::majorSeventh,    Interval::perfectOctave,     Interval::minorNinth,
        Interval::majorNinth,      Interval::perfectEleventh,   Interval::augmentedEleventh,
        Interval::minorThirteenth, Interval::majorThirteenth,
    };
    for (int position = 0; position < 7; ++position)
    {
        for (int accidentals = -2; accidentals <= 2; ++accidentals)
        {
            const PitchClass start (AlphabeticPitchClass (position), accidentals);
            for (const auto& interval : intervals)
            {
                const PitchClass up = start.transpose (interval);
                // An interval number counts its starting note, so a third (3) moves two steps. The
                // numbers listed above are positive, which is why a plain % 7 is enough: B up a
                // thirteenth is 6 + 12 = 18, giving 4, which is G.
                const int expectedLetter = (position + interval.getNumber().getValue() - 1) % 7;
                EXPECT_EQ (up.getAlphabeticPitchClass().getStaffPosition(), expectedLetter);
                EXPECT_EQ (up.getChromaIndex(), (start.getChromaIndex() + interval.getNumSemitones()) % 12);
                // Exact equality holds because the starting accidentals, -2..2, lie inside the
                // -5..+6 that transposing keeps; a start with seven sharps would return with five
                // flats.
                EXPECT_EQ (up.transposeDown (interval), start) << start.getName();
            }
        }
    }
}

TEST (PitchClass, DifferenceIsTheReducedIntervalUpFromTheOther)
{
    struct Case
    {
        PitchClass a, b;
        Interval expected;
    };
    // Negative letter and semitone differences are lifted by an octave: C - G is -4 letters and -7
    // semitones, which become 3 and 5, a fourth (4, 5). Gb and F# above C both span 6 semitones
    // but give a fifth and a fourth, because the number comes from the letters.
    const Case cases[] = {
        {PitchClass::G, PitchClass::C, Interval (5, 7)},
        {PitchClass::C, PitchClass::G, Interval (4, 5)},
        {PitchClass::CSharp, PitchClass::C, Interval (1, 1)},
        {PitchClass::C, PitchClass::B, Interval (2, 1)},
        {PitchClass::E, PitchClass::C, Interval (3, 4)},
        {PitchClass::C, PitchClass::C, Interval (1, 0)},
        {PitchClass::GFlat, PitchClass::C, Interval (5, 6)},
        {PitchClass::FSharp, PitchClass::C, Interval (4, 6)},
        {PitchClass::C, PitchClass::D, Interval (7, 10)},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.a - c.b, c.expected) << c.a.getName() << " - " << c.b.getName();

    // The none letter is not rejected: its position -1 and semitones -1 enter the formulas.
    EXPECT_EQ (PitchClass::none - PitchClass::C, Interval (7, 11));
}

} // namespace
} // namespace ostrel::MusicTheory
