/*
 * Checks how keys are built, spelled, transposed and read, using literal tables, closed formulas
 * and a slow search as references. Much of it rests on the chain of fifths: a key signature is a
 * position on that chain, a tonic is the letter and accidentals found there, and converting one
 * way and back has to lose nothing. Transposition is held to a narrower range of twelve
 * signatures. The dorian type defined here shows which rules belong to major or minor alone.
 */
#include <dsp/musictheory/Key.h>
#include <dsp/musictheory/TestPrinters.h>

#include <gtest/gtest.h>

namespace ostrel::MusicTheory
{
namespace
{

// A third key type, needed because several rules single out major or minor. It has a lowered third
// but an unlowered sixth.
const KeyType dorian ("dorian", DiatonicScale ("dorian", Numeral::I, Numeral::II, Numeral::IIIb, Numeral::IV,
                                               Numeral::V, Numeral::VI, Numeral::VIIb));

TEST (KeyType, ConstantsAndEquality)
{
    EXPECT_EQ (KeyType::major.getName(), "maj");
    EXPECT_EQ (KeyType::major.getScale(), DiatonicScale::major);
    EXPECT_EQ (KeyType::minor.getName(), "min");
    EXPECT_EQ (KeyType::minor.getScale(), DiatonicScale::minor);
    EXPECT_EQ (KeyType ("maj", DiatonicScale::major), KeyType::major);
    // Equality takes in both parts: the same scale under another name, or the same name over
    // another scale, is a different type.
    EXPECT_NE (KeyType ("major", DiatonicScale::major), KeyType::major);
    EXPECT_NE (KeyType ("maj", DiatonicScale::minor), KeyType::major);
}

TEST (Key, FromKeySignaturePositions)
{
    struct Case
    {
        int position;
        const char* major;
        const char* minor;
    };
    // Positions count fifths from C for major and from A for minor, and seven fifths add one
    // accidental to the same letter. Position 7 is C#, so 12 is five fifths further: G#, D#, A#,
    // E#, B#.
    const Case cases[] = {
        {0, "C", "A"},    {2, "D", "B"},     {-3, "Eb", "C"},     {6, "F#", "D#"}, {-6, "Gb", "Eb"},
        {7, "C#", "A#"},  {-7, "Cb", "Ab"},  {1, "G", "E"},       {-1, "F", "D"},  {12, "B#", "G##"},
        {-8, "Fb", "Db"}, {11, "E#", "C##"}, {-12, "Dbb", "Bbb"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Key (c.position, KeyType::major), Key (PitchClass (c.major), KeyType::major))
            << c.position;
        EXPECT_EQ (Key (c.position, KeyType::minor), Key (PitchClass (c.minor), KeyType::minor))
            << c.position;
        // The signature has to come back unreduced, 12 for B# and not the 0 of C, so it must
        // depend on the spelling and not on the sound.
        EXPECT_EQ (Key (c.position, KeyType::major).getKeySignature(), c.position);
        EXPECT_EQ (Key (c.position, KeyType::minor).getKeySignature(), c.position);
    }
    // Any other key type counts from A, like minor.
    EXPECT_EQ (Key (0, dorian).getTonic(), PitchClass::A);
    EXPECT_EQ (Key (-4, dorian).getTonic(), PitchClass::F);
}

// The window is 84 positions wide: seven letters times the twelve accidental counts. Major
// position -36 is F with five flats and 47 is B with six sharps. Minor reaches the same tonics
// three positions lower, because A lies three fifths above C.
TEST (Key, KeySignaturePositionsRoundTripAcrossTheWholeSpellingWindow)
{
    // Tonics of positions -36..47 (major) and -39..44 (minor) carry -5..+6 accidentals without wrapping.
    for (int position = -36; position <= 47; ++position)
        EXPECT_EQ (Key (position, KeyType::major).getKeySignature(), position);
    for (int position = -39; position <= 44; ++position)
        EXPECT_EQ (Key (position, KeyType::minor).getKeySignature(), position);

    // Beyond that the spelling repeats every 84 fifths.
    for (int position = -100; position <= 100; ++position)
        EXPECT_EQ (Key (position, KeyType::major), Key (position + 84, KeyType::major)) << position;
    // The remainder is 68, itself beyond the window, so both sides take the tonic of position 68 -
    // 84 = -16.
    EXPECT_EQ (Key (2000000000, KeyType::major), Key (2000000000 % 84, KeyType::major));
}

/** The position search written out with a bound: from F (major) or the key four fifths below A (other
    types), upwards for natural and sharp tonics and downwards for flat ones, until the key matches. */
int searchKeySignature (const Key& key)
{
    // No position produces the none tonic, so the search below would run out and report a failure.
    if (key.getTonic() == PitchClass::none)
        return 0;
    // Both starts are F, the first natural on the chain, so an upward search meets the naturals
    // before the sharps. Starting at C instead, it would reach F major only at position 83, a
    // whole period late.
    int position = key.getType() == KeyType::major ? -1 : -4;
    const int step = key.getTonic().getAccidentals() < 0 ? -1 : 1;
    // 84 tries cover one full period. Eb major is found on the third: -1 is F, -2 is Bb, -3 is Eb.
    for (int i = 0; i < 84; ++i, position += step)
        if (Key (position, key.getType()) == key)
            return position;
    ADD_FAILURE() << "no position found";
    return 0;
}

TEST (Key, KeySignatureMatchesTheSearchForEverySpellingTranspositionProduces)
{
    // 3 types x 7 letters x 12 accidental counts make 252 keys, covering every tonic spelling
    // inside the window.
    for (const KeyType* type : {&KeyType::major, &KeyType::minor, &dorian})
        for (int letter = 0; letter < 7; ++letter)
            for (int accidentals = -5; accidentals <= 6; ++accidentals)
            {
                const Key key (PitchClass (AlphabeticPitchClass (letter), accidentals), *type);
                EXPECT_EQ (key.getKeySignature(), searchKeySignature (key)) << key.toString();
            }
}

TEST (Key, KeySignatureEndsForEveryKey)
{
    struct Case
    {
        Key key;
        int expected;
    };
    // For a fixed letter each accidental moves the signature by seven: C major with seven sharps
    // is 0 + 49, F major with six flats is -1 - 42 = -43, and C minor with 1000 sharps is -3 +
    // 7000 = 6997.
    const Case cases[] = {
        {Key (PitchClass::none, KeyType::major), 0},
        {Key (PitchClass::CSharp, KeyType::major), 7},
        {Key (PitchClass::DFlat, KeyType::major), -5},
        {Key (PitchClass ("E#"), KeyType::major), 11},
        {Key (PitchClass ("G#"), KeyType::minor), 5},
        {Key (PitchClass ("F"), KeyType::minor), -4},
        {Key (PitchClass ("Bb"), KeyType::minor), -5},
        // More accidentals than any position's key carries: the theoretical signature, not a hang.
        {Key (PitchClass ("C#######"), KeyType::major), 49},
        {Key (PitchClass ("Fbbbbbb"), KeyType::major), -43},
        {Key (PitchClass (AlphabeticPitchClass::C, 1000), KeyType::minor), 6997},
        {Key (PitchClass (AlphabeticPitchClass::none, 2), KeyType::major), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.key.getKeySignature(), c.expected) << c.key.toString();
}

TEST (Key, FromChromaIndex)
{
    // Both tables are for the flag set to true, which still leaves flats such as Db in major and
    // Bb in minor. Index 1 shows why each type has its own table: Db major has five flats, C#
    // minor four sharps.
    const char* majorSharpSpelling[] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    const char* minorSharpSpelling[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
    for (int chroma = 0; chroma < 12; ++chroma)
    {
        EXPECT_EQ (Key (chroma, KeyType::major, true),
                   Key (PitchClass (majorSharpSpelling[chroma]), KeyType::major));
        EXPECT_EQ (Key (chroma, KeyType::minor, true),
                   Key (PitchClass (minorSharpSpelling[chroma]), KeyType::minor));
    }
    // Index 6 in major and 3 in minor are the ties, where six sharps and six flats name the same
    // sound; here the flag decides.
    EXPECT_EQ (Key (6, KeyType::major, false).getTonic(), PitchClass::GFlat);
    EXPECT_EQ (Key (3, KeyType::minor, false).getTonic(), PitchClass::EFlat);
    EXPECT_EQ (Key (6, dorian, true).getTonic(), PitchClass::FSharp); // from Eb, no respelling needed
    EXPECT_EQ (Key (3, dorian, true).getTonic(), PitchClass::EFlat);  // the D# choice is for minor only
    // An index outside 0..11 is refused rather than wrapped, so callers have to reduce it first.
    EXPECT_THROW (Key (12, KeyType::major, true), OutOfRangeException);
    EXPECT_THROW (Key (-1, KeyType::minor, true), OutOfRangeException);
}

TEST (Key, DegreesNumeralsAndRelatedKeys)
{
    const Key cMajor (PitchClass::C, KeyType::major);
    EXPECT_EQ (Key (PitchClass::D, KeyType::major).getPitchClass (ScaleDegree (3)), PitchClass::FSharp);
    EXPECT_EQ (Key (PitchClass::C, KeyType::minor).getPitchClass (ScaleDegree (6)), PitchClass::AFlat);
    // The letter alone decides the degree: F and F# are both the fourth of C major, while GFlat,
    // sounding the same as F#, is the fifth.
    EXPECT_EQ (cMajor.getScaleDegree (PitchClass::FSharp), ScaleDegree (4));
    EXPECT_EQ (cMajor.getScaleDegree (PitchClass::F), ScaleDegree (4));
    EXPECT_EQ (cMajor.getScaleDegree (PitchClass::GFlat), ScaleDegree (5));
    EXPECT_EQ (cMajor.getNumeral (PitchClass::FSharp), Numeral (ScaleDegree (4), 6));
    EXPECT_EQ (cMajor.getNumeral (PitchClass::GFlat), Numeral (ScaleDegree (5), 6));
    // D lies one semitone below Eb but is counted upwards from the tonic, eleven semitones, hence
    // VII.
    EXPECT_EQ (Key (PitchClass::EFlat, KeyType::major).getNumeral (PitchClass::D), Numeral::VII);
    EXPECT_EQ (cMajor.getNumScaleDegrees(), 7);

    struct Case
    {
        Key key, relative, parallel;
    };
    // Relative keys lie a minor third apart, down from major (Eb to C) and up from minor (F# to
    // A); dorian follows the minor rule, D to F major. The parallel key keeps the tonic and swaps
    // major and minor, with dorian going to major.
    const Case cases[] = {
        {cMajor, Key (PitchClass::A, KeyType::minor), Key (PitchClass::C, KeyType::minor)},
        {Key (PitchClass::EFlat, KeyType::major), Key (PitchClass::C, KeyType::minor),
         Key (PitchClass::EFlat, KeyType::minor)},
        {Key (PitchClass::A, KeyType::minor), cMajor, Key (PitchClass::A, KeyType::major)},
        {Key (PitchClass::FSharp, KeyType::minor), Key (PitchClass::A, KeyType::major),
         Key (PitchClass::FSharp, KeyType::major)},
        {Key (PitchClass::D, dorian), Key (PitchClass::F, KeyType::major),
         Key (PitchClass::D, KeyType::major)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.key.getRelativeKey(), c.relative) << c.key.toString();
        EXPECT_EQ (c.key.getParallelKey(), c.parallel) << c.key.toString();
    }
}

TEST (Key, TextsAndEquality)
{
    EXPECT_EQ (Key (PitchClass::C, KeyType::major).toString(), "C:maj");
    EXPECT_EQ (Key (PitchClass::FSharp, KeyType::minor).toString(), "F#:min");
    EXPECT_EQ (Key (PitchClass::EFlat, KeyType::minor).toString(), "Eb:min");
    EXPECT_NE (Key (PitchClass::DFlat, KeyType::major), Key (PitchClass::CSharp, KeyType::major));
    EXPECT_NE (Key (PitchClass::C, KeyType::major), Key (PitchClass::C, KeyType::minor));
}

TEST (Key, IntervalForSemitonesSpellsAsTheMajorKeySignatures)
{
    // Pairs of interval number and semitones, indexed by semitones. The number is the letter
    // distance from C to the major tonic spelled for that index: 6 is F#, so a fourth, not a
    // fifth.
    const Interval expected[] = {{1, 0}, {2, 1}, {2, 2}, {3, 3}, {3, 4},  {4, 5},
                                 {4, 6}, {5, 7}, {6, 8}, {6, 9}, {7, 10}, {7, 11}};
    // The remainder of a negative number is negative or zero in C++, so 12 is added before
    // reducing again: -1 stays -1, then becomes 11, a major seventh.
    for (int semitones = -30; semitones <= 30; ++semitones)
        EXPECT_EQ (getIntervalForSemitones (semitones), expected[((semitones % 12) + 12) % 12]) << semitones;
}

TEST (Key, TranspositionRespellsWithinFiveFlatsAndSixSharps)
{
    struct Case
    {
        Key key;
        int semitones;
        Key expected;
    };
    const Key cMajor (PitchClass::C, KeyType::major);
    const Key aMinor (PitchClass::A, KeyType::minor);
    const Key dFlatMajor (PitchClass::DFlat, KeyType::major);
    // Even a shift of 0 respells a key outside the window: Gb major (-6) becomes F# major (6), and
    // C# major (7) becomes Db major (-5). Six sharps being allowed and six flats not, A minor up 6
    // is D# minor.
    const Case cases[] = {
        {cMajor, 1, dFlatMajor},
        {cMajor, 6, Key (PitchClass::FSharp, KeyType::major)},
        {aMinor, 1, Key (PitchClass::BFlat, KeyType::minor)},
        {aMinor, 6, Key (PitchClass::DSharp, KeyType::minor)},
        {Key (PitchClass::E, KeyType::minor), -1, Key (PitchClass::DSharp, KeyType::minor)},
        {Key (PitchClass::GFlat, KeyType::major), 0, Key (PitchClass::FSharp, KeyType::major)},
        {dFlatMajor, 0, dFlatMajor},
        {dFlatMajor, 12, dFlatMajor},
        {dFlatMajor, -12, dFlatMajor},
        {Key (PitchClass::CSharp, KeyType::major), 0, dFlatMajor},
        {cMajor, -5, Key (PitchClass::G, KeyType::major)},
        {Key (PitchClass ("B#"), KeyType::major), 0, cMajor},
        {Key (PitchClass::D, dorian), 2, Key (PitchClass::E, dorian)},
    };
    for (const auto& c : cases)
        EXPECT_EQ (Key::transpose (c.key, c.semitones), c.expected)
            << c.key.toString() << " + " << c.semitones;

    // Without a tonic there is nothing to move, so the key comes back unchanged for shifts in both
    // directions and beyond an octave.
    for (int semitones = -25; semitones <= 25; ++semitones)
    {
        EXPECT_EQ (Key::transpose (Key (PitchClass::none, KeyType::major), semitones),
                   Key (PitchClass::none, KeyType::major));
        EXPECT_EQ (Key::transpose (Key (PitchClass::none, KeyType::minor), semitones),
                   Key (PitchClass::none, KeyType::minor));
    }
}

TEST (Key, TranspositionMovesTheChromaAndStaysInTheWindow)
{
    for (const KeyType* type : {&KeyType::major, &KeyType::minor})
        for (int letter = 0; letter < 7; ++letter)
            for (int accidentals = -2; accidentals <= 2; ++accidentals)
                for (int semitones = -13; semitones <= 13; ++semitones)
                {
                    const Key key (PitchClass (AlphabeticPitchClass (letter), accidentals), *type);
                    const Key moved = Key::transpose (key, semitones);
                    EXPECT_EQ (moved.getType(), *type);
                    // C moved by -13 gives -13 % 12 = -1, then 11, which is B.
                    EXPECT_EQ (moved.getTonic().getChromaIndex(),
                               ((key.getTonic().getChromaIndex() + semitones) % 12 + 12) % 12);
                    // Twelve neighbouring positions on the chain of fifths hit each chroma once,
                    // so together with the chroma check these bounds leave a single correct answer
                    // per type.
                    EXPECT_GE (moved.getKeySignature(), -5) << key.toString() << " + " << semitones;
                    EXPECT_LE (moved.getKeySignature(), 6) << key.toString() << " + " << semitones;
                }
}

TEST (Key, ChordsOnDegrees)
{
    const Key dMajor (PitchClass::D, KeyType::major);
    // The quality follows from the notes of the key: E, G, B is minor on the second degree, and
    // C#, E, G is diminished on the seventh.
    EXPECT_EQ (dMajor.getScaleChord (ScaleDegree (2)), Chord (PitchClass::E, ChordType::minor));
    EXPECT_EQ (dMajor.getScaleSeventhChord (ScaleDegree (5)),
               Chord (PitchClass::A, ChordType::dominantSeventh));
    EXPECT_EQ (dMajor.getScaleChord (ScaleDegree (7)), Chord (PitchClass::CSharp, ChordType::diminished));
    EXPECT_EQ (Key (PitchClass::C, KeyType::minor).getScaleChord (ScaleDegree (6)),
               Chord (PitchClass::AFlat, ChordType::major));
    // Here the numeral sets the root, lowering the C# of D major to C, and the quality is the one
    // passed in.
    EXPECT_EQ (dMajor.getChord (ScaleChord (Numeral::VIIb, ChordType::major)),
               Chord (PitchClass::C, ChordType::major));
    EXPECT_THROW ((void)Key (PitchClass::none, KeyType::major).getScaleChord (ScaleDegree (1)),
                  InvalidOperationException);
}

} // namespace
} // namespace ostrel::MusicTheory
