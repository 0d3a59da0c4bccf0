/*
 * Turns a stretch of a song into MIDI events and writes them to a file. A context is built first
 * from the song's bar and quarter grids; it fixes where tick 0 lies and converts seconds to ticks.
 * The sequence builder then walks notes, chords and sections, clips or skips them by the context's
 * range, and places them through that conversion. The finished sequence goes to the writer, which
 * serialises it in memory and replaces the target only when all bytes are written.
 */
#include <Vendrall/Controllers/MidiExport.h>
#include <Vendrall/Engine/Files/SafeFileWrite.h>

#include <Vendrall/Model/ApplicationVersion.h>
#include <dsp/musictheory/Helpers.h>

#include <algorithm>
#include <cmath>

namespace ostrel::Vendrall
{
namespace
{
using Model::Grid;

// In seconds. Added to the range start so that a start exactly on a bar line finds that line and
// not the one before.
constexpr double barSearchOffset = 1.0e-10;
constexpr int chordVelocity = 100;

const Grid& cachedGrid (const Model::File& file, Grid::Resolution resolution)
{
    return file.getGrids().getGrid (resolution, Grid::Alignment::none, 0, 1, Grid::TupletMode::straight);
}

/** Nearest integer, halves to even (the default rounding mode). */
int roundToEven (double x)
{
    return static_cast<int> (std::nearbyint (x));
}

juce::MidiMessage textEvent (int type, const juce::String& text)
{
    return juce::MidiMessage::textMetaEvent (type, text);
}
} // namespace

// Copies the quarter times, so later conversions no longer need the file. The origin is the grid
// tick that becomes tick 0. With quarters every 0.5 s from a first bar line at 1 s, a start at 3 s
// finds the bar at quarter 4 and gives 3840. A start at 0 s gets the later bar at 1 s, quarter 0,
// and steps back one 4/4 bar of 8 eighths: -3840.
MidiExportContext::MidiExportContext (const Model::File& file, double start, double end)
    : rangeStart (start), rangeEnd (end)
{
    const auto& bars = cachedGrid (file, Grid::Resolution::bar);
    const auto& quarters = cachedGrid (file, Grid::Resolution::quarter);
    quarterTimes.reserve (quarters.getPoints().size());
    for (const auto& point : quarters.getPoints())
        quarterTimes.push_back (point.time);

    // Without bar lines the export starts where it starts.
    const double c = bars.isEmpty() ? rangeStart : bars.getPreviousPoint (rangeStart + barSearchOffset).time;
    const bool startsEarly = c > rangeStart;
    const int i = quarters.getIndexOfNearestPoint (c);
    const int eighthsPerBar = file.getAnalysis().timeSignature.get().getNumEighthNotesPerBar();
    // Counted in eighths, so a bar that is no whole number of quarters also fits: 7 eighths are
    // 3360 ticks.
    origin = roundToEven ((2.0 * i - (startsEarly ? eighthsPerBar : 0)) * 0.5 * ticksPerQuarterNote);
}

int MidiExportContext::timeToTicks (double t) const
{
    // One point makes no interval, so every time falls on the same tick.
    if (quarterTimes.size() < 2)
        return -origin;

    // Needs ascending times. A time exactly on a point belongs to the interval ending there, with
    // fraction 1, which gives the same tick as starting the next one.
    const auto n = static_cast<int> (std::lower_bound (quarterTimes.begin(), quarterTimes.end(), t) -
                                     quarterTimes.begin());
    // Past the last point the last interval goes on.
    const int k = std::clamp (n - 1, 0, static_cast<int> (quarterTimes.size()) - 2);
    const double q0 = quarterTimes[static_cast<size_t> (k)];
    const double q1 = quarterTimes[static_cast<size_t> (k) + 1];
    // Two points at the same time would otherwise divide by zero.
    const double fraction = q1 > q0 ? (t - q0) / (q1 - q0) : 0.0;
    // Only the fraction is rounded, so quarter points stay exact multiples of 960. Ahead of the
    // first point the fraction is negative: 0.25 s with points at 1 and 1.5 s gives -1.5, or -1440
    // ticks, and with origin -3840 the result is 2400.
    return ticksPerQuarterNote * k + roundToEven (ticksPerQuarterNote * fraction) - origin;
}

juce::String midiTrackName (const juce::String& path)
{
    // Without a slash this is -1, so the rules below also hold for a bare file name.
    const int slash = path.lastIndexOfChar ('/');
    const int dot = path.lastIndexOfChar ('.');
    // A dot right after the slash starts a hidden file's name, not an extension.
    if (dot >= slash + 2)
        return path.substring (slash + 1, dot);
    return path.substring (slash + 1);
}

juce::MidiMessageSequence buildMidiExportSequence (const Model::Model& model,
                                                   const MidiExportContext& context, int content,
                                                   const juce::String& trackName)
{
    const auto& file = model.file;
    const auto& analysis = file.getAnalysis();
    const auto& settings = model.settings;
    const double start = context.rangeStart;
    const double end = context.rangeEnd;
    // The context counts channels from 1, the status byte from 0; values outside 1 to 16 are
    // pinned to the nearest end.
    const int channel = std::clamp (context.channel - 1, 0, 15);

    juce::MidiMessageSequence sequence;
    const auto add = [&sequence] (const juce::MidiMessage& message, int tick)
    { sequence.addEvent (message, static_cast<double> (tick)); };
    // Clips to the range: with 3 to 7 s, a note from 2.75 to 3.25 s starts at 3 s. The end is
    // limited only from above, because the callers have already skipped what ends before the
    // start.
    const auto onAndOff = [&] (double from, double to, int key, int velocity)
    {
        const int on = context.timeToTicks (std::clamp (from, start, end));
        const int off = context.timeToTicks (std::min (to, end));
        add (juce::MidiMessage (0x90 | channel, key & 0x7f, std::clamp (velocity, 0, 127)), on);
        add (juce::MidiMessage (0x80 | channel, key & 0x7f, 0), off);
    };

    if (content == 0 || content == 2)
    {
        const int velocity = roundToEven (context.velocityFactor * 127.0f);
        for (const auto* note : analysis.notes)
        {
            const double from = note->timestamp.get().inSeconds();
            const double to = from + note->length.get().inSeconds();
            // Stopping here relies on the notes being ordered by start time. A note starting
            // exactly at the end still gets an on and off at one tick.
            if (from > end)
                break;
            if (to < start || note->isMuted.get())
                continue;
            onAndOff (from, to, note->pitch.get().getMidiNoteNumber(), velocity);
        }
    }

    if (content == 1 || content == 2)
    {
        const auto& chords = analysis.chords;
        const auto key = analysis.key.get();
        for (int i = 0; i < chords.size(); ++i)
        {
            const double from = chords[i]->timestamp.get().inSeconds();
            // A chord lasts until the next entry, even one without a root, and the last until the
            // song ends.
            const double to = i + 1 < chords.size() ? chords[i + 1]->timestamp.get().inSeconds()
                                                    : file.length.get().inSeconds();
            if (from > end)
                break;
            if (to < start)
                continue;
            const auto chord = chords[i]->chord.get();
            // The no chord (no root) sounds no tones.
            if (chord.getRoot() == MusicTheory::PitchClass::none)
                continue;
            MusicTheory::forEachChordPitch (chord, key,
                                            [&] (const MusicTheory::Pitch& pitch) {
                                                onAndOff (from, to, pitch.getMidiNoteNumber(), chordVelocity);
                                            });
        }
    }

    if (settings.exportMidiTempo.get())
    {
        const double bpm = analysis.tempo.get().getBeatsPerMinute();
        // A song without a tempo has no tempo to state.
        if (bpm > 0.0)
            add (juce::MidiMessage::tempoMetaEvent (roundToEven (60000000.0 / bpm)), 0);
    }

    if (settings.exportMidiTimeSignature.get())
    {
        const auto timeSignature = analysis.timeSignature.get();
        const int denominator = timeSignature.getDenominator();
        int exponent = 0;
        // The format stores the denominator as a power of two: 4 becomes 2, 8 becomes 3. The limit
        // of 30 keeps the shift within an int.
        while ((1 << exponent) < denominator && exponent < 30)
            ++exponent;
        const juce::uint8 bytes[] = {0xff,
                                     0x58,
                                     0x04,
                                     static_cast<juce::uint8> (timeSignature.getNumerator()),
                                     static_cast<juce::uint8> (exponent),
                                     1,
                                     96};
        add (juce::MidiMessage (bytes, static_cast<int> (sizeof (bytes))), 0);
    }

    // Written whatever the settings say.
    add (textEvent (0x02, "exported with ostrel Vendrall " + getApplicationVersionText()), 0);

    if (settings.exportMidiTrackName.get())
        add (textEvent (0x03, trackName), 0);

    if (settings.exportMidiMarkers.get())
        for (const auto* section : analysis.sections)
        {
            const double time = section->timestamp.get().inSeconds();
            if (time > end)
                break;
            // Unlike a note, a section begun before the range is dropped, not moved to its start.
            if (time < start)
                continue;
            add (textEvent (0x06, section->label.get()), context.timeToTicks (time));
        }

    return sequence;
}

juce::String writeMidiSequenceFile (const juce::MidiMessageSequence& sequence, const juce::File& target)
{
    const auto path = target.getFullPathName();
    const auto folder = target.getParentDirectory();
    const auto created = folder.createDirectory();
    if (created.failed())
        return "Could not create directory: " + folder.getFullPathName() + "\n" + created.getErrorMessage();

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (MidiExportContext::ticksPerQuarterNote);
    midiFile.addTrack (sequence);
    juce::MemoryOutputStream bytes;
    const bool made = midiFile.writeTo (bytes, 1);

    // The user's file goes only once the new one is complete beside it, through the one door; what an
    // earlier export of this same file cut off by a kill left beside it goes first, and nothing else.
    if (target.isDirectory())
        return "Could not overwrite file: " + path;
    removeLeftoversOfWriteTo (target);
    SafeFileWriter writer (target);
    if (writer.getStream() == nullptr)
        return "Could not open file: " + path + "\n" + writer.getOpenResult().getErrorMessage();
    // The order matters: commit is reached only after serialising and writing both succeeded, so
    // any earlier failure leaves the target as it was.
    if (!made || !writer.getStream()->write (bytes.getData(), bytes.getDataSize()) || !writer.commit())
        return "Could not write file: " + path;
    return {};
}

} // namespace ostrel::Vendrall
