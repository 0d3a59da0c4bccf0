/*
 * Draws analysed points of sound as drifting, fading dots by stereo position and frequency, with a
 * grid below and the focus shading above. The message thread collects size, colours and level into
 * a snapshot and hands it to the renderer. The renderer's thread turns the snapshot and the
 * engine's point list into an image, then posts a repaint. Painting the display shows that image
 * and wakes the thread for the next frame, so the two take turns. One lock guards both the image
 * and the snapshot.
 */
#include "AnimatedFocusDisplay.h"

#include <Vendrall/Appearance/PixelRounding.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Model/Model.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace ostrel::Vendrall::Features::FocusView
{
using Appearance::roundToPixel;
using MusicTheory::Frequency;

namespace
{
// The display reports this range and drawPoints places dots by it, so the renderer's thread gets
// the same scale without calling the component.
const juce::Range<Frequency> shownFrequencies (Frequency (AnimatedFocusDisplay::lowestFrequencyHz),
                                               Frequency (AnimatedFocusDisplay::highestFrequencyHz));

} // namespace

//==============================================================================
AnimatedFocusDisplay::Renderer::Renderer (Application& applicationToUse, AnimatedFocusDisplay& displayToUse,
                                          const FrequencyPositionManager& positionManagerToUse)
    : application (applicationToUse), display (displayToUse), positionManager (positionManagerToUse)
{
}

AnimatedFocusDisplay::Renderer::~Renderer() = default;

void AnimatedFocusDisplay::Renderer::drawBackground (juce::Graphics& g)
{
    // Size and colours are read live from the component here, which ties this method to the
    // message thread; drawPoints works from the snapshot instead.
    const int w = display.getWidth(), h = display.getHeight();
    g.setColour (display.findColour (backgroundColourId));
    g.fillRect (0, 0, w, h);

    // The azimuth grid at -0.5, 0 and +0.5.
    g.setColour (display.findColour (gridColourId));
    for (const double proportion : {0.25, 0.5, 0.75})
        g.fillRect (roundToPixel (w * proportion), 0, 1, h);

    // 20, 30 … 90, 100, 200 … 900, 1000, 2000 … 7000 Hz; 50 Hz and below fall on or below the bottom edge.
    double step = 10.0;
    for (double hz = 20.0; hz < positionManager.getFrequencyRange().getEnd().getHz();)
    {
        const int y = positionManager.getRoundedPositionOfFrequency (Frequency (hz));
        // The lowest frequency maps to y = h, one row past the last, so it gets no line. A height
        // of 0 fails the test for every line.
        if (y >= 0 && y < h && w > 0)
            g.fillRect (0, y, w, 1);
        hz += step;
        // On reaching 100 the step grows from 10 to 100, so the next line is 200; on reaching 1000
        // it grows to 1000.
        if (hz >= 10.0 * step)
            step *= 10.0;
    }
}

void AnimatedFocusDisplay::Renderer::drawPoints (juce::Graphics& g)
{
    const int w = snapshot.width, h = snapshot.height;
    if (w <= 0 || h <= 0)
        return;

    // The loudness window: the song's level from 30 dB below to 5 dB above.
    const double rmsDb = Model::Level (snapshot.rms).getDecibels();
    const double bottom = rmsDb - 30.0;
    double top = rmsDb + 5.0;
    if (!(top > bottom))
        top = bottom;

    // Never waits for the audio thread: a busy list repeats the previous points.
    application.getEngine().copyFocusDisplayData (pointInfos);

    // Tested after the copy, so the point list is still refreshed. Going on would divide by a zero
    // or NaN window height below.
    if (!(top > bottom)) // only for a non-finite level: no window to size dots in
        return;

    for (const auto& point : pointInfos)
    {
        // The negated comparison also rejects a NaN frequency. The range is half open: 50 Hz is
        // drawn, 8000 Hz is not.
        if (!(point.frequency >= lowestFrequencyHz && point.frequency < highestFrequencyHz) ||
            !std::isfinite (point.azimuth))
            continue;
        const double level = Model::Level (point.value).getDecibels();
        // A point exactly at the bottom would have weight 0 and no size; a NaN level is skipped
        // here too.
        if (!(level > bottom))
            continue;

        // Azimuth -1 gives x = 0, 0 the middle and +1 gives x = w; at width 200, an azimuth of 0.5
        // lands on 150.
        const int x = roundToPixel (w * (point.azimuth + 1.0) * 0.5);
        const int y =
            roundToPixel (getPositionOfFrequencyBetween (point.frequency, 0.0, h, shownFrequencies));
        // Not limited to 1: points louder than the window's top get larger dots.
        const double weight = (level - bottom) / (top - bottom);
        // Height picks the hue, level the transparency. A point 20 dB below the song has weight
        // 10/35, so it goes (1 - 0.535) / 2 = 0.23 of the way to transparent. Above weight 1 the
        // proportion turns negative, which interpolatedWith treats as 0.
        const auto colour =
            snapshot.topColour
                .interpolatedWith (snapshot.bottomColour, static_cast<float> (y) / static_cast<float> (h))
                .interpolatedWith (juce::Colour (0x00000000),
                                   static_cast<float> ((1.0 - std::sqrt (weight)) * 0.5));
        // The square makes quiet points shrink quickly: weight 10/35 gives about 4.5 pixels,
        // weight 1 the full 55.
        const auto diameter = static_cast<float> (weight * weight * maxDotDiameter);
        g.setColour (colour);
        g.fillEllipse (static_cast<float> (x) - diameter / 2.0f, static_cast<float> (y) - diameter / 2.0f,
                       diameter, diameter);
    }
}

//==============================================================================
AnimatedFocusDisplay::SoftwareRenderer::SoftwareRenderer (
    Application& applicationToUse, AnimatedFocusDisplay& displayToUse,
    const FrequencyPositionManager& positionManagerToUse)
    : Renderer (applicationToUse, displayToUse, positionManagerToUse),
      juce::Thread ("Ostrel Vendrall: Animated focus display"), clock (std::make_shared<Clock>())
{
}

AnimatedFocusDisplay::SoftwareRenderer::~SoftwareRenderer()
{
    // The thread has to end first: while it runs it could post another update after the cancel.
    setActive (false);
    cancelPendingUpdate();
}

void AnimatedFocusDisplay::SoftwareRenderer::setActive (bool shouldBeActive)
{
    // Stopping blocks until the current frame and its sleep are over, since the limit of -1 means
    // no timeout.
    if (shouldBeActive && !isThreadRunning())
        startThread();
    else if (!shouldBeActive && isThreadRunning())
        stopThread (-1); // notifies the thread, so its wait for a paint ends
}

void AnimatedFocusDisplay::SoftwareRenderer::setClock (std::shared_ptr<Clock> clockToUse)
{
    jassert (!isThreadRunning() && clockToUse != nullptr);
    // Repeats the assertion's condition because assertions vanish in release builds; a null clock
    // or a running thread leaves the old clock in place.
    if (!isThreadRunning() && clockToUse != nullptr)
        clock = std::move (clockToUse);
}

void AnimatedFocusDisplay::SoftwareRenderer::setSnapshot (const Snapshot& newSnapshot)
{
    // The thread holds this lock for a whole frame, so a new size or colour waits and takes effect
    // with the next frame.
    const juce::ScopedLock sl (lock);
    snapshot = newSnapshot;
}

void AnimatedFocusDisplay::SoftwareRenderer::paint (juce::Graphics& g)
{
    drawBackground (g);
    {
        const juce::ScopedLock sl (lock);
        // A stopped renderer shows the grid alone, even though its last image still exists. The
        // lock keeps the thread from swapping or redrawing the image during the copy to the
        // screen.
        if (isThreadRunning() && displayImage.isValid() && !g.isClipEmpty())
            g.drawImageTransformed (displayImage, juce::AffineTransform());
    }
    // The frame is on screen: the thread may compute the next.
    notify();
}

void AnimatedFocusDisplay::SoftwareRenderer::handleAsyncUpdate()
{
    // Runs on the message thread, where components may be repainted; the renderer's thread only
    // posts the request.
    display.repaint();
}

void AnimatedFocusDisplay::SoftwareRenderer::run()
{
    // This copy keeps the clock alive for as long as the thread uses it.
    const auto threadClock = clock;
    // A paint from before this start says nothing about the frames to come.
    wait (0);
    double lastTime = threadClock->getMilliseconds();
    {
        // Dropping the old image makes a restart begin with empty smoke instead of the picture
        // from the last run.
        const juce::ScopedLock sl (lock);
        displayImage = {};
    }
    juce::Image workImage;
    const int framePeriod = juce::roundToInt (1000.0 / framesPerSecond);

    while (!threadShouldExit())
    {
        {
            const juce::ScopedLock sl (lock);
            // Without an area no image is made, but the loop still posts a repaint and waits, so
            // it picks up a later size.
            if (snapshot.width > 0 && snapshot.height > 0)
            {
                // Both images are replaced together and start transparent, so a resize restarts
                // the smoke. The blur needs them equal in size.
                if (!displayImage.isValid() || displayImage.getWidth() != snapshot.width ||
                    displayImage.getHeight() != snapshot.height)
                {
                    displayImage = juce::Image (juce::Image::ARGB, snapshot.width, snapshot.height, true,
                                                juce::NativeImageType());
                    workImage = juce::Image (juce::Image::ARGB, snapshot.width, snapshot.height, true,
                                             juce::NativeImageType());
                }
                const double now = threadClock->getMilliseconds();
                // Ties this part of the fade to elapsed time: 50 ms gives 0.95, 100 ms gives
                // 0.9025. The limit below covers a clock that steps back, which would give a
                // factor above 1.
                const auto fade = std::pow (fadePer50ms, static_cast<float> ((now - lastTime) / 50.0));
                lastTime = now;

                std::swap (displayImage, workImage); // the previous frame becomes the work image
                workImage.multiplyAllAlphas (juce::jlimit (0.0f, 1.0f, fade));
                // Takes off a further 0.95 per frame whatever the elapsed time, so a frame 50 ms
                // after the last keeps about 0.9 of it.
                blurAndFade (workImage, displayImage, fadePer50ms);
                // New dots go on after the blur, so they are sharp in this frame and soften from
                // the next one on.
                juce::Graphics g (displayImage);
                drawPoints (g);
            }
        }
        triggerAsyncUpdate();
        // The sleep sets the shortest gap between frames. A paint that arrives during it leaves
        // the thread's event signalled, so the wait below returns at once.
        threadClock->sleep (framePeriod);
        // Has no timeout: a display that is not painted holds the thread here, without computing
        // frames, until a paint or a stop wakes it.
        wait (-1);
    }
}

void AnimatedFocusDisplay::SoftwareRenderer::blurAndFade (const juce::Image& source, juce::Image& destination,
                                                          float factor)
{
    jassert (source.getBounds() == destination.getBounds());
    jassert (source.getFormat() == juce::Image::ARGB && destination.getFormat() == juce::Image::ARGB);
    // Mismatched images leave the destination untouched, as the loops below index both by the
    // source's size.
    if (source.getBounds() != destination.getBounds() || source.getFormat() != juce::Image::ARGB ||
        destination.getFormat() != juce::Image::ARGB)
        return;

    const int width = source.getWidth(), height = source.getHeight();
    if (height < 3)
        return;

    // The framework's Gaussian is exp (-(dx² + dy²) / 2) over its sum: the product of one row of weights
    // (edge, centre, edge) with itself, so each pixel takes a vertical pass over three rows and then a
    // horizontal one over three columns, six multiplications a channel instead of nine.
    static const auto weights = []
    {
        // exp (-0.5) is about 0.607 and the sum 2.213, giving weights of 0.274, 0.452 and 0.274.
        // They add up to 1, so only the factor darkens the picture.
        const auto edge = std::exp (-0.5);
        const auto sum = 1.0 + 2.0 * edge;
        return std::make_pair (static_cast<float> (edge / sum), static_cast<float> (1.0 / sum));
    }();
    const float edge = weights.first, centre = weights.second;
    // The factor goes into the horizontal weights alone; in both passes it would count twice.
    const float edgeFaded = edge * factor, centreFaded = centre * factor;

    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (destination, juce::Image::BitmapData::writeOnly);
    // The loops walk each row as plain bytes, where 4 bytes on is the same channel of the next
    // pixel.
    jassert (in.pixelStride == 4 && out.pixelStride == 4);

    const int channels = 4 * width;
    // Holds one row of vertical sums and is reused for each row, so there is one allocation per
    // call.
    std::vector<float> columnSums (static_cast<size_t> (channels));
    float* const v = columnSums.data();

    for (int y = 1; y < height - 1; ++y)
    {
        const std::uint8_t* above = in.getLinePointer (y - 1);
        const std::uint8_t* row = in.getLinePointer (y);
        const std::uint8_t* below = in.getLinePointer (y + 1);
        std::uint8_t* target = out.getLinePointer (y);

        for (int i = 0; i < channels; ++i)
            v[i] = edge * (static_cast<float> (above[i]) + static_cast<float> (below[i])) +
                   centre * static_cast<float> (row[i]);

        // Leaves out the first and last pixel, whose neighbours would lie outside the buffer;
        // below 3 columns it does not run.
        for (int i = 4; i < channels - 4; ++i)
        {
            const float sum = edgeFaded * (v[i - 4] + v[i + 4]) + centreFaded * v[i];
            // Truncation lets trails die out: an even area of 9 becomes 8.55 and is stored as 8,
            // while rounding would hold it at 9 in this step.
            target[i] = static_cast<std::uint8_t> (std::min (static_cast<int> (sum), 255));
        }

        // The edge columns have no neighbours on one side: cleared.
        std::fill (target, target + std::min (4, channels), std::uint8_t (0));
        // At width 1 both fills clear the same pixel; the limits keep them inside the row.
        std::fill (target + std::max (0, channels - 4), target + channels, std::uint8_t (0));
    }
}

//==============================================================================
AnimatedFocusDisplay::AnimatedFocusDisplay (Application& applicationToUse) : application (applicationToUse)
{
    // Has to exist before the listeners and the first publish, which both lead to it. It starts
    // inactive.
    renderer = std::make_unique<SoftwareRenderer> (applicationToUse, *this, *this);
    // Holds because the renderer's paint first fills the whole area with the background colour.
    setOpaque (true);

    auto& file = application.getModel().file;
    auto& view = file.getViewState();
    auto& focus = file.getEngineState().getFocus();
    listenTo (file.getAnalysis().rms, view.loopViewContent, view.spectrogramRangePreview, focus.state,
              focus.isNotBypassed);
    publishSnapshot();
}

AnimatedFocusDisplay::~AnimatedFocusDisplay()
{
    // Comes first because a property change after the renderer is gone would publish into a null
    // pointer.
    unlistenAll();
    // The renderer's thread stops before the component it draws goes.
    renderer = nullptr;
}

void AnimatedFocusDisplay::setSelection (juce::Rectangle<int> newSelection)
{
    selection = newSelection;
    repaint();
}

juce::Range<int> AnimatedFocusDisplay::getPositionRange() const
{
    return {0, std::max (0, getHeight())};
}

juce::Range<Frequency> AnimatedFocusDisplay::getFrequencyRange() const
{
    return shownFrequencies;
}

Frequency AnimatedFocusDisplay::getTuningFrequency() const
{
    return application.getModel().file.getAnalysis().tuningFrequency.get();
}

AnimatedFocusDisplay::Snapshot AnimatedFocusDisplay::makeSnapshot() const
{
    // The values follow the order in which Snapshot declares its fields; the two colours could be
    // swapped without a compile error.
    return {getWidth(), getHeight(), findColour (topDotColourId), findColour (bottomDotColourId),
            application.getModel().file.getAnalysis().rms.get().getLinear()};
}

void AnimatedFocusDisplay::publishSnapshot()
{
    const auto current = makeSnapshot();
    // An unchanged state returns before the renderer's lock, which a frame in progress may be
    // holding. The comparison uses the display's own copy, so it needs no lock.
    if (current == publishedSnapshot)
        return;
    publishedSnapshot = current;
    renderer->setSnapshot (current);
}

void AnimatedFocusDisplay::resized()
{
    publishSnapshot();
}

void AnimatedFocusDisplay::colourChanged()
{
    publishSnapshot();
}

void AnimatedFocusDisplay::lookAndFeelChanged()
{
    publishSnapshot();
}

void AnimatedFocusDisplay::propertyChanged (const ModelPropertySpec&)
{
    // The song's level feeds the frames; the others show in this component's own drawing.
    publishSnapshot();
    repaint();
}

void AnimatedFocusDisplay::paint (juce::Graphics& g)
{
    // A colour theme is written into the look-and-feel without telling the components: a repaint follows it,
    // so the snapshot is checked here too.
    publishSnapshot();
    renderer->paint (g);

    const int w = getWidth(), h = getHeight();
    auto& file = application.getModel().file;
    const auto& view = file.getViewState();

    // The band the piano roll shows; a degenerate range shows none.
    if (view.loopViewContent.get() == Model::LoopViewContent::pianoRoll)
    {
        const auto range = view.spectrogramRangePreview.get();
        if (isUsableFrequencyRange (range))
        {
            // Higher frequencies lie nearer the top, so the range's end gives the upper edge. The
            // limits reach one pixel outside the display, and a band wholly beyond one edge
            // shrinks to height 0.
            const int top = juce::jlimit (-1, h + 1, getRoundedPositionOfFrequency (range.getEnd()));
            const int bottom = juce::jlimit (-1, h + 1, getRoundedPositionOfFrequency (range.getStart()));
            g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (26)));
            g.fillRect (0, top, w, bottom - top);
        }
    }

    const auto& focus = file.getEngineState().getFocus();
    const auto state = focus.state.get();
    // Ends the painting here, so neither shade nor outline appears, even when the focus is
    // bypassed.
    if (state == Model::FocusState::disabled || selection.getWidth() <= 0 || selection.getHeight() <= 0)
        return;
    const bool inverted = state == Model::FocusState::enabledInverted;

    if (focus.isNotBypassed.get())
    {
        g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (inverted ? 230 : 153)));
        if (inverted)
        {
            g.fillRect (selection); // the region that is removed
        }
        else
        {
            // Four strips surround the selection without overlapping, as an overlap would be
            // darkened twice. At 200 x 120 with a selection at (40, 30) of 80 x 50, they are 200 x
            // 30 above, 200 x 40 below, 40 x 50 left and 80 x 50 right.
            const auto s = selection;
            g.fillRect (0, 0, w, s.getY());
            g.fillRect (0, s.getBottom(), w, h - s.getBottom());
            g.fillRect (0, s.getY(), s.getX(), s.getHeight());
            g.fillRect (s.getRight(), s.getY(), w - s.getRight(), s.getHeight());
        }
    }
    else
    {
        // A bypassed focus shades everything, the selection included, at the strength used outside
        // a normal selection: 0x99 is 153.
        g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x99)));
        g.fillRect (getLocalBounds());
    }

    const auto outline = findColour (outlineColourId);
    // Drawn after the shade so that it stays visible; the half-transparent outline tells the
    // inverted state apart even when bypassed.
    g.setColour (inverted ? outline.withAlpha (static_cast<juce::uint8> (128)) : outline);
    g.drawRect (selection.toFloat(), 2.0f);
}

} // namespace ostrel::Vendrall::Features::FocusView
