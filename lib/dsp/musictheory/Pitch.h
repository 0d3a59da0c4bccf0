#pragma once

#include <dsp/musictheory/Frequency.h>
#include <dsp/musictheory/Interval.h>
#include <dsp/musictheory/PitchClass.h>

#include <string>

namespace ostrel::MusicTheory
{

/** A pitch class in an octave of scientific pitch notation (C4 = middle C, A4 = MIDI 69). The octave
    belongs to the letter: B#4 sounds as C5 and Cb4 as B3. */
class Pitch
{
public:
    /** PitchClass::none in octave 0. */
    constexpr Pitch() noexcept : pitchClass(), octave (0) {}

    /** Throws InvalidArgumentException ("iOctave") for an octave below -1. */
    constexpr Pitch (const PitchClass& pitchClassToUse, int octaveToUse)
        : pitchClass (pitchClassToUse), octave (octaveToUse)
    {
        if (octaveToUse < lowestOctave)
            throw InvalidArgumentException ("iOctave", "'iOctave' is smaller than -1");
    }

    /** From a staff position, an accidental count and an octave, for compile-time constants. */
    constexpr Pitch (detail::FromIntegers tag, int staffPosition, int accidentals, int octaveToUse)
        : pitchClass (tag, staffPosition, accidentals), octave (octaveToUse)
    {
        if (octaveToUse < lowestOctave)
            throw InvalidArgumentException ("iOctave", "'iOctave' is smaller than -1");
    }

    virtual ~Pitch() = default;

    constexpr Pitch (const Pitch&) noexcept = default;
    Pitch& operator= (const Pitch&) noexcept = default;

    PitchClass getPitchClass() const noexcept { return pitchClass; }
    int getOctave() const noexcept { return octave; }

    /** Letter semitones + accidentals + 12 x (octave + 1), not wrapped (C-1 = 0, B#4 = 72, Cb4 = 59). */
    int getMidiNoteNumber() const;

    /** The frequency for a tuning reference (the frequency of A4). */
    Frequency getFrequency (Frequency tuningReference) const;
    /** Single-precision variant in plain hertz. */
    float getFrequency (float tuningReferenceHz) const;

    /** Same MIDI note number. */
    bool isEnharmonicTo (const Pitch& other) const;

    /** Letter position + 7 x octave (C4 = 28). */
    int getStaffIndex() const;

    bool operator== (const Pitch& other) const noexcept
    {
        return pitchClass == other.pitchClass && octave == other.octave;
    }
    bool operator!= (const Pitch& other) const noexcept { return !(*this == other); }

    /** Moves by an interval: the pitch class as PitchClass::transpose names it, the octave from the staff
        steps. Throws for the none letter and for a result below octave -1. */
    Pitch transpose (const Interval& interval) const;
    Pitch transposeDown (const Interval& interval) const;

    /** The pitch-class name followed by the octave: C#4, Bb-1. */
    std::string toString() const;

    /** The nearest pitch at or above C0 for a tuning reference (the frequency of A4), spelled as the
        chromatic scale from C (C, Db, D, Eb, E, F, F#, G, Ab, A, Bb, B); half-way frequencies go to the
        even semitone count above C0. Frequencies at or below C0, zero and negative ones give C0. */
    static Pitch fromFrequency (Frequency frequency, Frequency tuningReference);

    /** 60 gives C4, 13 Db0; spelled as fromFrequency. A negative number throws OutOfRangeException
        ("iIndex"). */
    static Pitch fromMidiNoteNumber (int midiNoteNumber);

    static constexpr int lowestOctave = -1;

    static const Pitch G4;
    static const Pitch C4;
    static const Pitch F3;

private:
    PitchClass pitchClass;
    int octave;
};

} // namespace ostrel::MusicTheory
