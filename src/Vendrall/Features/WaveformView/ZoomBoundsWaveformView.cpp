/*
 * Draws the waveform of the previewed time range and, during a horizontal drag, keeps that preview
 * in step with the drag offset. A timer turns the dragged bounds into a new zoomBoundsPreview and
 * asks for a repaint; paint then sets previewPending, which lets the next tick compute again. The
 * preview thus advances no faster than the view paints.
 */
#include "ZoomBoundsWaveformView.h"

#include <Vendrall/Appearance/PixelRounding.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Features/MainView/Feature.h>

namespace ostrel::Vendrall::Features::WaveformView
{
namespace
{
/** Found at each paint: the main view's feature goes first at shutdown. */
MainView::WaveformDrawer* findWaveformDrawer (Application& application)
{
    auto* mainView = application.getFeature<MainView::Feature>();
    return mainView != nullptr ? &mainView->getWaveformDrawer() : nullptr;
}
} // namespace

ZoomBoundsWaveformView::ZoomBoundsWaveformView (Application& applicationToUse)
    : ComponentWithAnimatableDragOffset (moveHorizontally, false, false), application (applicationToUse),
      model (applicationToUse.getModel())
{
    // JUCE reuses the cached picture until repaint() is called, so a change to anything paint()
    // reads must trigger one.
    setBufferedToImage (true);
    setOpaque (false);

    auto& view = model.file.getViewState();
    listenTo (view.zoomBounds, view.zoomBoundsPreview);
    model.file.addListener (this);
}

ZoomBoundsWaveformView::~ZoomBoundsWaveformView()
{
    model.file.removeListener (this);
    stopTimer();
    unlistenAll();
}

//==============================================================================
juce::Range<int> ZoomBoundsWaveformView::getPixelRange() const
{
    return {getX(), getX() + juce::jmax (getWidth(), 0)};
}

juce::Range<double> ZoomBoundsWaveformView::getTimeRange() const
{
    // The committed range, not the preview: a drag is measured against the range it started from,
    // so its steps do not add up.
    return model.file.getViewState().zoomBounds.get();
}

juce::Rectangle<int> ZoomBoundsWaveformView::getWaveformArea (int width, int height)
{
    // For a height of 231 and margins of 44 above and 26 below, the band is 161, an eighth is 20,
    // and the area starts at 64 with height 121. Too small a height gives an empty area, which
    // paint() skips.
    const int band = juce::jmax (juce::jmax (height - bottomMargin, 0) - topMargin, 0);
    const int eighth = band / 8;
    return {0, topMargin + eighth, juce::jmax (width, 0), band - 2 * eighth};
}

void ZoomBoundsWaveformView::paint (juce::Graphics& g)
{
    const auto area = getWaveformArea (getWidth(), getHeight());
    auto* waveformDrawer = findWaveformDrawer (application);
    if (waveformDrawer != nullptr && !area.isEmpty())
        waveformDrawer->draw (g, area, model.file.getViewState().zoomBoundsPreview.get(),
                              findColour (waveformColour1Id), findColour (waveformColour2Id), false);
    // One preview per painted frame: the timer waits for this.
    previewPending = true;
}

bool ZoomBoundsWaveformView::hitTest (int, int y)
{
    // While the scrolling chords show over the view, presses on them are theirs.
    if (model.file.getEngineState().isPlaying())
    {
        const auto mode = model.settings.chordBarMode.get();
        if (mode == Model::ChordBarMode::scrolling)
            return y > scrollingChordsTop;
        if (mode == Model::ChordBarMode::scrollingXL)
            return y > largeScrollingChordsTop;
    }
    return y > 0;
}

//==============================================================================
void ZoomBoundsWaveformView::propertyChanged (const ModelPropertySpec&)
{
    repaint();
}

void ZoomBoundsWaveformView::fileAnalysed()
{
    repaint();
}

void ZoomBoundsWaveformView::onDragStart()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Lets the first tick compute a preview without waiting for a paint.
    previewPending = true;
    startTimer (previewIntervalMs);
}

void ZoomBoundsWaveformView::onDragReset()
{
    stopTimer();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ZoomBoundsWaveformView::constrainDragOffset (juce::Point<float>& newOffset, juce::Point<float>&)
{
    const int w = getWidth();
    if (w <= 0)
        return;
    // The dragged range neither starts before the song nor ends after it.
    const double length = model.file.length.get().inSeconds();
    const double shown = model.file.getViewState().zoomBounds.get().getLength();
    // For a 16 s song, a loop of 4 s to 8 s and a width of 800, x0 is -800 and x1 is 1600, so the
    // offset stays within -2 to 1. If the loop is longer than the song, the jmax keeps upper from
    // falling below lower, as jlimit requires.
    const double x0 = getRoundedXForTime (0.0);
    const double x1 = getRoundedXForTime (length - shown);
    const double lower = -x1 / w;
    const double upper = juce::jmax (-x0 / w, lower);
    newOffset.x = static_cast<float> (juce::jlimit (lower, upper, static_cast<double> (newOffset.x)));
}

void ZoomBoundsWaveformView::timerCallback()
{
    if (!previewPending)
        return;
    const auto dragged = getSnapshotBounds();
    // With the 4 s to 8 s loop 800 pixels wide and dragged 400 pixels left, dx is -400, so a is 6
    // s and b is 10 s.
    const int dx = Appearance::roundToPixel (dragged.getX());
    const int dw = Appearance::roundToPixel (dragged.getWidth());
    const double a = getTimeForX (-dx), b = getTimeForX (dw - dx);
    model.file.getViewState().zoomBoundsPreview.set ({juce::jmin (a, b), juce::jmax (a, b)});
    // Needed even if the preview is unchanged: without a paint to set previewPending again, later
    // ticks of this drag would return early.
    repaint();
    previewPending = false;
}

} // namespace ostrel::Vendrall::Features::WaveformView
