#pragma once

// Chord symbols measured in a font: the music-theory library chooses a symbol's detail level by a
// width measurer and knows no fonts; these are the measurers that the views drawing chords use.

#include <dsp/musictheory/ChordSymbols.h>

#include <juce_graphics/juce_graphics.h>

namespace ostrel::MusicTheory
{

/** chordToStringFittingWidth with the font's text widths. */
juce::String chordToStringFittingWidth (const Chord& chord, const juce::Font& font, int availableWidth,
                                        int maxLevel);

/** The width of chordToString at a level in the font, rounded up. */
int getChordStringWidth (const Chord& chord, const juce::Font& font, int detailLevel);

} // namespace ostrel::MusicTheory
