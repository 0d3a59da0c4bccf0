#include <dsp/musictheory/Key.h>

#include <dsp/musictheory/Utilities.h>

#include <cstdint>

namespace ostrel::MusicTheory
{

namespace
{
// Key(s) depends only on s modulo 84: the letter repeats every 7 fifths and the spelling window of
// twelve accidental counts every 12.
constexpr int keySignaturePeriod = 84;

constexpr int flattestTransposedPosition = -5;
constexpr int sharpestTransposedPosition = 6;

PitchClass startOfKeySignatures (const KeyType& type)
{
    return type == KeyType::major ? PitchClass::C : PitchClass::A;
}
} // namespace

KeyType::KeyType (std::string nameToUse, DiatonicScale scaleToUse)
    : name (std::move (nameToUse)), scale (std::move (scaleToUse))
{
}

//==============================================================================
Key::Key (const PitchClass& tonicToUse, const KeyType& typeToUse) : tonic (tonicToUse), type (typeToUse) {}

Key::Key (int keySignature, const KeyType& typeToUse)
    : tonic (startOfKeySignatures (typeToUse).transpose (
          Interval::perfectFifth * wrapIntoRange (keySignature, 0, keySignaturePeriod - 1))),
      type (typeToUse)
{
}

Key::Key (int chromaIndex, const KeyType& typeToUse, bool preferSixSharps) : type (typeToUse)
{
    constexpr int lastChromaIndex = 11;
    if (static_cast<unsigned int> (chromaIndex) > lastChromaIndex)
        throw OutOfRangeException ("iChromaIndex", "");

    const bool isMajor = typeToUse == KeyType::major;

    // From six flats upwards by fifths: every chroma index is reached within twelve steps.
    tonic = isMajor ? PitchClass::GFlat : PitchClass::EFlat;
    while (tonic.getChromaIndex() != chromaIndex)
        tonic = tonic.transpose (Interval::perfectFifth);

    if (preferSixSharps)
    {
        constexpr int chromaOfFSharp = 6;
        constexpr int chromaOfDSharp = 3;
        if (isMajor && chromaIndex == chromaOfFSharp)
            tonic = PitchClass::FSharp;
        else if (typeToUse == KeyType::minor && chromaIndex == chromaOfDSharp)
            tonic = PitchClass::DSharp;
    }
}

int Key::getNumScaleDegrees() const
{
    return type.getScale().getNumNumerals();
}

int Key::getKeySignature() const
{
    // A key without a letter has no key signature.
    const AlphabeticPitchClass letter = tonic.getAlphabeticPitchClass();
    if (letter == AlphabeticPitchClass::none)
        return 0;

    // The position is counted in fifths: each letter's place on the circle of fifths from C
    // (F -1 ... B 5), seven fifths per accidental, and minus three for keys counted from A. This is the
    // position whose key is spelled exactly like this one; for tonics with more accidentals than
    // transposition ever produces, no position's key matches and this is their theoretical signature.
    static constexpr int fifthsFromC[] = {0, 2, 4, -1, 1, 3, 5}; // C D E F G A B
    constexpr int fifthsPerAccidental = 7;
    constexpr int fifthsFromCToA = 3;

    std::int64_t position = fifthsFromC[letter.getStaffPosition()] +
                            static_cast<std::int64_t> (fifthsPerAccidental) * tonic.getAccidentals();
    if (type != KeyType::major)
        position -= fifthsFromCToA;
    return detail::saturateToInt (position);
}

PitchClass Key::getPitchClass (ScaleDegree degree) const
{
    return tonic.transpose (type.getScale().getNumeral (degree).toInterval());
}

ScaleDegree Key::getScaleDegree (const PitchClass& pitchClass) const
{
    return ScaleDegree ((pitchClass - tonic).getNumber());
}

Numeral Key::getNumeral (const PitchClass& pitchClass) const
{
    return Numeral (pitchClass - tonic);
}

Key Key::getParallelKey() const
{
    return {tonic, type == KeyType::major ? KeyType::minor : KeyType::major};
}

Key Key::getRelativeKey() const
{
    if (type == KeyType::major)
        return {tonic.transposeDown (Interval::minorThird), KeyType::minor};
    return {tonic.transpose (Interval::minorThird), KeyType::major};
}

std::string Key::toString() const
{
    return tonic.getName() + ":" + type.getName();
}

Chord Key::getChord (const ScaleChord& scaleChord) const
{
    return {tonic.transpose (scaleChord.getNumeral().toInterval()), scaleChord.getChordType()};
}

Chord Key::getScaleChord (ScaleDegree degree) const
{
    return getChord (type.getScale().getScaleChord (degree));
}

Chord Key::getScaleSeventhChord (ScaleDegree degree) const
{
    return getChord (type.getScale().getSeventhScaleChord (degree));
}

Key Key::transpose (const Key& key, int numSemitones)
{
    // No letter, no key: nothing to move (also for a letterless tonic that carries accidentals).
    if (key.tonic.getAlphabeticPitchClass() == AlphabeticPitchClass::none)
        return key;

    const PitchClass moved = key.tonic.transpose (getIntervalForSemitones (numSemitones));

    // Positions -5..6 hold twelve different chroma indices, so one of them always matches.
    for (int position = flattestTransposedPosition; position <= sharpestTransposedPosition; ++position)
    {
        const Key candidate (position, key.type);
        if (candidate.tonic.isEnharmonicTo (moved))
            return {candidate.tonic, key.type};
    }
    return {moved, key.type};
}

Interval getIntervalForSemitones (int numSemitones)
{
    const Key key (modulo12 (numSemitones), KeyType::major, true);
    return key.getTonic() - PitchClass::C;
}

} // namespace ostrel::MusicTheory
