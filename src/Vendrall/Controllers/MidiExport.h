#pragma once

#include <Vendrall/Model/Model.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace ostrel::Vendrall
{

/**
    How song time becomes MIDI ticks in an export: 960 ticks per quarter note along the song's own
    quarter-note grid (so bars line up however the tempo moves), with tick 0 on the bar line at or before
    the export's start, or one bar before the song's first bar line when the export starts ahead of it.
*/
class MidiExportContext
{
public:
    static constexpr int ticksPerQuarterNote = 960;

    MidiExportContext (const Model::File& file, double rangeStart, double rangeEnd);

    /** Linear between two quarter points; before the first and after the last, the nearest interval goes on.
     */
    int timeToTicks (double seconds) const;

    double rangeStart, rangeEnd;
    std::vector<double> quarterTimes;
    int origin = 0;
    int channel = 1;
    float velocityFactor = 0.8f;
};

/** The track name of an export: the file name of the path without its extension. */
juce::String midiTrackName (const juce::String& targetPath);

/** What an export writes: the notes (content 0), the chords (1) or both (2) over the range, then the meta
    events the settings ask for. Timestamps are ticks. */
juce::MidiMessageSequence buildMidiExportSequence (const Model::Model& model,
                                                   const MidiExportContext& context, int content,
                                                   const juce::String& trackName);

/** Writes the sequence as a format-1 file with one track at 960 ticks per quarter note, beside the target,
    and then puts it in the target's place, so a failure leaves the old file as it was; an error text in
    plain English, empty on success. */
juce::String writeMidiSequenceFile (const juce::MidiMessageSequence& sequence, const juce::File& target);

} // namespace ostrel::Vendrall
