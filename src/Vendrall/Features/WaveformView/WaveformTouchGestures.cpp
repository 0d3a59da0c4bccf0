/*
 * Moves a drag offset while a horizontal drag runs and, when the gesture ends, turns the distance
 * into a time shift of the loop. The base class reaches followDrag and commitDrag through the
 * registered behaviour object. The enclosing drag component holds the state between the two, so
 * commitDrag does nothing unless a drag is running.
 */
#include "WaveformTouchGestures.h"

#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Model/Model.h>
#include <ui/components/ComponentWithAnimatableDragOffset.h>

namespace ostrel::Vendrall::Features::WaveformView
{
namespace
{
using Gesture = TouchGestureRecognizer::Gesture;
using DragOffset = TouchGestures::ComponentWithAnimatableDragOffset;

constexpr int mouseInput = 0;
// The swipe axis of the common gestures that pans time.
constexpr int horizontalAxis = 2;
// The drag offset's own flags: the view moves horizontally only.
constexpr int defaultDragMode = 0;
} // namespace

WaveformTouchGestures::WaveformTouchGestures (Application& app, juce::Component& targetToUse)
    : WaveformTouchGestures (app, targetToUse, Environment())
{
}

WaveformTouchGestures::WaveformTouchGestures (Application& app, juce::Component& targetToUse,
                                              Environment environment)
    : CommonTouchGestures (app, targetToUse, clickLimit, std::move (environment)), application (app),
      target (targetToUse)
{
    // Registered in the body because the member is built after the base class. The destructor
    // unregisters it, as the base outlives the member.
    setCustomBehaviour (&behaviour);
}

WaveformTouchGestures::~WaveformTouchGestures()
{
    setCustomBehaviour (nullptr);
}

void WaveformTouchGestures::followDrag (const Reading& reading)
{
    const auto& g = reading.gesture;
    // A reading that fails these tests leaves the offset where it is and does not end a running
    // drag; commitDrag does that.
    if (application.getModel().file.getEngineState().isScrubbing() || g.type == Gesture::press ||
        g.component.getComponent() != &target || g.numPointers != 1 || getLatchedAxis() != horizontalAxis)
        return;

    DragOffset::setDragOffset (&target, {target.localPointToGlobal (g.position)}, defaultDragMode);
}

void WaveformTouchGestures::commitDrag (const Reading& reading)
{
    auto* dragComponent = DragOffset::findEnclosing (&target);
    if (dragComponent == nullptr || !dragComponent->isDragging())
        return;

    // Read before the reset, which ends the drag.
    const double offset = dragComponent->getOffset().x;
    dragComponent->resetDragOffset();

    const auto& g = reading.gesture;
    auto& viewState = application.getModel().file.getViewState();
    const bool completed = g.type == Gesture::drag || (g.type == Gesture::swipe && g.inputType == mouseInput);
    auto* mapping = dynamic_cast<TimePositionManager*> (&target);
    auto* controller = application.getController<ViewStateController>();
    if (!completed || mapping == nullptr || controller == nullptr)
    {
        viewState.zoomBoundsPreview.set (viewState.zoomBounds.get());
        return;
    }

    // The offset is a fraction of the width, and content moved left means later in the song. With
    // a 4 s loop over 800 pixels, an offset of -0.5 gives 400 pixels, a shift of +2 s.
    const double dragged = -offset * static_cast<double> (target.getWidth());
    controller->shiftLoopBounds (mapping->getTimeForX (dragged) - mapping->getTimeForX (0.0));
}

} // namespace ostrel::Vendrall::Features::WaveformView
