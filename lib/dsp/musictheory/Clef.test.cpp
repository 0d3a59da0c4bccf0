/*
 * Checks the clef constants and the pitches that follow from them. Each clef fixes one reference
 * pitch on one line, and getPitchAtLine moves two letters per line from there. Fixed examples come
 * first, then a sweep that recomputes each pitch from staff indices and expects an exception below
 * octave -1.
 */
#include <dsp/musictheory/Clef.h>
#include <dsp/musictheory/TestPrinters.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::MusicTheory
{
namespace
{

TEST (Clef, ConstantsAndEquality)
{
    struct Case
    {
        const Clef& clef;
        Pitch reference;
        int line;
    };
    const Case cases[] = {
        {Clef::frenchViolin, Pitch::G4, 0}, {Clef::treble, Pitch::G4, 1},    {Clef::soprano, Pitch::C4, 0},
        {Clef::mezzoSoprano, Pitch::C4, 1}, {Clef::alto, Pitch::C4, 2},      {Clef::tenor, Pitch::C4, 3},
        {Clef::baritoneC, Pitch::C4, 4},    {Clef::baritoneF, Pitch::F3, 2}, {Clef::bass, Pitch::F3, 3},
        {Clef::subBass, Pitch::F3, 4},
    };
    for (const auto& c : cases)
    {
        // The omitted third argument defaults to five lines, so equality also covers the line
        // count.
        EXPECT_EQ (c.clef, Clef (c.reference, c.line));
        EXPECT_EQ (c.clef.getPitch(), c.reference);
        EXPECT_EQ (c.clef.getLine(), c.line);
        EXPECT_EQ (c.clef.getNumLines(), 5);
    }

    // Differs from treble in its line count alone, which is enough to make the clefs unequal while
    // their reference pitches still match.
    const Clef fourLines (Pitch::G4, 1, 4);
    EXPECT_NE (fourLines, Clef::treble);
    EXPECT_TRUE (fourLines.hasSameReferencePitch (Clef::treble));
    EXPECT_FALSE (fourLines.hasDifferentReferencePitch (Clef::treble));
    EXPECT_TRUE (Clef::alto.hasDifferentReferencePitch (Clef::treble));
}

TEST (Clef, PitchesOnLines)
{
    struct Case
    {
        const Clef& clef;
        int line;
        const char* expected;
    };
    const Case cases[] = {
        {Clef::treble, 0, "E4"},        {Clef::treble, 1, "G4"}, {Clef::treble, 2, "B4"},
        {Clef::treble, 4, "F5"},        {Clef::treble, 8, "G6"}, {Clef::treble, -7, "E2"},
        {Clef::bass, 0, "G2"},          {Clef::bass, 4, "A3"},   {Clef::alto, 0, "F3"},
        {Clef::alto, 4, "G4"},          {Clef::tenor, 0, "D3"},  {Clef::subBass, 5, "A3"},
        {Clef::frenchViolin, -1, "E4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.clef.getPitchAtLine (c.line).toString(), c.expected) << c.line;
}

/** Natural pitches two letters apart per line, counted as a staff index (letter + 7 x octave). */
TEST (Clef, EveryLineIsTwoLettersAboveTheOneBelow)
{
    // The range reaches below octave -1 for each of these clefs; treble, for example, is valid
    // down to line -18 and throws from -19.
    for (const Clef* clef : {&Clef::treble, &Clef::bass, &Clef::alto, &Clef::tenor, &Clef::soprano})
        for (int line = -25; line <= 20; ++line)
        {
            const int staffIndex = clef->getPitch().getStaffIndex() + 2 * (line - clef->getLine());
            if (staffIndex < -7) // below octave -1
            {
                EXPECT_THROW ((void)clef->getPitchAtLine (line), InvalidArgumentException) << line;
                continue;
            }
            // Rounding must go down, not towards zero: index -1 belongs to octave -1 with letter 6
            // (B), while truncation would put it in octave 0 with letter -1.
            const int octave = static_cast<int> (std::floor (staffIndex / 7.0));
            const Pitch expected (PitchClass (AlphabeticPitchClass (staffIndex - 7 * octave), 0), octave);
            EXPECT_EQ (clef->getPitchAtLine (line), expected)
                << clef->getPitch().toString() << " line " << line;
        }

    EXPECT_THROW ((void)Clef::bass.getPitchAtLine (-30), InvalidArgumentException);
}

} // namespace
} // namespace ostrel::MusicTheory
