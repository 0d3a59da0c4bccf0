#pragma once

#include <dsp/musictheory/Chord.h>

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <string>

namespace ostrel::MusicTheory
{

/** Turns a chord type's intervals (never its name) into at most two groups of at most two tokens. */
class ChordFormat
{
public:
    /** Indices into a renderer's token table. */
    enum Token : int
    {
        major = 0,
        minor = 1,
        augmented = 2,
        diminished = 3,
        halfDiminished = 4,
        suspended = 5,
        second = 6,
        third = 7,
        fourth = 8,
        fifth = 9,
        sixth = 10,
        seventh = 11,
        majorSeventh = 12,
        ninth = 13
    };
    static constexpr int numTokens = 14;
    static constexpr int maxItems = 2; // tokens per group and groups per sequence

    struct TokenGroup
    {
        int count = 0;
        int tokens[maxItems] = {0, 0};

        bool isEmpty() const noexcept { return count == 0; }
        /** Dropped when the group is full. */
        void add (Token token) noexcept;
        bool operator== (const TokenGroup& other) const noexcept;
        bool operator!= (const TokenGroup& other) const noexcept { return !(*this == other); }
    };

    struct TokenSequence
    {
        int count = 0;
        TokenGroup groups[maxItems];

        /** Dropped when the sequence is full. */
        void add (const TokenGroup& group) noexcept;
        bool operator== (const TokenSequence& other) const noexcept;
        bool operator!= (const TokenSequence& other) const noexcept { return !(*this == other); }
    };

    virtual TokenSequence format (const ChordType& type) const = 0;

protected:
    // Formats are shared singletons, never owned or deleted through this interface.
    ChordFormat() = default;
    ~ChordFormat() = default;
};

/** maj, min, aug, dim, hdim, sus2/sus4, 6, 7, maj7, 9, maj9 and their combinations. */
class WikiLongChordFormat : public ChordFormat
{
public:
    TokenSequence format (const ChordType& type) const override;
    static const WikiLongChordFormat& getInstance();

protected:
    WikiLongChordFormat() = default;
    ~WikiLongChordFormat() = default;
};

/** The long format without the major triad's token, and maj6 as 6. */
class WikiShortChordFormat : public WikiLongChordFormat
{
public:
    TokenSequence format (const ChordType& type) const override;
    static const WikiShortChordFormat& getInstance();

private:
    WikiShortChordFormat() = default;
    ~WikiShortChordFormat() = default;
};

/** Concatenates the texts of a token sequence from a table of fourteen texts (all empty here). */
class ChordFormatStringRenderer
{
public:
    ChordFormatStringRenderer() = default;
    virtual ~ChordFormatStringRenderer() = default;

    virtual std::string renderGroup (const ChordFormat::TokenGroup& group) const;
    virtual std::string render (const ChordFormat::TokenSequence& sequence) const;

protected:
    using TokenTexts = std::array<std::string, ChordFormat::numTokens>;

    static const TokenTexts& getTokenTexts (const ChordFormatStringRenderer& renderer) noexcept
    {
        return renderer.tokenTexts;
    }

    TokenTexts tokenTexts;

private:
    JUCE_DECLARE_NON_COPYABLE (ChordFormatStringRenderer)
};

/** "maj", "min", "aug", "dim", "hdim", "sus", "2", "3", "4", "5", "6", "7", "maj7", "9". */
class WikiLongChordFormatRenderer : public ChordFormatStringRenderer
{
public:
    WikiLongChordFormatRenderer();
    ~WikiLongChordFormatRenderer() override = default;

    static const WikiLongChordFormatRenderer& getInstance();
};

/** "M", "m", "+", "o", "oo", "sus", "2", "3", "4", "5", "6", "7", "M7", "9". */
class WikiShortChordFormatRenderer : public ChordFormatStringRenderer
{
public:
    WikiShortChordFormatRenderer();
    ~WikiShortChordFormatRenderer() override = default;

    static const WikiShortChordFormatRenderer& getInstance();
};

/** The root's name, the separator and the rendered symbol; the root alone for the no-chord type and the
    empty text for a chord without root. */
juce::String renderChord (const Chord& chord, const ChordFormat& format,
                          const ChordFormatStringRenderer& renderer, const juce::String& separator);

/** The chord's text at a detail level: 0 the long symbol (Cmaj7, Cm), 1 (and any level outside 0..4) the
    short symbol (C, Cm7, C6), 2 the root plus "m" for chords with a minor third, 3 the root, 4 nothing. */
juce::String chordToString (const Chord& chord, int detailLevel);

/** Measures the width of a text in pixels (the overloads that measure in a font are drawing code, in
    ui/core/ChordSymbolWidths.h). */
using TextWidthMeasurer = std::function<float (const juce::String&)>;

/** The text of the first level from 1 up to maxLevel whose width, rounded up, fits into
    max(availableWidth, 0); the text of maxLevel (or of level 1 when maxLevel is below it) when none fits. */
juce::String chordToStringFittingWidth (const Chord& chord, const TextWidthMeasurer& measureWidth,
                                        int availableWidth, int maxLevel);

/** The width of chordToString at a level in a font, rounded up. */
int getChordStringWidth (const Chord& chord, const TextWidthMeasurer& measureWidth, int detailLevel);

} // namespace ostrel::MusicTheory
