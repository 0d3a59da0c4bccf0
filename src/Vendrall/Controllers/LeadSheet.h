#pragma once

#include <Vendrall/Model/File.h>

#include <juce_core/juce_core.h>

#include <vector>

namespace ostrel::Vendrall
{

class Application;

/** Bars of one length, four to a row; a bar is one text per beat, empty where no chord starts. */
struct LeadSheetGrid
{
    using Bar = std::vector<juce::String>;
    using Row = std::vector<Bar>;

    int cellsPerBar = 0;
    std::vector<Row> rows;
};

/** One labelled stretch of the chart. */
struct LeadSheetSection
{
    juce::String name;
    std::vector<LeadSheetGrid> grids;
};

/** The song (or only its loop) as a chord chart. Bars before the first labelled section go into a section
    with an empty name. */
std::vector<LeadSheetSection> buildLeadSheet (const Model::File& file, bool loopOnly);

/** "bar N" or "bars N to M" for the loop range, numbered from the song's first bar number. */
juce::String loopBarText (const Model::File& file);

/** The song key's tonic moved by the playback transposition, plus "m" for a minor key. */
juce::String leadSheetKeyText (const Model::File& file);

/** Both write the chart of the open song; false when the target cannot be written or replaced. */
bool writeChordProLeadSheet (Application& application, const juce::File& target, bool loopOnly);
bool writePlainTextLeadSheet (Application& application, const juce::File& target, bool loopOnly);

} // namespace ostrel::Vendrall
