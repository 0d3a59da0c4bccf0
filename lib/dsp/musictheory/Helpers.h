#pragma once

#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/Key.h>
#include <dsp/musictheory/Pitch.h>

#include <functional>

namespace ostrel::MusicTheory
{

/** The pitch of a chord tone in the twelve semitones from six below to five above the key's fourth
    degree in octave 4 (for C major: B3 .. Bb4), so that every chord in a key sounds in one register. */
Pitch getChordTonePitch (const PitchClass& pitchClass, const Key& key);

/** Calls back once per chord tone, in the chord's interval order, with getChordTonePitch of the tone.
    An empty callback throws std::bad_function_call at the first tone. */
void forEachChordPitch (const Chord& chord, const Key& key,
                        const std::function<void (const Pitch&)>& callback);

} // namespace ostrel::MusicTheory
