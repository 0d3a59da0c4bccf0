/*
 * Checks chord types, chords on roots and chords on scale degrees against tables of expected
 * values. The type tests come first: construction limits, the fixed table, lookup, equality and
 * categories; the chord and scale tests then build on that table. Expected rows are compared in
 * table order, so inserting or moving a chord type shifts several of them at once. Exception texts
 * are compared in full, and enharmonic spellings such as E and Fb are kept apart throughout. The
 * tests only read the shared table and scales, so they can run in any order.
 */
#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/TestPrinters.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::MusicTheory
{
namespace
{

// Reduces table pointers to names, so that a failed comparison prints readable text. Order and
// repeats are kept, which makes comparisons with the result sensitive to table order.
std::vector<std::string> namesOf (const std::vector<const ChordType*>& types)
{
    std::vector<std::string> names;
    for (const auto* type : types)
        names.push_back (type->getName());
    return names;
}

TEST (ChordType, CheckedConstructionRefusesBadIntervalLists)
{
    struct Case
    {
        std::vector<Interval> intervals;
        const char* message; // nullptr: accepted
    };
    // Several rows break more than one rule and so pin which message wins. A repeated {1, 0} also
    // fails to rise, yet is reported as a duplicate; {1, -1} after {1, 0} also descends, yet is
    // reported as below the unison. {4, 6} and {5, 6} are different intervals with equal
    // semitones, which the strict ordering refuses. The accepted {3, 4}, {5, 7} shows that a list
    // need not start at the unison.
    const Case cases[] = {
        {{{1, 0}}, "Argument 'intervals' was invalid. intervals.size() < 2"},
        {{}, "Argument 'intervals' was invalid. intervals.size() < 2"},
        {{{1, 0}, {1, 0}},
         "Argument 'intervals' was invalid. 'intervals' contains multiple instances of the same interval"},
        {{{1, 0}, {1, -1}},
         "Argument 'intervals' was invalid. 'intervals' contains one or more intervals smaller than "
         "Interval::unison"},
        {{{1, 0}, {5, 7}, {3, 4}},
         "Argument 'intervals' was invalid. 'intervals' should be sorted in ascending order"},
        {{{4, 6}, {5, 6}},
         "Argument 'intervals' was invalid. 'intervals' should be sorted in ascending order"},
        {{{3, 4}, {5, 7}}, nullptr},
        {{{1, 0}, {4, 5}, {5, 7}, {7, 10}}, nullptr},
    };
    for (const auto& c : cases)
    {
        // Adds the list's length to failure messages; lengths repeat among the cases, so it
        // narrows the search without naming the row.
        SCOPED_TRACE (c.intervals.size());
        if (c.message == nullptr)
        {
            // Accepted lists must come back unchanged, in the order given.
            EXPECT_EQ (ChordType ("x", c.intervals).getIntervals(), c.intervals);
            continue;
        }
        try
        {
            ChordType ("x", c.intervals);
            // Reached only if the constructor returned normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        }
        catch (const InvalidArgumentException& e)
        {
            EXPECT_STREQ (e.what(), c.message);
        }
    }
    // The constructor that takes only a name skips the minimum of two intervals, so an empty type
    // can be made this way and not through the checked one.
    EXPECT_EQ (ChordType ("N").getNumIntervals(), 0);
}

TEST (ChordType, TableHoldsEighteenTypesInOrder)
{
    struct Entry
    {
        const char* name;
        std::vector<Interval> intervals;
        // Held by reference so that the test below can compare addresses; a copy would have an
        // address of its own.
        const ChordType& constant;
    };
    const Entry table[] = {
        {"N", {}, ChordType::noChord},
        {"5", {{1, 0}, {5, 7}}, ChordType::power},
        {"maj", {{1, 0}, {3, 4}, {5, 7}}, ChordType::major},
        {"min", {{1, 0}, {3, 3}, {5, 7}}, ChordType::minor},
        {"dim", {{1, 0}, {3, 3}, {5, 6}}, ChordType::diminished},
        {"aug", {{1, 0}, {3, 4}, {5, 8}}, ChordType::augmented},
        {"sus2", {{1, 0}, {2, 2}, {5, 7}}, ChordType::suspendedSecond},
        {"sus4", {{1, 0}, {4, 5}, {5, 7}}, ChordType::suspendedFourth},
        {"maj7", {{1, 0}, {3, 4}, {5, 7}, {7, 11}}, ChordType::majorSeventh},
        {"min7", {{1, 0}, {3, 3}, {5, 7}, {7, 10}}, ChordType::minorSeventh},
        {"7", {{1, 0}, {3, 4}, {5, 7}, {7, 10}}, ChordType::dominantSeventh},
        {"dim7", {{1, 0}, {3, 3}, {5, 6}, {7, 9}}, ChordType::diminishedSeventh},
        {"hdim7", {{1, 0}, {3, 3}, {5, 6}, {7, 10}}, ChordType::halfDiminishedSeventh},
        {"maj6", {{1, 0}, {3, 4}, {5, 7}, {6, 9}}, ChordType::majorSixth},
        {"min6", {{1, 0}, {3, 3}, {5, 7}, {6, 9}}, ChordType::minorSixth},
        {"9", {{1, 0}, {3, 4}, {5, 7}, {7, 10}, {9, 14}}, ChordType::dominantNinth},
        {"maj9", {{1, 0}, {3, 4}, {5, 7}, {7, 11}, {9, 14}}, ChordType::majorNinth},
        {"min9", {{1, 0}, {3, 3}, {5, 7}, {7, 10}, {9, 14}}, ChordType::minorNinth},
    };
    // Fatal on purpose: the loop uses the same fixed count to index the local table, and a
    // different size would make its results meaningless.
    ASSERT_EQ (ChordType::getNumChordTypes(), 18);
    for (int i = 0; i < 18; ++i)
    {
        const ChordType* entry = ChordType::getChordType (i);
        ASSERT_NE (entry, nullptr);
        // Compares addresses, not contents: each named constant must refer to the table entry
        // itself. Equality of types would be weaker, since it ignores the name.
        EXPECT_EQ (entry, &table[i].constant);
        EXPECT_EQ (entry->getName(), table[i].name);
        EXPECT_EQ (entry->getIntervals(), table[i].intervals) << table[i].name;

        // Found by its intervals in any order, and only as itself.
        std::vector<Interval> reversed (table[i].intervals.rbegin(), table[i].intervals.rend());
        // Reversing proves that order does not matter to the lookup. For "N" the reversed list is
        // empty and must still lead back to the first entry.
        EXPECT_EQ (ChordType::find (reversed), entry) << table[i].name;
    }
    // The two nearest indices outside 0 to 17 give nullptr instead of throwing, unlike
    // getInterval.
    EXPECT_EQ (ChordType::getChordType (-1), nullptr);
    EXPECT_EQ (ChordType::getChordType (18), nullptr);
}

TEST (ChordType, LookupByIntervals)
{
    EXPECT_EQ (ChordType::find ({{1, 0}, {3, 3}, {5, 6}, {7, 10}}), &ChordType::halfDiminishedSeventh);
    EXPECT_EQ (ChordType::find ({{7, 10}, {5, 6}, {3, 3}, {1, 0}}), &ChordType::halfDiminishedSeventh);
    // A minor triad with a major seventh has no entry. It shares three of four intervals with
    // min7, so this also shows that a near match is not enough.
    EXPECT_EQ (ChordType::find ({{1, 0}, {3, 3}, {5, 7}, {7, 11}}), nullptr);
    // Major, minor and others contain both of these intervals too, but the count must match as
    // well, which leaves only the two-note entry.
    EXPECT_EQ (ChordType::find ({{5, 7}, {1, 0}}), &ChordType::power);
    EXPECT_EQ (ChordType::find ({}), &ChordType::noChord);
    EXPECT_EQ (ChordType::find ({{1, 0}, {4, 4}, {5, 7}}), nullptr); // diminished fourth, not a third
}

TEST (ChordType, EqualityComparesIntervalSetsOnly)
{
    // The name differs from the table's "maj" and must not matter.
    EXPECT_EQ (ChordType ("major triad", {{1, 0}, {3, 4}, {5, 7}}), ChordType::major);
    EXPECT_NE (ChordType::major, ChordType::minor);
    EXPECT_NE (ChordType::major, ChordType::majorSeventh);
    EXPECT_EQ (ChordType ("anything"), ChordType::noChord);
    EXPECT_NE (ChordType::noChord, ChordType::power);
    // A ninth is {9, 14} and a second is {2, 2}. They are an octave apart and are not folded
    // together, so a ninth chord does not contain a major second.
    EXPECT_TRUE (ChordType::dominantNinth.containsInterval (Interval::majorNinth));
    EXPECT_FALSE (ChordType::dominantNinth.containsInterval (Interval::majorSecond));
    EXPECT_TRUE (ChordType::suspendedSecond.containsIntervalNumber (Interval::Number::second));
    EXPECT_FALSE (ChordType::suspendedSecond.containsIntervalNumber (Interval::Number::third));
    // Indices start at 0, so 3 is the last of the four intervals and 4 is the first index that
    // throws.
    EXPECT_EQ (ChordType::minorSeventh.getInterval (3), Interval::minorSeventh);
    EXPECT_THROW ((void)ChordType::minorSeventh.getInterval (4), OutOfRangeException);
}

TEST (ChordType, CategoriesByMaskAndPredicate)
{
    using Names = std::vector<std::string>;
    // Listed in table order, because the results are compared as ordered lists.
    const Names allButNoChordAndPower{"maj", "min",  "dim",   "aug",  "sus2", "sus4", "maj7", "min7",
                                      "7",   "dim7", "hdim7", "maj6", "min6", "9",    "maj9", "min9"};
    Names allButNoChord{"5"};
    allButNoChord.insert (allButNoChord.end(), allButNoChordAndPower.begin(), allButNoChordAndPower.end());

    struct MaskCase
    {
        unsigned int mask;
        Names expected;
    };
    // 124 is 4 + 8 + 16 + 32 + 64, all categories except the two lowest. 127 adds bits 1 and 2,
    // yet only "5" is new, since maj and min are already triads; they match two bits and must
    // still appear once. "N" belongs to no category, so no mask returns it. 128 | 256 holds only
    // unknown bits and selects nothing, like 0.
    const MaskCase maskCases[] = {
        {124, allButNoChordAndPower},
        {127, allButNoChord},
        {1, {"maj", "min"}},
        {2, {"5"}},
        {4, {"maj", "min", "dim", "aug"}},
        {8, {"sus2", "sus4"}},
        {16, {"maj6", "min6"}},
        {32, {"maj7", "min7", "7", "dim7", "hdim7"}},
        {64, {"9", "maj9", "min9"}},
        {1 | 8, {"maj", "min", "sus2", "sus4"}},
        {0, {}},
        {128 | 256, {}},
    };
    for (const auto& c : maskCases)
        EXPECT_EQ (namesOf (ChordType::getChordTypes (c.mask)), c.expected) << c.mask;

    struct PredicateCase
    {
        ChordType::Predicate predicate;
        Names expected;
    };
    // Only isAny accepts "N", so the full list is needed for that one row.
    Names everything{"N"};
    everything.insert (everything.end(), allButNoChord.begin(), allButNoChord.end());
    // The combined predicates list sevenths before sixths because the table does; the order of the
    // words in a predicate's name has no influence.
    const PredicateCase predicateCases[] = {
        {ChordType::isAny, everything},
        {ChordType::isPowerChord, {"5"}},
        {ChordType::isMajorOrMinor, {"maj", "min"}},
        {ChordType::isTriad, {"maj", "min", "dim", "aug"}},
        {ChordType::isSuspendedTriad, {"sus2", "sus4"}},
        {ChordType::isSixthChord, {"maj6", "min6"}},
        {ChordType::isSeventhChord, {"maj7", "min7", "7", "dim7", "hdim7"}},
        {ChordType::isNinthChord, {"9", "maj9", "min9"}},
        {ChordType::isTriadOrSeventh, {"maj", "min", "dim", "aug", "maj7", "min7", "7", "dim7", "hdim7"}},
        {ChordType::isTriadSixthOrSeventh,
         {"maj", "min", "dim", "aug", "maj7", "min7", "7", "dim7", "hdim7", "maj6", "min6"}},
        {ChordType::isTriadSeventhOrNinth,
         {"maj", "min", "dim", "aug", "maj7", "min7", "7", "dim7", "hdim7", "9", "maj9", "min9"}},
        {ChordType::isPowerTriadSixthOrSeventh,
         {"5", "maj", "min", "dim", "aug", "maj7", "min7", "7", "dim7", "hdim7", "maj6", "min6"}},
    };
    for (const auto& c : predicateCases)
        EXPECT_EQ (namesOf (ChordType::getChordTypes (c.predicate)), c.expected);

    // Four intervals with a ninth but no seventh count as a ninth chord (an added-ninth chord).
    EXPECT_TRUE (ChordType::isNinthChord (ChordType ("add9", {{1, 0}, {3, 4}, {5, 7}, {9, 14}})));
}

TEST (Chord, TonesAreTheRootMovedByEachInterval)
{
    struct Case
    {
        Chord chord;
        std::vector<const char*> tones;
    };
    // Tones are compared by spelling, so the interval's number picks the letter and its semitones
    // the accidental. For B dim7, the seventh {7, 9} goes from B to the letter A, and 11 + 9 = 20,
    // which is 8 within the octave: Ab, not G#. For A9, the ninth {9, 14} gives 9 + 14 = 23, which
    // is 11: B.
    const Case cases[] = {
        {Chord (PitchClass::C, ChordType::minorSeventh), {"C", "Eb", "G", "Bb"}},
        {Chord (PitchClass::A, ChordType::dominantNinth), {"A", "C#", "E", "G", "B"}},
        {Chord (PitchClass::FSharp, ChordType::halfDiminishedSeventh), {"F#", "A", "C", "E"}},
        {Chord (PitchClass::DFlat, ChordType::augmented), {"Db", "F", "A"}},
        {Chord (PitchClass::B, ChordType::diminishedSeventh), {"B", "D", "F", "Ab"}},
    };
    for (const auto& c : cases)
    {
        // Fatal, because the loop below indexes the expected tones by the chord's own note count.
        ASSERT_EQ (c.chord.getNumNotes(), static_cast<int> (c.tones.size()));
        for (int i = 0; i < c.chord.getNumNotes(); ++i)
            EXPECT_EQ (c.chord.getPitchClassAt (i).getName(), c.tones[static_cast<std::size_t> (i)]);
    }

    const Chord cMajor (PitchClass::C, ChordType::major);
    EXPECT_TRUE (cMajor.containsPitchClass (PitchClass::E));
    // Fb sounds the same as E but is spelled differently, so it does not count as a chord tone.
    EXPECT_FALSE (cMajor.containsPitchClass (PitchClass::FFlat));
    EXPECT_THROW ((void)cMajor.getPitchClassAt (3), OutOfRangeException);
    EXPECT_THROW ((void)cMajor.getPitchClassAt (-1), OutOfRangeException);
    // Index 0 is valid for a major chord, so the missing root is what raises this different
    // exception type.
    EXPECT_THROW ((void)Chord (PitchClass::none, ChordType::major).getPitchClassAt (0),
                  InvalidOperationException);
}

TEST (Chord, EqualityEnharmonicsAndTexts)
{
    const Chord cSharp (PitchClass::CSharp, ChordType::major);
    const Chord dFlat (PitchClass::DFlat, ChordType::major);
    EXPECT_NE (cSharp, dFlat);
    EXPECT_TRUE (cSharp.isEnharmonicTo (dFlat));
    // Enharmonic roots alone are not enough; the types must be equal as well.
    EXPECT_FALSE (cSharp.isEnharmonicTo (Chord (PitchClass::DFlat, ChordType::minor)));
    EXPECT_EQ (Chord (PitchClass::C, ChordType ("other name", {{1, 0}, {3, 4}, {5, 7}})),
               Chord (PitchClass::C, ChordType::major));

    EXPECT_EQ (Chord().toString(), "N");
    EXPECT_EQ (Chord(), Chord (PitchClass::none, ChordType::noChord));
    // The type decides this text: even with a root, a chord without intervals reads "N" here.
    // renderChord treats the same chord differently and gives the root's name.
    EXPECT_EQ (Chord (PitchClass::C, ChordType::noChord).toString(), "N");
    EXPECT_EQ (dFlat.toString(), "Db:maj");
    EXPECT_EQ (Chord (PitchClass::C, ChordType::minorSeventh).toString(), "C:min7");
    EXPECT_EQ (Chord (PitchClass::BFlat, ChordType::halfDiminishedSeventh).toString(), "Bb:hdim7");
    EXPECT_EQ (Chord().getNumNotes(), 0);
}

TEST (ScaleChords, StackedThirdsOfTheDiatonicScales)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        const Scale& scale;
        Names triads, sevenths;
    };
    // The minor rows are the major rows read from the sixth degree onwards, as both scales stack
    // the same thirds from another starting note: min, dim, maj and so on.
    const Case cases[] = {
        {DiatonicScale::major,
         {"maj", "min", "min", "maj", "maj", "min", "dim"},
         {"maj7", "min7", "min7", "maj7", "7", "min7", "hdim7"}},
        {DiatonicScale::minor,
         {"min", "dim", "maj", "min", "min", "maj", "maj"},
         {"min7", "hdim7", "maj7", "min7", "min7", "maj7", "7"}},
    };
    for (const auto& c : cases)
        for (int degree = 1; degree <= 7; ++degree)
        {
            // Degrees count from 1 and the name lists from 0, hence the subtraction.
            EXPECT_EQ (c.scale.getChordType (ScaleDegree (degree), 3).getName(), c.triads[degree - 1u])
                << degree;
            EXPECT_EQ (c.scale.getChordType (ScaleDegree (degree), 4).getName(), c.sevenths[degree - 1u])
                << degree;
            // Without a note count the scale builds the triad, the same chord as stacking three
            // notes on that degree's numeral.
            EXPECT_EQ (c.scale.getScaleChord (ScaleDegree (degree)),
                       ScaleChord (c.scale.getNumeral (ScaleDegree (degree)),
                                   c.scale.getChordType (ScaleDegree (degree), 3)));
            EXPECT_EQ (c.scale.getSeventhScaleChord (ScaleDegree (degree)).getChordType().getName(),
                       c.sevenths[degree - 1u]);
            // Five stacked notes are refused on every degree of both scales, even though the table
            // has ninth chords.
            EXPECT_THROW ((void)c.scale.getChordType (ScaleDegree (degree), 5), InvalidArgumentException);
        }

    // The raised seventh changes the stacks. With C as tonic, degree 3 is Eb, G, B, an augmented
    // triad, and degree 7 is B, D, F, Ab. The seventh chord on degree 1 would be C, Eb, G, B, the
    // minor triad with major seventh that the table lacks, so it throws.
    EXPECT_EQ (DiatonicScale::harmonicMinor.getChordType (ScaleDegree (3), 3), ChordType::augmented);
    EXPECT_EQ (DiatonicScale::harmonicMinor.getChordType (ScaleDegree (7), 4), ChordType::diminishedSeventh);
    EXPECT_THROW ((void)DiatonicScale::harmonicMinor.getSeventhScaleChord (ScaleDegree (1)),
                  InvalidArgumentException);
    // Two stacked notes make a bare third, which no table entry holds.
    EXPECT_THROW ((void)DiatonicScale::major.getChordType (ScaleDegree (1), 2), InvalidArgumentException);
}

TEST (ScaleChords, PentatonicStacksFailAsStated)
{
    try
    {
        (void)PentatonicScale::major.getChordType (ScaleDegree (1), 3); // I, III, VI: not in the table
        ADD_FAILURE() << "accepted";
    }
    catch (const InvalidArgumentException& e)
    {
        // This failure comes with a general text that names no argument, unlike the constructor's
        // messages.
        EXPECT_STREQ (e.what(), "One or more argument was invalid.");
    }
    try
    {
        (void)PentatonicScale::major.getChordType (ScaleDegree (4), 3); // second tone at position 6 of 5
        ADD_FAILURE() << "accepted";
    }
    catch (const OutOfRangeException& e)
    {
        // The text ends in a space, and the comparison is exact.
        EXPECT_STREQ (e.what(), "Argument 'iIndex' was out of range. ");
    }
}

// Uses the seventh chord on the fifth degree because its upper numerals pass the octave. V is 7
// semitones above the tonic: adding 4 gives 11 (VII), adding 7 gives 14, so 2 (II), and adding 10
// gives 17, so 5 (IV).
TEST (ScaleChords, NumeralsOfAScaleChord)
{
    const ScaleChord dominant = DiatonicScale::major.getSeventhScaleChord (ScaleDegree (5));
    EXPECT_EQ (dominant.toString(), "V:7");
    EXPECT_EQ (dominant.getNumNumerals(), 4);
    const std::vector<Numeral> expected{Numeral::V, Numeral::VII, Numeral::II, Numeral::IV};
    EXPECT_EQ (dominant.getNumerals(), expected);
    EXPECT_TRUE (dominant.containsNumeral (Numeral::IV));
    EXPECT_FALSE (dominant.containsNumeral (Numeral::III));
    EXPECT_THROW ((void)dominant.getNumeralAt (4), OutOfRangeException);
    // A scale chord can be built directly on a numeral outside the major scale; no scale is
    // involved.
    EXPECT_EQ (ScaleChord (Numeral::IIb, ChordType::major).toString(), "IIb:maj");
    EXPECT_NE (dominant, ScaleChord (Numeral::V, ChordType::major));
}

TEST (ScaleChords, Tensions)
{
    struct Case
    {
        const Scale& scale;
        int degree;
        std::vector<Interval> expected;
    };
    // With C as tonic, a tension directly above a triad tone by one semitone is left out, unless
    // the step crosses the tonic's octave. On degree 3 (E, G, B) the ninth F falls out over E,
    // while the thirteenth C follows B across that octave and stays. On degree 1 of minor, Ab over
    // G does not cross it and is dropped.
    const Case cases[] = {
        {DiatonicScale::major, 1, {Interval::majorNinth, Interval::majorThirteenth}}, // F clashes with E
        {DiatonicScale::major,
         2,
         {Interval::majorNinth, Interval::perfectEleventh, Interval::majorThirteenth}},
        {DiatonicScale::major, 3, {Interval::perfectEleventh, Interval::minorThirteenth}}, // F over E
        // The 11th (C) lies a minor second above the triad's B only across the octave: kept.
        {DiatonicScale::major,
         5,
         {Interval::majorNinth, Interval::perfectEleventh, Interval::majorThirteenth}},
        {DiatonicScale::minor, 1, {Interval::majorNinth, Interval::perfectEleventh}}, // Ab over G
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.scale.getTensions (ScaleDegree (c.degree)), c.expected)
            << c.scale.getName() << " " << c.degree;
}

} // namespace
} // namespace ostrel::MusicTheory
