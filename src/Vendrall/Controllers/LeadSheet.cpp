/*
 * Turns the song's beats, sections and chords into a chart of bars and writes it as ChordPro or
 * plain text. chartedPoints picks the grid points of the song or the loop, chartBars fills one
 * cell per point, and buildLeadSheet groups the bars into sections, grids and rows. Both writers
 * take that structure, lay out its rows with gridLines and save the finished text through
 * writeReplacing. ChartReader remembers what it returned last, so the points must be read once and
 * in order of time.
 */
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/LeadSheet.h>
#include <Vendrall/Engine/Files/SafeFileWrite.h>
#include <Vendrall/Model/ApplicationVersion.h>

#include <dsp/musictheory/ChordSymbols.h>
#include <dsp/musictheory/Key.h>

#include <cmath>
#include <locale>
#include <sstream>

namespace ostrel::Vendrall
{
namespace
{
using Bar = LeadSheetGrid::Bar;

// A chord that starts up to this share of an eighth note after a beat still belongs to that beat.
constexpr double lateChordShareOfEighth = 0.4;
// As a share of a whole note, the unit the time signature's note value is compared in.
constexpr double eighthNoteValue = 0.125;
constexpr int barsPerRow = 4;

struct ChartBar
{
    juce::String sectionName;
    Bar cells;
};

/** Remembers the last label and chord across the whole chart, so only changes are written. */
class ChartReader
{
public:
    explicit ChartReader (const Model::File& fileToRead) : file (fileToRead)
    {
        const auto& analysis = file.getAnalysis();
        const double bpm = analysis.tempo.get().getBeatsPerMinute();
        const double noteValue = analysis.timeSignature.get().getNoteValue().getValue();
        // Seconds per beat, scaled from the beat's note value to an eighth. At 120 bpm with a note
        // value of 0.25 this is 0.4 * 0.5 * 0.5 = 0.1 seconds. Without a tempo or note value the
        // look-ahead stays 0, which also avoids dividing by zero.
        if (bpm > 0.0 && noteValue > 0.0)
            lookAhead = lateChordShareOfEighth * (60.0 / bpm) * (eighthNoteValue / noteValue);
    }

    // Takes the last section in the list that has started by this time, which relies on the list
    // being in order of time. Neighbouring sections with the same label count as one, because an
    // unchanged label gives an empty text.
    juce::String sectionLabelAt (double time)
    {
        const Model::Section* found = nullptr;
        for (auto* section : file.getAnalysis().sections)
            if (section->timestamp.get().inSeconds() <= time)
                found = section;

        if (found == nullptr || found->label.get() == lastLabel)
            return {};

        lastLabel = found->label.get();
        return lastLabel;
    }

    juce::String chordAt (double time)
    {
        // With a look-ahead of 0.1 seconds, a chord starting at 2.08 already fills the cell of the
        // point at 2.0.
        const double lookup = time + lookAhead;
        const Model::Chord* found = nullptr;
        for (auto* chord : file.getAnalysis().chords)
            if (chord->timestamp.get().inSeconds() <= lookup)
                found = chord;

        if (found == nullptr)
            return {};

        const auto symbol = MusicTheory::chordToString (file.getTransposedChord (found->chord.get()), 1);
        // Compared as written text after transposing. The memory is not cleared at a new section,
        // so a section that goes on with the same chord starts with an empty cell.
        if (symbol == lastChord)
            return {};

        lastChord = symbol;
        return symbol;
    }

private:
    const Model::File& file;
    double lookAhead = 0.0;
    juce::String lastLabel;
    juce::String lastChord;
};

std::vector<Model::Grid::Point> chartedPoints (const Model::File& file, bool loopOnly)
{
    std::vector<Model::Grid::Point> points;
    const auto& grid = file.getGrids().getGrid (Model::Grid::Resolution::eighth, Model::Grid::Alignment::none,
                                                0, 0, Model::Grid::TupletMode::straight);
    for (const auto& point : grid.getPoints())
        if (point.position.hasValue()) // the stand-in point of a song without beats is not a beat
            points.push_back (point);

    if (!loopOnly)
        return points;

    const auto loop = file.getViewState().zoomBounds.get();
    // Stays at the size when no point lies at or after the loop's start, and the check below then
    // returns an empty list.
    size_t first = points.size();
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].time >= loop.getStart())
        {
            first = i;
            break;
        }

    // The beat the loop ends on opens the next bar, so it is left out.
    size_t end = 0;
    bool found = false;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].time <= loop.getEnd())
        {
            end = i;
            found = true;
        }

    // Nothing to chart when the loop ends before the first point or does not span a step between
    // two points. The check also keeps the iterators below in order. With points every 0.5 seconds
    // from 0, a loop from 0.5 to 2.0 gives first 1 and end 4: the points at 0.5, 1.0 and 1.5.
    if (!found || first >= end)
        return {};

    return {points.begin() + static_cast<std::ptrdiff_t> (first),
            points.begin() + static_cast<std::ptrdiff_t> (end)};
}

std::vector<ChartBar> chartBars (const Model::File& file, bool loopOnly)
{
    const auto points = chartedPoints (file, loopOnly);
    ChartReader reader (file);
    std::vector<ChartBar> bars;

    const auto isDownbeat = [] (const Model::Grid::Point& p) { return p.position.value() == 0; };

    // Points before the first downbeat need a bar of their own, a shorter one; without it
    // bars.back() below would be called on an empty list.
    if (!points.empty() && !isDownbeat (points.front()))
        bars.push_back ({reader.sectionLabelAt (points.front().time), {}});

    for (const auto& point : points)
    {
        // Labels are read only where a bar opens, so a section that starts inside a bar is named
        // at the next downbeat.
        if (isDownbeat (point))
            bars.push_back ({reader.sectionLabelAt (point.time), {}});
        bars.back().cells.push_back (reader.chordAt (point.time));
    }

    return bars;
}

std::vector<int> columnWidths (const LeadSheetGrid& grid)
{
    std::vector<int> widths;
    for (const auto& row : grid.rows)
    {
        // The column runs on through all bars of a row and restarts only with the next row, so
        // cells at the same place in different rows share a width. gridLines must count in the
        // same way.
        size_t column = 0;
        for (const auto& bar : row)
            for (const auto& cell : bar)
            {
                if (widths.size() <= column)
                    widths.resize (column + 1, 0);
                widths[column] = juce::jmax (widths[column], cell.length());
                ++column;
            }
    }
    return widths;
}

juce::String padded (const juce::String& text, int width)
{
    // Text longer than the width is kept whole, never cut.
    return text + juce::String::repeatedString (" ", juce::jmax (0, width - text.length()));
}

/** One line per row: "| " before each bar's cells, "|" at the end. */
juce::StringArray gridLines (const LeadSheetGrid& grid, bool dotForEmptyCells)
{
    const auto widths = columnWidths (grid);
    juce::StringArray lines;
    for (const auto& row : grid.rows)
    {
        juce::String line;
        size_t column = 0;
        for (const auto& bar : row)
        {
            line << "| ";
            for (const auto& cell : bar)
            {
                // Widths are measured without the dots. A column empty in all rows has width 0,
                // yet each of its dots takes one character, so the bars still line up. A bar with
                // the cells C, empty and G7 gives "| C . G7 |".
                const auto text = cell.isEmpty() && dotForEmptyCells ? juce::String (".") : cell;
                line << padded (text, widths[column++]) << " ";
            }
        }
        line << "|";
        lines.add (line);
    }
    return lines;
}

juce::String loopSuffix (const Model::File& file, bool loopOnly)
{
    return loopOnly ? " [" + loopBarText (file) + "]" : juce::String();
}

juce::String timeText (const Model::File& file)
{
    const auto timeSignature = file.getAnalysis().timeSignature.get();
    return juce::String (timeSignature.getNumerator()) + "/" + juce::String (timeSignature.getDenominator());
}

juce::String tempoText (const Model::File& file)
{
    return juce::String (juce::roundToInt (file.getAnalysis().tempo.get().getBeatsPerMinute()));
}

juce::String durationText (const Model::File& file, bool loopOnly)
{
    const double seconds =
        loopOnly ? file.getViewState().zoomBounds.get().getLength() : file.length.get().inSeconds();
    std::ostringstream stream;
    // The classic locale gives a decimal point and no grouping whatever the user's settings. The
    // stream's default precision keeps six significant digits: 215.33333 becomes 215.333.
    stream.imbue (std::locale::classic());
    stream << seconds;
    return stream.str();
}

/** Writes through the one door, which replaces the target only once the new content is complete and on
    the disk, so a failed export never costs the user the file that was there. */
bool writeReplacing (Application& application, const juce::File& target, const juce::String& content)
{
    // A folder at the target is refused with a message before anything is touched.
    if (target.isDirectory())
    {
        application.showErrorMessage (juce::translate ("errorCouldNotDeleteFile") + ":\n" +
                                      target.getFullPathName());
        return false;
    }
    // What an earlier export of this same file cut off by a kill left beside it goes first.
    removeLeftoversOfWriteTo (target);
    // The arguments ask for UTF-8 without a byte order mark and leave the line ends as "\n" on
    // each platform.
    return writeFileSafely (target, [&content] (juce::OutputStream& stream)
                            { return stream.writeText (content, false, false, nullptr); });
}
} // namespace

std::vector<LeadSheetSection> buildLeadSheet (const Model::File& file, bool loopOnly)
{
    std::vector<LeadSheetSection> sections;
    for (auto& bar : chartBars (file, loopOnly))
    {
        bool newGrid = false;
        // The first bar opens a section even without a label, under an empty name, so that
        // sections.back() below exists.
        if (bar.sectionName.isNotEmpty() || sections.empty())
        {
            sections.push_back ({bar.sectionName, {}});
            newGrid = true;
        }

        auto& grids = sections.back().grids;
        const int cellCount = static_cast<int> (bar.cells.size());
        // A grid has one cell count for all its bars, so a change opens a new one: a pickup of 2
        // cells before bars of 8 gives two grids in the same section. Each starts with an empty
        // row, which rows.back() needs.
        if (newGrid || grids.empty() || grids.back().cellsPerBar != cellCount)
            grids.push_back ({cellCount, {LeadSheetGrid::Row()}});

        auto& rows = grids.back().rows;
        // A row is added only when a bar needs it, the fifth one for instance, so no grid ends in
        // an empty row.
        if (rows.back().size() >= static_cast<size_t> (barsPerRow))
            rows.emplace_back();
        rows.back().push_back (std::move (bar.cells));
    }
    return sections;
}

juce::String loopBarText (const Model::File& file)
{
    const auto loop = file.getViewState().zoomBounds.get();
    const auto& grid = file.getGrids().getGrid (Model::Grid::Resolution::bar, Model::Grid::Alignment::none, 0,
                                                1, Model::Grid::TupletMode::straight);
    const int firstBarNumber = file.getAnalysis().beats.firstBarNumber.get();

    // A loop that starts a hair before a bar line still counts from that bar.
    constexpr double startTolerance = 0.001;
    // The comparison is strict, so a loop that ends on a bar line does not count the bar beginning
    // there. A time before all points gives index 0.
    const auto lastIndexBelow = [&grid] (double time)
    {
        int index = 0;
        for (int i = 0; i < grid.getNumPoints(); ++i)
            if (grid.getPoint (i).time < time)
                index = i;
        return index;
    };

    // With bar lines at 0, 2, 4 and 6 seconds and the first bar numbered 1, a loop from 2 to 6
    // finds the indexes 1 and 2 and reads "bars 2 to 3".
    const int first = lastIndexBelow (loop.getStart() + startTolerance) + firstBarNumber;
    const int last = lastIndexBelow (loop.getEnd()) + firstBarNumber;
    if (first == last)
        return "bar " + juce::String (first);
    return "bars " + juce::String (first) + " to " + juce::String (last);
}

juce::String leadSheetKeyText (const Model::File& file)
{
    const auto key = file.getAnalysis().key.get();
    if (key.getTonic() == MusicTheory::PitchClass::none)
        return {};

    // Only the semitones count, as an octave does not change the name of the tonic. A minor moved
    // up by 3 semitones becomes "Cm"; keys that are not minor get no suffix.
    const auto moved = key.getTonic().transpose (
        MusicTheory::getIntervalForSemitones (file.getEngineState().transpose.get()));
    const auto spelled = file.getPitchClassInKey (moved);
    return juce::String (spelled.getName()) + (key.getType() == MusicTheory::KeyType::minor ? "m" : "");
}

bool writeChordProLeadSheet (Application& application, const juce::File& target, bool loopOnly)
{
    auto& file = application.getModel().file;
    auto& metadata = file.getMetadata();
    juce::String text;
    text << "# Generated by Vendrall " << getApplicationVersionText() << "\n";
    text << "{title: " << metadata.trackName.get() << loopSuffix (file, loopOnly) << "}\n";
    // Artist and album lines are left out when empty, while the key line is written even if the
    // song has no key.
    if (metadata.artist.get().isNotEmpty())
        text << "{artist: " << metadata.artist.get() << "}\n";
    if (metadata.album.get().isNotEmpty())
        text << "{album: " << metadata.album.get() << "}\n";
    text << "{key: " << leadSheetKeyText (file) << "}\n";
    text << "{time: " << timeText (file) << "}\n";
    text << "{tempo: " << tempoText (file) << "}\n";
    text << "{duration: " << durationText (file, loopOnly) << "}\n";
    text << "\n";

    for (const auto& section : buildLeadSheet (file, loopOnly))
    {
        text << "{comment: " << section.name << "}\n";
        for (const auto& grid : section.grids)
        {
            // Announces the full row of four bars, such as 4x8, even where the last row holds
            // fewer.
            text << "{start_of_grid " << barsPerRow << "x" << grid.cellsPerBar << "}\n";
            for (const auto& line : gridLines (grid, true))
                text << line << "\n";
            text << "{end_of_grid}\n";
        }
        text << "\n";
    }

    return writeReplacing (application, target, text);
}

bool writePlainTextLeadSheet (Application& application, const juce::File& target, bool loopOnly)
{
    auto& file = application.getModel().file;
    auto& metadata = file.getMetadata();
    const auto artistAndAlbum = metadata.createArtistAndAlbumValue().toString();

    juce::String text;
    text << metadata.trackName.get() << loopSuffix (file, loopOnly);
    // The brackets appear only if there is something to put in them.
    if (artistAndAlbum.isNotEmpty())
        text << " (" << artistAndAlbum << ")";
    text << "\n\n";
    text << "Key: " << leadSheetKeyText (file) << "\n";
    text << "Time: " << timeText (file) << "\n";
    text << "Tempo: " << tempoText (file) << " bpm\n";
    text << "\n";

    // Empty cells stay blank here instead of getting a dot; the padding alone keeps the columns
    // aligned.
    for (const auto& section : buildLeadSheet (file, loopOnly))
    {
        text << section.name << ":\n";
        for (const auto& grid : section.grids)
            for (const auto& line : gridLines (grid, false))
                text << line << "\n";
        text << "\n";
    }

    return writeReplacing (application, target, text);
}

} // namespace ostrel::Vendrall
