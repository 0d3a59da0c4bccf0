/*
 * Renders a whole song's spectrogram once into an image and later paints stretched parts of it. A
 * snapshot taken from the model feeds rebuild, which sets timeRange and then the image whose width
 * follows from it. The mappings between time, frequency and pixels describe that same image, so
 * draw uses them to turn the visible ranges into a source rectangle and copies the nearest pixels.
 * Nothing here locks timeRange or the image, so a rebuild and a draw must not overlap.
 */
#include "CachedSpectrogramImage.h"
#include "SpectrogramDrawing.h"

#include <Vendrall/Appearance/PixelRounding.h>
#include <Vendrall/Controllers/SpectrogramController.h>
#include <Vendrall/Model/Model.h>

#include <algorithm>
#include <cmath>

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
    // Written as a negated comparison so that NaN ends here too, along with zero and negative
    // lengths.
    if (!(seconds > 0.0))
        return 0;
    // 2.5 seconds give 250 pixels; 700 seconds would give 70000 and are held at 65536, which
    // leaves fewer pixels for each second.
    return juce::jmin (maxWidth, Appearance::roundToPixel (seconds * pixelsPerSecond));
}

juce::Range<int> CachedSpectrogramImage::getPixelRange() const
{
    // Derived from timeRange and not from the image, because rebuild asks for the width before the
    // new image exists.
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
    // This has to come first: getPixelRange reads timeRange. A negative or NaN length becomes an
    // empty range, hence width 0 and no picture.
    timeRange = {0.0, snapshot.length > 0.0 ? snapshot.length : 0.0};
    const int width = getPixelRange().getEnd();
    if (width < 1)
    {
        image = {};
        return;
    }

    // A software image: it is drawn on a pool thread and only ever read back into software contexts.
    image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // Without frames the picture stays at full size and transparent, since the image was created
    // cleared.
    if (snapshot.frames == nullptr)
        return;
    juce::Graphics g (image);
    // The picture spans exactly the ranges that the mappings report, so a position looked up in
    // draw meets the pixel drawn here.
    drawSpectrogram (g, {0, 0, width, height}, timeRange, *snapshot.frames, getFrequencyRange(), 0.0,
                     juce::Colour (0x00ffffffu), colour);
}

void CachedSpectrogramImage::draw (juce::Graphics& g, juce::Rectangle<int> destination,
                                   juce::Range<double> visibleTimeRange,
                                   juce::Range<MusicTheory::Frequency> visibleFrequencyRange,
                                   double transpositionRatio) const
{
    // The ratio is a divisor below; this form of the test turns away NaN as well as zero and
    // negative values.
    if (image.isNull() || destination.isEmpty() || !(transpositionRatio > 0.0))
        return;

    const auto x0 = getXForTime (visibleTimeRange.getStart()), x1 = getXForTime (visibleTimeRange.getEnd());
    // Dividing undoes the transposition: with a ratio of 2, what is shown at 440 Hz is read from
    // the picture at 220 Hz.
    const auto y0 = getPositionOfFrequency (
        MusicTheory::Frequency (visibleFrequencyRange.getEnd().getHz() / transpositionRatio));
    const auto y1 = getPositionOfFrequency (
        MusicTheory::Frequency (visibleFrequencyRange.getStart().getHz() / transpositionRatio));
    const auto source = juce::Rectangle<double>::leftTopRightBottom (
        juce::jmin (x0, x1), juce::jmin (y0, y1), juce::jmax (x0, x1), juce::jmax (y0, y1));
    // NaN passes the test for emptiness, so finiteness is checked separately before the sizes
    // become scales.
    if (source.isEmpty() || !std::isfinite (source.getWidth()) || !std::isfinite (source.getHeight()))
        return;

    // Only the visible part of the destination is filled.
    const auto area = g.getClipBounds().getIntersection (destination);
    if (area.isEmpty())
        return;

    // A nearest-pixel stretch written straight into a picture of the visible area, then blended in one
    // plain pass: the framework's transformed drawing of the same pixels takes several times as long,
    // too long for a frame of a moving gesture.
    if (stretched.getWidth() != area.getWidth() || stretched.getHeight() != area.getHeight())
        stretched = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false,
                                 juce::SoftwareImageType());

    // Source pixels per destination pixel, taken from the full destination so that clipping does
    // not shift the picture. With 300 source pixels over 600, the scale is 0.5: pixels 0 and 1
    // read column 0, pixel 2 reads floor (1.25) = 1.
    const double scaleX = source.getWidth() / destination.getWidth();
    const double scaleY = source.getHeight() / destination.getHeight();
    const auto sourceIndex = [] (int pixel, int origin, double scale, double sourceStart, int limit)
    {
        // The source pixel under the destination pixel's centre; -1 outside the picture.
        const double at = std::floor ((pixel - origin + 0.5) * scale + sourceStart);
        return at >= 0.0 && at < limit ? static_cast<int> (at) : -1;
    };
    // The columns are the same for every line, so they are worked out once ahead of the loop.
    columns.resize (static_cast<size_t> (area.getWidth()));
    for (int x = 0; x < area.getWidth(); ++x)
        columns[static_cast<size_t> (x)] =
            sourceIndex (area.getX() + x, destination.getX(), scaleX, source.getX(), image.getWidth());

    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (stretched, juce::Image::BitmapData::writeOnly);
    // -2 is neither a row nor the -1 for outside, so the first line cannot take the copying
    // branch, which reads line y - 1.
    int previousRow = -2; // the source row of the line above; stretched rows repeat it
    for (int y = 0; y < area.getHeight(); ++y)
    {
        auto* out = reinterpret_cast<juce::uint32*> (to.getLinePointer (y));
        const int row =
            sourceIndex (area.getY() + y, destination.getY(), scaleY, source.getY(), image.getHeight());
        if (row == previousRow)
        {
            std::copy_n (reinterpret_cast<const juce::uint32*> (to.getLinePointer (y - 1)), area.getWidth(),
                         out);
            continue;
        }
        previousRow = row;
        // The buffer is neither cleared when created nor between draws, so lines outside the
        // picture must be blanked explicitly.
        if (row < 0)
        {
            std::fill_n (out, area.getWidth(), 0u);
            continue;
        }
        const auto* in = reinterpret_cast<const juce::uint32*> (from.getLinePointer (row));
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const int column = columns[static_cast<size_t> (x)];
            out[x] = column >= 0 ? in[column] : 0u;
        }
    }
    g.drawImageAt (stretched, area.getX(), area.getY());
}

} // namespace ostrel::Vendrall::Features::PianoRollView
