/*
 * Checks scale degrees, numerals and scales, mostly by looping over tables of hand-worked cases.
 * The values build on one another: a degree and a semitone offset make a numeral, a rising list of
 * numerals makes a scale, and the mode, diatonic and pentatonic types add a check on which degrees
 * appear. Numeral equality looks at degree and offset, while ordering looks at the offset alone,
 * and several cases here depend on that difference. Two namespace-scope constants are filled
 * before main starts, and the first test reads them later to see what static initialisation saw.
 */
#include <dsp/musictheory/PitchClass.h>
#include <dsp/musictheory/Scale.h>
#include <dsp/musictheory/TestPrinters.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::MusicTheory
{
namespace
{

// Read during this file's static initialisation: the scale constants must already be built, whatever
// order the linker gave the translation units.
const std::string majorScaleNameAtStartUp = DiatonicScale::major.getName();
// Builds a new scale instead of reading a constant, so the constructor itself is also exercised
// during static initialisation.
const int chromaticSizeAtStartUp = ChromaticScale().getNumNumerals();

// The body runs long after start-up, so calling getName() here would prove nothing about
// initialisation order. It compares the values captured earlier instead.
TEST (ScaleConstants, AreBuiltBeforeOtherStaticInitialisersUseThem)
{
    EXPECT_EQ (majorScaleNameAtStartUp, "maj");
    EXPECT_EQ (chromaticSizeAtStartUp, 12);
}

TEST (ScaleDegree, ConstructionNamesAndStepping)
{
    const char* names[] = {"I", "II", "III", "IV", "V", "VI", "VII"};
    for (int value = 1; value <= 7; ++value)
    {
        EXPECT_EQ (ScaleDegree (value).getValue(), value);
        EXPECT_EQ (ScaleDegree (value).getName(), names[value - 1]);
    }

    // Interval numbers count from 1 for a unison, and degrees repeat after seven: a ninth is 9 - 7
    // = 2, and an octave is 8 - 7 = 1. A number of -2 is one step down from I, which wraps to VII.
    EXPECT_EQ (ScaleDegree (Interval::Number::ninth), ScaleDegree (2));
    EXPECT_EQ (ScaleDegree (Interval::Number (-2)), ScaleDegree (7));
    EXPECT_EQ (ScaleDegree (Interval::Number::octave), ScaleDegree (1));

    EXPECT_EQ (ScaleDegree (7) + 1, ScaleDegree (1));
    EXPECT_EQ (ScaleDegree (1) - 1, ScaleDegree (7));
    EXPECT_EQ (ScaleDegree (3) + 9, ScaleDegree (5));
    EXPECT_EQ (ScaleDegree (1) - 8, ScaleDegree (7));
    EXPECT_NE (ScaleDegree (1), ScaleDegree (2));
}

TEST (Numeral, ConstantsIntervalsAndNames)
{
    struct Case
    {
        // A reference, so the checks read the named constant itself. The tables below hold such
        // references to static objects, which outlive the test.
        const Numeral& numeral;
        int degree, offset;
        const char* name;
    };
    // sharpIV and Vb share offset 6 and the name "Vb" but have degrees 4 and 5. A name alone
    // therefore does not identify a numeral, which is why degree and offset are listed separately.
    const Case cases[] = {
        {Numeral::I, 1, 0, "I"},        {Numeral::IIb, 2, 1, "IIb"}, {Numeral::II, 2, 2, "II"},
        {Numeral::IIIb, 3, 3, "IIIb"},  {Numeral::III, 3, 4, "III"}, {Numeral::IV, 4, 5, "IV"},
        {Numeral::sharpIV, 4, 6, "Vb"}, {Numeral::Vb, 5, 6, "Vb"},   {Numeral::V, 5, 7, "V"},
        {Numeral::VIb, 6, 8, "VIb"},    {Numeral::VI, 6, 9, "VI"},   {Numeral::VIIb, 7, 10, "VIIb"},
        {Numeral::VII, 7, 11, "VII"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.numeral, Numeral (ScaleDegree (c.degree), c.offset));
        EXPECT_EQ (c.numeral.getName(), c.name);
        // This line and the next form a round trip: numeral to interval and back must keep both
        // the degree and the offset.
        EXPECT_EQ (c.numeral.toInterval(), Interval (c.degree, c.offset));
        EXPECT_EQ (Numeral (Interval (c.degree, c.offset)), c.numeral);
    }

    // Built from an interval the offset may leave the octave.
    const Numeral wide (Interval (7, 12));
    EXPECT_EQ (wide.getNumSemitones(), 12);
    EXPECT_EQ (wide.getDegree(), ScaleDegree (7));
}

TEST (Numeral, OrderingComparesOffsetsOnly)
{
    EXPECT_TRUE (Numeral::IIIb < Numeral::sharpIV);
    // Equal offsets with different degrees: neither numeral is less than the other, yet they are
    // not equal. Code that sorts or searches by < must not take "neither is less" to mean "the
    // same".
    EXPECT_NE (Numeral::sharpIV, Numeral::Vb);
    EXPECT_FALSE (Numeral::sharpIV < Numeral::Vb);
    EXPECT_FALSE (Numeral::Vb < Numeral::sharpIV);
    EXPECT_TRUE (Numeral::sharpIV >= Numeral::Vb);
    EXPECT_TRUE (Numeral::VII > Numeral::I);
}

TEST (Numeral, MovingAndMeasuringBetweenNumerals)
{
    // Degree and offset move separately and both wrap. V plus a major third is degree 5 + 2 = 7
    // and offset 7 + 4 = 11. V plus a perfect fifth reaches degree 9 and offset 14, which reduce
    // to 2 and 2, so II.
    EXPECT_EQ (Numeral::V + Interval::majorThird, Numeral::VII);
    EXPECT_EQ (Numeral::V + Interval::perfectFifth, Numeral::II);
    EXPECT_EQ (Numeral::I - Interval::minorSecond, Numeral::VII);
    EXPECT_EQ (Numeral::VI + Interval::majorNinth, Numeral::VII);
    EXPECT_EQ (Numeral (Interval (7, 12)) + Interval::unison, Numeral (ScaleDegree (7), 0)); // offset wraps

    struct Case
    {
        const Numeral& from;
        const Numeral& to;
        // getIntervalTo measures upwards from the first numeral and stays within an octave.
        // Subtraction takes the second from the first without wrapping, so it can be negative.
        Interval reduced, raw;
    };
    // For VII to II the offset is 2 - 11 = -9, raised by 12 to 3, and the degree is five steps
    // down, or two up, giving a third. Subtraction gives 11 - 2 = 9 semitones over five steps, a
    // sixth.
    const Case cases[] = {
        {Numeral::VII, Numeral::II, Interval (3, 3), Interval (6, 9)},
        {Numeral::I, Numeral::I, Interval (1, 0), Interval (1, 0)},
        {Numeral::I, Numeral::V, Interval (5, 7), Interval (-5, -7)},
        {Numeral::IV, Numeral::IIIb, Interval (7, 10), Interval (2, 2)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.from.getIntervalTo (c.to), c.reduced);
        EXPECT_EQ (c.from - c.to, c.raw);
    }
}

TEST (Scale, ConstructionReportsDuplicatesBeforeOrder)
{
    struct Case
    {
        std::vector<Numeral> numerals;
        const char* message; // nullptr: accepted
    };
    const char* const duplicate =
        "Argument 'numerals' was invalid. 'numerals' contains multiple instances of the "
        "same numeral";
    const char* const unsorted =
        "Argument 'numerals' was invalid. 'numerals' must be sorted in ascending order";
    // The two mixed cases fix the precedence. A full duplicate pass before an order pass would
    // report III, II, V, V as a duplicate, and the reverse would report V, I, V as unsorted. In I,
    // sharpIV, Vb the numerals differ but their offsets are equal, so offsets must rise strictly.
    const Case cases[] = {
        {{Numeral::I, Numeral::II, Numeral::II}, duplicate},
        {{Numeral::I, Numeral::III, Numeral::II}, unsorted},
        {{Numeral::I, Numeral::sharpIV, Numeral::Vb}, unsorted},
        {{Numeral::V, Numeral::I, Numeral::V},
         duplicate}, // out of order too, but the duplicate is found first
        {{Numeral::III, Numeral::II, Numeral::V, Numeral::V}, unsorted}, // order breaks before the repeat
        {{}, nullptr},
        {{Numeral::I, Numeral::IIb, Numeral::II}, nullptr}, // degrees may repeat while offsets rise
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numerals.size());
        if (c.message == nullptr)
        {
            // The empty list comes through here too: it is accepted and gives a scale with no
            // numerals.
            EXPECT_EQ (Scale ("s", c.numerals).getNumNumerals(), static_cast<int> (c.numerals.size()));
            continue;
        }
        // A try block is used instead of EXPECT_THROW because the message matters as well as the
        // type. ADD_FAILURE is reached only if nothing was thrown, and it lets the loop go on to
        // the next case.
        try
        {
            Scale ("s", c.numerals);
            ADD_FAILURE() << "accepted";
        }
        catch (const InvalidArgumentException& e)
        {
            EXPECT_STREQ (e.what(), c.message);
        }
    }
}

TEST (Scale, ModesAndPentatonicsCheckTheirDegrees)
{
    // Offsets rise (so the scale checks pass) but the degrees read 1, 2, 3, 5, 6, 6, 7.
    try
    {
        Mode ("broken", Numeral::I, Numeral::II, Numeral::III, Numeral::V, Numeral::VIb, Numeral::VI,
              Numeral::VII);
        ADD_FAILURE() << "accepted";
    }
    catch (const InvalidArgumentException& e)
    {
        EXPECT_STREQ (e.what(), "One or more argument was invalid.");
    }
    // The offsets 0, 1, 2, 4, 5, 7, 9 rise, but the degrees read 1, 2, 2, 3, 4, 5, 6.
    EXPECT_THROW (DiatonicScale ("broken", Numeral::I, Numeral::IIb, Numeral::II, Numeral::III, Numeral::IV,
                                 Numeral::V, Numeral::VI)
                      .getNumNumerals(),
                  InvalidArgumentException);
    // sharpIV carries degree 4, so the degrees still run from 1 to 7. Vb has the same offset but
    // would make them 1, 2, 3, 5, 5, 6, 7.
    EXPECT_NO_THROW (DiatonicScale ("ok", Numeral::I, Numeral::II, Numeral::III, Numeral::sharpIV, Numeral::V,
                                    Numeral::VI, Numeral::VII));
    // Five rising numerals are not enough: a pentatonic scale needs degrees 1, 2, 3, 5, 6, and
    // these are 1 to 5.
    EXPECT_THROW (PentatonicScale ("broken", Numeral::I, Numeral::II, Numeral::III, Numeral::IV, Numeral::V),
                  InvalidArgumentException);
    // A duplicate is a scale error, reported before the degree check.
    EXPECT_THROW (Mode ("dup", Numeral::I, Numeral::I, Numeral::III, Numeral::IV, Numeral::V, Numeral::VI,
                        Numeral::VII),
                  InvalidArgumentException);
}

TEST (Scale, ConstantsHoldTheirNamesDegreesAndOffsets)
{
    struct Case
    {
        const Scale& scale;
        const char* name;
        std::vector<int> degrees, offsets;
    };
    const std::vector<int> modeDegrees{1, 2, 3, 4, 5, 6, 7};
    const std::vector<int> pentatonicDegrees{1, 2, 3, 5, 6};
    const Case cases[] = {
        {Mode::ionian, "ionian", modeDegrees, {0, 2, 4, 5, 7, 9, 11}},
        {Mode::dorian, "dorian", modeDegrees, {0, 2, 3, 5, 7, 9, 10}},
        {Mode::phrygian, "phrygian", modeDegrees, {0, 1, 3, 5, 7, 8, 10}},
        {Mode::lydian, "lydian", modeDegrees, {0, 2, 4, 6, 7, 9, 11}},
        {Mode::mixolydian, "mixolydian", modeDegrees, {0, 2, 4, 5, 7, 9, 10}},
        {Mode::aeolian, "aeolian", modeDegrees, {0, 2, 3, 5, 7, 8, 10}},
        {Mode::locrian, "locrian", modeDegrees, {0, 1, 3, 5, 6, 8, 10}},
        {DiatonicScale::major, "maj", modeDegrees, {0, 2, 4, 5, 7, 9, 11}},
        {DiatonicScale::minor, "min", modeDegrees, {0, 2, 3, 5, 7, 8, 10}},
        {DiatonicScale::harmonicMinor, "harmmin", modeDegrees, {0, 2, 3, 5, 7, 8, 11}},
        {DiatonicScale::melodicMinor, "melomin", modeDegrees, {0, 2, 3, 5, 7, 9, 11}},
        {PentatonicScale::major, "pentMaj", pentatonicDegrees, {0, 2, 4, 7, 9}},
        {PentatonicScale::minor, "pentMin", pentatonicDegrees, {0, 2, 3, 7, 8}},
        {ChromaticScale::chromatic,
         "chromatic",
         {1, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.scale.getName(), c.name);
        // Must be fatal: the loop below indexes both vectors by the scale's own count, and a
        // larger count would read past their ends.
        ASSERT_EQ (c.scale.getNumNumerals(), static_cast<int> (c.degrees.size()));
        // Numeral equality includes the degree, so swapping sharpIV for Vb in a scale fails here
        // although the offsets still match.
        for (int i = 0; i < c.scale.getNumNumerals(); ++i)
            EXPECT_EQ (c.scale.getNumeral (i), Numeral (ScaleDegree (c.degrees[static_cast<std::size_t> (i)]),
                                                        c.offsets[static_cast<std::size_t> (i)]))
                << i;
        EXPECT_EQ (c.scale.getTonicNumeral(), Numeral::I);
    }
}

TEST (Scale, EqualityComparesNumeralSetsNotNames)
{
    // A Mode and a DiatonicScale compare equal when their numerals match, whatever their types and
    // names.
    EXPECT_EQ (Mode::aeolian, DiatonicScale::minor);
    EXPECT_EQ (Mode::ionian, DiatonicScale::major);
    EXPECT_NE (DiatonicScale::melodicMinor, DiatonicScale::harmonicMinor);
    EXPECT_NE (Mode::dorian, DiatonicScale::minor);
    EXPECT_NE (PentatonicScale::major, DiatonicScale::major);
    EXPECT_EQ (Scale ("a", {Numeral::I, Numeral::V}), Scale ("b", {Numeral::I, Numeral::V}));
    EXPECT_NE (Scale ("a", {Numeral::I, Numeral::V}), Scale ("a", {Numeral::I, Numeral::Vb}));
    EXPECT_EQ (ChromaticScale(), ChromaticScale::chromatic);
}

TEST (Scale, NumeralLookupsAndMembership)
{
    // A ScaleDegree argument is a position counted from 1, whereas the int overload counts from 0.
    // Position 4 of I, II, III, V, VI is V.
    EXPECT_EQ (PentatonicScale::major.getNumeral (ScaleDegree (4)), Numeral::V); // position, not degree
    EXPECT_EQ (DiatonicScale::minor.getNumeral (ScaleDegree (3)), Numeral::IIIb);
    // The scale does hold a numeral of degree 6, but it has only five positions, so asking for the
    // sixth throws.
    EXPECT_THROW ((void)PentatonicScale::major.getNumeral (ScaleDegree (6)), OutOfRangeException);

    EXPECT_TRUE (DiatonicScale::major.containsNumeral (Numeral::III));
    EXPECT_FALSE (DiatonicScale::major.containsNumeral (Numeral::IIIb));
    EXPECT_TRUE (DiatonicScale::major.hasMajorThird());
    EXPECT_FALSE (DiatonicScale::minor.hasMajorThird());
    EXPECT_TRUE (Mode::mixolydian.hasMajorThird());
}

TEST (Scale, ChromaticScaleSpellsTheTwelveSemitonesFromC)
{
    const char* expected[] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    const ChromaticScale chromatic;
    ASSERT_EQ (chromatic.getNumNumerals(), 12);
    for (int i = 0; i < 12; ++i)
    {
        const Interval fromTonic = chromatic.getNumeral (0).getIntervalTo (chromatic.getNumeral (i));
        EXPECT_EQ (fromTonic, chromatic.getNumeral (i).toInterval());
        // The degree decides the letter. Index 6 is sharpIV, a fourth above C, so it is spelt F#;
        // a numeral of degree 5 would start from the letter G.
        EXPECT_EQ (PitchClass::C.transpose (fromTonic).getName(), expected[i]);
    }
}

TEST (DiatonicScale, TableAndPredicates)
{
    ASSERT_EQ (DiatonicScale::getNumDiatonicScales(), 4);
    const char* names[] = {"maj", "min", "harmmin", "melomin"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (DiatonicScale::getDiatonicScale (i).getName(), names[i]);

    struct Case
    {
        DiatonicScale::Predicate predicate;
        std::vector<std::string> expected;
    };
    // Harmonic and melodic minor count as variants but not as plain minor. The lambda shows that a
    // caller's own captureless function works as a predicate too.
    const Case cases[] = {
        {DiatonicScale::isAny, {"maj", "min", "harmmin", "melomin"}},
        {DiatonicScale::isMajorOrMinor, {"maj", "min"}},
        {DiatonicScale::isMajorOrMinorVariant, {"maj", "min", "harmmin", "melomin"}},
        {[] (const DiatonicScale& s) { return s.hasMajorThird(); }, {"maj"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> found;
        for (const auto& scale : DiatonicScale::getDiatonicScales (c.predicate))
            found.push_back (scale.getName());
        // Vector comparison is ordered, so the filter must also keep the table's order.
        EXPECT_EQ (found, c.expected);
    }

    // Equality ignores names, so a renamed major scale still counts as major.
    const DiatonicScale renamed ("renamed", Numeral::I, Numeral::II, Numeral::III, Numeral::IV, Numeral::V,
                                 Numeral::VI, Numeral::VII);
    EXPECT_TRUE (DiatonicScale::isMajorOrMinor (renamed));
    EXPECT_FALSE (DiatonicScale::isMajorOrMinor (DiatonicScale::harmonicMinor));
}

} // namespace
} // namespace ostrel::MusicTheory
