/*
 * Checks how the music-theory errors compose and keep their messages, and which error each refused
 * operation of the library raises. The failure tests fill tables of FailureCase rows and pass them
 * to expectFailures, which runs each call, catches the base class by reference and asks isOfKind
 * for the derived type. Texts that several rows share stand in constants above the tests. Messages
 * are compared character for character, so rewording one in the library also means changing it
 * here.
 */
#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/Exceptions.h>
#include <dsp/musictheory/Helpers.h>
#include <dsp/musictheory/Key.h>
#include <dsp/musictheory/Pitch.h>
#include <dsp/musictheory/PitchClass.h>
#include <dsp/musictheory/Scale.h>
#include <dsp/musictheory/TimeSignature.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace ostrel::MusicTheory
{
namespace
{

// These checks run at compile time, so a changed base class stops the build. They also hold for
// private inheritance; that the base can really be caught shows in the catch clause of
// expectFailures.
static_assert (std::is_base_of_v<std::exception, Exception>);
static_assert (!std::is_base_of_v<std::runtime_error, Exception>,
               "callers that catch runtime_error must not see music-theory errors");
static_assert (std::is_base_of_v<Exception, InvalidArgumentException>);
static_assert (std::is_base_of_v<Exception, OutOfRangeException>);
static_assert (std::is_base_of_v<Exception, InvalidOperationException>);
static_assert (std::is_base_of_v<Exception, InternalErrorException>);

TEST (MusicTheoryExceptions, ComposeTheirMessages)
{
    struct Case
    {
        // Storing a derived error here slices it down to Exception. The text survives because the
        // message lives in the base and no derived type overrides what().
        Exception exception;
        const char* expected;
    };
    // The blank after the full stop belongs to the fixed wording, so it stays even when no text
    // follows it.
    const Case cases[] = {
        {Exception ("plain"), "plain"},
        {InvalidArgumentException ("name", "text"), "Argument 'name' was invalid. text"},
        {InvalidArgumentException ("name", ""), "Argument 'name' was invalid. "},
        {InvalidArgumentException(), "One or more argument was invalid."},
        {OutOfRangeException ("iIndex", "too big"), "Argument 'iIndex' was out of range. too big"},
        {OutOfRangeException ("iIndex", ""), "Argument 'iIndex' was out of range. "},
        {InvalidOperationException ("not now"), "not now"},
        {InternalErrorException (""), ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ (c.exception.what(), c.expected);
}

TEST (MusicTheoryExceptions, CopiesKeepTheMessage)
{
    // Declared outside the inner block so that the original is already destroyed when the copy's
    // text is read. A copy that merely pointed at the original's characters would dangle at that
    // moment.
    std::unique_ptr<OutOfRangeException> copy;
    {
        const OutOfRangeException original ("iDegree", "x");
        copy = std::make_unique<OutOfRangeException> (original);
    }
    EXPECT_STREQ (copy->what(), "Argument 'iDegree' was out of range. x");
}

// Stands for a derived exception type as a plain value, so that a table row can hold it. A further
// exception type needs an enumerator here and a branch in isOfKind.
enum class Kind
{
    invalidArgument,
    outOfRange,
    invalidOperation,
    internalError
};

// The parameter must stay a reference: dynamic_cast looks at the type of the thrown object, and a
// copy into Exception would have lost it. A plain Exception matches no kind.
bool isOfKind (const Exception& e, Kind kind)
{
    switch (kind)
    {
    case Kind::invalidArgument:
        return dynamic_cast<const InvalidArgumentException*> (&e) != nullptr;
    case Kind::outOfRange:
        return dynamic_cast<const OutOfRangeException*> (&e) != nullptr;
    case Kind::invalidOperation:
        return dynamic_cast<const InvalidOperationException*> (&e) != nullptr;
    case Kind::internalError:
        return dynamic_cast<const InternalErrorException*> (&e) != nullptr;
    }
    // Serves a value outside the enumerators. As the switch has no default label, compilers that
    // warn about unhandled enumerators can still point out a forgotten one.
    return false;
}

// One refused operation with the error it must raise. Both texts are borrowed pointers, so they
// have to outlive the table, as string literals do.
struct FailureCase
{
    const char* operation;
    // Every lambda has a type of its own; std::function lets those with and without captures share
    // one table.
    std::function<void()> call;
    Kind kind;
    const char* message;
};

// The checks inside are non-fatal, so a failing row does not keep the later ones from running. An
// error that is not derived from Exception passes the catch clause and leaves the loop, and the
// remaining rows are then not run.
void expectFailures (const std::vector<FailureCase>& cases)
{
    for (const auto& c : cases)
    {
        // All rows fail at the same source lines, so this label is what tells them apart in the
        // output.
        SCOPED_TRACE (c.operation);
        try
        {
            c.call();
            // Reached only when the call returned normally. Without it an operation that had
            // stopped throwing would pass unnoticed.
            ADD_FAILURE() << "did not throw";
        }
        catch (const Exception& e)
        {
            EXPECT_TRUE (isOfKind (e, c.kind));
            EXPECT_STREQ (e.what(), c.message);
        }
    }
}

// Expected for a name of two characters such as "Cb". A single wrong character such as "H" gets
// the next text, which also admits the empty name.
const char* const letterOnly =
    "Argument 'name' was invalid. 'name' must be one of C, D, E, F, G, A, B, c, d, e, f, "
    "g, a, b";
// Expected when the first character is no letter name, from the letter and the pitch class alike:
// "H", "#", " C" and "none".
const char* const letterOrEmpty =
    "Argument 'name' was invalid. 'name' must be empty or one of C, D, E, F, G, A, B, "
    "c, d, e, f, g, a, b";
// Expected when the letter is accepted but the rest is not: mixed signs as in "C#b", an unknown
// sign as in "Cx", or a trailing blank.
const char* const asGetName = "Argument 'name' was invalid. 'name' must be a string as returned by "
                              "PitchClass::getName()";
// Also expected from pitches, keys and chord helpers, whose work comes down to letter arithmetic.
// The text therefore speaks of the letter even when the caller passed a whole key.
const char* const noneLetter = "Operation is not defined on AlphabeticPitchClass::none.";
const char* const belowOctave = "Argument 'iOctave' was invalid. 'iOctave' is smaller than -1";
// Expected for a result of exactly zero too, as in quarter minus quarter or quarter times 0, so a
// note value has to be greater than zero.
const char* const negativeNoteValue = "Argument 'rhs' was invalid. Negative note values are not allowed";

TEST (MusicTheoryExceptions, LettersPitchClassesAndIntervals)
{
    // Rows such as AlphabeticPitchClass (7) build a temporary and drop it, so the constructor
    // itself has to throw.
    expectFailures ({
        {"letter position 7", [] { AlphabeticPitchClass (7); }, Kind::outOfRange,
         "Argument 'iStaffPosition' was out of range. "},
        {"letter position -2", [] { AlphabeticPitchClass (-2); }, Kind::outOfRange,
         "Argument 'iStaffPosition' was out of range. "},
        {"letter from two characters", [] { AlphabeticPitchClass (std::string ("Cb")); },
         Kind::invalidArgument, letterOnly},
        {"letter from H", [] { AlphabeticPitchClass (std::string ("H")); }, Kind::invalidArgument,
         letterOrEmpty},
        {"pitch class none", [] { PitchClass ("none"); }, Kind::invalidArgument, letterOrEmpty},
        {"pitch class H", [] { PitchClass ("H"); }, Kind::invalidArgument, letterOrEmpty},
        {"pitch class #", [] { PitchClass ("#"); }, Kind::invalidArgument, letterOrEmpty},
        {"pitch class leading blank", [] { PitchClass (" C"); }, Kind::invalidArgument, letterOrEmpty},
        {"pitch class Bb#", [] { PitchClass ("Bb#"); }, Kind::invalidArgument, asGetName},
        {"pitch class C#b", [] { PitchClass ("C#b"); }, Kind::invalidArgument, asGetName},
        {"pitch class Cbb#", [] { PitchClass ("Cbb#"); }, Kind::invalidArgument, asGetName},
        {"pitch class Cx", [] { PitchClass ("Cx"); }, Kind::invalidArgument, asGetName},
        {"pitch class trailing blank", [] { PitchClass ("C# "); }, Kind::invalidArgument, asGetName},
        {"none letter plus", [] { (void)(AlphabeticPitchClass::none + 1); }, Kind::invalidOperation,
         noneLetter},
        {"none letter minus", [] { (void)(AlphabeticPitchClass::none - 1); }, Kind::invalidOperation,
         noneLetter},
        {"transpose none", [] { (void)PitchClass::none.transpose (Interval::majorThird); },
         Kind::invalidOperation, noneLetter},
        {"transpose none down", [] { (void)PitchClass::none.transposeDown (Interval::majorThird); },
         Kind::invalidOperation, noneLetter},
        {"reduce none number", [] { (void)Interval::Number::none.getMappedToBaseOctave(); },
         Kind::invalidOperation, "mapToBaseOctave() is not allowed on Interval::Number::none"},
    });
}

TEST (MusicTheoryExceptions, PitchesAndNoteValues)
{
    const NoteValue quarter = NoteValue::quarter();
    // A semitone below C-1 would be a B in octave -2, so that transposition ends in the same
    // message as building a pitch in octave -2 directly.
    expectFailures ({
        {"pitch in octave -2", [] { Pitch (PitchClass::C, -2); }, Kind::invalidArgument, belowOctave},
        {"C-1 down a minor second",
         [] { (void)Pitch (PitchClass::C, -1).transposeDown (Interval::minorSecond); }, Kind::invalidArgument,
         belowOctave},
        {"transpose a none pitch", [] { (void)Pitch().transpose (Interval::perfectOctave); },
         Kind::invalidOperation, noneLetter},
        {"quarter minus quarter", [=] { (void)(quarter - quarter); }, Kind::invalidArgument,
         negativeNoteValue},
        {"eighth minus quarter", [=] { (void)(NoteValue::eighth() - quarter); }, Kind::invalidArgument,
         negativeNoteValue},
        {"quarter times 0", [=] { (void)(quarter * 0.0f); }, Kind::invalidArgument, negativeNoteValue},
        {"quarter times -1", [=] { (void)(quarter * -1.0f); }, Kind::invalidArgument, negativeNoteValue},
        {"quarter divided by 0", [=] { (void)(quarter / 0.0f); }, Kind::invalidArgument, negativeNoteValue},
    });
}

TEST (MusicTheoryExceptions, DegreesNumeralsAndScales)
{
    // Degrees 0 and 8 lie just outside the seven of a scale, and indices -1 and 7 just outside 0
    // to 6. The ninth has number 9 and is refused as a degree, which is why its message names
    // 'iDegree' rather than the interval.
    expectFailures ({
        {"degree 0", [] { ScaleDegree (0); }, Kind::outOfRange, "Argument 'iDegree' was out of range. "},
        {"degree 8", [] { ScaleDegree (8); }, Kind::outOfRange, "Argument 'iDegree' was out of range. "},
        {"degree from none", [] { ScaleDegree (Interval::Number::none); }, Kind::invalidArgument,
         "Argument 'number' was invalid. number must not be Interval::Number::none"},
        {"numeral offset 12", [] { Numeral (ScaleDegree (1), 12); }, Kind::outOfRange,
         "Argument 'iNumSemitones' was out of range. "},
        {"numeral offset -1", [] { Numeral (ScaleDegree (1), -1); }, Kind::outOfRange,
         "Argument 'iNumSemitones' was out of range. "},
        {"numeral from a ninth", [] { Numeral (Interval::majorNinth); }, Kind::outOfRange,
         "Argument 'iDegree' was out of range. "},
        {"numeral from a downward interval", [] { Numeral (Interval (2, -1)); }, Kind::outOfRange,
         "Argument 'interval' was out of range. "},
        {"name of offset 12", [] { (void)Numeral (Interval (7, 12)).getName(); }, Kind::internalError, ""},
        {"scale index 7", [] { (void)Mode::ionian.getNumeral (7); }, Kind::outOfRange,
         "Argument 'iIndex' was out of range. "},
        {"scale index -1", [] { (void)Mode::ionian.getNumeral (-1); }, Kind::outOfRange,
         "Argument 'iIndex' was out of range. "},
        {"diatonic table index 4", [] { (void)DiatonicScale::getDiatonicScale (4); }, Kind::outOfRange,
         "Argument 'iIndex' was out of range. "},
    });
}

TEST (MusicTheoryExceptions, KeysChordsAndHelpers)
{
    const Chord cMajor (PitchClass::C, ChordType::major);
    // Some messages name the argument of an inner call. MIDI number -1 gives -1 % 12 = -1 in C++,
    // the scale lookup receives that index, and the text says 'iIndex'. In the last row the key's
    // fourth degree is asked for before any tone is placed, so the callback is never reached.
    expectFailures ({
        {"key from chroma 12", [] { Key (12, KeyType::major, true); }, Kind::outOfRange,
         "Argument 'iChromaIndex' was out of range. "},
        {"key from chroma -1", [] { Key (-1, KeyType::minor, false); }, Kind::outOfRange,
         "Argument 'iChromaIndex' was out of range. "},
        {"relative key of no key", [] { (void)Key (PitchClass::none, KeyType::major).getRelativeKey(); },
         Kind::invalidOperation, noneLetter},
        {"chord tone 3 of a triad", [=] { (void)cMajor.getPitchClassAt (3); }, Kind::outOfRange,
         "Argument 'iAtIndex' was out of range. "},
        {"numeral 3 of a scale triad",
         [] { (void)ScaleChord (Numeral::I, ChordType::major).getNumeralAt (3); }, Kind::outOfRange,
         "Argument 'iIndex' was out of range. "},
        {"minor-major seventh on degree 1 of harmonic minor",
         [] { (void)DiatonicScale::harmonicMinor.getSeventhScaleChord (ScaleDegree (1)); },
         Kind::invalidArgument, "One or more argument was invalid."},
        {"stacked thirds beyond a pentatonic scale",
         [] { (void)PentatonicScale::minor.getTensions (ScaleDegree (5)); }, Kind::outOfRange,
         "Argument 'iIndex' was out of range. "},
        {"pitch of a negative MIDI number", [] { (void)Pitch::fromMidiNoteNumber (-1); }, Kind::outOfRange,
         "Argument 'iIndex' was out of range. "},
        {"chord tones in no key",
         [=] { forEachChordPitch (cMajor, Key (PitchClass::none, KeyType::major), [] (const Pitch&) {}); },
         Kind::invalidOperation, noneLetter},
    });
}

} // namespace
} // namespace ostrel::MusicTheory
