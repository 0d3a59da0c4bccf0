#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall::DemoProject
{

/** The demo song's shape, which the built-in tutorial's timing relies on. */
inline constexpr double sampleRate = 22050.0;
inline constexpr double beatsPerMinute = 80.0;
/** Four quarters of 0.75 s. */
inline constexpr double barSeconds = 3.0;
inline constexpr int barsPerSection = 4;
/** Intro, verse and the solo, the last section, which starts at 24 s. */
inline constexpr int numSections = 3;
inline constexpr double lengthSeconds = barSeconds * barsPerSection * numSections;

/** The stereo position (-1 left, 1 right) and the pitch range of the solo voice, which the stored focus
    keeps. */
inline constexpr double soloAzimuthStart = 0.5;
inline constexpr double soloLowHz = 500.0;
inline constexpr double soloHighHz = 4000.0;

/**
    Synthesises the demo song (drums, bass and chords in the middle, a soft melody on the left, the solo on
    the right) and writes it as a 16-bit stereo WAV file.
*/
bool writeDemoAudio (const juce::File& target);

/**
    Writes the demo project archive: the song, its project with the stored analysis (tempo, beats, bars,
    sections, chords, key), the first section as the loop, the step size "part" and a focus that keeps the
    solo (not switched on), and the audio's checksum. Works in a temporary folder of its own. False when
    anything could not be written.
*/
bool writeDemoProject (const juce::File& target);

} // namespace ostrel::Vendrall::DemoProject
