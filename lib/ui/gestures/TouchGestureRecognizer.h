#pragma once

// Turns mouse, touch and pen input on a component into gestures: a press (tap or hold, with its
// click count), a long press, a drag, a swipe and a pinch. A view attaches the recogniser as a
// mouse listener of its component (children included), listens to it, and on each notification
// reads the gesture in its own coordinates together with the analysis values.

#include "MultiFingerTapAggregator.h"

#include <array>

namespace ostrel
{

class TouchGestureRecognizer : public juce::MouseListener,
                               public ConsecutiveClickAggregator::Listener,
                               public MouseTracker::Listener,
                               public MultiFingerTapAggregator::Listener,
                               private juce::Timer
{
public:
    struct Gesture
    {
        enum Type
        {
            none = 0,
            press = 1,
            drag = 2,
            swipe = 3,
            pinch = 4
        };

        Type type = none;
        bool isLongPress = false;
        int numClicks = 0;
        int numPointers = 0;
        int inputType = 0;
        juce::Component::SafePointer<juce::Component> component;
        juce::Point<int> startPosition;
        juce::Point<int> position;
        juce::ModifierKeys mods;
        /** Where each pointer still down is, in the same coordinates as position. */
        juce::Array<juce::Point<int>> pointerPositions;
        /** Milliseconds from the first pointer's press to the latest movement, by the events' times. */
        juce::int64 durationMs = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A press opened a new click sequence (at once, before anything is decided). */
        virtual void pointerPressed (const TouchGestureRecognizer&) {}
        /** The gesture stayed a press for the long-press time. */
        virtual void longPressed (const TouchGestureRecognizer&) {}
        /** A gesture started, or its type or position changed. */
        virtual void gestureChanged (const TouchGestureRecognizer&) {}
        /** All pointers of the gesture are up. */
        virtual void gestureEnded (const TouchGestureRecognizer&) {}
    };

    explicit TouchGestureRecognizer (int maxClicks);
    ~TouchGestureRecognizer() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void setEnabled (bool shouldBeEnabled) { enabled = shouldBeEnabled; }
    bool isEnabled() const { return enabled; }

    /** The gesture with both positions in the component's coordinates (screen ones without one). */
    Gesture getGestureRelativeTo (juce::Component* component) const;

    int getDirection() const { return direction; }
    int getPinchAxis() const { return pinchAxis; }
    double getZoomFactor() const { return zoomFactor; }
    int getDominantType() const;
    double getDominantTypeShare() const;

    bool isSingleDrag() const;
    bool isMoving() const;
    /** Whether the type is press or drag. */
    bool isPressOrDrag() const { return gesture.type == Gesture::press || gesture.type == Gesture::drag; }

    bool isSwipe (const MouseTracker::Track& track) const;
    bool hasMovedLessThanMinimum (const MouseTracker::Track& track) const;
    static int getAxis (const MouseTracker::Track& track);
    static juce::int64 getLatestTime (const MouseTracker::Track& track) { return track.getLatestTimeMs(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Click interval per input type (mouse, touch, pen), also the long-press time. */
    std::array<int, 3> intervalsByInputType{300, 300, 300};
    /** Movement needed before a press can become anything else. */
    double minMoveMm = 5.0;
    /** Path length at which the distance score of a swipe reaches 1. */
    double swipeDistanceMm = 30.0;
    /** Speed at which the speed score of a horizontal swipe reaches 1; half of it vertically. */
    double swipeSpeedMm = 200.0;
    /** Change of a pointer's distance from the centre beyond which it pinches. */
    double pinchMm = 5.0;

private:
    void clickSequenceStarted (const ConsecutiveClickAggregator::ClickEvent&) override;
    void trackStarted (MouseTracker&, const MouseTracker::Track&) override;
    void trackChanged (MouseTracker&, const MouseTracker::Track&) override;
    void tapStarted (MultiFingerTapAggregator&, int numFingers, const MouseTracker::Track&) override;
    void tapFinished (MultiFingerTapAggregator&, int numFingers, const MouseTracker::Track&) override;
    void timerCallback() override;

    void classify();
    void updatePointerPositions();
    void reset();

    bool enabled = true;
    juce::ListenerList<Listener> listeners;
    ConsecutiveClickAggregator clickAggregator;
    MouseTracker tracker;
    MultiFingerTapAggregator tapAggregator;
    Gesture gesture;
    int direction = 0;
    int pinchAxis = 0;
    double zoomFactor = 1.0;
    juce::int64 lastTimeMs = 0;
    juce::int64 startTimeMs = 0;
    // One counter per gesture type and a sixth that is counted but never chosen.
    std::array<juce::int64, 6> typeTimesMs{};

    JUCE_DECLARE_NON_COPYABLE (TouchGestureRecognizer)
};

} // namespace ostrel
