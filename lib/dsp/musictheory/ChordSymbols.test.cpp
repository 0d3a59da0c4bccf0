/*
 * Checks the path from a chord to its printed symbol. A chord type becomes a sequence of token
 * groups, a renderer turns those tokens into text, and chordToString adds the root at a detail
 * level from 0 (fullest) to 4 (empty). The last tests cover the step above that, which walks the
 * levels until a text fits a pixel width reported by a measuring function. The expected tables
 * hold literal strings, so a change of spelling in a format or a renderer has to be repeated here.
 */
#include <dsp/musictheory/ChordSymbols.h>
#include <dsp/musictheory/TestPrinters.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::MusicTheory
{
namespace
{

using Group = std::vector<ChordFormat::Token>;
using Groups = std::vector<Group>;

// Builds the expected sequence through the same add calls the formats' types offer, so the limit
// of two items applies here too. {{minor}, {seventh}} becomes two groups of one token; {{major,
// ninth}} becomes one group of two.
ChordFormat::TokenSequence sequenceOf (const Groups& groups)
{
    ChordFormat::TokenSequence sequence;
    for (const auto& tokens : groups)
    {
        ChordFormat::TokenGroup group;
        for (const auto token : tokens)
            group.add (token);
        sequence.add (group);
    }
    return sequence;
}

TEST (ChordFormat, GroupsAndSequencesHoldAtMostTwoItems)
{
    // The third add is ignored without an error: the count stays at 2 and the text is still
    // "sus4", not "sus49".
    ChordFormat::TokenGroup group;
    EXPECT_TRUE (group.isEmpty());
    group.add (ChordFormat::suspended);
    group.add (ChordFormat::fourth);
    group.add (ChordFormat::ninth); // dropped
    EXPECT_EQ (group.count, 2);
    EXPECT_EQ (WikiLongChordFormatRenderer::getInstance().renderGroup (group), "sus4");

    ChordFormat::TokenSequence sequence = sequenceOf ({{ChordFormat::minor}, {ChordFormat::seventh}});
    // The sequence already holds "min" and "7", so the sus4 group leaves no trace in the text.
    sequence.add (group); // dropped
    EXPECT_EQ (sequence.count, 2);
    EXPECT_EQ (WikiLongChordFormatRenderer::getInstance().render (sequence), "min7");
    EXPECT_EQ (WikiLongChordFormatRenderer::getInstance().render ({}), "");

    // Both tokens share one group here, unlike the two groups of "min7" above. Only the text of
    // the major token differs between the renderers.
    const auto majorNinth = sequenceOf ({{ChordFormat::major, ChordFormat::ninth}});
    EXPECT_EQ (WikiLongChordFormatRenderer::getInstance().render (majorNinth), "maj9");
    EXPECT_EQ (WikiShortChordFormatRenderer::getInstance().render (majorNinth), "M9");
}

TEST (ChordFormat, RenderersHoldTheirTokenTexts)
{
    // Both arrays are indexed by the token's numeric value, so their order must match the enum.
    // Each has 14 entries; a token added to the enum needs a text in both, or the loop below reads
    // past their ends.
    const char* longTexts[] = {"maj", "min", "aug", "dim", "hdim", "sus",  "2",
                               "3",   "4",   "5",   "6",   "7",    "maj7", "9"};
    const char* shortTexts[] = {"M", "m", "+", "o", "oo", "sus", "2", "3", "4", "5", "6", "7", "M7", "9"};
    for (int token = 0; token < ChordFormat::numTokens; ++token)
    {
        const auto single = sequenceOf ({{static_cast<ChordFormat::Token> (token)}});
        EXPECT_EQ (WikiLongChordFormatRenderer::getInstance().render (single), longTexts[token]);
        EXPECT_EQ (WikiShortChordFormatRenderer::getInstance().render (single), shortTexts[token]);
    }
    // The plain string renderer gives an empty text for a token that both wiki renderers spell
    // out.
    EXPECT_EQ (ChordFormatStringRenderer().render (sequenceOf ({{ChordFormat::major}})), "");
}

TEST (ChordFormat, SymbolsOfTheWholeTable)
{
    using T = ChordFormat::Token;
    // The tokens are listed for the long format only; the short format is checked by its text
    // alone.
    struct Case
    {
        const ChordType& type;
        Groups longTokens;
        const char* longText;
        const char* shortText;
    };
    // The two formats differ in more than spelling. The short one leaves out the major of the
    // plain triad ("maj" against "") and of the sixth ("maj6" against "6"), but keeps it in "M9",
    // which would otherwise read like the dominant ninth's "9".
    const Case cases[] = {
        {ChordType::noChord, {}, "", ""},
        {ChordType::power, {{T::fifth}}, "5", "5"},
        {ChordType::major, {{T::major}}, "maj", ""},
        {ChordType::minor, {{T::minor}}, "min", "m"},
        {ChordType::diminished, {{T::diminished}}, "dim", "o"},
        {ChordType::augmented, {{T::augmented}}, "aug", "+"},
        {ChordType::suspendedSecond, {{T::suspended, T::second}}, "sus2", "sus2"},
        {ChordType::suspendedFourth, {{T::suspended, T::fourth}}, "sus4", "sus4"},
        {ChordType::majorSeventh, {{T::majorSeventh}}, "maj7", "M7"},
        {ChordType::minorSeventh, {{T::minor}, {T::seventh}}, "min7", "m7"},
        {ChordType::dominantSeventh, {{T::seventh}}, "7", "7"},
        {ChordType::diminishedSeventh, {{T::diminished}, {T::seventh}}, "dim7", "o7"},
        {ChordType::halfDiminishedSeventh, {{T::halfDiminished}}, "hdim", "oo"},
        {ChordType::majorSixth, {{T::major}, {T::sixth}}, "maj6", "6"},
        {ChordType::minorSixth, {{T::minor}, {T::sixth}}, "min6", "m6"},
        {ChordType::dominantNinth, {{T::ninth}}, "9", "9"},
        {ChordType::majorNinth, {{T::major, T::ninth}}, "maj9", "M9"},
        {ChordType::minorNinth, {{T::minor}, {T::ninth}}, "min9", "m9"},
    };
    const auto& longFormat = WikiLongChordFormat::getInstance();
    const auto& shortFormat = WikiShortChordFormat::getInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type.getName());
        // Comparing tokens catches what the text hides: a single majorSeventh token and the groups
        // {major}, {seventh} would both read "maj7".
        EXPECT_TRUE (longFormat.format (c.type) == sequenceOf (c.longTokens));
        EXPECT_EQ (WikiLongChordFormatRenderer::getInstance().render (longFormat.format (c.type)),
                   c.longText);
        EXPECT_EQ (WikiShortChordFormatRenderer::getInstance().render (shortFormat.format (c.type)),
                   c.shortText);
    }
}

TEST (ChordFormat, TypesOutsideTheTableFollowTheSameRules)
{
    struct Case
    {
        // Each pair is the interval's number and its size in semitones, so {5, 7} is a perfect
        // fifth and {3, 3} a minor third.
        std::vector<Interval> intervals;
        const char* longText;
    };
    // The seventh is written ahead of the suspension in "7sus4". An {5, 8} beside the perfect
    // fifth still counts as augmented, which fills the second group of "minaug" and leaves no room
    // for the sixth. A major seventh over a minor third adds nothing, and a ninth without a
    // seventh reads the same as a full major ninth.
    const Case cases[] = {
        {{{1, 0}, {4, 5}, {5, 7}, {7, 10}}, "7sus4"},         {{{1, 0}, {3, 3}, {5, 7}, {5, 8}}, "minaug"},
        {{{1, 0}, {3, 3}, {5, 7}, {5, 8}, {6, 9}}, "minaug"}, // the sixth group is dropped
        {{{1, 0}, {3, 3}, {5, 7}, {7, 11}}, "min"},           // minor-major seventh
        {{{1, 0}, {3, 4}, {5, 7}, {9, 14}}, "maj9"},          // added ninth
    };
    for (const auto& c : cases)
    {
        // The name "x" appears in no expected text, which shows that the symbol is worked out from
        // the intervals and not from the name.
        const ChordType type ("x", c.intervals);
        EXPECT_EQ (WikiLongChordFormatRenderer::getInstance().render (
                       WikiLongChordFormat::getInstance().format (type)),
                   c.longText);
    }
}

TEST (ChordToString, EveryTableTypeAtEveryLevel)
{
    struct Case
    {
        const ChordType& type;
        // Indexed by level, 0 to 4.
        const char* levels[5];
    };
    // Levels 0 and 1 differ only for the major triad and the major sixth, where level 1 drops
    // "maj". Level 2 keeps just an "m" for types with a minor third, so diminished types also
    // become "Cm" there. Level 3 is the bare root and level 4 is empty. Minor is "m" even at level
    // 0, unlike the "min" of the long renderer.
    const Case cases[] = {
        {ChordType::noChord, {"C", "C", "C", "C", ""}},
        {ChordType::power, {"C5", "C5", "C", "C", ""}},
        {ChordType::major, {"Cmaj", "C", "C", "C", ""}},
        {ChordType::minor, {"Cm", "Cm", "Cm", "C", ""}},
        {ChordType::diminished, {"Cdim", "Cdim", "Cm", "C", ""}},
        {ChordType::augmented, {"Caug", "Caug", "C", "C", ""}},
        {ChordType::suspendedSecond, {"Csus2", "Csus2", "C", "C", ""}},
        {ChordType::suspendedFourth, {"Csus4", "Csus4", "C", "C", ""}},
        {ChordType::majorSeventh, {"Cmaj7", "Cmaj7", "C", "C", ""}},
        {ChordType::minorSeventh, {"Cm7", "Cm7", "Cm", "C", ""}},
        {ChordType::dominantSeventh, {"C7", "C7", "C", "C", ""}},
        {ChordType::diminishedSeventh, {"Cdim7", "Cdim7", "Cm", "C", ""}},
        {ChordType::halfDiminishedSeventh, {"Chdim", "Chdim", "Cm", "C", ""}},
        {ChordType::majorSixth, {"Cmaj6", "C6", "C", "C", ""}},
        {ChordType::minorSixth, {"Cm6", "Cm6", "Cm", "C", ""}},
        {ChordType::dominantNinth, {"C9", "C9", "C", "C", ""}},
        {ChordType::majorNinth, {"Cmaj9", "Cmaj9", "C", "C", ""}},
        {ChordType::minorNinth, {"Cm9", "Cm9", "Cm", "C", ""}},
    };
    for (const auto& c : cases)
        for (int level = 0; level <= 4; ++level)
            EXPECT_EQ (chordToString (Chord (PitchClass::C, c.type), level), juce::String (c.levels[level]))
                << c.type.getName() << " at level " << level;
}

TEST (ChordToString, RootsNoChordAndLevelsOutsideTheRange)
{
    // A default chord has no root, so it differs from the C with noChord above, which prints "C".
    // It prints "none" at levels 2 and 3 only.
    const Chord noChord;
    const char* noChordLevels[] = {"", "", "none", "none", ""};
    for (int level = 0; level <= 4; ++level)
        EXPECT_EQ (chordToString (noChord, level), juce::String (noChordLevels[level])) << level;

    const Chord bFlatHalfDiminished (PitchClass::BFlat, ChordType::halfDiminishedSeventh);
    EXPECT_EQ (chordToString (bFlatHalfDiminished, 0), "Bbhdim");
    EXPECT_EQ (chordToString (bFlatHalfDiminished, 1), "Bbhdim");
    EXPECT_EQ (chordToString (bFlatHalfDiminished, 2), "Bbm");
    EXPECT_EQ (chordToString (bFlatHalfDiminished, 3), "Bb");

    EXPECT_EQ (chordToString (Chord (PitchClass::FSharp, ChordType::majorSixth), 0), "F#maj6");
    EXPECT_EQ (chordToString (Chord (PitchClass::FSharp, ChordType::majorSixth), 1), "F#6");
    EXPECT_EQ (chordToString (Chord (PitchClass::FSharp, ChordType::major), 0), "F#maj");
    EXPECT_EQ (chordToString (Chord (PitchClass::FSharp, ChordType::major), 1), "F#");

    // A level outside 0 to 4 is not clamped to the nearest end: both -1 and 1000 act as level 1.
    for (const int level : {-1, 5, 7, 1000})
        for (const auto* type : ChordType::getChordTypes (ChordType::isAny))
        {
            const Chord chord (PitchClass::EFlat, *type);
            EXPECT_EQ (chordToString (chord, level), chordToString (chord, 1)) << level;
        }
}

TEST (ChordToString, RenderChordJoinsRootSeparatorAndSymbol)
{
    const auto& format = WikiLongChordFormat::getInstance();
    const auto& renderer = WikiLongChordFormatRenderer::getInstance();
    EXPECT_EQ (renderChord (Chord (PitchClass::G, ChordType::minorSeventh), format, renderer, " "), "G min7");
    // The separator appears only between two texts: an empty symbol leaves "G" with no trailing
    // space.
    EXPECT_EQ (renderChord (Chord (PitchClass::G, ChordType::noChord), format, renderer, " "), "G");
    EXPECT_EQ (renderChord (Chord(), format, renderer, " "), "");
    // Without a root the result is empty even though the type has a symbol of its own.
    EXPECT_EQ (renderChord (Chord (PitchClass::none, ChordType::major), format, renderer, " "), "");
}

/** A measurer with a fixed advance per character that records what it was asked. */
struct FixedAdvance
{
    float advance;
    // Points to the caller's list, which must outlive the measurer. Being a pointer, it lets the
    // const call operator record, and copies of the measurer write to the same list.
    std::vector<juce::String>* asked;

    float operator() (const juce::String& text) const
    {
        asked->push_back (text);
        return advance * static_cast<float> (text.length());
    }
};

TEST (ChordToStringFittingWidth, TriesLevelsFromOneUpToTheMaximum)
{
    const Chord chord (PitchClass::CSharp, ChordType::minorSeventh); // "C#m7", "C#m", "C#", ""
    struct Case
    {
        int width, maxLevel;
        const char* expected;
        std::vector<juce::String> tried;
    };
    // At 10 per character the texts measure 40, 30, 20 and 0. Width 40 takes "C#m7" at once, 39
    // falls to "C#m", and 25 falls past 30 to "C#". With a maximum of 4 the empty text fits width
    // 0. A maximum below 1 still tries level 1.
    const Case cases[] = {
        {40, 3, "C#m7", {"C#m7"}},
        {39, 3, "C#m", {"C#m7", "C#m"}},
        {25, 3, "C#", {"C#m7", "C#m", "C#"}},
        {0, 3, "C#", {"C#m7", "C#m", "C#"}},   // nothing fits: the last level tried
        {-20, 3, "C#", {"C#m7", "C#m", "C#"}}, // a negative width counts as 0
        {0, 4, "", {"C#m7", "C#m", "C#", ""}},
        {0, 1, "C#m7", {"C#m7"}},
        {0, -3, "C#m7", {"C#m7"}},
    };
    for (const auto& c : cases)
    {
        std::vector<juce::String> asked;
        EXPECT_EQ (chordToStringFittingWidth (chord, FixedAdvance{10.0f, &asked}, c.width, c.maxLevel),
                   juce::String (c.expected))
            << c.width << " / " << c.maxLevel;
        // The recorded texts show that measuring goes level by level and stops at the first fit.
        EXPECT_EQ (asked, c.tried) << c.width << " / " << c.maxLevel;
    }

    std::vector<juce::String> asked;
    // Level 1 of a default chord is empty and fits width 0, so the search ends before it reaches
    // the "none" of level 2.
    EXPECT_EQ (chordToStringFittingWidth (Chord(), FixedAdvance{10.0f, &asked}, 0, 3), "");
}

TEST (ChordToStringFittingWidth, FractionalWidthsAreRoundedUp)
{
    std::vector<juce::String> asked;
    const Chord chord (PitchClass::A, ChordType::minor); // "Am", "Am", "A"
    // Two characters at 10.1 make 20.2, which counts as 21. That fits 21 but not 20, where levels
    // 1 and 2 both fail and "A" (10.1, counted as 11) is taken.
    EXPECT_EQ (chordToStringFittingWidth (chord, FixedAdvance{10.1f, &asked}, 21, 3), "Am");
    EXPECT_EQ (chordToStringFittingWidth (chord, FixedAdvance{10.1f, &asked}, 20, 3), "A");
    EXPECT_EQ (getChordStringWidth (chord, FixedAdvance{10.1f, &asked}, 1), 21);
    // A whole width stays as it is: 20.0 gives 20, not 21.
    EXPECT_EQ (getChordStringWidth (chord, FixedAdvance{10.0f, &asked}, 0), 20);
}

} // namespace
} // namespace ostrel::MusicTheory
