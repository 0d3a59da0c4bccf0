#pragma once

// The chord recogniser's own chord and key values with their integer vocabulary:
// chord-type index 0 "N", 1 "maj", 2 "min", 3 "dim", 4 "aug", 5 "maj7", 6 "min7", 7 "7",
// 8 "dim7", 9 "hdim7", 10 "maj6", 11 "min6"; key-type index 0 "maj", 1 "min"; pitch-class index
// -1 for none and 0 C ... 11 B in sharp spelling. Bad values throw std::invalid_argument whose
// text names the argument ("chordType", "keyType", "pitchClass", "name", "shorthand").

#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/Key.h>

#include <memory>
#include <string>
#include <vector>

namespace HarvikGlobals
{
using ostrel::MusicTheory::ChordType;
using ostrel::MusicTheory::KeyType;
using ostrel::MusicTheory::PitchClass;

static constexpr int numChordTypes = 12;

ChordType chordTypeFromIndex (int index);
int chordTypeIndex (const ChordType& type);
KeyType keyTypeFromIndex (int index);
int keyTypeIndex (const KeyType& type);
PitchClass pitchClassFromIndex (int index);
int pitchClassIndex (const PitchClass& pitchClass);
// "" gives none; "C", "C#", ... "B" (sharps only).
PitchClass pitchClassFromName (const std::string& name);
// "N" or any name of the global chord-type table.
ChordType chordTypeFromShorthand (const std::string& shorthand);
// "N", or root ":" shorthand (A#:min7; an empty root gives none).
ostrel::MusicTheory::Chord chordFromName (const std::string& name);

class Chord
{
public:
    // The no chord.
    Chord();
    Chord (int pitchClassIndex, int chordTypeIndex);
    Chord (const ostrel::MusicTheory::Chord& chord);
    Chord (const Chord& other);
    Chord& operator= (const Chord& other);
    ~Chord();

    int getChordTypeIndex() const;
    int getRootIndex() const;
    ChordType getType() const;
    PitchClass getRoot() const;
    std::string toString() const;
    // Chroma indices of the chord tones in interval order.
    std::vector<int> getPitchClassIndices() const;
    const ostrel::MusicTheory::Chord& getChord() const;

    bool operator== (const Chord& other) const;
    bool operator!= (const Chord& other) const { return !(*this == other); }
    bool operator== (const ostrel::MusicTheory::Chord& other) const;
    bool operator!= (const ostrel::MusicTheory::Chord& other) const { return !(*this == other); }

    class Impl;

private:
    // Never changed once made, so copies share it: the decoder hands out thousands of copies of its
    // few chords with every song's alternatives.
    std::shared_ptr<const Impl> impl;
};

class Key
{
public:
    // Tonic index -1, key type "maj".
    Key();
    Key (int pitchClassIndex, int keyTypeIndex);
    Key (const ostrel::MusicTheory::Key& key);
    Key (const Key& other);
    Key& operator= (const Key& other);
    ~Key();

    int getKeyTypeIndex() const;
    int getTonicIndex() const;
    KeyType getType() const;
    PitchClass getTonic() const;
    std::string toString() const;
    const ostrel::MusicTheory::Key& getKey() const;

    bool operator== (const Key& other) const;
    bool operator!= (const Key& other) const { return !(*this == other); }

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace HarvikGlobals
