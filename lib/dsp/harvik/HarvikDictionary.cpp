/*
 * Keeps a list of weighted chords in insertion order, searched from the front by chord equality.
 * addChord checks its input and then replaces or appends, while append and the copying constructor
 * take entries as they come. A chord's index is its place in the list.
 */
#include <dsp/harvik/HarvikDictionary.h>

#include <new>

int HarvikDictionaryIf::createInstance (HarvikDictionaryIf*& out)
{
    out = new (std::nothrow) HarvikDictionary();
    return out != nullptr ? kNoError : 1;
}

void HarvikDictionaryIf::destroyInstance (HarvikDictionaryIf*& dictionary)
{
    delete dictionary;
    dictionary = nullptr;
}

HarvikDictionary::HarvikDictionary (const HarvikDictionaryIf& source)
{
    for (int i = 0; i < source.getNumChords(); ++i)
        append (source.getChord (i), source.getWeight (i));
}

int HarvikDictionary::addChord (const HarvikGlobals::Chord& chord, float weight)
{
    // Written as a negated range test so that a NaN weight is refused too.
    if (!(weight >= 0.0f && weight <= 1.0f))
        return kWeightOutOfRange;
    const bool noRoot = chord.getRootIndex() == -1;
    const bool noChordType = chord.getChordTypeIndex() == 0;
    // Both must be absent or both present: root -1 goes with type 0 and with no other type.
    if (noRoot != noChordType)
        return kInconsistentChord;
    const int index = indexOf (chord);
    // Overwriting keeps the chord's index, so the order of the list does not change.
    if (index >= 0)
        entries[static_cast<size_t> (index)] = {chord, weight};
    else
        append (chord, weight);
    return kNoError;
}

HarvikGlobals::Chord HarvikDictionary::getChord (int index) const
{
    if (index < 0 || index >= getNumChords())
        return {};
    return entries[static_cast<size_t> (index)].chord;
}

float HarvikDictionary::getWeight (int index) const
{
    if (index < 0 || index >= getNumChords())
        return 0.0f;
    return entries[static_cast<size_t> (index)].weight;
}

int HarvikDictionary::removeChord (const HarvikGlobals::Chord& chord)
{
    const int index = indexOf (chord);
    if (index < 0)
        return kChordNotFound;
    // Later entries move down by one, so indices obtained earlier no longer fit them.
    entries.erase (entries.begin() + index);
    return kNoError;
}

int HarvikDictionary::indexOf (const HarvikGlobals::Chord& chord) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].chord == chord)
            return static_cast<int> (i);
    return -1;
}

void HarvikDictionary::append (const HarvikGlobals::Chord& chord, float weight)
{
    entries.push_back ({chord, weight});
}
