/*
 * Checks the numbers derived from a pitch and its movement by intervals, mainly through tables of
 * literal expectations. The recurring theme is that the octave follows the written letter, so
 * spellings near C, such as B# and Cb, carry an octave number that differs from the one they sound
 * in. Frequencies are compared with the equal-temperament formula and with a few fixed values.
 */
#include <dsp/musictheory/Pitch.h>
#include <dsp/musictheory/TestPrinters.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::MusicTheory
{
namespace
{

TEST (Pitch, MidiNumbersFollowTheLetterNotTheSound)
{
    struct Case
    {
        Pitch pitch;
        int midi;
        const char* text;
    };
    // The number is letter semitones + accidentals + 12 x (octave + 1): B#4 is 11 + 1 + 60 = 72
    // and G##10 is 7 + 2 + 132 = 141. The default pitch has the none letter, which counts as -1,
    // so octave 0 gives -1 + 12 = 11.
    const Case cases[] = {
        {Pitch (PitchClass::C, -1), 0, "C-1"},
        {Pitch (PitchClass::C, 4), 60, "C4"},
        {Pitch (PitchClass::A, 4), 69, "A4"},
        {Pitch (PitchClass::BSharp, 4), 72, "B#4"},
        {Pitch (PitchClass::CFlat, 4), 59, "Cb4"},
        {Pitch (PitchClass::BFlat, -1), 10, "Bb-1"},
        {Pitch (PitchClass::GDoubleSharp, 10), 141, "G##10"},
        {Pitch (PitchClass::CSharp, 4), 61, "C#4"},
        {Pitch(), 11, "none0"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.pitch.getMidiNoteNumber(), c.midi) << c.text;
        EXPECT_EQ (c.pitch.toString(), c.text);
    }

    // Enharmonic means the same MIDI number, here 72, whereas equality also needs the same letter,
    // accidentals and octave.
    EXPECT_TRUE (Pitch (PitchClass::BSharp, 4).isEnharmonicTo (Pitch (PitchClass::C, 5)));
    EXPECT_NE (Pitch (PitchClass::BSharp, 4), Pitch (PitchClass::C, 5));
    EXPECT_TRUE (Pitch (PitchClass::CFlat, 4).isEnharmonicTo (Pitch (PitchClass::B, 3)));
    EXPECT_FALSE (Pitch (PitchClass::C, 4).isEnharmonicTo (Pitch (PitchClass::C, 5)));
    EXPECT_EQ (Pitch (PitchClass::C, 4), Pitch::C4);
    EXPECT_EQ (Pitch (PitchClass::G, 4), Pitch::G4);
    EXPECT_EQ (Pitch (PitchClass::F, 3), Pitch::F3);
}

TEST (Pitch, OctaveMinusOneIsTheLowest)
{
    // The limit applies to the octave number and not to the sound, and -1 itself is still
    // accepted.
    EXPECT_NO_THROW (Pitch (PitchClass::C, -1));
    EXPECT_THROW (Pitch (PitchClass::C, -2), InvalidArgumentException);
}

TEST (Pitch, FrequencyFollowsEqualTemperamentFromTheReference)
{
    struct Case
    {
        Pitch pitch;
        int midi; // written out independently of getMidiNoteNumber
        double referenceHz;
    };
    const Case cases[] = {
        {Pitch (PitchClass::A, 4), 69, 440.0},      {Pitch (PitchClass::C, 4), 60, 440.0},
        {Pitch (PitchClass::C, -1), 0, 440.0},      {Pitch (PitchClass::C, 0), 12, 440.0},
        {Pitch (PitchClass::A, 4), 69, 442.0},      {Pitch (PitchClass::C, 5), 72, 432.0},
        {Pitch (PitchClass::BSharp, 4), 72, 432.0}, {Pitch (PitchClass::FSharp, 2), 42, 415.3},
    };
    for (const auto& c : cases)
    {
        // The divisor is 12.0 because c.midi - 69 is an int, and dividing it by 12 would drop the
        // fraction of an octave.
        const double expected = c.referenceHz * std::pow (2.0, (c.midi - 69) / 12.0);
        EXPECT_DOUBLE_EQ (c.pitch.getFrequency (Frequency (c.referenceHz)).getHz(), expected)
            << c.pitch.toString();
        // float: the exponent and the power are single precision, a few ulps of relative error
        EXPECT_NEAR (c.pitch.getFrequency (static_cast<float> (c.referenceHz)), expected, expected * 1.0e-6)
            << c.pitch.toString();
    }

    // The loop repeats the formula under test, so these fixed values guard against an error shared
    // by both.
    EXPECT_NEAR (Pitch (PitchClass::C, 4).getFrequency (Frequency (440.0)).getHz(), 261.6256, 1.0e-4);
    EXPECT_NEAR (Pitch (PitchClass::C, -1).getFrequency (Frequency (440.0)).getHz(), 8.1758, 1.0e-4);
    EXPECT_NEAR (Pitch (PitchClass::C, 0).getFrequency (Frequency (440.0)).getHz(), 16.3516, 1.0e-4);
    // An exact comparison works here: the exponent is 0, the power is 1 and the reference passes
    // through unchanged.
    EXPECT_EQ (Pitch (PitchClass::A, 4).getFrequency (Frequency (442.0)).getHz(), 442.0);
}

TEST (Pitch, StaffIndexCountsLettersFromC0)
{
    EXPECT_EQ (Pitch::C4.getStaffIndex(), 28);
    // The sharp does not count: B is letter 6, so 6 + 7 x 4 = 34. In octave -1 the index turns
    // negative, 6 - 7 = -1.
    EXPECT_EQ (Pitch (PitchClass::BSharp, 4).getStaffIndex(), 34);
    EXPECT_EQ (Pitch (PitchClass::B, -1).getStaffIndex(), -1);
}

TEST (Pitch, TranspositionCarriesTheOctaveByStaffSteps)
{
    struct Case
    {
        Pitch start;
        Interval interval;
        bool down;
        Pitch expected;
    };
    // The octave changes when the letter steps pass between B and C, in either direction. Three
    // fifths down from F3 are 12 steps: 3 + 21 - 12 = 12, which is letter 5 (A) in octave 1, and
    // 53 - 21 = 32 semitones makes it AFlat.
    const Case cases[] = {
        {Pitch::C4, Interval::majorThird, false, Pitch (PitchClass::E, 4)},
        {Pitch (PitchClass::B, 3), Interval::minorSecond, false, Pitch::C4},
        {Pitch::G4, Interval::perfectOctave, false, Pitch (PitchClass::G, 5)},
        {Pitch::C4, Interval::majorSecond, true, Pitch (PitchClass::BFlat, 3)},
        {Pitch (PitchClass::C, 0), Interval::majorSecond, true, Pitch (PitchClass::BFlat, -1)},
        {Pitch (PitchClass::B, 4), Interval::augmentedFourth, false, Pitch (PitchClass::ESharp, 5)},
        // B#4 sounds as C5; up a minor second the letter moves to C and the octave to 5: C#5 (MIDI 73)
        {Pitch (PitchClass::BSharp, 4), Interval::minorSecond, false, Pitch (PitchClass::CSharp, 5)},
        {Pitch (PitchClass::CFlat, 4), Interval::perfectOctave, true, Pitch (PitchClass::CFlat, 3)},
        {Pitch (PitchClass::A, 3), Interval::majorThirteenth, false, Pitch (PitchClass::FSharp, 5)},
        {Pitch::F3, Interval::perfectFifth * 3, true, Pitch (PitchClass::AFlat, 1)},
    };
    for (const auto& c : cases)
    {
        const Pitch result = c.down ? c.start.transposeDown (c.interval) : c.start.transpose (c.interval);
        EXPECT_EQ (result, c.expected) << c.start.toString() << (c.down ? " down" : " up");
        // The expected pitches fix the spelling; this second check makes sure that the sound moved
        // by exactly the interval, so a right letter with a wrong octave or accidental would show
        // up as well.
        const int semitones = c.down ? -c.interval.getNumSemitones() : c.interval.getNumSemitones();
        EXPECT_EQ (result.getMidiNoteNumber(), c.start.getMidiNoteNumber() + semitones) << c.start.toString();
    }
    EXPECT_EQ (Pitch (PitchClass::C, 0).transposeDown (Interval::majorSecond).getMidiNoteNumber(), 10);
}

} // namespace
} // namespace ostrel::MusicTheory
