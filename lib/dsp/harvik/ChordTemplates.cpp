/*
 * Builds the chord templates that serve as the decoder's states. A generator writes a treble and a
 * bass profile for a chord type as if its root were C; the Chord constructor scales both and then
 * rotates them to the real root. ChordTemplateSet fills its list either from a numbered vocabulary
 * or from a dictionary, and a chord's position in that list is its state index.
 */
#include <dsp/harvik/ChordTemplates.h>

#include <dsp/harvik/HarvikDictionary.h>
#include <dsp/harvik/HarvikGlobals.h>
#include <dsp/vector/VectorLib.h>

#include <cmath>

namespace Harvik
{
namespace
{
using ostrel::MusicTheory::ChordType;
using ostrel::MusicTheory::Interval;
using ostrel::MusicTheory::PitchClass;

constexpr int numPitchClasses = 12;
constexpr float sixthSeventhNinthWeight = 1.5f;
constexpr float bassOtherToneWeight = 0.5f;

int positionOf (const Interval& interval)
{
    // The second modulo is needed because % keeps the sign in C++: -1 gives -1, then 11. Intervals
    // beyond an octave fold back, so 14 semitones land on position 2.
    return ((interval.getNumSemitones() % numPitchClasses) + numPitchClasses) % numPitchClasses;
}

// A type without intervals (the no chord) is flat: every pitch class counts the same.
bool fillFlatIfEmpty (const ChordType& type, Vector<float>& out)
{
    if (type.getNumIntervals() > 0)
        return false;
    for (int k = 0; k < numPitchClasses; ++k)
        out[k] = 1.0f;
    return true;
}

// Moves each value up by steps positions, wrapping at 12; steps must not be negative. With steps
// 7, the tones 0, 4 and 7 of a C major triad move to 7, 11 and 2, which is G major.
void rotateUp (Vector<float>& v, int steps)
{
    // Written to a copy first, since moving in place would overwrite values still to be read.
    float rotated[numPitchClasses];
    for (int k = 0; k < numPitchClasses; ++k)
        rotated[(k + steps) % numPitchClasses] = v[k];
    for (int k = 0; k < numPitchClasses; ++k)
        v[k] = rotated[k];
}
} // namespace

void ChordTemplateGenerator::generateBassTemplate (const ChordType& type, Vector<float>& out) const
{
    if (fillFlatIfEmpty (type, out))
        return;
    // Positions that belong to no interval are not written, so out has to arrive zeroed.
    for (const Interval& interval : type.getIntervals())
        out[positionOf (interval)] = interval == Interval::unison ? 1.0f : bassOtherToneWeight;
}

void BinaryChordTemplateGenerator::generateTrebleTemplate (const ChordType& type, Vector<float>& out) const
{
    if (fillFlatIfEmpty (type, out))
        return;
    for (const Interval& interval : type.getIntervals())
        out[positionOf (interval)] = 1.0f;
}

void WeightedChordTemplateGenerator::generateTrebleTemplate (const ChordType& type, Vector<float>& out) const
{
    if (fillFlatIfEmpty (type, out))
        return;
    for (const Interval& interval : type.getIntervals())
    {
        // Chosen by the interval's number, not its size in semitones, so a minor third or an
        // altered fifth still weighs 1.
        const int number = interval.getNumber().getValue();
        out[positionOf (interval)] =
            (number == 1 || number == 3 || number == 5) ? 1.0f : sixthSeventhNinthWeight;
    }
}

std::unique_ptr<ChordTemplateGenerator> createChordTemplateGenerator (int kind)
{
    if (kind == 0)
        return std::make_unique<BinaryChordTemplateGenerator>();
    if (kind == 1)
        return std::make_unique<WeightedChordTemplateGenerator>();
    return nullptr;
}

ChordType::Predicate getVocabularyPredicate (int vocabulary)
{
    // The null result for an unknown number is what ChordTemplateSet tests before it builds
    // anything.
    switch (vocabulary)
    {
    case 0:
        return ChordType::isMajorOrMinor;
    case 1:
        return ChordType::isTriad;
    case 2:
        return ChordType::isTriadOrSeventh;
    case 3:
        return ChordType::isTriadSixthOrSeventh;
    case 4:
        return ChordType::isTriadSeventhOrNinth;
    case 5:
        return ChordType::isAny;
    default:
        return nullptr;
    }
}

//==============================================================================
Chord::Chord (const PitchClass& root, const ChordType& type, const ChordTemplateGenerator& generator,
              float weightIn)
    : ostrel::MusicTheory::Chord (root, type), trebleTemplate (numPitchClasses),
      bassTemplate (numPitchClasses), weight (weightIn)
{
    generator.generateTrebleTemplate (type, trebleTemplate);
    generator.generateBassTemplate (type, bassTemplate);

    // Both scaled by the treble norm, so the bass template keeps its size relative to it.
    double squares = 0.0;
    for (int k = 0; k < numPitchClasses; ++k)
        squares += static_cast<double> (trebleTemplate[k]) * trebleTemplate[k];
    // For a binary major triad the squares add up to 3, so the scale is about 0.577: treble tones
    // become 0.577, the bass root 0.577 and the other bass tones 0.289. The flat template has
    // twelve ones and a scale of about 0.289.
    const float scale = static_cast<float> (1.0 / std::sqrt (squares));
    ostfMulC (trebleTemplate.getData(), scale, numPitchClasses);
    ostfMulC (bassTemplate.getData(), scale, numPitchClasses);

    // The no chord has no root to turn to, and its flat template would look the same after a
    // rotation.
    if (type != ChordType::noChord)
    {
        const int c = root.getChromaIndex();
        rotateUp (trebleTemplate, c);
        rotateUp (bassTemplate, c);
    }
}

//==============================================================================
ChordTemplateSet::ChordTemplateSet (int vocabulary, int generatorKind)
{
    const auto generator = createChordTemplateGenerator (generatorKind);
    const auto predicate = getVocabularyPredicate (vocabulary);
    // An unknown vocabulary or generator kind leaves the set without chords and noChordIndex at
    // -1.
    if (generator == nullptr || !predicate)
        return;
    // Roots run inside types, so a state is 12 times the type's position plus the root: root 7 of
    // the second type is state 19.
    for (const ChordType* type : ChordType::getChordTypes (predicate))
        for (int root = 0; root < numPitchClasses; ++root)
            chords.push_back (
                std::make_unique<Chord> (HarvikGlobals::pitchClassFromIndex (root), *type, *generator, 1.0f));
    chords.push_back (std::make_unique<Chord> (PitchClass::none, ChordType::noChord, *generator, 1.0f));
    noChordIndex = getNumChords() - 1;
}

ChordTemplateSet::ChordTemplateSet (const HarvikDictionary& dictionary)
{
    const BinaryChordTemplateGenerator generator;
    for (int i = 0; i < dictionary.getNumChords(); ++i)
    {
        const HarvikGlobals::Chord entry = dictionary.getChord (i);
        const HarvikGlobals::Chord rebuilt (entry.getRootIndex(), entry.getChordTypeIndex());
        chords.push_back (std::make_unique<Chord> (rebuilt.getRoot(), rebuilt.getType(), generator,
                                                   dictionary.getWeight (i)));
    }
    // States match dictionary positions because each entry adds exactly one chord. The index is -1
    // when the dictionary does not list the no chord.
    noChordIndex = dictionary.indexOf (HarvikGlobals::Chord());
}
} // namespace Harvik
