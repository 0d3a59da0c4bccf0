/*
 * Checks how chords, keys and pitch classes convert between names and indices, how the chord
 * dictionary is edited, and which treble and bass templates come out of a vocabulary or a
 * dictionary. Refusals go through thrownName, which turns an exception into its text, so a test
 * sees which argument was refused and not merely that something threw. Each test builds its own
 * objects, so none depends on another having run first.
 */
#include <dsp/harvik/ChordTemplates.h>
#include <dsp/harvik/HarvikDictionary.h>
#include <dsp/harvik/HarvikGlobals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

using namespace HarvikGlobals;
using ostrel::MusicTheory::ChordType;

namespace
{
// The text of the std::invalid_argument that f throws, or "" when it throws none.
std::string thrownName (const std::function<void()>& f)
{
    try
    {
        // Only std::invalid_argument is caught; another exception type leaves this function and
        // fails the calling test.
        f();
    }
    catch (const std::invalid_argument& e)
    {
        // The returned std::string copies the text, which would otherwise end with the exception.
        return e.what();
    }
    return "";
}

double norm (const Vector<float>& v)
{
    // The sum runs in double, and the cast on the first factor makes each product double too, so
    // float rounding does not eat into the 1e-6 tolerances of the callers.
    double s = 0.0;
    for (int k = 0; k < v.getLength(); ++k)
        s += static_cast<double> (v[k]) * v[k];
    return std::sqrt (s);
}
} // namespace

TEST (HarvikGlobals, ChordsFromNames)
{
    struct Case
    {
        const char* text;
        const char* chord; // toString of the result, nullptr when it throws "name"
    };
    for (const Case& c :
         {Case{"N", "N"}, Case{"C:maj", "C:maj"}, Case{"A#:min7", "A#:min7"}, Case{"Db:maj", nullptr},
          Case{"C", nullptr}, Case{"", nullptr}, Case{"C:sus4", "C:sus4"}})
    {
        // A null chord has to be sorted out first, as the other branch compares toString with it.
        if (c.chord == nullptr)
            EXPECT_EQ (thrownName ([&] { chordFromName (c.text); }), "name") << c.text;
        else
            EXPECT_EQ (chordFromName (c.text).toString(), c.chord) << c.text;
    }
    // An empty root gives a rootless chord of the type.
    const auto rootless = chordFromName (":maj");
    // The root is none here just as for the no chord, so the type is what tells the two apart.
    EXPECT_EQ (rootless.getRoot(), PitchClass::none);
    EXPECT_EQ (rootless.getType(), ChordType::major);
    // A known root with an unknown type is reported as "shorthand", whereas text without a usable
    // root or separator gives "name".
    EXPECT_EQ (thrownName ([] { chordFromName ("C:xyz"); }), "shorthand");
    // C sus4 exists but has no index in the recogniser's vocabulary.
    EXPECT_EQ (thrownName ([] { Chord (chordFromName ("C:sus4")).getChordTypeIndex(); }), "chordType");
}

TEST (HarvikGlobals, IndexConversions)
{
    // Root index -1 with type index 0 is the index form of the no chord and must equal the default
    // one.
    EXPECT_EQ (Chord (-1, 0), Chord());
    EXPECT_EQ (Chord().toString(), "N");
    // Indices just past the ends are tried: 12 is one beyond the last pitch class, and -2 is one
    // below the -1 that stands for no tonic.
    EXPECT_EQ (thrownName ([] { Chord (0, 12); }), "chordType");
    EXPECT_EQ (thrownName ([] { Chord (12, 1); }), "pitchClass");
    EXPECT_EQ (thrownName ([] { Key (0, 2); }), "keyType");
    EXPECT_EQ (thrownName ([] { Key (-2, 0); }), "pitchClass");

    const Chord aMinor (9, 2);
    EXPECT_EQ (aMinor.toString(), "A:min");
    // The root comes first and the rest wrap modulo 12: 9, then 9 + 3 = 12 giving 0, then 9 + 7 =
    // 16 giving 4.
    EXPECT_EQ (aMinor.getPitchClassIndices(), (std::vector<int>{9, 0, 4}));
    EXPECT_EQ (Chord (1, 7).toString(), "C#:7");
    for (int i = 0; i < numChordTypes; ++i)
        EXPECT_EQ (chordTypeIndex (chordTypeFromIndex (i)), i);
    // Starts at -1 so that the round trip also covers the missing pitch class.
    for (int i = -1; i < 12; ++i)
        EXPECT_EQ (pitchClassIndex (pitchClassFromIndex (i)), i);
    // Flat spellings have no index.
    EXPECT_EQ (thrownName ([] { pitchClassIndex (PitchClass::DFlat); }), "pitchClass");

    const Key key (2, 1);
    EXPECT_EQ (key.toString(), "D:min");
    EXPECT_EQ (key.getTonicIndex(), 2);
    EXPECT_EQ (key.getKeyTypeIndex(), 1);
    EXPECT_EQ (Key().getTonicIndex(), -1);
    EXPECT_EQ (Key().getKeyTypeIndex(), 0);
    Key copy;
    copy = key;
    EXPECT_EQ (copy, key);
    EXPECT_EQ (pitchClassFromName ("F#"), PitchClass::FSharp);
    EXPECT_EQ (thrownName ([] { pitchClassFromName ("Gb"); }), "name");
}

TEST (HarvikDictionary, AddReplaceRemove)
{
    HarvikDictionaryIf* created = nullptr;
    // ASSERT leaves the test on failure, so the null pointer is never dereferenced below.
    ASSERT_EQ (HarvikDictionaryIf::createInstance (created), 0);
    auto& dictionary = static_cast<HarvikDictionary&> (*created);
    EXPECT_EQ (dictionary.addChord (Chord (-1, 0), 0.5f), 0);
    // Weights outside 0..1 are refused with 2 on either side, and a refused chord adds no entry,
    // as the count of 3 further down confirms.
    EXPECT_EQ (dictionary.addChord (Chord (0, 1), 1.2f), 2);
    EXPECT_EQ (dictionary.addChord (Chord (0, 1), -0.1f), 2);
    EXPECT_EQ (dictionary.addChord (Chord (chordFromName ("C:N")), 0.5f), 3);  // "N" with a root
    EXPECT_EQ (dictionary.addChord (Chord (chordFromName (":maj")), 0.5f), 3); // rootless chord
    EXPECT_EQ (dictionary.addChord (Chord (0, 1), 0.3f), 0);
    EXPECT_EQ (dictionary.addChord (Chord (9, 2), 0.6f), 0);
    EXPECT_EQ (dictionary.addChord (Chord (0, 1), 0.9f), 0); // replaces in place
    ASSERT_EQ (dictionary.getNumChords(), 3);
    // Still at position 1, between the no chord and A:min, although its weight was set again last.
    EXPECT_EQ (dictionary.getChord (1), Chord (0, 1));
    EXPECT_EQ (dictionary.getWeight (1), 0.9f);
    EXPECT_EQ (dictionary.getChord (5), Chord());
    EXPECT_EQ (dictionary.getWeight (5), 0.0f);

    // Removing an absent chord returns 4. Removing the first entry then moves the others down by
    // one, so C:maj goes from 1 to 0 and A:min from 2 to 1.
    EXPECT_EQ (dictionary.removeChord (Chord (4, 1)), 4);
    EXPECT_EQ (dictionary.removeChord (Chord()), 0);
    ASSERT_EQ (dictionary.getNumChords(), 2);
    EXPECT_EQ (dictionary.getChord (0), Chord (0, 1));
    EXPECT_EQ (dictionary.getChord (1), Chord (9, 2));
    EXPECT_EQ (dictionary.indexOf (Chord (9, 2)), 1);
    HarvikDictionaryIf::destroyInstance (created);
    EXPECT_EQ (created, nullptr);
}

TEST (ChordTemplates, VocabulariesAndStateOrder)
{
    const Harvik::ChordTemplateSet mode0 (0, 0);
    // 2 chord types x 12 roots + the no chord = 25; the larger vocabulary has 11 x 12 + 1 = 133.
    // The no chord comes last in both.
    EXPECT_EQ (mode0.getNumChords(), 25);
    EXPECT_EQ (mode0.getNoChordIndex(), 24);
    const Harvik::ChordTemplateSet mode1 (3, 0);
    EXPECT_EQ (mode1.getNumChords(), 133);
    EXPECT_EQ (mode1.getNoChordIndex(), 132);
    // (state, chord) in mode 1: chord type j on root c is state 12 j + c.
    for (const auto& [state, name] : std::vector<std::pair<int, std::string>>{{0, "C:maj"},
                                                                              {21, "A:min"},
                                                                              {24, "C:dim"},
                                                                              {47, "B:aug"},
                                                                              {49, "C#:maj7"},
                                                                              {83, "B:7"},
                                                                              {131, "B:min6"},
                                                                              {132, "N"}})
        EXPECT_EQ (mode1.getChord (state).toString(), name) << state;

    // An unknown vocabulary or generator number gives an empty set instead of an exception.
    EXPECT_EQ (Harvik::ChordTemplateSet (-1, 0).getNumChords(), 0);
    EXPECT_EQ (Harvik::ChordTemplateSet (0, 7).getNumChords(), 0);
    EXPECT_EQ (Harvik::createChordTemplateGenerator (2), nullptr);
}

TEST (ChordTemplates, TemplateValues)
{
    const Harvik::ChordTemplateSet set (3, 0);
    const double third = 1.0 / std::sqrt (3.0);
    struct Case
    {
        int state;
        std::vector<std::pair<int, double>> treble; // non-zero positions
        std::vector<std::pair<int, double>> bass;
    };
    // In the bass the root keeps its treble value and the other tones get half of it. State 50 =
    // 12 x 4 + 2 is type 4 on D, whose four tones each have 1 / sqrt(4) = 0.5 in the treble.
    const Case cases[] = {
        {21, {{9, third}, {0, third}, {4, third}}, {{9, third}, {0, third / 2}, {4, third / 2}}}, // A minor
        {0, {{0, third}, {4, third}, {7, third}}, {{0, third}, {4, third / 2}, {7, third / 2}}},  // C major
        {50, {{2, 0.5}, {6, 0.5}, {9, 0.5}, {1, 0.5}}, {{2, 0.5}, {6, 0.25}, {9, 0.25}, {1, 0.25}}}, // D maj7
    };
    for (const Case& c : cases)
    {
        const auto& chord = set.getChord (c.state);
        // Filled out to twelve values so that positions missing from the case are checked to be
        // zero.
        std::vector<double> treble (12, 0.0), bass (12, 0.0);
        for (const auto& [k, v] : c.treble)
            treble[static_cast<size_t> (k)] = v;
        for (const auto& [k, v] : c.bass)
            bass[static_cast<size_t> (k)] = v;
        for (int k = 0; k < 12; ++k)
        {
            EXPECT_NEAR (chord.getTrebleTemplate()[k], treble[static_cast<size_t> (k)], 1e-6)
                << c.state << " " << k;
            EXPECT_NEAR (chord.getBassTemplate()[k], bass[static_cast<size_t> (k)], 1e-6)
                << c.state << " " << k;
        }
        EXPECT_EQ (chord.getWeight(), 1.0f);
    }
    for (int k = 0; k < 12; ++k)
    {
        EXPECT_NEAR (set.getChord (132).getTrebleTemplate()[k], 1.0 / std::sqrt (12.0), 1e-6);
        EXPECT_NEAR (set.getChord (132).getBassTemplate()[k], 1.0 / std::sqrt (12.0), 1e-6);
    }
    for (int s = 0; s < 132; ++s)
        EXPECT_NEAR (norm (set.getChord (s).getTrebleTemplate()), 1.0, 1e-6) << s;
    // A triad's bass has squared length 1/3 + 2 x 1/12 = 1/2. Four-tone chords give 1/4 + 3 x 1/16
    // = 7/16, so the loop stops at state 48.
    for (int s = 0; s < 48; ++s) // triads
        EXPECT_NEAR (norm (set.getChord (s).getBassTemplate()), std::sqrt (0.5), 1e-6) << s;

    // The weighted generator: 1.5 on the seventh of a C maj7 before scaling by sqrt(3 + 2.25).
    const auto weighted = Harvik::createChordTemplateGenerator (1);
    const Harvik::Chord cMaj7 (PitchClass::C, ChordType::majorSeventh, *weighted, 0.4f);
    const double n = std::sqrt (5.25);
    EXPECT_NEAR (cMaj7.getTrebleTemplate()[11], 1.5 / n, 1e-6);
    EXPECT_NEAR (cMaj7.getTrebleTemplate()[4], 1.0 / n, 1e-6);
    // The bass root again equals the treble root, 1 / sqrt(5.25) or about 0.436, while the
    // seventh's treble value is about 0.655.
    EXPECT_NEAR (cMaj7.getBassTemplate()[0], 1.0 / n, 1e-6);
    EXPECT_EQ (cMaj7.getWeight(), 0.4f);
}

TEST (ChordTemplates, FromADictionary)
{
    HarvikDictionary dictionary;
    dictionary.addChord (Chord (0, 1), 0.8f);
    dictionary.addChord (Chord (9, 2), 0.6f);
    dictionary.append (Chord(), 0.5f);
    const Harvik::ChordTemplateSet set (dictionary);
    ASSERT_EQ (set.getNumChords(), 3);
    // States follow the dictionary's order, so the no chord is at 2, where it was appended.
    EXPECT_EQ (set.getNoChordIndex(), 2);
    EXPECT_EQ (set.getChord (1).toString(), "A:min");
    EXPECT_EQ (set.getChord (1).getWeight(), 0.6f);
    EXPECT_EQ (set.getChord (2).getWeight(), 0.5f);

    // Chords outside the index tables are refused when the set is built.
    HarvikDictionary foreign;
    // append itself takes the chord; it stands outside the lambda, so the expected exception can
    // only come from building the set.
    foreign.append (Chord (chordFromName ("C:sus4")), 1.0f);
    EXPECT_EQ (thrownName ([&] { Harvik::ChordTemplateSet s (foreign); }), "chordType");
}
