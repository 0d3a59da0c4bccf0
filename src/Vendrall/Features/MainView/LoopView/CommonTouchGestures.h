#pragma once

#include <Vendrall/Model/Model.h>
#include <ui/gestures/TouchGestureRecognizer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ostrel::Vendrall
{
class Application;
} // namespace ostrel::Vendrall

namespace ostrel::Vendrall::Features::MainView
{

/**
    The mouse, touch-pad and touch-screen handling that every timeline view of the loop view shares: a
    tap moves playback while it runs, press and hold scrubs, a double tap zooms into one bar and back,
    touch swipes change the step size or move the loop, two-finger swipes change its length, a
    horizontal pinch zooms around the fingers, and the mouse wheel moves the loop or zooms (its notches
    summed over 200 ms). Everything goes through the view-state controller, the engine state and the
    engine.

    A view that needs other behaviour derives from this and from CustomBehaviour and installs itself
    with setCustomBehaviour. Message thread only.
*/
class CommonTouchGestures : public TouchGestureRecognizer::Listener,
                            public juce::MouseListener,
                            public juce::Timer
{
public:
    struct Reading;

    /** What a view may change; the defaults are the common behaviour. Never deleted through this type. The
        hooks get the reading the common handling acted on, so that records fed in directly reach them. */
    class CustomBehaviour
    {
    public:
        virtual bool allowsTapToSetPlayPosition() { return true; }
        virtual bool allowsScrubbing() { return true; }
        virtual void afterGestureHeld (const Reading&) {}
        virtual void afterGestureChanged (const Reading&) {}
        virtual void beforeGestureEnded (const Reading&) {}
        virtual void afterGestureEnded (const Reading&) {}
        virtual double mapTapTime (double time) { return time; }

    protected:
        ~CustomBehaviour() = default;
    };

    /** What the gestures need of the engine; the application's engine handle unless another is given. */
    class Playback
    {
    public:
        virtual ~Playback() = default;
        virtual void setPlayPosition (double seconds) = 0;
        /** Seconds; positions are sent at most once per two of these while scrubbing. */
        virtual double getScrubPeriod() const = 0;
        virtual void setScrubPosition (double seconds) = 0;
    };

    /** Where the gestures reach the engine and read the time; empty members use the application's engine
        and the framework's monotonic millisecond counter. */
    struct Environment
    {
        Playback* playback = nullptr;
        std::function<double()> clockMs;
    };

    /**
        One reading of the recogniser: the gesture in the target's coordinates, the dominant direction
        (1 up, 2 down, 3 left, 4 right), the pinch axis (1 horizontal, 2 vertical) and the pinch scale.
        The recogniser's callbacks hand one to the operations below; input this platform's window system
        cannot deliver (touch) reaches them as such records directly.
    */
    struct Reading
    {
        TouchGestureRecognizer::Gesture gesture;
        int direction = 0;
        int pinchAxis = 0;
        double pinchScale = 1.0;
    };

    /** clickLimit: the largest click count the recogniser combines (2 recognises double taps). */
    CommonTouchGestures (Application& application, juce::Component& target, int clickLimit);
    CommonTouchGestures (Application& application, juce::Component& target, int clickLimit,
                         Environment environment);
    ~CommonTouchGestures() override;

    /** A behaviour other than the current one replaces it; it is not owned. Null goes back to the common
        behaviour. */
    void setCustomBehaviour (CustomBehaviour* behaviour);
    /** While false the recogniser ignores mouse events. */
    void setGesturesEnabled (bool shouldBeEnabled);

    TouchGestureRecognizer& getRecognizer() noexcept { return recognizer; }
    /** The swipe axis the current gesture latched: 0 none, 1 vertical, 2 horizontal. */
    int getLatchedAxis() const noexcept { return latchedAxis; }
    /** The behaviour allows scrubbing, one finger, held or already scrubbing, over the target. */
    bool isScrubGesture (const Reading& reading) const;

    void gestureStarted (const Reading& reading);
    void gestureHeld (const Reading& reading);
    void gestureChanged (const Reading& reading);
    void gestureEnded (const Reading& reading);

    // TouchGestureRecognizer::Listener: each reads the recogniser and calls the operation above.
    void pointerPressed (const TouchGestureRecognizer& r) override;
    void longPressed (const TouchGestureRecognizer& r) override;
    void gestureChanged (const TouchGestureRecognizer& r) override;
    void gestureEnded (const TouchGestureRecognizer& r) override;

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    /** The wheel flush. */
    void timerCallback() override;

protected:
    /** Starts playback if it is stopped and scrubs to the gesture (nothing while scrubbing already); the
        gesture's end stops both again. */
    void startScrubbing (const Reading& reading);

private:
    class ApplicationPlayback;
    class DefaultBehaviour final : public CustomBehaviour
    {
    };

    Reading read (const TouchGestureRecognizer& r) const;
    void scrubTo (const Reading& reading);
    void toggleDoubleTapZoom (const Reading& reading);
    void handleSwipeOrPinch (const Reading& reading);
    /** The time under the gesture by the component under it, when that maps time. */
    static bool timeUnderGesture (const Reading& reading, juce::Component& gestureTarget, double& time);
    double now() const;

    Application& application;
    juce::Component& target;
    DefaultBehaviour defaultBehaviour;
    CustomBehaviour* behaviour = &defaultBehaviour;
    TouchGestureRecognizer recognizer;
    Model::Model& model;
    std::unique_ptr<Playback> applicationPlayback;
    Playback* playback;
    std::function<double()> clockMs;
    /** Monotonic milliseconds of the last scrub position sent. */
    double lastScrubStepMs = 0.0;
    bool wasPlayingBeforeScrub = false;
    bool wasPlayingAtGestureStart = false;
    int latchedAxis = 0;
    double wheelDeltaX = 0.0, wheelDeltaY = 0.0;
    int lastWheelX = 0;

    JUCE_DECLARE_NON_COPYABLE (CommonTouchGestures)
};

} // namespace ostrel::Vendrall::Features::MainView
