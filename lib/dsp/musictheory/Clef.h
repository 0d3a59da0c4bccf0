#pragma once

#include <dsp/musictheory/Pitch.h>
#include <dsp/musictheory/detail/Constants.h>

namespace ostrel::MusicTheory
{

/** A pitch fixed on one line of a staff (0 = bottom line), from which every other line's pitch follows. */
class Clef
{
public:
    static constexpr int defaultNumLines = 5;

    Clef (const Pitch& referencePitch, int line, int numLines = defaultNumLines);

    Pitch getPitch() const noexcept { return referencePitch; }
    int getLine() const noexcept { return line; }
    int getNumLines() const noexcept { return numLines; }

    bool operator== (const Clef& other) const noexcept
    {
        return referencePitch == other.referencePitch && line == other.line && numLines == other.numLines;
    }
    bool operator!= (const Clef& other) const noexcept { return !(*this == other); }

    /** Comparisons of the reference pitches alone. */
    bool hasSameReferencePitch (const Clef& other) const noexcept
    {
        return referencePitch == other.referencePitch;
    }
    bool hasDifferentReferencePitch (const Clef& other) const noexcept
    {
        return !hasSameReferencePitch (other);
    }

    /** Two letters per line from the reference, ledger lines included (treble clef: line 0 is E4).
        Throws InvalidArgumentException ("iOctave") for a line below octave -1. */
    Pitch getPitchAtLine (int line) const;

    static const Clef& frenchViolin;
    static const Clef& treble;
    static const Clef& soprano;
    static const Clef& mezzoSoprano;
    static const Clef& alto;
    static const Clef& tenor;
    static const Clef& baritoneC;
    static const Clef& baritoneF;
    static const Clef& bass;
    static const Clef& subBass;

private:
    Pitch referencePitch;
    int line;
    int numLines;
};

} // namespace ostrel::MusicTheory
