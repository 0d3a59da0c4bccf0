#pragma once

#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::SongPlayback
{

/**
    The song's playback settings as the processors take them: the one place where the document's tempo,
    tuning, transposition and focus become the file player's and the focus processor's values. The engine
    sets its processors from these and the loop export renders with them, so an exported loop sounds as
    the player plays it. Message thread (they read the model).
*/

/** The file player's "StretchFactor": output seconds per second of song time at which a song detected at
    `analysed` plays at `playback` (analysed / playback; 2 plays at half speed), 1 while either is unknown. */
double stretchFactor (Model::Tempo analysed, Model::Tempo playback);
/** The same for the song: its analysis tempo against the engine state's playback tempo. */
double stretchFactor (const Model::File& file);

/** The file player's "PitchFactor": the song raised or lowered to the reference tuning of the settings,
    then transposed by "transpose" semitones and an octave more with "octaveUp". */
double pitchFactor (const Model::Model& model);

/** The focus processor's mode: 0 bypassed (focus off), 1 display only (focus on, bypassed), 2 active. */
int focusMode (const Model::Focus& focus);
constexpr int focusActive = 2;

/** The focus band in hertz; an empty band stands for the whole spectrum, up to the Nyquist rate of the
    song's sample rate. */
juce::Range<double> focusBand (const Model::Focus& focus, MusicTheory::Frequency songSampleRate);

} // namespace ostrel::Vendrall::SongPlayback
