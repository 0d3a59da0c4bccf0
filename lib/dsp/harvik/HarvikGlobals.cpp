/*
 * Translates chord types, key types and pitch classes between music-theory objects, small integers
 * and text, and wraps whole chords and keys in value classes that speak the same integers. Two
 * tables serve both directions: a lookup by index reads an entry, the reverse searches for an
 * equal one, so an index survives the round trip. Constructors taking integers go through these
 * lookups, and the index getters of Chord and Key run the reverse search on each call. A value
 * outside the vocabulary ends in an exception, not a default.
 */
#include <dsp/harvik/HarvikGlobals.h>

#include <stdexcept>

namespace HarvikGlobals
{
namespace
{
// An entry's position is its public index, so reordering the table would renumber chord types in
// both directions. Out of range gives nullptr, which chordTypeFromIndex turns into its exception.
const ChordType* chordTypeTable (int index)
{
    static const ChordType* const types[numChordTypes] = {&ChordType::noChord,
                                                          &ChordType::major,
                                                          &ChordType::minor,
                                                          &ChordType::diminished,
                                                          &ChordType::augmented,
                                                          &ChordType::majorSeventh,
                                                          &ChordType::minorSeventh,
                                                          &ChordType::dominantSeventh,
                                                          &ChordType::diminishedSeventh,
                                                          &ChordType::halfDiminishedSeventh,
                                                          &ChordType::majorSixth,
                                                          &ChordType::minorSixth};
    return index >= 0 && index < numChordTypes ? types[index] : nullptr;
}

// Unlike chordTypeTable, does no range check: callers must pass 0 to 11 and deal with -1 (none)
// themselves.
const PitchClass& pitchClassTable (int index)
{
    static const PitchClass* const classes[12] = {
        &PitchClass::C,      &PitchClass::CSharp, &PitchClass::D,      &PitchClass::DSharp,
        &PitchClass::E,      &PitchClass::F,      &PitchClass::FSharp, &PitchClass::G,
        &PitchClass::GSharp, &PitchClass::A,      &PitchClass::ASharp, &PitchClass::B};
    return *classes[index];
}

// Parallel to pitchClassTable: pitchClassFromName finds a position here and reads the pitch class
// at the same position there.
const char* const pitchClassNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
} // namespace

ChordType chordTypeFromIndex (int index)
{
    const ChordType* type = chordTypeTable (index);
    if (type == nullptr)
        throw std::invalid_argument ("chordType");
    return *type;
}

// Linear search by value, so a copy of a type finds its index too. A type outside the twelve
// entries throws.
int chordTypeIndex (const ChordType& type)
{
    for (int i = 0; i < numChordTypes; ++i)
        if (*chordTypeTable (i) == type)
            return i;
    throw std::invalid_argument ("chordType");
}

KeyType keyTypeFromIndex (int index)
{
    if (index == 0)
        return KeyType::major;
    if (index == 1)
        return KeyType::minor;
    throw std::invalid_argument ("keyType");
}

int keyTypeIndex (const KeyType& type)
{
    if (type == KeyType::major)
        return 0;
    if (type == KeyType::minor)
        return 1;
    throw std::invalid_argument ("keyType");
}

PitchClass pitchClassFromIndex (int index)
{
    // Must precede the range check, which would reject -1 as negative.
    if (index == -1)
        return PitchClass::none;
    if (index < 0 || index > 11)
        throw std::invalid_argument ("pitchClass");
    return pitchClassTable (index);
}

int pitchClassIndex (const PitchClass& pitchClass)
{
    if (pitchClass == PitchClass::none)
        return -1;
    for (int i = 0; i < 12; ++i)
        if (pitchClassTable (i) == pitchClass)
            return i;
    throw std::invalid_argument ("pitchClass");
}

// The match is exact and case-sensitive: "A#" is position 10, while "Bb" and "a" throw.
PitchClass pitchClassFromName (const std::string& name)
{
    if (name.empty())
        return PitchClass::none;
    for (int i = 0; i < 12; ++i)
        if (name == pitchClassNames[i])
            return pitchClassTable (i);
    throw std::invalid_argument ("name");
}

ChordType chordTypeFromShorthand (const std::string& shorthand)
{
    if (shorthand == "N")
        return ChordType::noChord;
    // Searches ChordType's own list, not the twelve-entry table above, so a type found here has an
    // integer index only if that table holds an equal one.
    for (int i = 0; i < ChordType::getNumChordTypes(); ++i)
        if (const ChordType* type = ChordType::getChordType (i);
            type != nullptr && type->getName() == shorthand)
            return *type;
    throw std::invalid_argument ("shorthand");
}

ostrel::MusicTheory::Chord chordFromName (const std::string& name)
{
    if (name == "N")
        return {};
    const auto colon = name.find (':');
    if (name.empty() || colon == std::string::npos)
        throw std::invalid_argument ("name");
    // Splits at the first colon: "A#:min7" has it at 2, giving "A#" and "min7". Braces evaluate
    // left to right, so when both halves are bad the exception names the root ("name"), not the
    // shorthand.
    return {pitchClassFromName (name.substr (0, colon)), chordTypeFromShorthand (name.substr (colon + 1))};
}

//==============================================================================
class Chord::Impl
{
public:
    explicit Impl (const ostrel::MusicTheory::Chord& c) : chord (c) {}
    virtual ~Impl() = default;
    ostrel::MusicTheory::Chord chord;
};

Chord::Chord() : impl (std::make_shared<const Impl> (ostrel::MusicTheory::Chord())) {}

Chord::Chord (int pitchClass, int chordType)
    : impl (std::make_shared<const Impl> (
          ostrel::MusicTheory::Chord (pitchClassFromIndex (pitchClass), chordTypeFromIndex (chordType))))
{
}

Chord::Chord (const ostrel::MusicTheory::Chord& chord) : impl (std::make_shared<const Impl> (chord)) {}

// Copies only the shared pointer. As the copy operations are declared, no implicit move exists, so
// impl is never left null and the getters need no check.
Chord::Chord (const Chord& other) = default;

Chord& Chord::operator= (const Chord& other) = default;

Chord::~Chord() = default;

int Chord::getChordTypeIndex() const
{
    return chordTypeIndex (impl->chord.getType());
}

int Chord::getRootIndex() const
{
    return pitchClassIndex (impl->chord.getRoot());
}

ChordType Chord::getType() const
{
    return impl->chord.getType();
}

PitchClass Chord::getRoot() const
{
    return impl->chord.getRoot();
}

std::string Chord::toString() const
{
    return impl->chord.toString();
}

// Order follows the chord's notes, not the chroma number: A minor gives 9, 0, 4.
std::vector<int> Chord::getPitchClassIndices() const
{
    std::vector<int> indices;
    for (int i = 0; i < impl->chord.getNumNotes(); ++i)
        indices.push_back (impl->chord.getPitchClassAt (i).getChromaIndex());
    return indices;
}

// The reference points into the shared value, so it lasts only while some Chord still holds that
// value; assigning to this one may release it.
const ostrel::MusicTheory::Chord& Chord::getChord() const
{
    return impl->chord;
}

bool Chord::operator== (const Chord& other) const
{
    // Compares the chords, not the pointers, so separately built equal chords match.
    return impl->chord == other.impl->chord;
}

bool Chord::operator== (const ostrel::MusicTheory::Chord& other) const
{
    return impl->chord == other;
}

//==============================================================================
class Key::Impl
{
public:
    explicit Impl (const ostrel::MusicTheory::Key& k) : key (k) {}
    virtual ~Impl() = default;
    ostrel::MusicTheory::Key key;
};

Key::Key() : impl (std::make_unique<Impl> (ostrel::MusicTheory::Key (PitchClass::none, KeyType::major))) {}

Key::Key (int pitchClass, int keyType)
    : impl (std::make_unique<Impl> (
          ostrel::MusicTheory::Key (pitchClassFromIndex (pitchClass), keyTypeFromIndex (keyType))))
{
}

Key::Key (const ostrel::MusicTheory::Key& key) : impl (std::make_unique<Impl> (key)) {}

// Deep copy: each Key owns its value, where Chord copies share one.
Key::Key (const Key& other) : impl (std::make_unique<Impl> (other.impl->key)) {}

Key& Key::operator= (const Key& other)
{
    // The new value is built before the old one is released, so if allocation throws this key is
    // unchanged. The self-check just saves an allocation.
    if (this != &other)
        impl = std::make_unique<Impl> (other.impl->key);
    return *this;
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that class.
Key::~Key() = default;

int Key::getKeyTypeIndex() const
{
    return keyTypeIndex (impl->key.getType());
}

int Key::getTonicIndex() const
{
    return pitchClassIndex (impl->key.getTonic());
}

KeyType Key::getType() const
{
    return impl->key.getType();
}

PitchClass Key::getTonic() const
{
    return impl->key.getTonic();
}

std::string Key::toString() const
{
    return impl->key.toString();
}

const ostrel::MusicTheory::Key& Key::getKey() const
{
    return impl->key;
}

bool Key::operator== (const Key& other) const
{
    return impl->key == other.impl->key;
}
} // namespace HarvikGlobals
