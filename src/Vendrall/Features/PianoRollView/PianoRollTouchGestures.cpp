/*
 * Turns recognised gestures on a piano roll target into a sounding, named pitch or into panning
 * and zooming of the enclosing drag component. While a gesture runs, panOrZoom moves the drag
 * offset and sends its vertical part to the spectrogram controller as a preview; the ranges
 * themselves change only in commitDrag, when the gesture ends. Scrubs take the other path, through
 * showPitch and hidePitch, which share the engine state's preview note and the tooltip. The base
 * class drives both paths through the behaviour object registered in the constructor.
 */
#include "PianoRollTouchGestures.h"

#include <Vendrall/Appearance/FrequencyPositionManager.h>
#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/SpectrogramController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Model/Model.h>
#include <ui/components/ComponentWithAnimatableDragOffset.h>
#include <ui/gestures/Millimetres.h>

#include <cmath>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using Gesture = TouchGestureRecognizer::Gesture;
using DragOffset = TouchGestures::ComponentWithAnimatableDragOffset;

// Unscoped, so that the values compare directly with the int that getLatchedAxis() returns.
enum Axis
{
    undecided = 0,
    vertical = 1,
    horizontal = 2
};

constexpr int touchInput = 1;
constexpr int mouseInput = 0;
// The recogniser's pinch axis that the common gestures take for zooming time.
constexpr int horizontalPinch = 1;
// Vertical offset and vertical scale: the points' horizontal distance zooms the frequency axis.
constexpr int zoomMode = DragOffset::moveVertically | DragOffset::scaleVertically;

bool hasZoomModifier (const Gesture& g)
{
    // Masked rather than compared for equality, because the flags can also carry mouse buttons or
    // other keys: Shift with the left button down still zooms.
    return (g.mods.getRawFlags() & PianoRollTouchGestures::zoomModifier) != 0;
}
} // namespace

//==============================================================================
void PianoRollTouchGestures::afterGestureHeld (const Reading& reading)
{
    if (behaviour.pitchFeedbackEnabled && isScrubGesture (reading))
        showPitch (reading);
}

void PianoRollTouchGestures::afterGestureChanged (const Reading& reading)
{
    const auto& g = reading.gesture;
    // Cleared before the branches below, so the very reading that first reports a drag or pinch
    // already moves the view.
    if (g.type == Gesture::drag || g.type == Gesture::pinch)
        behaviour.panSuspended = false;

    // Scrubbing wins over panning. With pitch feedback switched off, a scrub falls through to the
    // pan test instead.
    if (behaviour.pitchFeedbackEnabled && isScrubGesture (reading))
    {
        showPitch (reading);
    }
    else if (behaviour.panEnabled && g.type != Gesture::press && g.component.getComponent() == &target &&
             !(g.type == Gesture::pinch && reading.pinchAxis == horizontalPinch))
    {
        panOrZoom (reading);
    }
}

void PianoRollTouchGestures::beforeGestureEnded (const Reading& reading)
{
    // showPitch leaves the preview note set, so a scrub that ends inside the target needs this to
    // fall silent.
    if (behaviour.pitchFeedbackEnabled && isScrubGesture (reading))
        hidePitch();
}

void PianoRollTouchGestures::afterGestureEnded (const Reading& reading)
{
    commitDrag (reading);
    behaviour.panSuspended = true;
}

//==============================================================================
PianoRollTouchGestures::PianoRollTouchGestures (Application& app, juce::Component& targetToUse,
                                                int gestureOptions)
    : PianoRollTouchGestures (app, targetToUse, gestureOptions, Environment())
{
}

PianoRollTouchGestures::PianoRollTouchGestures (Application& app, juce::Component& targetToUse,
                                                int gestureOptions, Environment environment)
    : CommonTouchGestures (app, targetToUse, gestureOptions, std::move (environment)), application (app),
      target (targetToUse)
{
    // The base is constructed before the behaviour member, so the pointer can be handed over only
    // here, in the body.
    setCustomBehaviour (&behaviour);
}

PianoRollTouchGestures::~PianoRollTouchGestures()
{
    // The behaviour is destroyed before the base class, which must not be left holding a pointer
    // to it.
    setCustomBehaviour (nullptr);
}

juce::Point<int> PianoRollTouchGestures::toScreen (juce::Point<int> targetPoint) const
{
    return target.localPointToGlobal (targetPoint);
}

void PianoRollTouchGestures::hidePitch()
{
    behaviour.pitchTooltip.hide();
    // Note 0 means that no preview note sounds.
    application.getModel().file.getEngineState().setPreviewNote (0);
}

void PianoRollTouchGestures::showPitch (const Reading& reading)
{
    const auto& g = reading.gesture;
    const auto position = behaviour.tooltipFollowsPointer ? g.position : g.startPosition;
    const int width = target.getWidth(), height = target.getHeight();
    auto& file = application.getModel().file;
    const auto range = file.getViewState().spectrogramRange.get();
    const auto tuning = file.getAnalysis().tuningFrequency.get();

    // A range or tuning that places no pitch silences as leaving the view does.
    if (position.x < 0 || position.y < 0 || position.x >= width || position.y >= height ||
        !isUsableFrequencyRange (range) || !(tuning.getHz() > 0.0))
    {
        // An empty target always ends here, since any y that is not negative is at least a height
        // of 0; the division below therefore never sees zero. The negated tuning test also refuses
        // NaN.
        hidePitch();
        return;
    }

    // Pitch is spaced logarithmically, with the low end at the bottom. For 100 to 1600 Hz and a
    // height of 400, y = 100 gives u = 0.75 and 100 * 16^0.75 = 800 Hz.
    const double u = 1.0 - static_cast<double> (position.y) / static_cast<double> (height);
    const double low = std::log (range.getStart().getHz()), high = std::log (range.getEnd().getHz());
    const MusicTheory::Frequency frequency (std::exp (low + (high - low) * u));
    const auto pitch = MusicTheory::Pitch::fromFrequency (frequency, tuning);
    file.getEngineState().setPreviewNote (pitch.getMidiNoteNumber());

    // Without a key there is no spelling to follow: the chromatic one stays.
    auto spelled = file.getPitchClassInKey (pitch.getPitchClass());
    if (spelled == MusicTheory::PitchClass::none)
        spelled = pitch.getPitchClass();

    auto& tooltip = behaviour.pitchTooltip;
    tooltip.setHost (&target);
    tooltip.show (MusicTheory::Pitch (spelled, pitch.getOctave()), toScreen (position),
                  g.inputType == touchInput);
}

void PianoRollTouchGestures::panOrZoom (const Reading& reading)
{
    if (behaviour.panSuspended)
        return;

    const auto& g = reading.gesture;
    const int axis = getLatchedAxis();
    const bool zooming = hasZoomModifier (g);
    const auto current = toScreen (g.position);

    juce::Array<juce::Point<int>> points;
    int mode = 0;
    if (g.numPointers == 1 && zooming)
    {
        const auto start = toScreen (g.startPosition);
        const int anchorDistance = juce::roundToInt (millimetresToPixels (zoomAnchorMillimetres, current));
        // The fixed point keeps its x for the whole drag while both points take the pointer's y,
        // so one drag can zoom and pan together. With a start at x = 500 and an anchor distance of
        // 150, the points begin 150 apart; at x = 650 they are 300 apart.
        const juce::Point<int> first (start.x - anchorDistance, current.y);
        const juce::Point<int> second (juce::jmax (current.x, first.x), current.y);
        // The second point never passes left of the first. Once they coincide there is no distance
        // to scale by, so no points are sent and the last offset stays.
        if (first != second)
            points = {first, second};
        mode = zoomMode;
    }
    else if (g.numPointers == 1)
    {
        if (axis == horizontal)
        {
            // The other coordinate is zeroed so that sideways wobble stays out of the pan. Until
            // an axis is latched, no point is added and nothing moves.
            points.add ({current.x, 0});
            mode = DragOffset::moveHorizontally;
        }
        else if (axis == vertical)
        {
            points.add ({0, current.y});
            mode = DragOffset::moveVertically;
        }
    }
    else if (axis == horizontal)
    {
        // Several fingers latched horizontally do not zoom frequency, so any offset already built
        // up is dropped.
        DragOffset::resetDragOffset (&target);
    }
    else
    {
        for (const auto& finger : g.pointerPositions)
            points.add ({0, toScreen (finger).y});
    }

    if (!points.isEmpty())
        DragOffset::setDragOffset (&target, points, mode);

    // Relies on the order of the gesture types: those up to press preview nothing. A horizontal
    // pan without zoom leaves the frequency preview alone.
    if (g.type > Gesture::press && (axis == vertical || g.numPointers > 1 || zooming))
        if (auto* spectrogram = application.getController<SpectrogramController>())
            spectrogram->previewRowAsRange (DragOffset::getScale (&target).y,
                                            DragOffset::getOffset (&target).y);
}

void PianoRollTouchGestures::commitFrequencyRange (double scale, double offset)
{
    if (auto* spectrogram = application.getController<SpectrogramController>())
        spectrogram->applyRowAsRange (scale, offset);
}

void PianoRollTouchGestures::commitDrag (const Reading& reading)
{
    // A gesture that never moved the offset, such as a plain click, leaves ranges and previews
    // untouched.
    auto* dragComponent = DragOffset::findEnclosing (&target);
    if (dragComponent == nullptr || !dragComponent->isDragging())
        return;

    // Read before the reset, which ends the drag.
    const auto scale = dragComponent->getScale();
    const auto offset = dragComponent->getOffset();
    dragComponent->resetDragOffset();

    const auto& g = reading.gesture;
    auto& viewState = application.getModel().file.getViewState();
    // A swipe commits only when made with the mouse; a touch swipe reverts like a cancelled
    // gesture.
    const bool completed = g.type == Gesture::drag || g.type == Gesture::pinch ||
                           (g.type == Gesture::swipe && g.inputType == mouseInput);
    if (!completed)
    {
        viewState.zoomBoundsPreview.set (viewState.zoomBounds.get());
        viewState.spectrogramRangePreview.set (viewState.spectrogramRange.get());
        return;
    }

    const int axis = getLatchedAxis();
    const bool zooming = hasZoomModifier (g);
    if (axis == vertical)
    {
        commitFrequencyRange (scale.y, offset.y);
    }
    else if (axis == horizontal && !zooming)
    {
        auto* mapping = dynamic_cast<TimePositionManager*> (&target);
        if (mapping == nullptr)
            mapping = dynamic_cast<TimePositionManager*> (dragComponent);
        if (auto* controller = application.getController<ViewStateController>(); controller && mapping)
        {
            // The offset is a fraction of the width, negated because dragging content right
            // reveals earlier time. An offset of 0.25 on 800 pixels gives -200; if 10 s fill that
            // width linearly, the loop shifts by -2.5 s.
            const double dragged = -offset.x * static_cast<double> (target.getWidth());
            // Subtracting the time at x = 0 turns a position into a duration.
            controller->shiftLoopBounds (mapping->getTimeForX (dragged) - mapping->getTimeForX (0.0));
        }
    }

    // The vertical case has committed above and must not be applied twice. This covers Shift zooms
    // with another latch and multi-finger gestures that never latched.
    if (axis != vertical && (zooming || (axis == undecided && g.numPointers > 1)))
        commitFrequencyRange (scale.y, offset.y);
}

} // namespace ostrel::Vendrall::Features::PianoRollView
