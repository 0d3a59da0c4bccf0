/*
 * Draws spectral peaks as pixel-snapped bars on a logarithmic frequency axis, each shaded and
 * sized by how it compares with the mean level of the whole list. drawSpectrogram() first asks
 * getMeanSpectrogramLevel() for that level, taken over all the frames and not just those in the
 * time range, so a peak keeps its shade while the view scrolls. It then walks the frames once,
 * carrying the left edge from one to the next, so the frames must come in ascending time.
 */
#include "SpectrogramDrawing.h"

#include <Vendrall/Appearance/PixelRounding.h>
#include <Vendrall/Appearance/SemitoneLanes.h>
#include <Vendrall/Processors/SpectrumProcessors.h>

#include <cmath>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
// A peak at the mean level gets this share of the colour; five times the mean gets all of it.
constexpr double proportionAtMean = 0.2;
// Bar half-height in semitones per unit of proportion, and its largest value.
constexpr double semitonesPerProportion = 0.25;
constexpr double maxHalfHeightSemitones = 0.5;
} // namespace

double getMeanSpectrogramLevel (const Model::Analysis::SpectrogramFrames& frames)
{
    if (frames.empty())
        return 0.0;

    double sum = 0.0;
    for (const auto& frame : frames)
    {
        const int n = frame.getNumPeaks();
        // Leaves the sum as it is, while the frame still counts in the divisor below; it also
        // keeps squares / n from dividing by zero.
        if (n == 0)
            continue;
        const auto& magnitudes = frame.getMagnitudes();
        double squares = 0.0;
        for (int i = 0; i < n; ++i)
            squares += static_cast<double> (magnitudes[i]) * magnitudes[i];
        sum += std::sqrt (squares / n);
    }
    return sum / static_cast<double> (frames.size());
}

void drawSpectrogram (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<double> timeRange,
                      const Model::Analysis::SpectrogramFrames& frames,
                      juce::Range<MusicTheory::Frequency> frequencyRange, double transposeSemitones,
                      juce::Colour background, juce::Colour colour)
{
    const double mean = getMeanSpectrogramLevel (frames);
    // A silent list has no level to compare with: its peaks take the background colour.
    const double perMagnitude = mean > 0.0 && std::isfinite (mean) ? proportionAtMean / mean : 0.0;
    const double ratio = std::pow (2.0, transposeSemitones / 12.0);
    const double low = frequencyRange.getStart().getHz(), high = frequencyRange.getEnd().getHz();
    const bool canPlacePeaks = isUsableFrequencyRange (frequencyRange);
    const double t0 = timeRange.getStart(), t1 = timeRange.getEnd();
    const double width = area.getWidth();

    int left = area.getX();
    for (const auto& frame : frames)
    {
        const double time = frame.getTime();
        // An empty time range lets no frame through, so the division by t1 - t0 below never meets
        // a zero.
        if (!(time >= t0 && time < t1))
            continue;

        const int right =
            area.getX() + Appearance::roundToPixel (width * (time + frame.getDuration() - t0) / (t1 - t0));
        // A frame that ends within the same pixel leaves `left` where it is, so the next one to
        // reach a further pixel covers its time too.
        if (right == left)
            continue;

        const int n = canPlacePeaks ? frame.getNumPeaks() : 0;
        for (int i = 0; i < n; ++i)
        {
            const double f = frame.getFrequencies()[i] * ratio;
            if (!(f >= low && f < high))
                continue;

            // With a mean of 2, a magnitude of 5 gives v = 0.5 and a half-height of 0.125
            // semitones.
            const double v = juce::jlimit (0.0, 1.0, frame.getMagnitudes()[i] * perMagnitude);
            const double halfHeight = juce::jlimit (0.0, maxHalfHeightSemitones, v * semitonesPerProportion);
            const double q = std::pow (2.0, halfHeight / 12.0);
            const int top = getRoundedYForFrequency (MusicTheory::Frequency (f * q), area, frequencyRange);
            const int bottom = getRoundedYForFrequency (MusicTheory::Frequency (f / q), area, frequencyRange);

            g.setColour (background.interpolatedWith (colour, static_cast<float> (v)));
            fillRectSnappedToPixels (g, {left, top, right - left, bottom - top});
        }
        left = right;
    }

    if (left < area.getRight())
    {
        g.setColour (background);
        g.fillRect (juce::Rectangle<int> (left, area.getY(), area.getRight() - left, area.getHeight()));
    }
}

} // namespace ostrel::Vendrall::Features::PianoRollView
