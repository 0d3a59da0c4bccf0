// Pitch-class and letter names as outside text (chord roots and key tonics come from stored
// documents and user edits): the readers must take any bytes, refuse what they cannot read with
// the library's own exception, and give a value that every later step (naming, transposing, keys,
// chords and their symbols, pitches and frequencies) handles within the library's contract.
//
// Input: the text up to the first NUL is the name; the bytes after it choose the later steps.

#include "FuzzInput.h"

#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/ChordSymbols.h>
#include <dsp/musictheory/Exceptions.h>
#include <dsp/musictheory/Key.h>
#include <dsp/musictheory/Pitch.h>
#include <dsp/musictheory/PitchClass.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace ostrel::MusicTheory;

namespace
{
[[noreturn]] void fail (const char* what, const std::string& name)
{
    std::fprintf (stderr, "music_theory_text_fuzz: %s for the name \"%s\"\n", what, name.c_str());
    std::abort();
}

/** An interval from the library's own constants, or any number and semitone count at all. */
Interval chooseInterval (vendrallfuzz::FuzzInput& in)
{
    static const Interval* const named[] = {
        &Interval::unison,          &Interval::minorSecond,       &Interval::majorSecond,
        &Interval::minorThird,      &Interval::majorThird,        &Interval::diminishedFourth,
        &Interval::perfectFourth,   &Interval::augmentedFourth,   &Interval::diminishedFifth,
        &Interval::perfectFifth,    &Interval::augmentedFifth,    &Interval::minorSixth,
        &Interval::majorSixth,      &Interval::diminishedSeventh, &Interval::minorSeventh,
        &Interval::majorSeventh,    &Interval::perfectOctave,     &Interval::minorNinth,
        &Interval::majorNinth,      &Interval::perfectEleventh,   &Interval::augmentedEleventh,
        &Interval::minorThirteenth, &Interval::majorThirteenth,
    };
    constexpr int numNamed = static_cast<int> (sizeof (named) / sizeof (named[0]));
    if (in.flag())
        return *named[in.integer (0, numNamed - 1)];
    const int number = static_cast<int> (in.bits (32));
    const int semitones = static_cast<int> (in.bits (32));
    return Interval (number, semitones);
}

/** Runs one step; the library's own exception is an answer, anything else escapes to the fuzzer. */
template <typename Step> void tolerating (Step&& step)
{
    try
    {
        step();
    }
    catch (const Exception&)
    {
    }
}

void exercise (const PitchClass& pitchClass, const std::string& name, vendrallfuzz::FuzzInput& in)
{
    // What the reader accepted, it prints back the same way (the letter in upper case), and the
    // print reads back to the same value.
    // The empty name reads as none, which prints as "none".
    const auto printed = pitchClass == PitchClass::none ? std::string() : pitchClass.getName();
    try
    {
        if (PitchClass (printed) != pitchClass)
            fail ("the printed name reads back as another value", name);
    }
    catch (const Exception&)
    {
        fail ("the printed name is refused", name);
    }
    const auto chroma = pitchClass.getChromaIndex();
    if (chroma < 0 || chroma > 11)
        fail ("chroma index outside 0..11", name);

    for (int round = 0; round < 4 && !in.empty(); ++round)
    {
        switch (in.integer (0, 5))
        {
        case 0:
            tolerating (
                [&]
                {
                    const auto interval = chooseInterval (in);
                    const auto up = pitchClass.transpose (interval);
                    up.getName();
                    up.getChromaIndex();
                    (up - pitchClass).getNumSemitones();
                    pitchClass.transposeDown (interval).getName();
                });
            break;
        case 1:
            tolerating (
                [&]
                {
                    const Key key (pitchClass, in.flag() ? KeyType::major : KeyType::minor);
                    key.getKeySignature();
                    key.toString();
                    key.getRelativeKey().toString();
                    key.getParallelKey().toString();
                    const ScaleDegree degree (in.integer (1, 7));
                    key.getPitchClass (degree).getName();
                    key.getScaleDegree (pitchClass).getName();
                    key.getNumeral (pitchClass).getName();
                });
            break;
        case 2:
            tolerating (
                [&]
                {
                    const auto* type = ChordType::getChordType (in.integer (0, 63));
                    if (type == nullptr)
                        return;
                    const Chord chord (pitchClass, *type);
                    chord.toString();
                    for (int level = -1; level <= 5; ++level)
                        chordToString (chord, level);
                    for (int i = 0; i < chord.getNumNotes(); ++i)
                        chord.containsPitchClass (chord.getPitchClassAt (i));
                });
            break;
        case 3:
            tolerating (
                [&]
                {
                    const Pitch pitch (pitchClass, in.integer (-2, 10));
                    pitch.toString();
                    pitch.getMidiNoteNumber();
                    pitch.getStaffIndex();
                    pitch.getFrequency (440.0f);
                    pitch.transpose (chooseInterval (in)).toString();
                });
            break;
        case 4:
            tolerating (
                [&]
                {
                    pitchClass.isEnharmonicTo (PitchClass (printed));
                    (pitchClass - PitchClass::C).getNumSemitones();
                });
            break;
        default:
            tolerating ([&] { pitchClass.getAlphabeticPitchClass().getName(); });
            break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto nul = text.find ('\0');
    const std::string name = text.substr (0, nul);
    const std::size_t rest = nul == std::string::npos ? size : nul + 1;
    vendrallfuzz::FuzzInput in (data + rest, size - rest);

    tolerating (
        [&]
        {
            const AlphabeticPitchClass letter (name);
            letter.getName();
            letter.getNumSemitones();
        });
    if (const auto* found = AlphabeticPitchClass::findByName (name))
        found->getNumSemitones();

    try
    {
        const PitchClass pitchClass (name);
        exercise (pitchClass, name, in);
    }
    catch (const Exception&)
    {
    }
    return 0;
}
