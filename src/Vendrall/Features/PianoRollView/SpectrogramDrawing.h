#pragma once

#include <Vendrall/Model/Analysis.h>
#include <dsp/musictheory/Frequency.h>

#include <juce_graphics/juce_graphics.h>

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    Draws the spectral peaks of the frames that start in [timeRange start, end) into the area: each peak a
    bar as wide as its frame, at its frequency moved by the transposition (semitones), shaded from
    `background` towards `colour` and taller the louder it is against the list's mean level (a fifth of
    the colour and +-0.05 semitones at the mean, the full colour and +-0.25 semitones at five times it).
    Each drawn frame starts where the one before ended, so the frames leave no gaps; the area right of the
    last one is filled with `background`. Peaks outside [low, high) of the frequency range are left out.

    A list whose mean level is 0 (a silent song) draws its peaks in the background colour; a frequency
    range the logarithmic axis cannot span draws no peaks.
*/
void drawSpectrogram (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<double> timeRange,
                      const Model::Analysis::SpectrogramFrames& frames,
                      juce::Range<MusicTheory::Frequency> frequencyRange, double transposeSemitones,
                      juce::Colour background, juce::Colour colour);

/** The list's mean level: the sum of the frames' root mean square magnitudes over the number of frames
    (frames without peaks count with 0); 0 for an empty list. */
double getMeanSpectrogramLevel (const Model::Analysis::SpectrogramFrames& frames);

} // namespace ostrel::Vendrall::Features::PianoRollView
