/*
 * Turns a spelled pitch into numbers (MIDI note, hertz, staff index) and moves it by intervals.
 * Frequencies and the enharmonic comparison build on the MIDI number, while transposition counts
 * staff steps, so that the octave stays with the letter.
 */
#include <dsp/musictheory/Pitch.h>

#include <dsp/musictheory/Utilities.h>
#include <dsp/musictheory/detail/ConstInit.h>
#include <dsp/musictheory/detail/SemitonesPerOctave.h>

#include <cmath>
#include <cstdint>

namespace ostrel::MusicTheory
{

// Built from letter position, accidentals and octave, so they do not read the PitchClass
// constants, which another source file initialises.
OSTREL_MUSICTHEORY_CONSTINIT const Pitch Pitch::G4 (detail::FromIntegers{}, 4, 0, 4);
OSTREL_MUSICTHEORY_CONSTINIT const Pitch Pitch::C4 (detail::FromIntegers{}, 0, 0, 4);
OSTREL_MUSICTHEORY_CONSTINIT const Pitch Pitch::F3 (detail::FromIntegers{}, 3, 0, 3);

namespace
{
using detail::semitonesPerOctave;
constexpr int lettersPerOctave = 7;
constexpr int midiNoteOfA4 = 69;

std::int64_t floorDivide (std::int64_t value, std::int64_t divisor)
{
    // Division truncates towards zero, so a negative value with a remainder has to go one lower:
    // -1 / 7 gives 0, then -1. This holds for positive divisors only.
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}
} // namespace

int Pitch::getMidiNoteNumber() const
{
    // MIDI 0 is C-1, so octave -1 contributes nothing.
    return detail::saturateToInt (
        static_cast<std::int64_t> (pitchClass.getAlphabeticPitchClass().getNumSemitones()) +
        pitchClass.getAccidentals() + static_cast<std::int64_t> (semitonesPerOctave) * (octave + 1));
}

Frequency Pitch::getFrequency (Frequency tuningReference) const
{
    // The cast has to come before the division, or an integer quotient would lose the fraction: C4
    // needs (60 - 69) / 12 = -0.75.
    const double exponent = static_cast<double> (getMidiNoteNumber() - midiNoteOfA4) / semitonesPerOctave;
    return Frequency (tuningReference.getHz() * std::pow (2.0, exponent));
}

float Pitch::getFrequency (float tuningReferenceHz) const
{
    const float exponent = static_cast<float> (getMidiNoteNumber() - midiNoteOfA4) / semitonesPerOctave;
    return tuningReferenceHz * std::pow (2.0f, exponent);
}

bool Pitch::isEnharmonicTo (const Pitch& other) const
{
    return getMidiNoteNumber() == other.getMidiNoteNumber();
}

int Pitch::getStaffIndex() const
{
    return detail::saturateToInt (pitchClass.getAlphabeticPitchClass().getStaffPosition() +
                                  static_cast<std::int64_t> (lettersPerOctave) * octave);
}

Pitch Pitch::transpose (const Interval& interval) const
{
    const PitchClass newPitchClass = pitchClass.transpose (interval);
    // C0 down a major second is 0 + 0 - 1 = -1, floored to octave -1, hence Bb-1; truncating would
    // leave it in octave 0.
    const std::int64_t newStaffIndex = pitchClass.getAlphabeticPitchClass().getStaffPosition() +
                                       static_cast<std::int64_t> (lettersPerOctave) * octave +
                                       interval.getNumber().getNumSteps();
    return Pitch (newPitchClass, detail::saturateToInt (floorDivide (newStaffIndex, lettersPerOctave)));
}

Pitch Pitch::transposeDown (const Interval& interval) const
{
    return transpose (-interval);
}

std::string Pitch::toString() const
{
    return pitchClass.getName() + std::to_string (octave);
}

} // namespace ostrel::MusicTheory
