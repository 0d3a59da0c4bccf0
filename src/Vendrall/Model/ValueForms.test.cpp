/*
 * Checks the stored forms in two layers: first the converter functions themselves, then the same
 * forms through ModelProperty objects on a juce::ValueTree. The enumerations share one
 * table-driven test, made possible by writer and reader, which wrap the differently typed
 * functions in a common int signature. The later tests cover malformed input, which must give a
 * default or the expected exception, and the property tests also count tree notifications. In
 * those the order of the steps matters, because the expected counts build on each other.
 */
#include <Vendrall/Model/PropertyTypes.h>
#include <Vendrall/Model/ValueForms.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using namespace ostrel::Vendrall::Model;
namespace MT = ostrel::MusicTheory;

// Builds an array var from mixed elements. With an empty list it gives an array of size 0, which
// is a different input from a void var.
juce::var array (std::initializer_list<juce::var> elements)
{
    juce::Array<juce::var> a;
    for (const auto& e : elements)
        a.add (e);
    return juce::var (a);
}

/** One enumeration: its stored texts by value, how it reads back and what 0 and unknown values write. */
struct EnumerationCase
{
    const char* name;
    // Works on int instead of the enumeration type, so that a test can also pass numbers without
    // an enumerator, such as 99 and -1.
    std::function<juce::var (int)> write;
    std::function<int (const juce::var&)> read;
    std::vector<std::pair<int, const char*>> texts; // every value with a text of its own
    juce::var writtenForZero;                       // what 0 and out-of-range values write
    int readForUnknown;                             // what a void var and an unknown text read as
};

// Enum is deduced from the function pointer, so writer (languageToVar) needs no explicit type. The
// lambda copies the pointer and can outlive this call.
template <typename Enum> std::function<juce::var (int)> writer (juce::var (*f) (Enum))
{
    return [f] (int v) { return f (static_cast<Enum> (v)); };
}

// The counterpart of writer: it turns the enumeration that was read back into its number, so it
// can be compared with the table's first column.
template <typename Enum> std::function<int (const juce::var&)> reader (Enum (*f) (const juce::var&))
{
    return [f] (const juce::var& v) { return static_cast<int> (f (v)); };
}

TEST (ValueForms, EnumerationsWriteTheirTextsAndReadThemBackExactly)
{
    // An empty {} in the fifth column is a void var. Only the tuplet mode, the point type and the
    // resolution write a text there instead. A new enumeration needs just one more entry to go
    // through the whole loop below.
    const std::vector<EnumerationCase> cases{
        {"language", writer (languageToVar), reader (languageFromVar), {{1, "de"}}, {}, 0},
        {"colour theme", writer (colourThemeToVar), reader (colourThemeFromVar), {{1, "dark"}}, {}, 0},
        {"chord bar",
         writer (chordBarModeToVar),
         reader (chordBarModeFromVar),
         {{1, "scrolling"}, {2, "scrollingXL"}},
         {},
         0},
        {"loop view",
         writer (loopViewContentToVar),
         reader (loopViewContentFromVar),
         {{1, "waveform"}, {2, "pianoRoll"}},
         {},
         0},
        {"zoom step",
         writer (zoomStepSizeToVar),
         reader (zoomStepSizeFromVar),
         {{1, "part"}, {2, "fourBar"}, {3, "bar"}, {4, "beat"}},
         {},
         0},
        {"main window",
         writer (mainWindowContentToVar),
         reader (mainWindowContentFromVar),
         {{1, "mainView"}, {2, "libraryView"}, {3, "preferencesView"}},
         {},
         0},
        {"help mode",
         writer (helpModeToVar),
         reader (helpModeFromVar),
         {{1, "onlyAutoTooltips"}, {2, "overlay"}},
         {},
         0},
        {"focus",
         writer (focusStateToVar),
         reader (focusStateFromVar),
         {{1, "enabled"}, {2, "enabledInverted"}},
         {},
         0},
        {"tuplet", writer (tupletModeToVar), reader (tupletModeFromVar), {{1, "triplets"}}, "straight", 0},
        {"point type",
         writer (gridPointTypeToVar),
         reader (gridPointTypeFromVar),
         {{1, "downbeat"},
          {2, "quarter"},
          {3, "eighth"},
          {4, "sixteenth"},
          {5, "thirtysecond"},
          {6, "sixtyfourth"}},
         "none",
         0},
        {"resolution",
         writer (gridResolutionToVar),
         reader (gridResolutionFromVar),
         {{0, "part"},
          {3, "half"},
          {4, "quarter"},
          {5, "eighth"},
          {6, "sixteenth"},
          {7, "thirtysecond"},
          {8, "sixtyfourth"}},
         "eighth",
         5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& [value, text] : c.texts)
        {
            EXPECT_EQ (c.write (value), juce::var (text)) << value;
            EXPECT_EQ (c.read (juce::var (text)), value) << text;
            // A capital first letter (or a lower-case one) is another text.
            auto other = juce::String (text);
            // Flips the case of the first letter only, so "de" becomes "De". The result must read
            // like an unknown text, which would fail if the lookup ever ignored case.
            other = (other.substring (0, 1) == other.substring (0, 1).toUpperCase()
                         ? other.substring (0, 1).toLowerCase()
                         : other.substring (0, 1).toUpperCase()) +
                    other.substring (1);
            EXPECT_EQ (c.read (juce::var (other)), c.readForUnknown) << other;
        }

        // Value 0 (unless it has a text) and a value out of range.
        if (c.texts.front().first != 0)
        {
            // Compares the type as well as the value, so a text cannot pass where a void var is
            // expected. The resolution skips this check because its first entry already gives 0
            // the text "part".
            EXPECT_TRUE (c.write (0).equalsWithSameType (c.writtenForZero));
        }
        EXPECT_TRUE (c.write (99).equalsWithSameType (c.writtenForZero));
        EXPECT_TRUE (c.write (-1).equalsWithSameType (c.writtenForZero));

        // For the resolution this is 5 and for the others 0, which is why the expected number is a
        // column of the table.
        EXPECT_EQ (c.read (juce::var()), c.readForUnknown);
        EXPECT_EQ (c.read (juce::var ("nonsense")), c.readForUnknown);
        // A number is read through its digits, which match no text.
        EXPECT_EQ (c.read (juce::var (1)), c.readForUnknown);
    }

    // Named spellings that differ only in letter case.
    EXPECT_EQ (chordBarModeFromVar ("scrollingxl"), ChordBarMode::normal);
    EXPECT_EQ (mainWindowContentFromVar ("libraryview"), MainWindowContent::none);
    // "disabled", "none" and "straight" are in no reading table. They give these enumerators only
    // because an unknown text reads as 0.
    EXPECT_EQ (focusStateFromVar ("disabled"), FocusState::disabled);
    EXPECT_EQ (gridPointTypeFromVar ("none"), GridPointType::none);
    EXPECT_EQ (tupletModeFromVar ("straight"), GridTupletMode::straight);
    // Neither of these two resolutions has a text, so a round trip turns both into the eighth
    // resolution.
    EXPECT_EQ (gridResolutionToVar (GridResolution::fourBars), juce::var ("eighth"));
    EXPECT_EQ (gridResolutionToVar (GridResolution::bar), juce::var ("eighth"));
}

TEST (ValueForms, LeadsheetSettingsAreATwoElementArray)
{
    using F = LeadsheetExportSettings::Format;
    struct Case
    {
        LeadsheetExportSettings value;
        const char* text;
    };
    // The last case casts 7, a format without an enumerator, to show that the writer still stores
    // a known text.
    for (const auto& c : std::vector<Case>{{{F::plainText, false}, "plainText"},
                                           {{F::chordPro, true}, "chordPro"},
                                           {{F::chordProAndConvert, false}, "chordProAndConvert"},
                                           {{static_cast<F> (7), true}, "plainText"}})
    {
        const auto stored = leadsheetExportSettingsToVar (c.value);
        ASSERT_TRUE (stored.isArray());
        ASSERT_EQ (stored.size(), 2);
        EXPECT_EQ (stored[0], juce::var (c.text));
        // The flag must be stored as a real bool. The cast two lines of checks later would also
        // accept a number and so would not notice a change of type.
        EXPECT_TRUE (stored[1].isBool());
        EXPECT_EQ (static_cast<bool> (stored[1]), c.value.openAfterExport);
    }

    // The value expected whenever the stored shape is wrong. Compare the cases below: an unknown
    // format in an array of two loses only the format, while a third element discards everything,
    // including a readable "plainText".
    const LeadsheetExportSettings fallback{F::chordPro, true};
    EXPECT_EQ (leadsheetExportSettingsFromVar (array ({"plainText", false})),
               (LeadsheetExportSettings{F::plainText, false}));
    EXPECT_EQ (leadsheetExportSettingsFromVar (array ({"chordProAndConvert", true})),
               (LeadsheetExportSettings{F::chordProAndConvert, true}));
    EXPECT_EQ (leadsheetExportSettingsFromVar (array ({"unknown", false})),
               (LeadsheetExportSettings{F::chordPro, false}));
    EXPECT_EQ (leadsheetExportSettingsFromVar (array ({"plainText", false, true})), fallback);
    EXPECT_EQ (leadsheetExportSettingsFromVar ("plainText"), fallback);
    EXPECT_EQ (leadsheetExportSettingsFromVar ({}), fallback);
}

TEST (ValueForms, MusicTheoryTextsRoundTrip)
{
    EXPECT_EQ (pitchToVar (MT::Pitch (MT::PitchClass::FSharp, 4)), juce::var ("F#|4"));
    EXPECT_EQ (pitchToVar (MT::Pitch (MT::PitchClass::BFlat, -1)), juce::var ("Bb|-1"));
    // The undefined pitch class has an empty name, so the text begins with the separator.
    EXPECT_EQ (pitchToVar (MT::Pitch()), juce::var ("|0"));
    EXPECT_EQ (pitchFromVar ("Eb|3"), MT::Pitch (MT::PitchClass::EFlat, 3));
    EXPECT_EQ (pitchFromVar ("C|x"), MT::Pitch (MT::PitchClass::C, 0)); // a non-numeric octave reads as 0
    // Blanks around the octave are harmless: the leading one is trimmed and the trailing one ends
    // the number.
    EXPECT_EQ (pitchFromVar ("C| 5 "), MT::Pitch (MT::PitchClass::C, 5));
    EXPECT_EQ (pitchFromVar ("C4"), MT::Pitch());
    EXPECT_EQ (pitchFromVar ("C|4|1"), MT::Pitch());
    // A wrong number of parts gives the default pitch, but a well-shaped text with an unknown name
    // or an octave below -1 throws. Callers have to expect both outcomes.
    EXPECT_THROW (pitchFromVar ("H|4"), MT::InvalidArgumentException);
    EXPECT_THROW (pitchFromVar ("C|-2"), MT::InvalidArgumentException);

    const MT::Chord cMinor7 (MT::PitchClass::C, MT::ChordType::minorSeventh);
    EXPECT_EQ (chordToVar (cMinor7), juce::var ("C|min7|1,0|3,3|5,7|7,10"));
    EXPECT_EQ (chordFromVar ("C|min7|1,0|3,3|5,7|7,10"), cMinor7);
    // The part "bad" has no comma and is skipped, and the three remaining intervals make up the
    // major triad.
    EXPECT_EQ (chordFromVar ("Db|maj|1,0|3,4|bad|5,7"),
               MT::Chord (MT::PitchClass::DFlat, MT::ChordType::major));
    EXPECT_EQ (chordFromVar ("Db|whatever|1,0|3,4|5,7").getType().getName(), "whatever");
    // The result for a missing root. It is a different case from the MT::Chord() expected for
    // "G|maj", where the root is readable but no interval follows.
    const MT::Chord noRoot (MT::PitchClass::none, MT::ChordType::major);
    EXPECT_EQ (chordFromVar ("|min|1,0|3,3|5,7"), noRoot);
    EXPECT_EQ (chordFromVar ("C"), noRoot);
    EXPECT_EQ (chordFromVar (juce::var()), noRoot);
    EXPECT_EQ (chordFromVar ("G|maj"), MT::Chord()); // no intervals: no chord
    EXPECT_THROW (chordFromVar ("X|maj|1,0|3,4|5,7"), MT::InvalidArgumentException);
    EXPECT_THROW (chordFromVar ("C|odd|1,0"), MT::InvalidArgumentException); // one interval is no chord type

    struct TimeCase
    {
        const char* text;
        int numerator;
        int denominator;
    };
    // Covers each reason for the 4/4 default: a denominator other than 4 or 8, a negative
    // numerator, and one or three parts instead of two. "0/8" and " 5/ 8" are the accepted edge
    // cases.
    for (const auto& c : std::vector<TimeCase>{{"7/4", 7, 4},
                                               {"6/8", 6, 8},
                                               {"0/8", 0, 8},
                                               {"3/16", 4, 4},
                                               {"3/2", 4, 4},
                                               {"4", 4, 4},
                                               {"-1/4", 4, 4},
                                               {"", 4, 4},
                                               {"3/4/4", 4, 4},
                                               {" 5/ 8", 5, 8}})
    {
        const auto t = timeSignatureFromVar (c.text);
        EXPECT_EQ (t.getNumerator(), c.numerator) << c.text;
        EXPECT_EQ (t.getDenominator(), c.denominator) << c.text;
    }
    EXPECT_EQ (timeSignatureToVar (MT::TimeSignature::sixEight()), juce::var ("6/8"));

    EXPECT_EQ (keyToVar (MT::Key (MT::PitchClass::FSharp, MT::KeyType::minor)), juce::var ("F#|min"));
    EXPECT_EQ (keyToVar (keyWithoutTonic()), juce::var ("|maj"));
    EXPECT_EQ (keyFromVar ("F#|min"), MT::Key (MT::PitchClass::FSharp, MT::KeyType::minor));
    EXPECT_EQ (keyFromVar ("Bb|maj"), MT::Key (MT::PitchClass::BFlat, MT::KeyType::major));
    // A type other than "min" falls back to major without losing the tonic, whereas "C major" has
    // no separator and loses both.
    EXPECT_EQ (keyFromVar ("C|dorian"), MT::Key (MT::PitchClass::C, MT::KeyType::major));
    EXPECT_EQ (keyFromVar ("|min"), MT::Key (MT::PitchClass::none, MT::KeyType::minor));
    EXPECT_EQ (keyFromVar ("C major"), keyWithoutTonic());
    EXPECT_THROW (keyFromVar ("Q|maj"), MT::InvalidArgumentException);

    EXPECT_EQ (frequencyToVar (MT::Frequency (440.0)), juce::var (440.0));
    EXPECT_EQ (frequencyFromVar (juce::var (432.5)).getHz(), 432.5);
}

// A damaged project can hold texts that are not UTF-8: each reader takes them as malformed and gives
// its default (splitting such a text once copied a negative length).
TEST (ValueForms, MusicTheoryTextsThatAreNotUtf8ReadAsTheDefault)
{
    // The leading slash gives the second text a separator, so without the UTF-8 check it would
    // split into the two parts that a time signature needs. Starting at bytes + 1 leaves the slash
    // out. The third text has two separators around a lead byte that lacks its continuation byte.
    const char bytes[] = "/\xaf\xaf\xaf\xaf\xaf\xaf\xaf\xaf\xaf\xaf\xaf";
    for (const auto& text : {juce::String::fromUTF8 (bytes + 1), juce::String::fromUTF8 (bytes),
                             juce::String::fromUTF8 ("C|\xc3") + "|4"})
    {
        const juce::var value (text);
        EXPECT_EQ (timeSignatureFromVar (value), MT::TimeSignature::fourFour());
        EXPECT_EQ (keyFromVar (value), keyWithoutTonic());
        EXPECT_EQ (pitchFromVar (value), MT::Pitch());
        EXPECT_EQ (chordFromVar (value), MT::Chord (MT::PitchClass::none, MT::ChordType::major));
    }
}

TEST (ValueForms, RangesNeverRunBackwards)
{
    struct Case
    {
        juce::var stored;
        double start, end;
    };
    // The cases follow the rule "first element to the larger of first and last": {2, 1} collapses
    // to 2 to 2, and {1, 5, 3} ignores the 5. A text or a plain number is not an array and gives 0
    // to 0, even when the text looks like two numbers.
    for (const auto& c : std::vector<Case>{{array ({2.0, 1.0}), 2.0, 2.0},
                                           {array ({1.0, 5.0, 3.0}), 1.0, 3.0},
                                           {array ({4.0}), 4.0, 4.0},
                                           {array ({}), 0.0, 0.0},
                                           {juce::var ("1 2"), 0.0, 0.0},
                                           {juce::var (7.0), 0.0, 0.0},
                                           {array ({-1.0, 1.0}), -1.0, 1.0}})
    {
        // Names the failing case by its stored value, because the same expectations run for each
        // row.
        SCOPED_TRACE (juce::JSON::toString (c.stored).toStdString());
        const auto d = rangeFromVar<double> (c.stored);
        EXPECT_EQ (d.getStart(), c.start);
        EXPECT_EQ (d.getEnd(), c.end);
        // The same stored numbers must come back unscaled for each element type, which fixes the
        // units as hertz here and seconds below.
        const auto f = rangeFromVar<MT::Frequency> (c.stored);
        EXPECT_EQ (f.getStart().getHz(), c.start);
        EXPECT_EQ (f.getEnd().getHz(), c.end);
        const auto t = rangeFromVar<juce::RelativeTime> (c.stored);
        EXPECT_EQ (t.getStart().inSeconds(), c.start);
        EXPECT_EQ (t.getEnd().inSeconds(), c.end);
    }

    const auto written =
        rangeToVar (juce::Range<MT::Frequency> (MT::Frequency (50.0), MT::Frequency (8000.0)));
    // The type is compared too, so the elements must be stored as doubles and not as integers or
    // texts.
    EXPECT_TRUE (written.equalsWithSameType (array ({50.0, 8000.0})));

    EXPECT_TRUE (optionalRangeToVar ({}).isVoid());
    EXPECT_FALSE (optionalRangeFromVar ({}).hasValue());
    EXPECT_FALSE (optionalRangeFromVar (juce::var::undefined()).hasValue());
    // Present but unreadable differs from absent: the Optional holds a value, and that value is
    // the range from 0 to 0.
    const auto fromText = optionalRangeFromVar ("text");
    ASSERT_TRUE (fromText.hasValue());
    EXPECT_EQ (fromText.value().getStart().inSeconds(), 0.0);
    EXPECT_EQ (fromText.value().getEnd().inSeconds(), 0.0);
}

TEST (ValueForms, OtherSettingsForms)
{
    EXPECT_EQ (rectangleToVar ({10, 20, 300, 200}), juce::var ("10 20 300 200"));
    EXPECT_EQ (rectangleFromVar ("10 20 300 200"), juce::Rectangle<int> (10, 20, 300, 200));
    // With only two numbers in the text, the width and height read as 0.
    EXPECT_EQ (rectangleFromVar ("10,20"), juce::Rectangle<int> (10, 20, 0, 0));
    EXPECT_EQ (fileFromVar ("/tmp/a b"), juce::File ("/tmp/a b"));
    EXPECT_EQ (fileFromVar (""), juce::File());
    // Holds on platforms where an absolute path starts with a slash. On Windows this path would be
    // absolute and the expectation would not apply.
    EXPECT_EQ (fileFromVar ("C:\\Users\\x"), juce::File()); // not a path here

    // -6 dB is 10 to the power of -6 / 20, about 0.501. The other direction is 20 times the
    // base-10 logarithm, so 0.5 gives about -6.02 dB.
    EXPECT_NEAR (Level::fromDecibels (-6.0).getLinear(), 0.501187233627, 1e-12);
    // -100 dB is the floor and stands for silence, so it gives exactly 0 and not the 0.00001 that
    // the formula would yield. Zero and negative levels map back to the same floor.
    EXPECT_EQ (Level::fromDecibels (-100.0).getLinear(), 0.0);
    EXPECT_NEAR (Level (0.5).getDecibels(), -6.020599913, 1e-9);
    EXPECT_EQ (Level (0.0).getDecibels(), -100.0);
    EXPECT_EQ (Level (-1.0).getDecibels(), -100.0);
    EXPECT_EQ (Level (1e-9).getDecibels(), -100.0); // -180 dB is clamped
}

//==============================================================================
// The same forms seen through model properties.

TEST (ValueForms, PropertiesWriteOnlyRealChangesAndNeverFailOnStoredText)
{
    juce::ValueTree tree ("T");
    int writes = 0;
    // Counts the property changes that the tree reports. The count runs on through the whole test,
    // so an inserted write shifts the expected numbers after it.
    struct Counter : juce::ValueTree::Listener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++n; }
    } counter (writes);
    tree.addListener (&counter);

    ostrel::ModelProperty<juce::Range<juce::RelativeTime>> range (tree, "r", nullptr);
    range.set ({juce::RelativeTime (1.0), juce::RelativeTime (2.0)});
    // Setting an equal range again must not reach the tree, so the count stays at one.
    range.set ({juce::RelativeTime (1.0), juce::RelativeTime (2.0)});
    EXPECT_EQ (writes, 1);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    ostrel::ModelProperty<juce::Range<double>> nanRange (tree, "n", nullptr);
    nanRange.set ({nan, 1.0});
    // Writes again although the arguments are the same, because the comparison with the stored NaN
    // fails. The two calls take the count from 1 to 3.
    nanRange.set ({nan, 1.0});
    EXPECT_EQ (writes, 3); // a NaN never equals itself

    ostrel::ModelProperty<MT::Chord> chord (tree, "c", nullptr,
                                            MT::Chord (MT::PitchClass::C, MT::ChordType::major), false, {});
    // Chords compare by their root and intervals, not by the name of the type, so this is no
    // change from the default C major and nothing is stored.
    chord.set (MT::Chord (MT::PitchClass::C, MT::ChordType ("other", MT::ChordType::major.getIntervals())));
    EXPECT_EQ (writes, 3); // same intervals under another name

    ostrel::ModelProperty<ostrel::Optional<juce::Range<juce::RelativeTime>>> selection (tree, "s", nullptr);
    selection.set (juce::Range<juce::RelativeTime> (juce::RelativeTime (1.0), juce::RelativeTime (3.0)));
    EXPECT_TRUE (tree["s"].isArray());
    // An empty selection is written as a void var and the property itself stays in the tree.
    // Storing the range and then emptying it are two changes, which take the count from 3 to 5.
    selection.set ({});
    EXPECT_TRUE (tree.hasProperty ("s"));
    EXPECT_TRUE (tree["s"].isVoid());
    EXPECT_EQ (writes, 5);

    // A focus azimuth range holding text reads as 0 to 0, a missing one as its default.
    ostrel::ModelProperty<juce::Range<double>> azimuth (tree, "a", nullptr, {-1.0, 1.0}, false, {});
    // The default applies only while the property is missing. Once a text is stored, the range
    // reader decides and gives 0 to 0, not -1 to 1.
    EXPECT_EQ (azimuth.get(), juce::Range<double> (-1.0, 1.0));
    tree.setProperty ("a", "text", nullptr);
    EXPECT_EQ (azimuth.get(), juce::Range<double> (0.0, 0.0));

    // A tuplet mode of any number but 1 stores "straight".
    ostrel::ModelProperty<GridTupletMode> tuplet (tree, "t", nullptr);
    tuplet.set (static_cast<GridTupletMode> (5));
    EXPECT_EQ (tree["t"], juce::var ("straight"));

    // The file comparison is case-sensitive here.
    ostrel::ModelProperty<juce::File> folder (tree, "f", nullptr, juce::File ("/tmp/Library"), true, {});
    // Differs from the default folder only in the case of one letter. It has to count as a change,
    // or the tree would not hold the new path.
    folder.set (juce::File ("/tmp/library"));
    EXPECT_EQ (tree["f"], juce::var ("/tmp/library"));

    // The tree holds only a pointer to the listener, and counter is destroyed before tree, so it
    // is taken off the list first.
    tree.removeListener (&counter);
}

TEST (ValueForms, UnreadableMusicTheoryTextsReadAsTheDefaultAndStayStored)
{
    juce::ValueTree tree ("T");
    // Each of these three texts has the right shape but makes its reader throw: an unknown tonic,
    // an octave below -1 and an unknown root. The properties must turn the exception into their
    // default.
    tree.setProperty ("key", "Q|min", nullptr);
    tree.setProperty ("pitch", "C|-5", nullptr);
    tree.setProperty ("chord", "Z|maj|1,0|3,4|5,7", nullptr);

    const MT::Chord defaultChord (MT::PitchClass::C, MT::ChordType::major);
    const MT::Pitch defaultPitch (MT::PitchClass::A, 4);
    // Held by pointers so that construction can take place inside ASSERT_NO_THROW while the
    // objects stay in scope for the checks that follow.
    std::unique_ptr<ostrel::ModelProperty<MT::Key>> key;
    std::unique_ptr<ostrel::ModelProperty<MT::Pitch>> pitch;
    std::unique_ptr<ostrel::ModelProperty<MT::Chord>> chord;
    ASSERT_NO_THROW (key = std::make_unique<ostrel::ModelProperty<MT::Key>> (
                         tree, "key", nullptr, keyWithoutTonic(), false, ostrel::Optional<MT::Key>()));
    ASSERT_NO_THROW (pitch = std::make_unique<ostrel::ModelProperty<MT::Pitch>> (
                         tree, "pitch", nullptr, defaultPitch, false, ostrel::Optional<MT::Pitch>()));
    ASSERT_NO_THROW (chord = std::make_unique<ostrel::ModelProperty<MT::Chord>> (
                         tree, "chord", nullptr, defaultChord, false, ostrel::Optional<MT::Chord>()));
    EXPECT_EQ (key->get(), keyWithoutTonic());
    EXPECT_EQ (pitch->get(), defaultPitch);
    EXPECT_EQ (chord->get(), defaultChord);
    // Reading must not repair the tree: the unreadable texts are still there after the properties
    // have returned their defaults.
    EXPECT_EQ (tree["key"], juce::var ("Q|min"));
    EXPECT_EQ (tree["pitch"], juce::var ("C|-5"));

    // A later unreadable write from elsewhere (an undo, a load) is handled the same way.
    EXPECT_NO_THROW (tree.setProperty ("key", "D|min", nullptr));
    // The existing property object follows a change made directly in the tree, without being
    // created again.
    EXPECT_EQ (key->get(), MT::Key (MT::PitchClass::D, MT::KeyType::minor));
    EXPECT_NO_THROW (tree.setProperty ("key", "?|min", nullptr));
    // After the second bad text the key goes back to the default and does not keep the D minor
    // that was read just before.
    EXPECT_EQ (key->get(), keyWithoutTonic());
}

} // namespace
