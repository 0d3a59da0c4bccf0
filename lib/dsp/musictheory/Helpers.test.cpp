/*
 * Checks the conversions from frequencies and MIDI numbers to pitches, the placing of chord tones
 * in a key's register, and the count of eighth notes per bar. Expected pitches are compared with
 * their spelling, since C flat and B are different pitch classes at the same sound. Rounding gets
 * special care: one helper searches for frequencies that measure exactly half a semitone, so that
 * the tie rule itself is tested.
 */
#include <dsp/musictheory/Helpers.h>
#include <dsp/musictheory/TestPrinters.h>
#include <dsp/musictheory/TimeSignature.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ostrel::MusicTheory
{
namespace
{

TEST (PitchFromFrequency, NearestPitchForATuningReference)
{
    struct Case
    {
        double hz, referenceHz;
        Pitch expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // 10 Hz is about 8.5 semitones below C0, a finite count that is raised to 0. The zero,
    // negative and infinite inputs have no finite count and take the other way to C0; a reference
    // of 0 Hz belongs to them because it makes the ratio infinite. In the last row the input
    // equals the reference, which is A4 by definition.
    const Case cases[] = {
        {440.0, 440.0, Pitch (PitchClass::A, 4)},
        {440.0, 432.0, Pitch (PitchClass::A, 4)}, // 0.32 semitones above A4 at 432 Hz
        {466.16, 440.0, Pitch (PitchClass::BFlat, 4)},
        {369.99, 440.0, Pitch (PitchClass::FSharp, 4)},
        {261.63, 440.0, Pitch (PitchClass::C, 4)},
        {16.35, 440.0, Pitch (PitchClass::C, 0)},
        {8000.0, 440.0, Pitch (PitchClass::B, 8)}, // 107.2 semitones above C0
        {10.0, 440.0, Pitch (PitchClass::C, 0)},
        {0.0, 440.0, Pitch (PitchClass::C, 0)},
        {-440.0, 440.0, Pitch (PitchClass::C, 0)},
        {infinity, 440.0, Pitch (PitchClass::C, 0)},
        {440.0, 0.0, Pitch (PitchClass::C, 0)},
        {415.3, 415.3, Pitch (PitchClass::A, 4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ (Pitch::fromFrequency (Frequency (c.hz), Frequency (c.referenceHz)), c.expected)
            << c.hz << " Hz at " << c.referenceHz;
}

TEST (PitchFromFrequency, RoundsToTheNearestSemitoneAndSpellsChromatically)
{
    // Indexed by the semitone count modulo 12. F# is the only sharp; the other four black keys are
    // spelled as flats.
    const char* spelling[] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    const double reference = 442.0;
    // C0 is MIDI 12 and the reference A4 is MIDI 69, so C0 lies 57 semitones lower, at about 16.43
    // Hz.
    const double c0 = reference * std::pow (2.0, (12 - 69) / 12.0);
    for (int semitones = 0; semitones < 120; ++semitones)
    {
        // Offsets of 0.45 stay just inside the half semitone at which the result would change. At
        // count 0 the lower one gives -0.45, which still rounds to C0.
        for (const double offset : {-0.45, 0.0, 0.45})
        {
            const Pitch pitch = Pitch::fromFrequency (
                Frequency (c0 * std::pow (2.0, (semitones + offset) / 12.0)), Frequency (reference));
            EXPECT_EQ (pitch.getMidiNoteNumber(), semitones + 12) << semitones << " + " << offset;
            EXPECT_EQ (pitch.getPitchClass().getName(), spelling[semitones % 12]);
            EXPECT_EQ (pitch.getOctave(), semitones / 12);
        }
    }
}

/** The frequency nearest to semitonesAboveC0 above C0 whose semitone value, measured the way the
    conversion measures it, is exactly that many semitones; 0 when none lies within a few thousand ulps. */
double frequencyAtExactSemitones (double semitonesAboveC0, Frequency reference)
{
    const Frequency c0 = Pitch (PitchClass::C, 0).getFrequency (reference);
    const double guess = c0.getHz() * std::pow (2.0, semitonesAboveC0 / 12.0);
    // The search walks outwards from the guess, one representable double at a time in both
    // directions. It is needed because the computed power seldom measures as exactly the half
    // asked for.
    double below = guess, above = guess;
    for (int i = 0; i < 4000; ++i)
    {
        for (const double candidate : {below, above})
            if (Frequency (candidate).getRatioTo (c0).getSemitones() == semitonesAboveC0)
                return candidate;
        below = std::nextafter (below, 0.0);
        above = std::nextafter (above, 1.0e9);
    }
    return 0.0;
}

TEST (PitchFromFrequency, HalfWayBetweenTwoPitchesGoesToTheEvenSemitoneCount)
{
    struct Case
    {
        double semitonesAboveC0;
        Pitch expected;
    };
    // A count splits into octave and semitone: 100 = 8 * 12 + 4 is E8, 102 = 8 * 12 + 6 is F#8,
    // and 64 and 66 give the same notes in octave 5.
    const Case cases[] = {
        {100.5, Pitch (PitchClass::E, 8)}, // 100 is even: down, where rounding half away from zero goes up
        {101.5, Pitch (PitchClass::FSharp, 8)}, // 102
        {64.5, Pitch (PitchClass::E, 5)},       // 64
        {65.5, Pitch (PitchClass::FSharp, 5)},  // 66
    };
    for (const double referenceHz : {440.0, 431.7})
        for (const auto& c : cases)
        {
            const double hz = frequencyAtExactSemitones (c.semitonesAboveC0, Frequency (referenceHz));
            // Stops the test when the search found nothing. Going on with 0 Hz would yield C0 and
            // look like a rounding error.
            ASSERT_GT (hz, 0.0) << "no frequency measures exactly " << c.semitonesAboveC0;
            EXPECT_EQ (Pitch::fromFrequency (Frequency (hz), Frequency (referenceHz)), c.expected)
                << c.semitonesAboveC0 << " semitones at " << referenceHz;
        }
}

TEST (PitchFromMidiNoteNumber, SpellsChromatically)
{
    struct Case
    {
        int midi;
        const char* text;
    };
    // For 13 the remainder 1 selects Db and 13 / 12 - 1 gives octave 0; for 127 the remainder is
    // 7, a G, and the octave 10 - 1 = 9.
    const Case cases[] = {{60, "C4"}, {69, "A4"}, {0, "C-1"}, {13, "Db0"}, {127, "G9"}, {66, "F#4"}};
    for (const auto& c : cases)
        EXPECT_EQ (Pitch::fromMidiNoteNumber (c.midi).toString(), c.text);

    for (int midi = 0; midi < 128; ++midi)
        EXPECT_EQ (Pitch::fromMidiNoteNumber (midi).getMidiNoteNumber(), midi);

    EXPECT_THROW ((void)Pitch::fromMidiNoteNumber (-1), OutOfRangeException);
}

TEST (ChordTonePitch, LandsInTheWindowAroundTheFourthDegree)
{
    const Key cMajor (PitchClass::C, KeyType::major);
    const Key gMajor (PitchClass::G, KeyType::major);
    struct Case
    {
        PitchClass pitchClass;
        // Refers to the keys declared above, which have to outlive the table.
        const Key& key;
        Pitch expected;
    };
    // In C major the fourth degree F4 is MIDI 65, so the window runs from 59 to 70. In G major it
    // is C4, MIDI 60, with a window from 54 to 65, and the F#3 and F4 rows sit on its two edges.
    const Case cases[] = {
        {PitchClass::B, cMajor, Pitch (PitchClass::B, 3)},
        {PitchClass::BFlat, cMajor, Pitch (PitchClass::BFlat, 4)},
        {PitchClass::F, cMajor, Pitch (PitchClass::F, 4)},
        {PitchClass::C, cMajor, Pitch (PitchClass::C, 4)},
        {PitchClass::CFlat, cMajor, Pitch (PitchClass::CFlat, 4)}, // MIDI 59, the lowest of the window
        {PitchClass::FSharp, gMajor, Pitch (PitchClass::FSharp, 3)},
        {PitchClass::F, gMajor, Pitch (PitchClass::F, 4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ (getChordTonePitch (c.pitchClass, c.key), c.expected) << c.pitchClass.getName();
}

TEST (ChordTonePitch, EveryToneOfEveryKeyKeepsItsSpellingInsideTheWindow)
{
    // Two key types, twelve chromas, seven letters and seven accidental counts make 1176 tones.
    // The counts 20 and -40 also show that the octave loop comes to an end far from the window.
    for (const KeyType* type : {&KeyType::major, &KeyType::minor})
        for (int chroma = 0; chroma < 12; ++chroma)
        {
            const Key key (chroma, *type, true);
            const int fourthDegree = Pitch (key.getPitchClass (ScaleDegree (4)), 4).getMidiNoteNumber();
            for (int letter = 0; letter < 7; ++letter)
                for (const int accidentals : {-2, -1, 0, 1, 2, 20, -40})
                {
                    const PitchClass pitchClass (AlphabeticPitchClass (letter), accidentals);
                    const Pitch pitch = getChordTonePitch (pitchClass, key);
                    // Ordinary spellings are kept; extreme ones are respelled by the octave moves.
                    if (std::abs (accidentals) <= 2)
                    {
                        EXPECT_EQ (pitch.getPitchClass(), pitchClass);
                    }
                    // The window is twelve semitones wide, so exactly one octave of any sound
                    // fits. This check and the two bounds below therefore fix the MIDI number
                    // completely, whatever the spelling.
                    EXPECT_TRUE (pitch.getPitchClass().isEnharmonicTo (pitchClass)) << pitchClass.getName();
                    EXPECT_GE (pitch.getMidiNoteNumber(), fourthDegree - 6)
                        << key.toString() << " " << pitchClass.getName();
                    EXPECT_LT (pitch.getMidiNoteNumber(), fourthDegree + 6)
                        << key.toString() << " " << pitchClass.getName();
                }
        }
}

TEST (ChordTonePitch, ATonePushedPastTheWindowByRespellingComesBackDown)
{
    // Bbbbbbb2 (MIDI 41) is below Gb major's window 53..64; one octave up respells it as B######3 (MIDI
    // 65), past the window, where raising it further would never end.
    const Key gFlatMajor (PitchClass::GFlat, KeyType::major);
    // The fourth degree Cb4 is MIDI 59, so 65 is the first number above the window. One octave
    // down gives 53, its lowest, and the sharps from the respelling remain.
    const Pitch pitch = getChordTonePitch (PitchClass (AlphabeticPitchClass::B, -6), gFlatMajor);
    EXPECT_EQ (pitch, Pitch (PitchClass (AlphabeticPitchClass::B, 6), 2));
    EXPECT_EQ (pitch.getMidiNoteNumber(), 53);
}

TEST (ForEachChordPitch, CallsBackPerToneInIntervalOrder)
{
    const Key cMajor (PitchClass::C, KeyType::major);
    struct Case
    {
        Chord chord;
        std::vector<const char*> expected;
    };
    // Each tone is placed on its own, so the order of calls need not rise in pitch: the G seventh
    // chord starts on G4 and goes on with B3.
    const Case cases[] = {
        {Chord (PitchClass::A, ChordType::minorSeventh), {"A4", "C4", "E4", "G4"}},
        {Chord (PitchClass::C, ChordType::major), {"C4", "E4", "G4"}},
        {Chord (PitchClass::G, ChordType::dominantSeventh), {"G4", "B3", "D4", "F4"}},
        {Chord(), {}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> called;
        forEachChordPitch (c.chord, cMajor,
                           [&called] (const Pitch& pitch) { called.push_back (pitch.toString()); });
        EXPECT_EQ (called, std::vector<std::string> (c.expected.begin(), c.expected.end()))
            << c.chord.toString();
    }

    // An empty std::function throws only when it is called. The chord without tones never calls
    // it, so the same argument passes there.
    EXPECT_THROW (forEachChordPitch (Chord (PitchClass::C, ChordType::major), cMajor, {}),
                  std::bad_function_call);
    EXPECT_NO_THROW (forEachChordPitch (Chord(), cMajor, {}));
    EXPECT_THROW (forEachChordPitch (Chord (PitchClass::C, ChordType::major),
                                     Key (PitchClass::none, KeyType::major), [] (const Pitch&) {}),
                  InvalidOperationException);
}

TEST (TimeSignature, EighthNotesPerBarRoundHalvesToEven)
{
    struct Case
    {
        int numerator;
        float noteValue;
        int expected;
    };
    // A sixteenth is half an eighth, so 3, 5, 7 and 9 of them make 1.5, 2.5, 3.5 and 4.5 eighths
    // and give 2, 2, 4 and 4. These values are exact in binary, so they are true ties. One
    // sixteenth makes 0.5 and gives 0, so a bar that is not empty can still count no eighths.
    const Case cases[] = {
        {4, 0.25f, 8},   {3, 0.25f, 6},   {6, 0.125f, 6},  {12, 0.125f, 12}, {2, 0.5f, 8},
        {5, 0.25f, 10},  {7, 0.125f, 7},  {3, 0.0625f, 2}, {5, 0.0625f, 2},  {7, 0.0625f, 4},
        {9, 0.0625f, 4}, {1, 0.0625f, 0}, {0, 1.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (TimeSignature (c.numerator, NoteValue (c.noteValue)).getNumEighthNotesPerBar(), c.expected)
            << c.numerator << " x " << c.noteValue;
}

} // namespace
} // namespace ostrel::MusicTheory
