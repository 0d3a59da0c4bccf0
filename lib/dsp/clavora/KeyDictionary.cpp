/*
 * Turns 12 chroma values into a ranked list of the 24 major and minor keys. The dictionary builds
 * its keys once, each with its profiles ready, so that scoring only reads them. rankKeys takes
 * each key's own score from computeRawScores, mixes in the scores of related keys, stretches the
 * differences and returns candidates that the list owns. All steps share one key numbering: the
 * constructor's order has to agree with indexOfKey, by which related keys are looked up.
 */
#include <dsp/clavora/KeyDictionary.h>

#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/Interval.h>
#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace ostClavora
{
namespace
{
using ostrel::MusicTheory::Chord;
using ostrel::MusicTheory::ChordType;
using ostrel::MusicTheory::Interval;
using ostrel::MusicTheory::KeyType;
using ostrel::MusicTheory::PitchClass;

constexpr int numPitchClasses = 12;

// Published major and minor key profiles (Krumhansl and Kessler), scale degree 0 = tonic.
constexpr float kkMajor[numPitchClasses] = {6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                            2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
constexpr float kkMinor[numPitchClasses] = {6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                            2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};
// The same with 0 outside the major scale, and at the minor's second, major third, tritone and
// major sixth (both sevenths stay).
constexpr float maskedMajor[numPitchClasses] = {6.35f, 0.0f,  3.48f, 0.0f,  4.38f, 4.09f,
                                                0.0f,  5.19f, 0.0f,  3.66f, 0.0f,  2.88f};
constexpr float maskedMinor[numPitchClasses] = {6.33f, 0.0f,  3.52f, 5.38f, 0.0f,  3.53f,
                                                0.0f,  4.75f, 3.98f, 0.0f,  3.34f, 3.17f};

// The first six harmonics of a tone, weighted 1/n and folded to pitch classes: 1, 2 and 4 on
// the unison, 3 and 6 on the fifth, 5 on the major third.
constexpr float unisonHarmonics = 1.0f + 0.5f + 0.25f;
constexpr float fifthHarmonics = 1.0f / 3.0f + 1.0f / 6.0f;
constexpr float thirdHarmonics = 0.2f;

// Related-key weights (self, dominant, subdominant, relative), normalised to sum 1.
constexpr float smoothingWeights[4] = {1.0f, 0.1f, 0.1f, 0.05f};

// Tonic triad weights (root, third, fifth).
constexpr float triadWeights[3] = {0.75f, 0.5f, 0.5f};

// Indexed by chroma index, so the order must stay C to B.
const char* const tonicNames[numPitchClasses] = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                 "Gb", "G",  "Ab", "A",  "Bb", "B"};

// The remainder takes the sign of the dividend, hence the second step: -2 stays -2 after the
// first, then becomes 10.
int wrap (int i)
{
    return ((i % numPitchClasses) + numPitchClasses) % numPitchClasses;
}

// A circular convolution: each value ends as 2.75 times itself, plus 0.5 times the value a fifth
// below and 0.2 times the value a major third below. The tonic of kkMajor becomes 2.75 x 6.35 +
// 0.5 x 4.09 + 0.2 x 2.39 = 19.99.
void enrich (Vector<float>& profile)
{
    // The loop overwrites profile while later entries still need the earlier values, so it reads
    // from this copy.
    float original[numPitchClasses];
    std::copy (profile.getData(), profile.getData() + numPitchClasses, original);
    float harmonics[numPitchClasses] = {};
    harmonics[wrap (Interval::unison.getNumSemitones())] += unisonHarmonics;
    harmonics[wrap (Interval::perfectFifth.getNumSemitones())] += fifthHarmonics;
    harmonics[wrap (Interval::majorThird.getNumSemitones())] += thirdHarmonics;
    // Added onto the profile, not replacing it.
    for (int n = 0; n < numPitchClasses; ++n)
        for (int k = 0; k < numPitchClasses; ++k)
            profile[n] += harmonics[wrap (n - k)] * original[k];
}

// Moves the tonic from index 0 to its pitch class: for D (2), out[2] takes source[0] and out[0]
// takes source[10]. The two vectors must differ, as source is read while out is written.
void rotateAndNormalise (const Vector<float>& source, Vector<float>& out, int tonic)
{
    out.setSize (numPitchClasses, false);
    double sum = 0.0;
    for (int j = 0; j < numPitchClasses; ++j)
    {
        out[j] = source[wrap (j - tonic)];
        sum += std::fabs (out[j]);
    }
    // The tables hold no negative values and a positive tonic, so the sum is above 0. Enriched
    // kkMajor sums to 3.45 x 41.79 = 144.18, which makes its tonic 19.99 / 144.18 = 0.1386.
    ostfMulC (out.getData(), 1.0f / static_cast<float> (sum), numPitchClasses);
}

// Position of a key in the dictionary's list: D minor gives 12 + 2 = 14. A change to the
// constructor's order has to be made here too.
int indexOfKey (const ostrel::MusicTheory::Key& key)
{
    return (key.getType() == KeyType::major ? 0 : numPitchClasses) + key.getTonic().getChromaIndex();
}
} // namespace

//==============================================================================
KeyCandidate::KeyCandidate (const KeyIndex& index, float scoreIn)
    : keyIndex (new KeyIndex (index)), score (scoreIn)
{
}

KeyCandidate::KeyCandidate (const KeyCandidate& other)
    : keyIndex (new KeyIndex (*other.keyIndex)), score (other.score)
{
}

KeyCandidate& KeyCandidate::operator= (const KeyCandidate& other)
{
    // The index already allocated is overwritten, so assigning allocates nothing and the two
    // candidates never share one.
    if (this != &other)
    {
        *keyIndex = *other.keyIndex;
        score = other.score;
    }
    return *this;
}

KeyCandidate::~KeyCandidate()
{
    delete keyIndex;
}

std::string KeyCandidate::toString() const
{
    return std::string (tonicNames[wrap (keyIndex->getPitchClass())]) + ":" +
           (keyIndex->isMinor() ? "min" : "maj");
}

void* KeyCandidate::operator new (std::size_t size)
{
    void* p = ostfMalloc (static_cast<int> (size), 8);
    // An operator new that is not noexcept must not return null, so a failed allocation becomes
    // the exception that make_unique passes on.
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Counterpart of the operator new above: the default deleter of KeyCandidatePtr ends up here, so
// the memory goes back to the library it came from.
void KeyCandidate::operator delete (void* p)
{
    ostfFree (p);
}

// A list of unique_ptr cannot be copied as it is, so every candidate is cloned, in the same order.
// Entries must not be null.
KeyCandidateList copyCandidates (const KeyCandidateList& candidates)
{
    KeyCandidateList copies;
    copies.reserve (candidates.size());
    for (const auto& c : candidates)
        copies.push_back (std::make_unique<KeyCandidate> (*c));
    return copies;
}

//==============================================================================
KeyProfiles::KeyProfiles (const float* majorTable, const float* minorTable)
    : major (numPitchClasses), minor (numPitchClasses)
{
    std::copy (majorTable, majorTable + numPitchClasses, major.getData());
    std::copy (minorTable, minorTable + numPitchClasses, minor.getData());
}

KeyProfiles::KeyProfiles (const KeyProfiles& other) : major (numPitchClasses), minor (numPitchClasses)
{
    major.copyFrom (other.major);
    minor.copyFrom (other.minor);
}

// Built on the first call and shared from then on. It is const, so a key has to take a copy before
// enriching.
const KeyProfiles& KeyProfiles::masked()
{
    static const KeyProfiles profiles (maskedMajor, maskedMinor);
    return profiles;
}

const KeyProfiles& KeyProfiles::krumhanslKessler()
{
    static const KeyProfiles profiles (kkMajor, kkMinor);
    return profiles;
}

//==============================================================================
Key::Key (const PitchClass& tonic, const KeyType& type) : ostrel::MusicTheory::Key (tonic, type)
{
    // The order of this array gives the selector its meaning: 0 is masked, 1 as published.
    const KeyProfiles* pairs[numProfiles] = {&KeyProfiles::masked(), &KeyProfiles::krumhanslKessler()};
    for (int i = 0; i < numProfiles; ++i)
    {
        // enrich works in place, so it gets a copy of the shared tables; otherwise each new key
        // would enrich them further.
        KeyProfiles pair (*pairs[i]);
        enrich (pair.getMajor());
        enrich (pair.getMinor());
        rotateAndNormalise (type == KeyType::major ? pair.getMajor() : pair.getMinor(), profiles[i],
                            tonic.getChromaIndex());
    }
}

Key::Key (const Key& other) : ostrel::MusicTheory::Key (other)
{
    for (int i = 0; i < numProfiles; ++i)
    {
        profiles[i].setSize (numPitchClasses, false);
        profiles[i].copyFrom (other.profiles[i]);
    }
}

Key& Key::operator= (const Key& other)
{
    if (this != &other)
    {
        ostrel::MusicTheory::Key::operator= (other);
        for (int i = 0; i < numProfiles; ++i)
            profiles[i].copyFrom (other.profiles[i]);
    }
    return *this;
}

//==============================================================================
KeyDictionary::KeyDictionary()
{
    static const PitchClass tonics[numPitchClasses] = {
        PitchClass::C,     PitchClass::DFlat, PitchClass::D,     PitchClass::EFlat,
        PitchClass::E,     PitchClass::F,     PitchClass::GFlat, PitchClass::G,
        PitchClass::AFlat, PitchClass::A,     PitchClass::BFlat, PitchClass::B};
    // Key declares a copy constructor and so has no move: without the reserve, a growing vector
    // would copy the profiles of the keys already in it.
    keys.reserve (numKeys);
    for (const KeyType* type : {&KeyType::major, &KeyType::minor})
        for (const auto& tonic : tonics)
            keys.emplace_back (tonic, *type);
}

std::vector<float> KeyDictionary::computeRawScores (const float* chromaIn, int selector) const
{
    float x[numPitchClasses];
    std::copy (chromaIn, chromaIn + numPitchClasses, x);
    float sum = 0.0f;
    float sumAbs = 0.0f;
    for (const float v : x)
    {
        sum += v;
        sumAbs += std::fabs (v);
    }
    // A sum other than 0 implies that sumAbs is above 0, so the division is defined. An all-zero
    // chroma stays zero and is scored as such.
    if (sum != 0.0f)
        for (float& v : x)
            v /= sumAbs;

    std::vector<float> raw (numKeys);
    for (int i = 0; i < numKeys; ++i)
    {
        const Key& key = keys[static_cast<size_t> (i)];
        const Vector<float>& profile = key.getProfile (selector);
        float squares = 0.0f;
        for (int p = 0; p < numPitchClasses; ++p)
            squares += (x[p] - profile[p]) * (x[p] - profile[p]);
        // Despite its name this grows with similarity: 1 when the chroma equals the profile, less
        // the further apart they are.
        const float distance = 1.0f - std::sqrt (squares);

        const Chord triad (key.getTonic(),
                           key.getType() == KeyType::major ? ChordType::major : ChordType::minor);
        // With C, E and G at 1/3 each, C major gets (0.75 + 0.5 + 0.5) / 3 = 0.583, while C minor,
        // lacking its third, gets 1.25 / 3 = 0.417.
        float triadTerm = 0.0f;
        for (int t = 0; t < 3; ++t)
            triadTerm += triadWeights[t] * x[triad.getPitchClassAt (t).getChromaIndex()];
        raw[static_cast<size_t> (i)] = distance * distance + triadTerm;
    }
    return raw;
}

KeyCandidateList KeyDictionary::rankKeys (const float* chroma, int selector) const
{
    const std::vector<float> raw = computeRawScores (chroma, selector);

    // The weights add up to 1.25, so they become 0.8, 0.08, 0.08 and 0.04.
    float weights[4];
    float weightSum = 0.0f;
    for (const float w : smoothingWeights)
        weightSum += w;
    for (int i = 0; i < 4; ++i)
        weights[i] = smoothingWeights[i] / weightSum;

    // Kept apart from raw, so that each key mixes the unsmoothed scores of its relatives, whatever
    // the loop order.
    std::vector<float> scores (numKeys);
    for (int i = 0; i < numKeys; ++i)
    {
        const Key& key = keys[static_cast<size_t> (i)];
        // For C major (0) these are G major (7), F major (5) and A minor (21); dominant and
        // subdominant keep the key's mode.
        const int dominant = indexOfKey (
            ostrel::MusicTheory::Key (key.getTonic().transpose (Interval::perfectFifth), key.getType()));
        const int subdominant = indexOfKey (
            ostrel::MusicTheory::Key (key.getTonic().transposeDown (Interval::perfectFifth), key.getType()));
        const int relative = indexOfKey (key.getRelativeKey());
        scores[static_cast<size_t> (i)] = weights[0] * raw[static_cast<size_t> (i)] +
                                          weights[1] * raw[static_cast<size_t> (dominant)] +
                                          weights[2] * raw[static_cast<size_t> (subdominant)] +
                                          weights[3] * raw[static_cast<size_t> (relative)];
    }

    // Taking the lowest score off makes the last key exactly 0 and leaves none negative, so the
    // even power below cannot change the order.
    const float lowest = *std::min_element (scores.begin(), scores.end());
    float total = 0.0f;
    for (float& s : scores)
    {
        // A key with half the best key's lead over the lowest ends at 1/256 of its score.
        s -= lowest;
        s *= s; // squared three times: the 8th power sharpens the ranking
        s *= s;
        s *= s;
        total += std::fabs (s);
    }
    // The total is also 0 when the differences are so small that their 8th power underflows; each
    // key then gets 1/24.
    for (float& s : scores)
        // Equal scores everywhere would leave nothing to divide by: they share the whole.
        s = total > 0.0f ? s / total : 1.0f / static_cast<float> (numKeys);

    KeyCandidateList candidates;
    candidates.reserve (numKeys);
    for (int i = 0; i < numKeys; ++i)
    {
        const Key& key = keys[static_cast<size_t> (i)];
        const KeyIndex index (key.getTonic().getChromaIndex(), key.getType() == KeyType::major ? 0 : 1);
        candidates.push_back (std::make_unique<KeyCandidate> (index, scores[static_cast<size_t> (i)]));
    }
    // Stable, so keys with equal scores stay in dictionary order: major before minor, C before B.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const KeyCandidatePtr& a, const KeyCandidatePtr& b)
                      { return a->getScore() > b->getScore(); });
    return candidates;
}
} // namespace ostClavora
