#include "CachedSpectrogramImage.h"
#include "SpectrogramDrawing.h"

#include <Vendrall/Appearance/PixelRounding.h>
#include <Vendrall/Controllers/SpectrogramController.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::Features::PianoRollView
{

CachedSpectrogramImage::CachedSpectrogramImage (Model::Model& modelToUse) : model (modelToUse) {}

CachedSpectrogramImage::Snapshot CachedSpectrogramImage::takeSnapshot (Model::Model& model)
{
    auto& file = model.file;
    return {file.getAnalysis().getSpectrogram(), file.length.get().inSeconds()};
}

int CachedSpectrogramImage::getWidthForLength (double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    return juce::jmin (maxWidth, Appearance::roundToPixel (seconds * pixelsPerSecond));
}

juce::Range<int> CachedSpectrogramImage::getPixelRange() const
{
    return {0, getWidthForLength (timeRange.getLength())};
}

juce::Range<MusicTheory::Frequency> CachedSpectrogramImage::getFrequencyRange() const
{
    return {SpectrogramController::getLowestFrequency(), SpectrogramController::getHighestFrequency()};
}

MusicTheory::Frequency CachedSpectrogramImage::getTuningFrequency() const
{
    return model.file.getAnalysis().tuningFrequency.get();
}

void CachedSpectrogramImage::rebuild (const Snapshot& snapshot, juce::Colour colour)
{
    timeRange = {0.0, snapshot.length > 0.0 ? snapshot.length : 0.0};
    const int width = getPixelRange().getEnd();
    if (width < 1)
    {
        image = {};
        return;
    }

    // A software image: it is drawn on a pool thread and only ever read back into software contexts.
    image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    if (snapshot.frames == nullptr)
        return;
    juce::Graphics g (image);
    drawSpectrogram (g, {0, 0, width, height}, timeRange, *snapshot.frames, getFrequencyRange(), 0.0,
                     juce::Colour (0x00ffffffu), colour);
}

void CachedSpectrogramImage::draw (juce::Graphics& g, juce::Rectangle<int> destination,
                                   juce::Range<double> visibleTimeRange,
                                   juce::Range<MusicTheory::Frequency> visibleFrequencyRange,
                                   double transpositionRatio) const
{
    if (image.isNull() || destination.isEmpty() || !(transpositionRatio > 0.0))
        return;

    const auto x0 = getXForTime (visibleTimeRange.getStart()), x1 = getXForTime (visibleTimeRange.getEnd());
    const auto y0 =
        getPositionOfFrequency (MusicTheory::Frequency (visibleFrequencyRange.getEnd().getHz() / transpositionRatio));
    const auto y1 = getPositionOfFrequency (
        MusicTheory::Frequency (visibleFrequencyRange.getStart().getHz() / transpositionRatio));
    const auto source = juce::Rectangle<double>::leftTopRightBottom (juce::jmin (x0, x1), juce::jmin (y0, y1),
                                                                     juce::jmax (x0, x1), juce::jmax (y0, y1));
    if (source.isEmpty() || !std::isfinite (source.getWidth()) || !std::isfinite (source.getHeight()))
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (destination);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (source.toFloat(), destination.toFloat());
    if (!g.getClipBounds().isEmpty())
        g.drawImageTransformed (image, transform);
}

} // namespace ostrel::Vendrall::Features::PianoRollView
