#pragma once

namespace ostrel::MusicTheory::detail
{
/** The semitones of an octave, for the integer arithmetic on pitches and note numbers. */
inline constexpr int semitonesPerOctave = 12;
} // namespace ostrel::MusicTheory::detail
