#include <dsp/musictheory/Clef.h>

#include <dsp/musictheory/Key.h>
#include <dsp/musictheory/Utilities.h>

#include <cmath>
#include <cstdint>

namespace ostrel::MusicTheory
{

Clef::Clef (const Pitch& referencePitchToUse, int lineToUse, int numLinesToUse)
    : referencePitch (referencePitchToUse), line (lineToUse), numLines (numLinesToUse)
{
}

Pitch Clef::getPitchAtLine (int targetLine) const
{
    constexpr int lettersPerLine = 2;
    constexpr float lettersPerOctave = 7.0f;

    const auto steps = detail::saturateToInt (
        lettersPerLine * (static_cast<std::int64_t> (targetLine) - static_cast<std::int64_t> (line)));
    const auto octaves = static_cast<int> (std::floor (static_cast<float> (steps) / lettersPerOctave));

    // The letter on the target line, found by stepping through the degrees of C major.
    const Key cMajor (PitchClass::C, KeyType::major);
    const ScaleDegree referenceDegree = cMajor.getScaleDegree (referencePitch.getPitchClass());
    const PitchClass from = cMajor.getPitchClass (referenceDegree);
    const PitchClass to = cMajor.getPitchClass (referenceDegree + steps);

    // Up within the octave first, then by whole octaves: the result is the same either way, but this order
    // never passes through an octave below the result's, so the lowest lines of octave -1 stay reachable.
    return referencePitch.transpose (to - from).transpose (Interval::perfectOctave * octaves);
}

} // namespace ostrel::MusicTheory
