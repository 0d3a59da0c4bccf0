#pragma once

#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/Interval.h>
#include <dsp/musictheory/PitchClass.h>
#include <dsp/musictheory/Scale.h>
#include <dsp/musictheory/detail/Constants.h>

#include <string>

namespace ostrel::MusicTheory
{

/** A named diatonic scale that gives a key its notes. */
class KeyType
{
public:
    KeyType (std::string name, DiatonicScale scale);

    std::string getName() const { return name; }
    DiatonicScale getScale() const { return scale; }

    /** Same name and same numeral set. */
    bool operator== (const KeyType& other) const { return name == other.name && scale == other.scale; }
    bool operator!= (const KeyType& other) const { return !(*this == other); }

    static const KeyType& major; // "maj"
    static const KeyType& minor; // "min"

private:
    std::string name;
    DiatonicScale scale;
};

/** A tonic with a key type. A key whose tonic is PitchClass::none stands for no key. */
class Key
{
public:
    Key (const PitchClass& tonic, const KeyType& type);

    /** The key lying keySignature perfect fifths above C (major) or A (any other type): sharps positive,
        flats negative. 12 gives B# major, -8 Fb major. */
    Key (int keySignature, const KeyType& type);

    /** The key on a chroma index 0..11, spelled with at most six flats or five sharps; with
        preferSixSharps, F# major and D# minor instead of Gb major and Eb minor. Throws
        OutOfRangeException ("iChromaIndex") outside 0..11. */
    Key (int chromaIndex, const KeyType& type, bool preferSixSharps);

    virtual ~Key() = default;

    Key (const Key&) = default;
    Key& operator= (const Key&) = default;

    PitchClass getTonic() const noexcept { return tonic; }
    KeyType getType() const { return type; }
    int getNumScaleDegrees() const;

    /** Sharps (positive) or flats (negative) of the key signature, exactly as spelled: Db major is -5, C#
        major +7, E# major 11. 0 for no key. */
    int getKeySignature() const;

    /** The tonic moved up by the degree's numeral (D major, degree 3: F#). */
    PitchClass getPitchClass (ScaleDegree degree) const;
    /** The degree named by the letter distance from the tonic (C major: F and F# are 4, Gb is 5). */
    ScaleDegree getScaleDegree (const PitchClass& pitchClass) const;
    /** The reduced interval from the tonic as a numeral (C major: F# is (4, 6), Gb (5, 6)). */
    Numeral getNumeral (const PitchClass& pitchClass) const;

    /** Same tonic, minor for a major key and major otherwise. */
    Key getParallelKey() const;
    /** C major gives A minor, A minor gives C major. */
    Key getRelativeKey() const;

    /** Tonic name ":" type name (C:maj, F#:min). */
    std::string toString() const;

    bool operator== (const Key& other) const { return tonic == other.tonic && type == other.type; }
    bool operator!= (const Key& other) const { return !(*this == other); }

    /** The chord on a scale chord of this key: the tonic moved by the numeral, with its chord type. */
    Chord getChord (const ScaleChord& scaleChord) const;
    /** The triad and the seventh chord on a degree of the key's scale (D major degree 2: E min). */
    Chord getScaleChord (ScaleDegree degree) const;
    Chord getScaleSeventhChord (ScaleDegree degree) const;

    /** The key moved by a number of semitones and respelled with at most five flats or six sharps (the
        first enharmonic tonic among key-signature positions -5..6). A key without tonic is returned
        unchanged. */
    static Key transpose (const Key& key, int numSemitones);

private:
    PitchClass tonic;
    KeyType type;
};

/** The interval from C up to the tonic of the major key on that many semitones (taken modulo 12):
    C, Db, D, Eb, E, F, F#, G, Ab, A, Bb, B. -1 gives a major seventh (7, 11), 6 an augmented fourth. */
Interval getIntervalForSemitones (int numSemitones);

} // namespace ostrel::MusicTheory
