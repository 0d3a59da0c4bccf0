/*
 * Lets the user draw or adjust one bar with the mouse and paints it with its beat lines, coloured
 * by whether its tempo is plausible. A press picks a drag mode and sets the first time, dragTo
 * moves the held edge on every drag and once more on release, and the release ends the mode. The
 * times start and end are the shared state: the tempo check, the edge hit test, the cursor and the
 * painting all read them, and every path keeps start no later than end. The owner follows along
 * through the three callbacks.
 */
#include "BarSelectionLayer.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>
#include <ui/gestures/Millimetres.h>

#include <cmath>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
enum BarSelectionColourIds
{
    fillColourId = Appearance::Palette::alertFillColourId,
    selectionOutlineColourId = Appearance::Palette::strongAlertColourId,
    beatLineColourId = Appearance::Palette::alertColourId,
    offBeatLineColourId = Appearance::Palette::lightAlertColourId
};

// An implausible bar: its lines and outline drawn this far towards grey, at this alpha.
const juce::Colour implausibleGrey (0xff808080);
constexpr float towardsGrey = 0.4f;
// 178 of 255, about 70 percent opaque.
constexpr juce::uint8 implausibleAlpha = 178;
// The subdivision lines leave the top strip (the bar numbers) and the outline at the bottom free.
constexpr float linesTop = 15.0f, linesBottomGap = 2.0f;
// A drawn bar's tempo counts quarter notes: a bar of n eighths lasting L seconds is n × 30 / L of them
// per minute.
constexpr double secondsPerMinutePerEighth = 30.0;
} // namespace

BarSelectionLayer::BarSelectionLayer (Application& app) : application (app) {}

BarSelectionLayer::~BarSelectionLayer() = default;

// Repaints but does not call onSelectionChanged; that callback reports the user's drags only.
void BarSelectionLayer::setSelection (juce::Range<juce::RelativeTime> selection)
{
    start = selection.getStart();
    end = selection.getEnd();
    repaint();
}

// Only an empty bar at time zero counts as none, the value mouseUp leaves after a press without a
// drag. An empty bar at a later time still counts, so a press shows at once.
bool BarSelectionLayer::hasSelection() const
{
    return start != end || start > juce::RelativeTime();
}

// A 4/4 bar has 8 eighths, so one lasting 2 seconds gives 8 × 30 / 2 = 120. The length must not be
// zero, which is why checkDrawnBar tests for an empty bar first.
double BarSelectionLayer::getDrawnBarTempo() const
{
    const auto timeSignature = application.getModel().file.getAnalysis().timeSignature.get();
    const double length = (end - start).inSeconds();
    return timeSignature.getNumEighthNotesPerBar() * secondsPerMinutePerEighth / length;
}

// Both limits are accepted. In 4/4 a bar may therefore last from 240 / 180 = 1.33 to 240 / 40 = 6
// seconds.
int BarSelectionLayer::checkDrawnBar() const
{
    if (start == end)
        return noBar;
    const double tempo = getDrawnBarTempo();
    if (tempo > maxTempo)
        return tooShort;
    if (tempo < minTempo)
        return tooLong;
    return valid;
}

// The start edge is tested first, so on a bar narrower than the grip a press anywhere within 10 mm
// of the start takes the start, even one on the end. Exactly 10 mm away is already outside the
// grip.
int BarSelectionLayer::hitTestEdge (int x) const
{
    const int startX = getRoundedXForTime (start);
    const int rightX = juce::jmax (startX, getRoundedXForTime (end));
    const auto here = getScreenPosition();
    if (pixelsToMillimetres (std::abs (x - startX), here) < edgeGripMillimetres)
        return startEdge;
    if (pixelsToMillimetres (std::abs (x - rightX), here) < edgeGripMillimetres)
        return endEdge;
    return newBar;
}

// With the piano roll shown, a layer 500 wide maps its times onto pixels 61 to 500. The minimum
// and maximum keep the range in order when the layer is narrower than the keyboard, for instance
// before its first layout.
juce::Range<int> BarSelectionLayer::getPixelRange() const
{
    const bool pianoRoll =
        application.getModel().file.getViewState().loopViewContent.get() == Model::LoopViewContent::pianoRoll;
    const int left = pianoRoll ? pianoRollKeyboardWidth : 0;
    return {juce::jmin (left, getWidth()), juce::jmax (left, getWidth())};
}

juce::Range<double> BarSelectionLayer::getTimeRange() const
{
    return application.getModel().file.getViewState().zoomBoundsPreview.get();
}

void BarSelectionLayer::mouseDown (const juce::MouseEvent& e)
{
    // Called before anything changes, so the owner still sees the old bar, and a selection it sets
    // here is the one the press then acts on.
    if (onMouseDown)
        onMouseDown (e);
    dragging = true;
    // Without a bar the mode is still newBar, as the last mouseUp left it.
    if (hasSelection())
        dragMode = hitTestEdge (e.x);

    const juce::RelativeTime t (getTimeForX (e.x));
    switch (dragMode)
    {
    case startEdge:
        start = t;
        end = juce::jmax (end, start);
        break;
    case endEdge:
        end = t;
        start = juce::jmin (start, end);
        break;
    default:
        start = end = t;
        break;
    }
    repaint();
}

// The edge held may push the other one but never pass it. With a bar from 2 to 4 s, dragging the
// start to 5 gives 5 to 5, and going back to 3 gives 3 to 5, because the end stays where it was
// pushed. A new bar is dragged by its end, so moving left of the press pulls the start along.
void BarSelectionLayer::dragTo (int x)
{
    const auto range = getTimeRange();
    const juce::RelativeTime c (range.clipValue (getTimeForX (x)));
    if (dragMode == startEdge)
    {
        start = c;
        end = juce::jmax (end, c);
    }
    else
    {
        end = c;
        start = juce::jmin (start, c);
    }
}

void BarSelectionLayer::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (e.x);
    if (onSelectionChanged)
        onSelectionChanged();
    repaint();
}

void BarSelectionLayer::mouseUp (const juce::MouseEvent& e)
{
    dragTo (e.x);
    // An empty bar is put back to zero so that hasSelection no longer reports it.
    if (start == end)
        start = end = juce::RelativeTime();
    // Cleared before onMouseUp, so that isIdle is already true when the owner reacts.
    dragging = false;
    dragMode = newBar;
    repaint();
    if (onMouseUp)
        onMouseUp();
}

juce::MouseCursor BarSelectionLayer::getMouseCursor()
{
    if (hasSelection())
    {
        // No event is passed in, so the pointer is read from the desktop and mapped from the
        // screen into the layer.
        const auto pointer = getLocalPoint (nullptr, juce::Desktop::getMousePosition());
        if (hitTestEdge (pointer.x) != newBar)
            return juce::MouseCursor::LeftRightResizeCursor;
    }
    return juce::MouseCursor::NormalCursor;
}

void BarSelectionLayer::paint (juce::Graphics& g)
{
    if (!hasSelection())
        return;

    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Rounds to whole physical pixels so lines stay sharp: at a scale of 1.25, 61 becomes 76.25,
    // then 76, then 60.8.
    const auto snap = [s] (double v) { return static_cast<float> (juce::roundToInt (v * s)) / s; };

    // Painted as plausible exactly when checkDrawnBar calls it valid, so a bar at the maximum tempo,
    // which the correction accepts, does not look rejected.
    const bool plausible = checkDrawnBar() == valid;
    auto fill = findColour (fillColourId);
    auto outline = findColour (selectionOutlineColourId);
    auto beatLine = findColour (beatLineColourId);
    auto offBeatLine = findColour (offBeatLineColourId);
    // An empty bar is noBar, not valid, so a fresh press also shows in the greyed colours.
    if (!plausible)
    {
        fill = fill.withSaturation (juce::jmin (1.0f, fill.getSaturation() * 0.5f));
        for (auto* c : {&outline, &beatLine, &offBeatLine})
            *c = c->interpolatedWith (implausibleGrey, towardsGrey).withAlpha (implausibleAlpha);
    }

    const int x0 = getRoundedXForTime (start);
    const int x1 = getRoundedXForTime (end);
    const int w = juce::jmax (x0, x1) - x0;
    const auto h = static_cast<float> (getHeight());
    // At least one unit wide, so that an empty bar remains visible.
    const juce::Rectangle<float> bar (snap (x0), 0.0f, snap (juce::jmax (w, 1)), snap (h));

    g.setColour (fill);
    g.fillRect (bar);
    g.setColour (outline);
    g.drawRect (bar, 2.0f * s);

    const auto timeSignature = application.getModel().file.getAnalysis().timeSignature.get();
    const int d = timeSignature.getDenominator();
    // Counts eighths for a quarter metre: 4/4 gives 8 parts and 3/4 gives 6, while 6/8 keeps its
    // 6.
    const int n = timeSignature.getNumerator() * (d == 4 ? 2 : 1);
    for (int i = 1; i < n; ++i)
    {
        g.setColour (d == 4 && i % 2 == 1 ? offBeatLine : beatLine);
        // Computed from the full width each time, so rounding does not add up from line to line.
        const double x = x0 + static_cast<double> (i) * w / n;
        g.drawRect (juce::Rectangle<float> (snap (x), snap (linesTop), snap (s),
                                            snap (h - linesTop - linesBottomGap)),
                    1.0f);
    }
}

} // namespace ostrel::Vendrall::Features::MainView
