#pragma once

// Reports how many pointers (fingers) went down together and when all of them are up again. The
// finger count is reported a short window after the first finger, unless the tap is over by then.

#include "MouseTracker.h"

namespace ostrel
{

class MultiFingerTapAggregator : public juce::MouseListener,
                                 public MouseTracker::Listener,
                                 private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tapStarted (MultiFingerTapAggregator&, int /*numFingers*/, const MouseTracker::Track&) {}
        virtual void tapFinished (MultiFingerTapAggregator&, int /*numFingers*/, const MouseTracker::Track&)
        {
        }
    };

    explicit MultiFingerTapAggregator (int maxClicks);
    ~MultiFingerTapAggregator() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void setClickIntervalMs (int ms) { clickAggregator.clickIntervalMs = ms; }

    void mouseDown (const juce::MouseEvent& e) override { clickAggregator.mouseDown (e); }
    void mouseDrag (const juce::MouseEvent& e) override { clickAggregator.mouseDrag (e); }
    void mouseUp (const juce::MouseEvent& e) override { clickAggregator.mouseUp (e); }

    void trackStarted (MouseTracker&, const MouseTracker::Track&) override;
    void trackEnded (MouseTracker&, const MouseTracker::Track&) override;
    void allTracksEnded (MouseTracker&) override;

    /** How long after the first finger the finger count is reported. */
    int tapWindowMs = 100;

private:
    void timerCallback() override;
    void finishTap();

    ConsecutiveClickAggregator clickAggregator;
    MouseTracker tracker;
    juce::ListenerList<Listener> listeners;
    int numDown = 0;
    int numUp = 0;
    MouseTracker::Track downMerge;
    MouseTracker::Track upMerge;

    JUCE_DECLARE_NON_COPYABLE (MultiFingerTapAggregator)
};

} // namespace ostrel
