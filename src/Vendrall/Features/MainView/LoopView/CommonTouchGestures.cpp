/*
 * Turns touch, mouse and wheel input on a target component into playback and zoom actions. The
 * recognizer listens to the target and reports gestures here; each report becomes a Reading in the
 * target's coordinates and runs through start, hold, change and end, with hooks of the current
 * behaviour along the way. A held pointer scrubs, and what else a gesture means is decided when it
 * ends. State saved earlier in the gesture, such as whether the engine was playing and the first
 * axis of movement, steers that decision. Wheel notches take a separate path: they are summed and
 * acted on by the timer.
 */
#include "CommonTouchGestures.h"

#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Model/Model.h>

#include <cmath>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
using Gesture = TouchGestureRecognizer::Gesture;

// Compared with the direction the recognizer reports, so the numbers have to agree with its own.
enum Direction
{
    up = 1,
    down = 2,
    left = 3,
    right = 4
};

// The axis a gesture first moved along, kept until the next press or pinch.
enum LatchedAxis
{
    noAxis = 0,
    vertical = 1,
    horizontal = 2
};

// Compared with the input type of a gesture, and the next constant with its pinch axis; both must
// match the recognizer's numbering.
constexpr int touchInput = 1;
constexpr int horizontalPinch = 1;
// Notches arriving within this time act once, on their sum.
constexpr int wheelSummingMs = 200;
// Wheel sums smaller than this are noise.
constexpr double wheelDeadZone = 0.01;
// A scrub step nearer to the play position than this many pixels is not worth a jump.
constexpr int scrubStepPixels = 3;
// The scrub never reaches the very end of the visible range.
constexpr double scrubEndMargin = 0.01;

// True for the target itself and for a descendant at any depth. The null test covers a component
// that was deleted while the gesture was going on.
bool isInside (const juce::Component* component, const juce::Component& target)
{
    return component != nullptr && (component == &target || target.isParentOf (component));
}
} // namespace

// The playback used when the environment supplies none; it passes each call on to the
// application's engine.
class CommonTouchGestures::ApplicationPlayback final : public Playback
{
public:
    explicit ApplicationPlayback (Application& app) : application (app) {}
    void setPlayPosition (double seconds) override { application.getEngine().setPlayPosition (seconds); }
    double getScrubPeriod() const override { return application.getEngine().getScrubPeriod(); }
    void setScrubPosition (double seconds) override { application.getEngine().setScrubPosition (seconds); }

private:
    Application& application;
};

CommonTouchGestures::CommonTouchGestures (Application& app, juce::Component& targetToUse, int clickLimit)
    : CommonTouchGestures (app, targetToUse, clickLimit, Environment())
{
}

// The playback pointer may take applicationPlayback.get(), so applicationPlayback has to be
// declared before it in the class. A playback from the environment is not owned and must outlive
// this object.
CommonTouchGestures::CommonTouchGestures (Application& app, juce::Component& targetToUse, int clickLimit,
                                          Environment environment)
    : application (app), target (targetToUse), recognizer (clickLimit), model (app.getModel()),
      applicationPlayback (std::make_unique<ApplicationPlayback> (app)),
      playback (environment.playback != nullptr ? environment.playback : applicationPlayback.get()),
      clockMs (std::move (environment.clockMs))
{
    // The flag makes both listeners hear events of the target's nested children as well.
    target.addMouseListener (&recognizer, true);
    target.addMouseListener (this, true);
    recognizer.addListener (this);
}

// Uses the target to unregister, so the target must still exist here.
CommonTouchGestures::~CommonTouchGestures()
{
    stopTimer();
    recognizer.removeListener (this);
    target.removeMouseListener (this);
    target.removeMouseListener (&recognizer);
}

// Null brings back the default, so the pointer can be used everywhere without a test. A custom
// behaviour is not owned: replace it before it is destroyed.
void CommonTouchGestures::setCustomBehaviour (CustomBehaviour* newBehaviour)
{
    behaviour = newBehaviour != nullptr ? newBehaviour : &defaultBehaviour;
}

void CommonTouchGestures::setGesturesEnabled (bool shouldBeEnabled)
{
    recognizer.setEnabled (shouldBeEnabled);
}

// Milliseconds. Only the spacing of scrub steps uses this clock; the wheel sum runs on the real
// timer.
double CommonTouchGestures::now() const
{
    return clockMs ? clockMs() : juce::Time::getMillisecondCounterHiRes();
}

CommonTouchGestures::Reading CommonTouchGestures::read (const TouchGestureRecognizer& r) const
{
    return {r.getGestureRelativeTo (&target), r.getDirection(), r.getPinchAxis(), r.getZoomFactor()};
}

// The recognizer's callbacks only take a snapshot and hand it to the overload or method that works
// on a Reading.
void CommonTouchGestures::pointerPressed (const TouchGestureRecognizer& r)
{
    gestureStarted (read (r));
}

void CommonTouchGestures::longPressed (const TouchGestureRecognizer& r)
{
    gestureHeld (read (r));
}

void CommonTouchGestures::gestureChanged (const TouchGestureRecognizer& r)
{
    gestureChanged (read (r));
}

void CommonTouchGestures::gestureEnded (const TouchGestureRecognizer& r)
{
    gestureEnded (read (r));
}

//==============================================================================
bool CommonTouchGestures::timeUnderGesture (const Reading& reading, juce::Component& gestureTarget,
                                            double& time)
{
    // Needs the touched component itself to map time; its parents are not searched. A deleted
    // component gives null, which the cast passes on, so that also returns false and leaves the
    // time unchanged.
    auto* component = reading.gesture.component.getComponent();
    auto* mapping = dynamic_cast<TimePositionManager*> (component);
    if (mapping == nullptr)
        return false;
    // The record's positions are the target's; the component maps its own.
    const auto local = component->getLocalPoint (&gestureTarget, reading.gesture.position);
    time = mapping->getTimeForX (local.x);
    return true;
}

// Once a scrub is running, the long-press flag is no longer required, so the scrub goes on through
// later changes of the gesture.
bool CommonTouchGestures::isScrubGesture (const Reading& reading) const
{
    const auto& g = reading.gesture;
    return behaviour->allowsScrubbing() && g.numPointers == 1 &&
           (g.isLongPress || model.file.getEngineState().isScrubbing()) &&
           isInside (g.component.getComponent(), target);
}

void CommonTouchGestures::gestureStarted (const Reading&)
{
    // Kept for the end of the gesture, where a tap moves the play position only if playback was
    // already running at the press.
    wasPlayingAtGestureStart = model.file.getEngineState().isPlaying();
}

void CommonTouchGestures::gestureHeld (const Reading& reading)
{
    if (isScrubGesture (reading))
        startScrubbing (reading);
    behaviour->afterGestureHeld (reading);
}

void CommonTouchGestures::gestureChanged (const Reading& reading)
{
    const auto type = reading.gesture.type;
    // A press or pinch starts afresh. After that the first direction wins: a swipe that goes up
    // and then turns left stays vertical, and handleSwipeOrPinch will not move the loop for it.
    if (type == Gesture::press || type == Gesture::pinch)
        latchedAxis = noAxis;
    if (latchedAxis == noAxis)
    {
        if (reading.direction == left || reading.direction == right)
            latchedAxis = horizontal;
        else if (reading.direction == up || reading.direction == down)
            latchedAxis = vertical;
    }

    if (isScrubGesture (reading))
        scrubTo (reading);
    behaviour->afterGestureChanged (reading);
}

void CommonTouchGestures::startScrubbing (const Reading& reading)
{
    auto& engineState = model.file.getEngineState();
    // A second start would overwrite wasPlayingBeforeScrub with the playing state the scrub itself
    // switched on, and playback would then run on after release.
    if (engineState.isScrubbing())
        return;

    wasPlayingBeforeScrub = engineState.isPlaying();
    if (!wasPlayingBeforeScrub)
        engineState.setPlaying (true);
    engineState.setScrubbing (true);
    // So that the first step is taken at once.
    lastScrubStepMs = now() - 2.0 * playback->getScrubPeriod() * 1000.0;
    scrubTo (reading);
}

void CommonTouchGestures::scrubTo (const Reading& reading)
{
    auto* mapping = dynamic_cast<TimePositionManager*> (&target);
    if (mapping == nullptr)
        return;

    const double time = now();
    // Steps are at least two scrub periods apart: with a period of 0.05 s, a call within 100 ms of
    // the last step is dropped.
    if (time - lastScrubStepMs < 2.0 * playback->getScrubPeriod() * 1000.0)
        return;

    const auto pixels = mapping->getPixelRange();
    const auto range = mapping->getTimeRange();
    const int x = juce::jlimit (0, pixels.getLength(), reading.gesture.position.x);
    // For a visible range of 10 to 20 s the upper limit is 19.99. The inner maximum keeps it from
    // falling below the start when the range is shorter than the margin.
    const double t =
        juce::jlimit (range.getStart(), juce::jmax (range.getStart(), range.getEnd() - scrubEndMargin),
                      mapping->getTimeForX (x));
    // The time three pixels cover at the current zoom: at 100 pixels per second, 0.03 s.
    const double stepSpan = mapping->getTimeForX (scrubStepPixels) - mapping->getTimeForX (0);
    if (std::abs (t - model.file.getEngineState().getPlayPosition()) > stepSpan)
    {
        playback->setScrubPosition (t);
        // Set only when a jump was made, so a movement too small to count does not delay the next
        // one.
        lastScrubStepMs = time;
    }
}

void CommonTouchGestures::gestureEnded (const Reading& reading)
{
    // The behaviour is called before and after the action whichever branch runs, even when none
    // does.
    behaviour->beforeGestureEnded (reading);
    const auto& g = reading.gesture;
    auto& engineState = model.file.getEngineState();
    auto* viewState = application.getController<ViewStateController>();

    // Tested first, so that lifting the finger after a scrub is not also taken as a tap. Playback
    // goes back to how it was before the scrub.
    if (engineState.isScrubbing())
    {
        engineState.setScrubbing (false);
        if (!wasPlayingBeforeScrub)
            engineState.setPlaying (false);
    }
    else if (g.type == Gesture::press && g.numPointers == 1 && g.numClicks == 1)
    {
        // Setting the position needs all three: a behaviour that allows it, playback running at
        // the press, and a touched component that maps time.
        double t = 0.0;
        if (behaviour->allowsTapToSetPlayPosition() && wasPlayingAtGestureStart &&
            timeUnderGesture (reading, target, t))
            playback->setPlayPosition (behaviour->mapTapTime (t));
    }
    else if (g.type == Gesture::press && g.numPointers == 1 && g.numClicks == 2 && !g.mods.isAltDown())
    {
        toggleDoubleTapZoom (reading);
    }
    else if (g.numClicks == 2 && ((g.type == Gesture::press && g.numPointers == 1) || g.numPointers == 2))
    {
        // Reached by a double click with Alt held or a double tap with two pointers. The time is
        // not needed; the call only checks that the touched component maps time.
        double unused = 0.0;
        if (viewState != nullptr && timeUnderGesture (reading, target, unused))
            viewState->restoreZoomBeforeBarZoom();
    }
    else if ((g.type == Gesture::swipe ||
              (g.type == Gesture::pinch && reading.pinchAxis == horizontalPinch)) &&
             g.inputType == touchInput && g.component.getComponent() == &target)
    {
        // Touch only, and only directly on the target, so children can use swipes and pinches for
        // themselves.
        handleSwipeOrPinch (reading);
    }

    behaviour->afterGestureEnded (reading);
}

void CommonTouchGestures::toggleDoubleTapZoom (const Reading& reading)
{
    double t = 0.0;
    auto* viewState = application.getController<ViewStateController>();
    if (viewState != nullptr && timeUnderGesture (reading, target, t))
        viewState->toggleBarZoomAtTime (t);
}

void CommonTouchGestures::handleSwipeOrPinch (const Reading& reading)
{
    auto* viewState = application.getController<ViewStateController>();
    if (viewState == nullptr)
        return;

    const auto& g = reading.gesture;
    if (g.numPointers == 1)
    {
        // Up and down change the step size at once, while left and right also need the horizontal
        // latch. Left passes 1 and right 0, the same values the wheel uses for negative and
        // positive horizontal sums.
        switch (reading.direction)
        {
        case up:
            viewState->increaseZoomStepSize (true, 0.0);
            break;
        case down:
            viewState->decreaseZoomStepSize (true, 0.0);
            break;
        case left:
        case right:
            // A swipe that began vertically stays a step-size change, never a move.
            if (latchedAxis == horizontal)
                viewState->moveLoopBounds (ViewStateController::scroll, reading.direction == left ? 1 : 0);
            break;
        default:
            break;
        }
    }
    else if (g.numPointers == 2 && g.type == Gesture::pinch)
    {
        // Stays 0 if the touched component does not map time; the zoom change is made all the
        // same.
        double t = 0.0;
        timeUnderGesture (reading, target, t);
        // A scale of exactly 1 changes nothing.
        if (reading.pinchScale > 1.0)
            viewState->increaseZoomStepSize (true, t);
        else if (reading.pinchScale < 1.0)
            viewState->decreaseZoomStepSize (true, t);
    }
    else if (g.numPointers == 2)
    {
        // Two pointers that swipe instead of pinching change the loop's extent rather than moving
        // it: left expands it, right reduces it.
        if (reading.direction == left)
            viewState->moveLoopBounds (ViewStateController::expand, 1);
        else if (reading.direction == right)
            viewState->moveLoopBounds (ViewStateController::reduce, 1);
    }
}

//==============================================================================
void CommonTouchGestures::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!wheel.isInertial)
    {
        wheelDeltaX += wheel.deltaX;
        wheelDeltaY += wheel.deltaY;
        lastWheelX = e.getEventRelativeTo (&target).x;
        // Each notch restarts the countdown, so the sum acts 200 ms after the last one: 0.3 at 0
        // ms and 0.2 at 150 ms act once, at 350 ms, as 0.5.
        startTimer (wheelSummingMs);
    }
    else if (isTimerRunning())
    {
        // Inertia means the user has let go, so a waiting sum acts now. This stops the timer, and
        // the inertial events that follow are ignored.
        timerCallback();
    }
}

void CommonTouchGestures::timerCallback()
{
    // A JUCE timer repeats until stopped, and each sum must act only once.
    stopTimer();
    const double dx = wheelDeltaX, dy = wheelDeltaY;
    // Cleared before the early returns, so that no remainder is carried into the next sum.
    wheelDeltaX = wheelDeltaY = 0.0;

    auto* viewState = application.getController<ViewStateController>();
    if (viewState == nullptr)
        return;

    // Only the larger axis acts, and a tie counts as vertical. A sum of -0.5 across and 0.2 down
    // scrolls the loop and leaves the step alone.
    if (std::abs (dx) > std::abs (dy))
    {
        if (dx > wheelDeadZone)
            viewState->moveLoopBounds (ViewStateController::scroll, 0);
        else if (dx < -wheelDeadZone)
            viewState->moveLoopBounds (ViewStateController::scroll, 1);
        return;
    }

    auto* mapping = dynamic_cast<TimePositionManager*> (&target);
    // The position of the last notch, in the target's coordinates, picks the time to zoom around;
    // a target that maps no time uses 0.
    const double t = mapping != nullptr ? mapping->getTimeForX (lastWheelX) : 0.0;
    if (dy > wheelDeadZone)
        viewState->coarsenStepAtTime (t);
    else if (dy < -wheelDeadZone)
        viewState->refineStepAtTime (t);
}

} // namespace ostrel::Vendrall::Features::MainView
