// Rebuilding all 72 cached beat and bar grids of a song with 2500 eighth-note beats in 4/4 and 40
// sections, as every beat edit and re-analysis does. No Debian library computes musical grids, so
// there is no peer in this run.

#include <Vendrall/Model/Analysis.h>
#include <Vendrall/Model/Grid.h>

#include <benchmark/benchmark.h>

namespace
{
using namespace ostrel::Vendrall::Model;

constexpr int numBeats = 2500;
constexpr int numSections = 40;
constexpr double beatSpacingSeconds = 0.25; // eighths at 120 beats per minute
constexpr int eighthsPerBar = 8;

void BM_GridsUpdate (benchmark::State& state)
{
    juce::ValueTree tree ("ANALYSIS");
    Analysis analysis (tree, nullptr);
    for (int i = 0; i < numBeats; ++i)
        analysis.beats.addBeat (i * beatSpacingSeconds, i % eighthsPerBar);
    for (int i = 0; i < numSections; ++i)
        analysis.sections.addSection (i * numBeats * beatSpacingSeconds / numSections, i, "S");

    Grid::Source source;
    source.beats = &analysis.beats;
    source.sections = &analysis.sections;
    source.timeSignature = analysis.timeSignature.get();
    source.viewBounds = {10.0, 30.0};
    source.length = numBeats * beatSpacingSeconds;

    Grids grids;
    for (auto _ : state)
    {
        grids.update (source);
        benchmark::DoNotOptimize (grids
                                      .getGrid (Grid::Resolution::sixtyfourth, Grid::Alignment::none, 1, 1,
                                                Grid::TupletMode::straight)
                                      .getNumPoints());
    }

    // 2500 beats plus seven sixty-fourths between each pair, plus start and end.
    const auto expected = numBeats + (numBeats - 1) * 7 + 1;
    if (grids.getGrid (Grid::Resolution::sixtyfourth, Grid::Alignment::none, 1, 1, Grid::TupletMode::straight)
            .getNumPoints() != expected)
        state.SkipWithError ("unexpected grid size");
}

BENCHMARK (BM_GridsUpdate)->Unit (benchmark::kMillisecond);

} // namespace
