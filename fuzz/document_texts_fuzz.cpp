// Chord, key, pitch and time-signature texts as the song document stores them (they come back from
// a project file): a reader must take any text, refuse what it cannot read only with the
// music-theory library's exception, and give a value that writes a text reading back as the same
// value, and that the document's later steps (naming, transposing, the key's scale) handle.
//
// The first byte chooses the reader; the rest is the text.

#include <Vendrall/Model/ValueForms.h>

#include <dsp/musictheory/Exceptions.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

using namespace ostrel::Vendrall::Model;
namespace MusicTheory = ostrel::MusicTheory;

namespace
{
[[noreturn]] void fail (const char* what, const juce::String& text)
{
    std::fprintf (stderr, "document_texts_fuzz: %s for \"%s\"\n", what, text.toRawUTF8());
    std::abort();
}

// What a written value reads back as: itself, except that a chord without a root (the no chord
// among them) is stored in a form that reads as the chord without root, the undefined root with the
// major triad.
template <typename Value> Value expectedBack (const Value& value)
{
    if constexpr (std::is_same_v<Value, MusicTheory::Chord>)
        if (value.getRoot() == MusicTheory::PitchClass::none)
            return MusicTheory::Chord (MusicTheory::PitchClass::none, MusicTheory::ChordType::major);
    return value;
}

// The value read from a text writes a text that reads back as the same value, and that text is
// stable from then on.
template <typename Read, typename Write> void roundTrip (const juce::String& text, Read read, Write write)
{
    try
    {
        const auto value = read (juce::var (text));
        const juce::var written = write (value);
        const auto again = read (written);
        if (!(again == expectedBack (value)))
            fail ("a value read back differently", text);
        if (again == value && write (again).toString() != written.toString())
            fail ("a written text changed when written again", text);
    }
    catch (const MusicTheory::Exception&)
    {
    }
}

void useChord (const MusicTheory::Chord& chord)
{
    try
    {
        chord.toString();
        for (int i = 0; i < chord.getNumNotes(); ++i)
            chord.getPitchClassAt (i).getName();
    }
    catch (const MusicTheory::Exception&)
    {
    }
}

void useKey (const MusicTheory::Key& key)
{
    try
    {
        key.toString();
        key.getKeySignature();
        key.getRelativeKey().toString();
    }
    catch (const MusicTheory::Exception&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const auto text =
        juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), static_cast<int> (size - 1));
    switch (data[0] % 4)
    {
    case 0:
        roundTrip (text, chordFromVar, chordToVar);
        try
        {
            useChord (chordFromVar (juce::var (text)));
        }
        catch (const MusicTheory::Exception&)
        {
        }
        break;
    case 1:
        roundTrip (text, keyFromVar, keyToVar);
        try
        {
            useKey (keyFromVar (juce::var (text)));
        }
        catch (const MusicTheory::Exception&)
        {
        }
        break;
    case 2:
        roundTrip (text, pitchFromVar, pitchToVar);
        break;
    default:
        roundTrip (text, timeSignatureFromVar, timeSignatureToVar);
        break;
    }
    return 0;
}
