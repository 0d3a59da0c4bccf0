#pragma once

// The decoder's states: one chord template per chord of a vocabulary, a 12-value treble and a
// 12-value bass profile over C ... B, scaled so that the treble profile has unit length.

#include <dsp/musictheory/Chord.h>
#include <dsp/vector/Vector.h>

#include <memory>
#include <vector>

class HarvikDictionary;

namespace Harvik
{
class ChordTemplateGenerator
{
public:
    virtual ~ChordTemplateGenerator() = default;
    // Fill a 12-value template of zeros for a chord on C.
    virtual void generateTrebleTemplate (const ostrel::MusicTheory::ChordType& type,
                                         Vector<float>& out) const = 0;
    virtual void generateBassTemplate (const ostrel::MusicTheory::ChordType& type, Vector<float>& out) const;
};

// 1 on every chord tone.
class BinaryChordTemplateGenerator : public ChordTemplateGenerator
{
public:
    void generateTrebleTemplate (const ostrel::MusicTheory::ChordType& type,
                                 Vector<float>& out) const override;
};

// 1 on root, third and fifth, 1.5 on sixths, sevenths and ninths.
class WeightedChordTemplateGenerator : public ChordTemplateGenerator
{
public:
    void generateTrebleTemplate (const ostrel::MusicTheory::ChordType& type,
                                 Vector<float>& out) const override;
};

// 0 binary, 1 weighted, anything else none.
std::unique_ptr<ChordTemplateGenerator> createChordTemplateGenerator (int kind);
// The chord-type predicate of vocabularies 0 ... 5 (null outside).
ostrel::MusicTheory::ChordType::Predicate getVocabularyPredicate (int vocabulary);

class Chord : public ostrel::MusicTheory::Chord
{
public:
    Chord (const ostrel::MusicTheory::PitchClass& root, const ostrel::MusicTheory::ChordType& type,
           const ChordTemplateGenerator& generator, float weight);
    ~Chord() override = default;

    const Vector<float>& getTrebleTemplate() const { return trebleTemplate; }
    const Vector<float>& getBassTemplate() const { return bassTemplate; }
    float getWeight() const { return weight; }

private:
    Vector<float> trebleTemplate;
    Vector<float> bassTemplate;
    float weight;
};

class ChordTemplateSet
{
public:
    // Every chord type the vocabulary accepts, in table order, on the twelve sharp-spelled roots
    // from C, then the no chord last.
    ChordTemplateSet (int vocabulary, int generatorKind);
    // The dictionary's chords in order (rebuilt from their indices); the no-chord state is the
    // dictionary's no-chord entry.
    explicit ChordTemplateSet (const HarvikDictionary& dictionary);

    int getNumChords() const { return static_cast<int> (chords.size()); }
    const Chord& getChord (int state) const { return *chords[static_cast<size_t> (state)]; }
    int getNoChordIndex() const { return noChordIndex; }

private:
    int noChordIndex = -1;
    std::vector<std::unique_ptr<Chord>> chords;
};
} // namespace Harvik
