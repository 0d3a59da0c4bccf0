/*
 * Turns chords into display text in two stages: a format maps the type's intervals to tokens, and
 * a renderer looks up a text for each token. Formats and renderers are stateless after
 * construction and shared as singletons built on first use. chordToString chooses the format by
 * detail level, and chordToStringFittingWidth tries ever shorter levels until the measured text
 * fits. Token values double as indices into the text tables, so the enum and each table must keep
 * the same order.
 */
#include <dsp/musictheory/ChordSymbols.h>

#include <algorithm>
#include <cmath>

namespace ostrel::MusicTheory
{

namespace
{
ChordFormat::TokenGroup groupOf (ChordFormat::Token token)
{
    ChordFormat::TokenGroup group;
    group.add (token);
    return group;
}

// The order given is the order in the text, as in sus before 2. The pair takes up just one of a
// sequence's two places.
ChordFormat::TokenGroup groupOf (ChordFormat::Token first, ChordFormat::Token second)
{
    ChordFormat::TokenGroup group;
    group.add (first);
    group.add (second);
    return group;
}

// The count has to be tested too: unused slots hold 0, which is also the value of major, so an
// empty group would otherwise pass for a major one.
bool isSingleToken (const ChordFormat::TokenGroup& group, ChordFormat::Token token)
{
    return group.count == 1 && group.tokens[0] == token;
}

juce::String toJuceString (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str(), static_cast<int> (text.size()));
}

/** chordToString's own table: the long texts with "m" for minor. Built once; function-local static
    initialisation makes concurrent first calls safe. */
class ChordToStringRenderer : public ChordFormatStringRenderer
{
public:
    // Copies the long table first and then replaces one entry; the other way round the copy would
    // undo the change. The sibling's table is read through getTokenTexts because C++ bars a
    // derived class from reaching a protected member through an unrelated sibling object.
    ChordToStringRenderer()
    {
        tokenTexts = getTokenTexts (WikiLongChordFormatRenderer::getInstance());
        tokenTexts[ChordFormat::minor] = "m";
    }

    static const ChordToStringRenderer& getInstance()
    {
        static const ChordToStringRenderer instance;
        return instance;
    }
};

// Higher levels give less detail, which the fitting loop relies on when it counts upwards. The
// short level has no case of its own in chordToString and is served by the default branch.
constexpr int longSymbolLevel = 0;
constexpr int shortSymbolLevel = 1;
constexpr int rootAndMinorLevel = 2;
constexpr int rootOnlyLevel = 3;
constexpr int emptyLevel = 4;
} // namespace

//==============================================================================
void ChordFormat::TokenGroup::add (Token token) noexcept
{
    if (count < maxItems)
        tokens[count++] = token;
}

bool ChordFormat::TokenGroup::operator== (const TokenGroup& other) const noexcept
{
    // Only the first count tokens take part, so whatever stands in unused slots has no effect.
    return count == other.count && std::equal (tokens, tokens + count, other.tokens);
}

void ChordFormat::TokenSequence::add (const TokenGroup& group) noexcept
{
    if (count < maxItems)
        groups[count++] = group;
}

bool ChordFormat::TokenSequence::operator== (const TokenSequence& other) const noexcept
{
    return count == other.count && std::equal (groups, groups + count, other.groups);
}

//==============================================================================
ChordFormat::TokenSequence WikiLongChordFormat::format (const ChordType& type) const
{
    // These tests want the exact interval, while hasSeventh and hasNinth accept any quality of
    // that number.
    const bool majorThird = type.containsInterval (Interval::majorThird);
    const bool minorThird = type.containsInterval (Interval::minorThird);
    const bool perfectFifth = type.containsInterval (Interval::perfectFifth);
    const bool augmentedFifth = type.containsInterval (Interval::augmentedFifth);
    const bool diminishedFifth = type.containsInterval (Interval::diminishedFifth);
    const bool majorSixthInterval = type.containsInterval (Interval::majorSixth);
    const bool hasSeventh = type.containsIntervalNumber (Interval::Number::seventh);
    const bool majorSeventhInterval = type.containsInterval (Interval::majorSeventh);
    const bool minorSeventhInterval = type.containsInterval (Interval::minorSeventh);
    const bool diminishedSeventhInterval = type.containsInterval (Interval::diminishedSeventh);
    const bool hasNinth = type.containsIntervalNumber (Interval::Number::ninth);
    const bool diminishedTriad = minorThird && diminishedFifth;

    // The order of the blocks below is the order of the text. Only two groups fit and a third is
    // dropped silently, so a new block must not push a supported chord type past two.
    TokenSequence sequence;

    // The count of two keeps other chords with a perfect fifth, such as sus2, from being marked as
    // power chords.
    if (perfectFifth && type.getNumIntervals() == 2)
        sequence.add (groupOf (fifth));
    // With a seventh present the major token is left out: the dominant seventh is just 7, and the
    // major seventh gets its own combined token further down.
    if (majorThird && perfectFifth && !hasSeventh)
        sequence.add (groupOf (major));
    if (minorThird && perfectFifth)
        sequence.add (groupOf (minor));
    if (augmentedFifth)
        sequence.add (groupOf (augmented));
    // The minor seventh alone tells the two apart: {3, 3}, {5, 6}, {7, 10} is half-diminished,
    // while {7, 9} or no seventh is diminished.
    if (diminishedTriad)
        sequence.add (groupOf (minorSeventhInterval ? halfDiminished : diminished));
    if (majorSixthInterval)
        sequence.add (groupOf (sixth));

    // A ninth stands for the seventh below it, so no seventh token is added. The dominant ninth
    // gives 9, the minor ninth min and 9, and the major ninth a single group of maj and 9.
    if (hasNinth)
    {
        sequence.add (majorSeventhInterval ? groupOf (major, ninth) : groupOf (ninth));
    }
    else
    {
        // The half-diminished token already implies its minor seventh.
        if ((minorSeventhInterval && !diminishedTriad) || (diminishedTriad && diminishedSeventhInterval))
            sequence.add (groupOf (seventh));
        if (majorThird && perfectFifth && majorSeventhInterval)
            sequence.add (groupOf (majorSeventh));
    }

    // A suspended chord replaces the third, so a chord with one never gets this group even if it
    // holds a second or fourth.
    if (!type.containsIntervalNumber (Interval::Number::third))
    {
        if (type.containsInterval (Interval::majorSecond))
            sequence.add (groupOf (suspended, second));
        else if (type.containsInterval (Interval::perfectFourth))
            sequence.add (groupOf (suspended, fourth));
    }

    return sequence;
}

const WikiLongChordFormat& WikiLongChordFormat::getInstance()
{
    static const WikiLongChordFormat instance;
    return instance;
}

ChordFormat::TokenSequence WikiShortChordFormat::format (const ChordType& type) const
{
    // The qualified name calls the base version directly; a plain call to format would be virtual
    // and recurse into this method without end.
    TokenSequence sequence = WikiLongChordFormat::format (type);

    // A major triad is the root alone, and a major sixth chord is written 6.
    if (sequence.count == 1 && isSingleToken (sequence.groups[0], major))
        return {};

    if (sequence.count == 2 && isSingleToken (sequence.groups[0], major) &&
        isSingleToken (sequence.groups[1], sixth))
    {
        // Sequences can only be appended to, so dropping the first group means building a new one.
        // A minor sixth chord starts with the minor token and keeps both groups.
        TokenSequence withoutMajor;
        withoutMajor.add (sequence.groups[1]);
        return withoutMajor;
    }
    return sequence;
}

const WikiShortChordFormat& WikiShortChordFormat::getInstance()
{
    static const WikiShortChordFormat instance;
    return instance;
}

//==============================================================================
std::string ChordFormatStringRenderer::renderGroup (const ChordFormat::TokenGroup& group) const
{
    std::string text;
    // The struct's fields are public, so counts and tokens may be set without add. Clamping keeps
    // the loop inside the array, and a token outside the table adds no text.
    for (int i = 0; i < std::clamp (group.count, 0, ChordFormat::maxItems); ++i)
    {
        const int token = group.tokens[i];
        if (token >= 0 && token < ChordFormat::numTokens)
            text += tokenTexts[static_cast<std::size_t> (token)];
    }
    return text;
}

std::string ChordFormatStringRenderer::render (const ChordFormat::TokenSequence& sequence) const
{
    std::string text;
    // renderGroup is virtual, so a derived renderer can change how a group reads without replacing
    // this loop.
    for (int i = 0; i < std::clamp (sequence.count, 0, ChordFormat::maxItems); ++i)
        text += renderGroup (sequence.groups[i]);
    return text;
}

WikiLongChordFormatRenderer::WikiLongChordFormatRenderer()
{
    // Positions follow ChordFormat::Token, for example index 4 for half-diminished and 12 for the
    // major seventh. A list that is too short still compiles and leaves the last texts empty.
    tokenTexts = {"maj", "min", "aug", "dim", "hdim", "sus", "2", "3", "4", "5", "6", "7", "maj7", "9"};
}

const WikiLongChordFormatRenderer& WikiLongChordFormatRenderer::getInstance()
{
    static const WikiLongChordFormatRenderer instance;
    return instance;
}

WikiShortChordFormatRenderer::WikiShortChordFormatRenderer()
{
    // Same positions as the long table. A major ninth has no entry of its own and comes out as "M"
    // followed by "9".
    tokenTexts = {"M", "m", "+", "o", "oo", "sus", "2", "3", "4", "5", "6", "7", "M7", "9"};
}

const WikiShortChordFormatRenderer& WikiShortChordFormatRenderer::getInstance()
{
    static const WikiShortChordFormatRenderer instance;
    return instance;
}

//==============================================================================
juce::String renderChord (const Chord& chord, const ChordFormat& format,
                          const ChordFormatStringRenderer& renderer, const juce::String& separator)
{
    const PitchClass root = chord.getRoot();
    // Tested before the type, so a chord without a root gives empty text whatever its intervals
    // are.
    if (root == PitchClass::none)
        return {};

    const ChordType type = chord.getType();
    const juce::String rootName = toJuceString (root.getName());
    // Equality looks at intervals only, so any empty type ends here, whatever its name, and no
    // separator trails the root.
    if (type == ChordType::noChord)
        return rootName;

    return rootName + separator + toJuceString (renderer.render (format.format (type)));
}

juce::String chordToString (const Chord& chord, int detailLevel)
{
    switch (detailLevel)
    {
    case longSymbolLevel:
        // Levels 0 and 1 share this renderer and differ only in format: a C major triad is "Cmaj"
        // here and "C" at level 1, while C minor seventh is "Cm7" in both.
        return renderChord (chord, WikiLongChordFormat::getInstance(), ChordToStringRenderer::getInstance(),
                            {});

    case rootAndMinorLevel:
        // Deliberately without a check of the root: a chord without one reads "none" here.
        return toJuceString (chord.getRoot().getName()) +
               (chord.getType().containsInterval (Interval::minorThird) ? "m" : "");

    case rootOnlyLevel:
        return toJuceString (chord.getRoot().getName());

    case emptyLevel:
        return {};

    default:
        return renderChord (chord, WikiShortChordFormat::getInstance(), ChordToStringRenderer::getInstance(),
                            {});
    }
}

juce::String chordToStringFittingWidth (const Chord& chord, const TextWidthMeasurer& measureWidth,
                                        int availableWidth, int maxLevel)
{
    const int width = std::max (availableWidth, 0);
    int level = shortSymbolLevel;
    // Starts at the short symbol, so level 0 is never chosen. If "Cm7" measures 30, "Cm" 22 and
    // "C" 12, a width of 20 leads to level 3. The bound on level ends the loop even if nothing
    // fits, and the text returned may then be wider than the space.
    while (getChordStringWidth (chord, measureWidth, level) > width && level < maxLevel)
        ++level;
    return chordToString (chord, level);
}

int getChordStringWidth (const Chord& chord, const TextWidthMeasurer& measureWidth, int detailLevel)
{
    // Rounding up counts a started pixel as used: 20.1 becomes 21 and does not fit into 20. The
    // measurer must hold a function, since calling an empty std::function throws.
    return static_cast<int> (std::ceil (measureWidth (chordToString (chord, detailLevel))));
}

} // namespace ostrel::MusicTheory
