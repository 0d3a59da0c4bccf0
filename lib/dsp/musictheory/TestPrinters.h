#pragma once

// Readable failure messages for the music-theory values in the tests of this folder.

#include <dsp/musictheory/Pitch.h>
#include <dsp/musictheory/PitchClass.h>
#include <dsp/musictheory/Scale.h>

#include <ostream>

namespace ostrel::MusicTheory
{

inline void PrintTo (const Interval::Number& number, std::ostream* os)
{
    *os << "Number(" << number.getValue() << ")";
}

inline void PrintTo (const Interval& interval, std::ostream* os)
{
    *os << "(" << interval.getNumber().getValue() << ", " << interval.getNumSemitones() << ")";
}

inline void PrintTo (const AlphabeticPitchClass& letter, std::ostream* os)
{
    *os << "letter " << letter.getStaffPosition();
}

inline void PrintTo (const PitchClass& pitchClass, std::ostream* os)
{
    *os << "PitchClass(" << pitchClass.getAlphabeticPitchClass().getStaffPosition() << ", "
        << pitchClass.getAccidentals() << ")";
}

inline void PrintTo (const Pitch& pitch, std::ostream* os)
{
    *os << "Pitch(";
    PrintTo (pitch.getPitchClass(), os);
    *os << ", octave " << pitch.getOctave() << ")";
}

inline void PrintTo (const ScaleDegree& degree, std::ostream* os)
{
    *os << "degree " << degree.getValue();
}

inline void PrintTo (const Numeral& numeral, std::ostream* os)
{
    *os << "Numeral(" << numeral.getDegree().getValue() << ", " << numeral.getNumSemitones() << ")";
}

} // namespace ostrel::MusicTheory
