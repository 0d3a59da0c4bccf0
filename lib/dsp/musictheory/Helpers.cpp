#include <dsp/musictheory/Helpers.h>

#include <dsp/musictheory/Scale.h>
#include <dsp/musictheory/TimeSignature.h>
#include <dsp/musictheory/Utilities.h>
#include <dsp/musictheory/detail/SemitonesPerOctave.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

namespace ostrel::MusicTheory
{

namespace
{
using detail::semitonesPerOctave;

/** The chromatic scale's spelling of a semitone count above C. */
PitchClass chromaticPitchClass (int semitonesAboveC)
{
    return PitchClass::C.transpose (ChromaticScale::chromatic.getNumeral (semitonesAboveC).toInterval());
}
} // namespace

Pitch Pitch::fromFrequency (Frequency frequency, Frequency tuningReference)
{
    const Pitch c0 (PitchClass::C, 0);
    const double semitonesAboveC0 = frequency.getRatioTo (c0.getFrequency (tuningReference)).getSemitones();

    // Zero, negative and infinite ratios have no finite semitone value; they count as C0.
    const int rounded = std::isfinite (semitonesAboveC0) ? juce::roundToInt (semitonesAboveC0) : 0;
    const int semitones = std::max (rounded, 0);

    return c0.transpose (ChromaticScale::chromatic.getNumeral (semitones % semitonesPerOctave).toInterval())
        .transpose (Interval::perfectOctave * (semitones / semitonesPerOctave));
}

Pitch Pitch::fromMidiNoteNumber (int midiNoteNumber)
{
    // MIDI 0 is C-1. Negative numbers reach the scale lookup with a negative index and are refused there.
    return Pitch (chromaticPitchClass (midiNoteNumber % semitonesPerOctave),
                  midiNoteNumber / semitonesPerOctave - 1);
}

int TimeSignature::getNumEighthNotesPerBar() const noexcept
{
    const float eighthsPerBeat = noteValue.getValue() / NoteValue::eighth().getValue();
    return juce::roundToInt (eighthsPerBeat * static_cast<float> (numerator));
}

Pitch getChordTonePitch (const PitchClass& pitchClass, const Key& key)
{
    constexpr int referenceOctave = 4;
    constexpr int startOctave = 2;
    constexpr int semitonesBelowReference = 6;

    const std::int64_t reference =
        Pitch (key.getPitchClass (ScaleDegree (4)), referenceOctave).getMidiNoteNumber();
    const std::int64_t low = reference - semitonesBelowReference;
    const std::int64_t high = low + semitonesPerOctave; // exclusive

    // Raised by octaves from octave 2 until it lies in the window. The first octave move respells a tone
    // with more than five flats or six sharps into that range, which can carry it past the window; it is
    // then brought down again instead of being raised for ever. After that first move every octave moves
    // the tone by exactly 12 semitones, so the window is reached within a few steps.
    Pitch pitch (pitchClass, startOctave);
    for (;;)
    {
        const std::int64_t midi = pitch.getMidiNoteNumber();
        if (midi < low)
            pitch = pitch.transpose (Interval::perfectOctave);
        else if (midi >= high)
            pitch = pitch.transposeDown (Interval::perfectOctave);
        else
            break;
    }
    return pitch;
}

void forEachChordPitch (const Chord& chord, const Key& key,
                        const std::function<void (const Pitch&)>& callback)
{
    for (int i = 0; i < chord.getNumNotes(); ++i)
        callback (getChordTonePitch (chord.getPitchClassAt (i), key));
}

} // namespace ostrel::MusicTheory
