/*
 * Paints the spectrum of the open file and lets a drag move it in time and pitch and scale it
 * vertically. At rest, with the preview ranges equal to the committed ones, paint() draws the
 * analysis frames themselves; during a drag or a preview it draws a cached picture instead.
 * fileAnalysed() hands a snapshot to a thread pool job that redraws this picture, and imageLock
 * guards it between that thread and the message thread. While dragging, a timer publishes the
 * dragged ranges as previews, at a rate that follows the CPU speed.
 */
#include "ZoomBoundsSpectrogramView.h"
#include "SpectrogramDrawing.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/PixelRounding.h>
#include <Vendrall/Controllers/SpectrogramController.h>
#include <Vendrall/Controllers/ViewStateController.h>

#include <cmath>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using Frequency = MusicTheory::Frequency;

// The preview rate's scale: 10 updates a second at 1500 MHz, 15 more per further 1500 MHz.
constexpr int referenceMHz = 1500;
constexpr int ratePerReference = 15;
constexpr int rateAtReference = 10;
// Preview frequency ends that moved less than this are not published again.
constexpr double previewToleranceHz = 0.001;
// The harmonic sums lie over the peaks, this opaque.
constexpr float harmonicSumAlpha = 0.65f;
// With no alpha, quiet peaks and the fill right of the last frame leave what lies beneath visible,
// which the harmonic sums need when drawn over the peaks.
const juce::Colour transparentWhite (0x00ffffffu);

int measureCpuSpeed (Application& application)
{
    if (auto* viewState = application.getController<ViewStateController>())
        return viewState->getCpuSpeedMegahertz();
    return juce::SystemStats::getCpuSpeedInMegahertz();
}

bool differsBy (juce::Range<Frequency> a, juce::Range<Frequency> b, double tolerance)
{
    return std::abs (a.getStart().getHz() - b.getStart().getHz()) > tolerance ||
           std::abs (a.getEnd().getHz() - b.getEnd().getHz()) > tolerance;
}
} // namespace

/** Redraws the picture from what the view handed it when the job was queued; the view owns the job, so
    destroying the view can drop it from the queue. */
class ZoomBoundsSpectrogramView::RebuildJob : public juce::ThreadPoolJob
{
public:
    RebuildJob (ZoomBoundsSpectrogramView& viewToUse, CachedSpectrogramImage::Snapshot snapshotToUse,
                juce::Colour colourToUse)
        : juce::ThreadPoolJob ("Spectrogram picture"), view (viewToUse), snapshot (std::move (snapshotToUse)),
          colour (colourToUse)
    {
    }

    // Runs on a pool thread and holds the lock for the whole redraw: drawPicture() skips its frame
    // meanwhile, and fileResetting() waits.
    JobStatus runJob() override
    {
        const juce::ScopedLock lock (view.imageLock);
        view.cachedImage.rebuild (snapshot, colour);
        snapshot = {}; // the frames go as soon as they are drawn
        return jobHasFinished;
    }

private:
    ZoomBoundsSpectrogramView& view;
    CachedSpectrogramImage::Snapshot snapshot;
    juce::Colour colour;
};

ZoomBoundsSpectrogramView::ZoomBoundsSpectrogramView (Application& applicationToUse)
    : ComponentWithAnimatableDragOffset (moveVertically | moveHorizontally | scaleVertically, false, false),
      application (applicationToUse), model (applicationToUse.getModel()), cachedImage (model),
      cpuSpeedMHz (measureCpuSpeed (applicationToUse))
{
    // The painted result is kept until repaint(), so each change that alters the drawing has to
    // call it.
    setBufferedToImage (true);
    setOpaque (false);

    auto& file = model.file;
    auto& view = file.getViewState();
    auto& engine = file.getEngineState();
    listenTo (view.zoomBounds, view.zoomBoundsPreview, view.spectrogramRange, view.spectrogramRangePreview,
              engine.transpose, engine.octaveUp);
    file.addListener (this);
    file.getAnalysis().addListener (this);
}

ZoomBoundsSpectrogramView::~ZoomBoundsSpectrogramView()
{
    // The listeners go first, so that no fileAnalysed() can queue another job after
    // cancelRebuild(). The job refers to this view's lock and picture and must be gone before they
    // are.
    model.file.getAnalysis().removeListener (this);
    model.file.removeListener (this);
    cancelRebuild();
    stopTimer();
    unlistenAll();
}

//==============================================================================
juce::Range<int> ZoomBoundsSpectrogramView::getPixelRange() const
{
    return {0, juce::jmax (getWidth(), 0)};
}

juce::Range<double> ZoomBoundsSpectrogramView::getTimeRange() const
{
    return model.file.getViewState().zoomBounds.get();
}

juce::Range<int> ZoomBoundsSpectrogramView::getPositionRange() const
{
    return {0, juce::jmax (getHeight(), 0)};
}

juce::Range<Frequency> ZoomBoundsSpectrogramView::getFrequencyRange() const
{
    const auto range = model.file.getViewState().spectrogramRange.get();
    return range.getStart().getHz() <= range.getEnd().getHz()
               ? range
               : juce::Range<Frequency> (range.getEnd(), range.getStart());
}

Frequency ZoomBoundsSpectrogramView::getTuningFrequency() const
{
    return model.file.getAnalysis().tuningFrequency.get();
}

double ZoomBoundsSpectrogramView::getTransposeSemitones() const
{
    const auto& engine = model.file.getEngineState();
    return engine.transpose.get() + (engine.octaveUp.get() ? 12 : 0);
}

int ZoomBoundsSpectrogramView::getPreviewRate (int cpuSpeed)
{
    const int mhz = cpuSpeed > 0 ? cpuSpeed : unknownCpuSpeedMHz;
    // 3000 MHz gives 25 updates a second and 1500 MHz gives 10. At 500 MHz the result is 0 and
    // below that it can turn negative, which onDragStart() takes as no timer at all.
    return (mhz - referenceMHz) * ratePerReference / referenceMHz + rateAtReference;
}

//==============================================================================
void ZoomBoundsSpectrogramView::paint (juce::Graphics& g)
{
    if (isDragging())
    {
        paintWithDragOffset (g);
        return;
    }

    const auto& view = model.file.getViewState();
    const auto range = view.spectrogramRange.get(), rangePreview = view.spectrogramRangePreview.get();
    const auto bounds = view.zoomBounds.get(), boundsPreview = view.zoomBoundsPreview.get();
    // Compared exactly, without a tolerance: the slightest difference between a preview and its
    // committed range selects the picture.
    const bool isStill = range.getStart().getHz() == rangePreview.getStart().getHz() &&
                         range.getEnd().getHz() == rangePreview.getEnd().getHz() &&
                         bounds.getStart() == boundsPreview.getStart() &&
                         bounds.getEnd() == boundsPreview.getEnd();
    if (isStill)
        paintFrames (g);
    else
        drawPicture (g, {boundsPreview, rangePreview});
}

void ZoomBoundsSpectrogramView::paintFrames (juce::Graphics& g)
{
    const auto& view = model.file.getViewState();
    auto& analysis = model.file.getAnalysis();
    const auto area = getLocalBounds();
    const auto time = view.zoomBoundsPreview.get();
    const auto frequency = view.spectrogramRangePreview.get();
    const double semitones = getTransposeSemitones();

    const auto primary = analysis.getHighResolutionPeaks();
    if (primary != nullptr && !primary->empty())
    {
        drawSpectrogram (g, area, time, *primary, frequency, semitones, transparentWhite,
                         findColour (peakColourId));
        const auto secondary = analysis.getHarmonicSums();
        if (secondary != nullptr && !secondary->empty())
        {
            auto colour = findColour (harmonicSumColourId);
            // An opaque colour goes from 255 to 166; one that is already translucent is thinned in
            // proportion.
            colour = colour.withAlpha (static_cast<juce::uint8> (
                juce::jmin (255, juce::roundToInt (colour.getAlpha() * harmonicSumAlpha))));
            drawSpectrogram (g, area, time, *secondary, frequency, semitones, transparentWhite, colour);
        }
        return;
    }

    const auto coarse = analysis.getSpectrogram();
    if (coarse != nullptr && !coarse->empty())
        drawSpectrogram (g, area, time, *coarse, frequency, semitones, transparentWhite,
                         findColour (peakColourId));
}

void ZoomBoundsSpectrogramView::paintWithDragOffset (juce::Graphics& g)
{
    drawPicture (g, getDraggedRanges());
}

void ZoomBoundsSpectrogramView::drawPicture (juce::Graphics& g, const DraggedRanges& ranges)
{
    // The message thread never waits for a rebuild: this frame stays empty instead.
    const juce::ScopedTryLock lock (imageLock);
    if (!lock.isLocked())
        return;
    cachedImage.draw (g, getLocalBounds(), ranges.time, ranges.frequency,
                      std::pow (2.0, getTransposeSemitones() / 12.0));
}

// Turns the drag's offset and scale into the time and frequency ranges now in view, measured
// against the committed ranges. Both painting and the published previews use it, so they agree.
ZoomBoundsSpectrogramView::DraggedRanges ZoomBoundsSpectrogramView::getDraggedRanges() const
{
    const auto bounds = getSnapshotBounds();
    const int x = Appearance::roundToPixel (bounds.getX());
    const int width = Appearance::roundToPixel (bounds.getWidth());
    // Content moved right by x brings what was at -x to the left edge: with x = 30 and a width of
    // 200, the view spans the old pixels -30 to 170.
    const double a = getTimeForX (-x), b = getTimeForX (width - x);

    const auto committed = getPositionRangeOfFrequencyRange (getFrequencyRange());
    const double c = committed.getStart(), d = committed.getEnd();
    const double middle = (c + d) / 2.0;
    const double k = getScale().y, o = getOffset().y;
    // Scales about the middle, then shifts by a share of the scaled span. For positions 0 to 400,
    // k = 2 gives 100 to 300, and o = 0.25 moves that by -50 to 50 to 250.
    double top = middle + (c - middle) / k, bottom = middle + (d - middle) / k;
    const double shift = -o * (bottom - top);
    top += shift;
    bottom += shift;
    const auto f1 = getFrequencyAtPosition (top), f2 = getFrequencyAtPosition (bottom);

    // A juce::Range whose end is below its start collapses to an empty one, so the ends are put in
    // order first.
    return {{juce::jmin (a, b), juce::jmax (a, b)},
            f1.getHz() <= f2.getHz() ? juce::Range<Frequency> (f1, f2) : juce::Range<Frequency> (f2, f1)};
}

//==============================================================================
void ZoomBoundsSpectrogramView::onDragStart()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    const int rate = getPreviewRate (cpuSpeedMHz);
    // A rate of 25 means a tick every 40 ms. Without a timer the drag publishes no previews.
    if (rate > 0)
        startTimer (1000 / rate);
    else
        stopTimer();
}

void ZoomBoundsSpectrogramView::onDragReset()
{
    stopTimer();
    repaint();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

// Limits the vertical zoom and offset through the controller, if there is one, and the horizontal
// offset to the song. The offsets are shares of the component's size, not pixels.
void ZoomBoundsSpectrogramView::constrainDragOffset (juce::Point<float>& newOffset,
                                                     juce::Point<float>& newScale)
{
    if (auto* spectrogram = application.getController<SpectrogramController>())
    {
        double zoom = newScale.y, offset = newOffset.y;
        spectrogram->constrainZoom (zoom, offset);
        newScale.y = static_cast<float> (zoom);
        newOffset.y = static_cast<float> (offset);
    }

    const int w = getWidth();
    if (w <= 0)
        return;
    const double length = model.file.length.get().inSeconds();
    const double shown = model.file.getViewState().zoomBounds.get().getLength();
    const double x0 = Appearance::roundToPixel (getXForTime (0.0));
    const double x1 = Appearance::roundToPixel (getXForTime (length - shown));
    // With 1000 pixels showing 20 to 30 s of a 60 s song, x0 is -2000 and x1 is 3000, so the
    // offset may run from -3 (the song's end) to 2 (its start).
    const double lower = -x1 / w;
    // A song shorter than the shown time puts x1 left of x0; raising the upper limit to the lower
    // keeps jlimit's limits in order.
    const double upper = juce::jmax (-x0 / w, lower);
    newOffset.x = static_cast<float> (juce::jlimit (lower, upper, static_cast<double> (newOffset.x)));
}

void ZoomBoundsSpectrogramView::timerCallback()
{
    const auto ranges = getDraggedRanges();
    auto& view = model.file.getViewState();
    view.zoomBoundsPreview.set (ranges.time);
    // A sideways drag leaves the frequencies alone but for rounding on the way through positions,
    // and such differences publish nothing.
    if (differsBy (ranges.frequency, view.spectrogramRangePreview.get(), previewToleranceHz))
        view.spectrogramRangePreview.set (ranges.frequency);
    repaint();
}

//==============================================================================
void ZoomBoundsSpectrogramView::propertyChanged (const ModelPropertySpec&)
{
    repaint();
}

void ZoomBoundsSpectrogramView::analysisDataChanged()
{
    repaint();
}

void ZoomBoundsSpectrogramView::fileResetting()
{
    // Waits for a running rebuild, so the song's reset never overlaps it.
    const juce::ScopedLock lock (imageLock);
}

void ZoomBoundsSpectrogramView::fileAnalysed()
{
    // The pool holds only a bare pointer to the job, so the old one must be out of the pool before
    // the assignment below deletes it.
    cancelRebuild();
    // The snapshot and the colour are taken here, before the job is queued, so runJob() looks up
    // neither itself.
    rebuildJob = std::make_unique<RebuildJob> (*this, CachedSpectrogramImage::takeSnapshot (model),
                                               findColour (peakColourId));
    application.getThreadPool().addJob (rebuildJob.get(), false);
}

// Must not be called with imageLock held: a running job needs that lock to finish, and the wait
// here has no time limit.
void ZoomBoundsSpectrogramView::cancelRebuild()
{
    if (rebuildJob == nullptr)
        return;
    // A queued job is taken off the queue at once; a running one is waited for.
    application.getThreadPool().removeJob (rebuildJob.get(), true, -1);
    rebuildJob = nullptr;
}

bool ZoomBoundsSpectrogramView::isRebuildPending() const
{
    // The pointer stays set after the job has finished, so the pool is asked whether it still
    // holds the job, queued or running.
    return rebuildJob != nullptr && application.getThreadPool().contains (rebuildJob.get());
}

} // namespace ostrel::Vendrall::Features::PianoRollView
