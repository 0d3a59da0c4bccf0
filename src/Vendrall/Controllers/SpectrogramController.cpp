/*
 * Keeps the high-resolution spectrogram of the loop in step with the model and converts rows and
 * zoom values into bands of frequencies. A change of the zoom bounds or the focus drops the stored
 * result and, while the piano roll shows, may start a new job. With another view showing, the
 * result is dropped without a new job, and switching back to the piano roll computes it again if
 * it is empty. The band arithmetic works in octaves above 10 Hz, where equal musical intervals are
 * equal distances.
 */
#include "SpectrogramController.h"

#include <cmath>

namespace ostrel::Vendrall
{

namespace
{
constexpr double octaveReferenceHz = 10.0;
constexpr double a4Hz = 440.0;
constexpr int a4Midi = 69;
constexpr int c1Midi = 24;
constexpr int c7Midi = 96;
/** The narrowest band: a minor third, taken as a ratio of the band's two octave values. */
const double narrowestBandRatio = std::pow (2.0, 3.0 / 12.0);
// Half the interval for each side of a centre: from centre / r to centre * r the ratio is r
// squared, which is narrowestBandRatio.
const double halfNarrowestBandRatio = std::pow (2.0, 1.5 / 12.0);

/** L and H of the shown range in octaves, H at least L. */
std::pair<double, double> shownOctaves (const Model::File& file)
{
    const auto range = file.getViewState().spectrogramRange.get();
    const double low = SpectrogramController::toOctaves (range.getStart());
    return {low, juce::jmax (SpectrogramController::toOctaves (range.getEnd()), low)};
}
} // namespace

// 10 Hz gives 0, 20 Hz gives 1 and 440 Hz about 5.46. The frequency must be above 0, and above 10
// Hz for a positive result.
double SpectrogramController::toOctaves (MusicTheory::Frequency frequency)
{
    return std::log2 (frequency.getHz() / octaveReferenceHz);
}

MusicTheory::Frequency SpectrogramController::fromOctaves (double octaves)
{
    return MusicTheory::Frequency (octaveReferenceHz * std::exp2 (octaves));
}

MusicTheory::Frequency SpectrogramController::getLowestFrequency()
{
    static const auto c1 =
        MusicTheory::Frequency (a4Hz) * MusicTheory::FrequencyRatio::fromSemitones (c1Midi - a4Midi);
    // 45 semitones below A4, about 32.70 Hz or 1.71 octaves.
    return c1;
}

MusicTheory::Frequency SpectrogramController::getHighestFrequency()
{
    static const auto c7 =
        MusicTheory::Frequency (a4Hz) * MusicTheory::FrequencyRatio::fromSemitones (c7Midi - a4Midi);
    // 27 semitones above A4, about 2093 Hz or 7.71 octaves.
    return c7;
}

SpectrogramController::SpectrogramController (Application& app)
    : ControllerBase (app), processor (model->file)
{
    auto& file = model->file;
    listenTo (file.getViewState().zoomBounds, file.getViewState().spectrogramRange,
              file.getViewState().loopViewContent, file.getEngineState().getFocus().state);
    file.addListener (this);
}

SpectrogramController::~SpectrogramController()
{
    // Listening ends before the processor stops, so no notification can start another job after
    // the stop.
    model->file.removeListener (this);
    unlistenAll();
    processor.stop();
}

bool SpectrogramController::isPianoRollShowing() const
{
    return model->file.getViewState().loopViewContent.get() == Model::LoopViewContent::pianoRoll;
}

bool SpectrogramController::isResultEmpty()
{
    const auto& peaks = model->file.getAnalysis().getHighResolutionPeaks();
    return peaks == nullptr || peaks->empty();
}

void SpectrogramController::fileAnalysed()
{
    if (isPianoRollShowing() && isResultEmpty())
        updateHighResSpectrogram();
}

void SpectrogramController::propertyChanged (const ModelPropertySpec& spec)
{
    auto& file = model->file;
    auto& view = file.getViewState();
    if (refersTo (spec, view.zoomBounds) || refersTo (spec, file.getEngineState().getFocus().state))
    {
        if (isPianoRollShowing())
            updateHighResSpectrogram();
        else
            clearHighResSpectrogram();
    }
    else if (refersTo (spec, view.spectrogramRange))
    {
        view.spectrogramRangePreview.set (view.spectrogramRange.get());
    }
    else if (refersTo (spec, view.loopViewContent))
    {
        // Before the file is analysed nothing is started here; fileAnalysed() does it once the
        // analysis is there.
        if (file.getState() == Model::File::analysed && isPianoRollShowing() && isResultEmpty())
            updateHighResSpectrogram();
    }
}

// Row 0 is centred on the middle of the shown range. With 20 to 320 Hz shown (octaves 1 to 5) and
// 4 rows, a row is 1 octave wide and row 0 covers octaves 2.5 to 3.5, about 56.6 to 113.1 Hz.
juce::Range<MusicTheory::Frequency> SpectrogramController::frequencyRangeOfRow (double numRows,
                                                                                double row) const
{
    const auto [low, high] = shownOctaves (model->file);
    const double width = (high - low) / numRows;
    const double middle = (low + high) / 2.0;
    const double bottom = (row - 0.5) * width + middle;
    const double top = juce::jmax ((row + 0.5) * width + middle, bottom);
    return {fromOctaves (bottom), fromOctaves (top)};
}

void SpectrogramController::previewRowAsRange (double numRows, double row)
{
    model->file.getViewState().spectrogramRangePreview.set (frequencyRangeOfRow (numRows, row));
}

void SpectrogramController::applyRowAsRange (double numRows, double row)
{
    model->file.getViewState().spectrogramRange.set (frequencyRangeOfRow (numRows, row));
}

// Turns zoom and offset into a band as frequencyRangeOfRow() does with its rows, moves the band
// into C1 to C7, and turns it back. With octaves 2 to 6 shown, zoom 2 and offset 2 mean 7 to 9;
// moved inside, that is 5.71 to 7.71, so zoom stays 2 and offset becomes about 1.35.
void SpectrogramController::constrainZoom (double& zoom, double& offset) const
{
    const auto [low, high] = shownOctaves (model->file);
    const double lowest = toOctaves (getLowestFrequency());
    const double highest = juce::jmax (toOctaves (getHighestFrequency()), lowest);
    const double span = highest - lowest;

    const double width = (high - low) / zoom;
    const double middle = (low + high) / 2.0;
    double lower = (offset - 0.5) * width + middle;
    double upper = juce::jmax ((offset + 0.5) * width + middle, lower);

    // A band wider than allowed becomes the whole range; any other keeps its width and moves inside.
    const double bandWidth = upper - lower;
    if (bandWidth >= span)
    {
        lower = lowest;
        upper = highest;
    }
    else
    {
        lower = lower < lowest ? lowest : juce::jmin (highest - bandWidth, lower);
        upper = lower + bandWidth;
    }

    // The division relies on lower being positive, which holds because the step above keeps it at
    // 1.71 or more.
    if (upper / lower < narrowestBandRatio)
    {
        const double centre = (lower + upper) / 2.0;
        lower = centre / halfNarrowestBandRatio;
        upper = juce::jmax (centre * halfNarrowestBandRatio, lower);
        // Widening around the centre can cross an end of the allowed range: the band then starts or
        // ends there, still as wide as the narrowest band.
        if (lower < lowest)
        {
            lower = lowest;
            upper = juce::jmin (juce::jmax (upper, lowest * narrowestBandRatio), highest);
        }
        else if (upper > highest)
        {
            upper = highest;
            lower = juce::jmax (juce::jmin (lower, highest / narrowestBandRatio), lowest);
        }
    }

    zoom = (high - low) / (upper - lower);
    offset = (lower - middle) / (upper - lower) + 0.5;
}

void SpectrogramController::clearHighResSpectrogram()
{
    processor.stop();
    auto& analysis = model->file.getAnalysis();
    auto& peaks = analysis.getHighResolutionPeaks();
    auto& sums = analysis.getHarmonicSums();
    // Listeners are told only when there was something to drop.
    if (peaks == nullptr && sums == nullptr)
        return;
    peaks = nullptr;
    sums = nullptr;
    analysis.notifyListeners();
}

void SpectrogramController::updateHighResSpectrogram()
{
    clearHighResSpectrogram();

    auto& file = model->file;
    const auto zoom = file.getViewState().zoomBounds.get();
    // The loop with a little room at each end, so a loop that ends on a four-bar line counts that line.
    constexpr double margin = 0.1;
    const double start = zoom.getStart() - margin;
    const double end = juce::jmax (zoom.getEnd() + margin, start);

    Model::Grid::Specification fourBars;
    fourBars.resolution = Model::GridResolution::fourBars;
    fourBars.alignment = Model::GridAlignment::viewStart;
    fourBars.includesStart = 0;
    fourBars.includesEnd = 1;
    fourBars.tupletMode = Model::GridTupletMode::straight;
    const auto grid = file.getGrids().calculateGrid (file.getGridSource(), fourBars);

    int count = 0;
    for (const auto& point : grid.getPoints())
        if (point.time >= start && point.time < end)
            ++count;

    // Three lines enclose two groups, hence count - 1. With more groups than allowed no job
    // starts, and the result stays empty after the clearing above.
    if (count - 1 <= maxFourBarGroups && isPianoRollShowing())
        processor.update(); // reads the zoom bounds and the focus settings for its job
}

} // namespace ostrel::Vendrall
