/*
 * Supplies the PrintTo overloads that GoogleTest finds by argument-dependent lookup, which is why
 * they sit in the namespace of the types they print. They are inline so that several test files
 * can include them. Include this header before assertions on these types, since GoogleTest
 * otherwise falls back to a generic form such as a byte dump.
 */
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
    // Reuses the pitch class overload, so a change to that format shows up here and in the chord
    // output.
    PrintTo (pitch.getPitchClass(), os);
    *os << ", octave " << pitch.getOctave() << ")";
}

inline void PrintTo (const ScaleDegree& degree, std::ostream* os)
{
    *os << "degree " << degree.getValue();
}

// Prints degree and offset instead of the name, because sharpIV and Vb are both named "Vb" and a
// failed comparison would show two identical texts.
inline void PrintTo (const Numeral& numeral, std::ostream* os)
{
    *os << "Numeral(" << numeral.getDegree().getValue() << ", " << numeral.getNumSemitones() << ")";
}

} // namespace ostrel::MusicTheory

#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/Key.h>

namespace ostrel::MusicTheory
{

inline void PrintTo (const ChordType& type, std::ostream* os)
{
    *os << "ChordType \"" << type.getName() << "\" {";
    for (const auto& interval : type.getIntervals())
        *os << " (" << interval.getNumber().getValue() << ", " << interval.getNumSemitones() << ")";
    *os << " }";
}

inline void PrintTo (const Chord& chord, std::ostream* os)
{
    *os << "Chord(";
    PrintTo (chord.getRoot(), os);
    *os << ", \"" << chord.getType().getName() << "\")";
}

inline void PrintTo (const Key& key, std::ostream* os)
{
    *os << "Key(" << key.getTonic().getName() << " (" << key.getTonic().getAccidentals() << "), "
        << key.getType().getName() << ")";
}

} // namespace ostrel::MusicTheory
