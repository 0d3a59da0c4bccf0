#pragma once

// The 24 major and minor keys with their key profiles, and the ranking of a song's chroma
// against them: distance to the profile plus the weight of the tonic triad, a little of the
// score of the closest related keys, then sharpened and normalised to sum 1.

#include <dsp/musictheory/Key.h>
#include <dsp/vector/Vector.h>

#include <memory>
#include <string>
#include <vector>

namespace ostClavora
{
// Tonic chroma index (0 = C) and minor flag of a ranked key.
class KeyIndex
{
public:
    KeyIndex (int pitchClassIn, int minorIn) : pitchClass (pitchClassIn), minor (minorIn) {}

    int getPitchClass() const { return pitchClass; }
    bool isMinor() const { return minor != 0; }

private:
    int pitchClass;
    int minor;
};

// One ranked key. Copies own their own key index.
class KeyCandidate
{
public:
    KeyCandidate (const KeyIndex& index, float score);
    KeyCandidate (const KeyCandidate& other);
    KeyCandidate& operator= (const KeyCandidate& other);
    ~KeyCandidate();

    KeyIndex getKeyIndex() const { return *keyIndex; }
    float getScore() const { return score; }
    // Tonic with flats, ":" and "maj" or "min" (Eb:min).
    std::string toString() const;

    // Candidates live in the vector library's memory.
    static void* operator new (std::size_t size);
    static void operator delete (void* p);

private:
    KeyIndex* keyIndex;
    float score;
};

using KeyCandidatePtr = std::unique_ptr<KeyCandidate>;
using KeyCandidateList = std::vector<KeyCandidatePtr>;

KeyCandidateList copyCandidates (const KeyCandidateList& candidates);

// A major and a minor profile of 12 values, index 0 the tonic.
class KeyProfiles
{
public:
    KeyProfiles (const float* majorTable, const float* minorTable);
    KeyProfiles (const KeyProfiles& other);
    KeyProfiles& operator= (const KeyProfiles&) = delete;

    Vector<float>& getMajor() { return major; }
    Vector<float>& getMinor() { return minor; }
    const Vector<float>& getMajor() const { return major; }
    const Vector<float>& getMinor() const { return minor; }

    // Krumhansl-Kessler with the degrees outside the scale set to 0 (selector 0) and as
    // published (selector 1).
    static const KeyProfiles& masked();
    static const KeyProfiles& krumhanslKessler();

private:
    Vector<float> major;
    Vector<float> minor;
};

// A key with one profile per selector, enriched with the harmonics of the scale tones, rotated
// to the tonic (indexed by absolute pitch class) and normalised to unit sum.
class Key : public ostrel::MusicTheory::Key
{
public:
    static constexpr int numProfiles = 2;

    Key (const ostrel::MusicTheory::PitchClass& tonic, const ostrel::MusicTheory::KeyType& type);
    Key (const Key& other);
    Key& operator= (const Key& other);
    ~Key() override = default;

    const Vector<float>& getProfile (int selector) const { return profiles[selector]; }

private:
    Vector<float> profiles[numProfiles];
};

class KeyDictionary
{
public:
    static constexpr int numKeys = 24;

    // C, Db, ... B major (0 ... 11), then the same minor keys (12 ... 23).
    KeyDictionary();
    virtual ~KeyDictionary() = default;

    const Key& getKey (int index) const { return keys[static_cast<size_t> (index)]; }

    // chroma: 12 values (C ... B). selector: 0 or 1. All 24 keys by descending score; the scores
    // sum to 1.
    KeyCandidateList rankKeys (const float* chroma, int selector) const;

    // The raw scores before smoothing (distance term plus tonic triad term), in key order.
    std::vector<float> computeRawScores (const float* chroma, int selector) const;

private:
    std::vector<Key> keys;
};
} // namespace ostClavora
