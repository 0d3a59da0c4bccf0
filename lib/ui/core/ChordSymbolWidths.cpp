/*
 * Measures chords in a juce::Font by wrapping the font's float text width in a lambda and handing
 * it to the measurer overloads of the same names. A lambda is no juce::Font, so the calls do not
 * recurse.
 */
#include <ui/core/ChordSymbolWidths.h>

namespace ostrel::MusicTheory
{

juce::String chordToStringFittingWidth (const Chord& chord, const juce::Font& font, int availableWidth,
                                        int maxLevel)
{
    return chordToStringFittingWidth (
        chord, [&font] (const juce::String& text) { return font.getStringWidthFloat (text); }, availableWidth,
        maxLevel);
}

int getChordStringWidth (const Chord& chord, const juce::Font& font, int detailLevel)
{
    return getChordStringWidth (
        chord, [&font] (const juce::String& text) { return font.getStringWidthFloat (text); }, detailLevel);
}

} // namespace ostrel::MusicTheory
