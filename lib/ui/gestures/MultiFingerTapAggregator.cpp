/*
 * Counts the fingers of a tap: the click aggregator feeds the tracker, whose track events are
 * merged into one track for the presses and one for the releases. A timer started by the first
 * finger closes the counting window and reports the start, unless the last release comes earlier
 * and reports only the end.
 */
#include "MultiFingerTapAggregator.h"

namespace ostrel
{

MultiFingerTapAggregator::MultiFingerTapAggregator (int maxClicks) : clickAggregator (maxClicks)
{
    clickAggregator.addListener (&tracker);
    tracker.addListener (this);
}

MultiFingerTapAggregator::~MultiFingerTapAggregator()
{
    stopTimer();
    tracker.removeListener (this);
    clickAggregator.removeListener (&tracker);
}

void MultiFingerTapAggregator::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void MultiFingerTapAggregator::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void MultiFingerTapAggregator::trackStarted (MouseTracker&, const MouseTracker::Track& track)
{
    downMerge.merge (track, numDown++);
    // Later fingers do not restart a running timer, so the window is measured from the first one.
    if (!isTimerRunning())
        startTimer (tapWindowMs);
}

void MultiFingerTapAggregator::trackEnded (MouseTracker&, const MouseTracker::Track& track)
{
    upMerge.merge (track, numUp++);
}

void MultiFingerTapAggregator::allTracksEnded (MouseTracker&)
{
    finishTap();
}

void MultiFingerTapAggregator::timerCallback()
{
    stopTimer();
    const auto merged = downMerge;
    const int fingers = numDown;
    listeners.call ([this, fingers, &merged] (Listener& l) { l.tapStarted (*this, fingers, merged); });
    if (tracker.getNumActiveTracks() == 0)
        finishTap();
}

void MultiFingerTapAggregator::finishTap()
{
    // Stopped first, so a tap that ends within the window gives tapFinished without a tapStarted.
    stopTimer();
    const auto merged = upMerge;
    const int fingers = numDown;
    listeners.call ([this, fingers, &merged] (Listener& l) { l.tapFinished (*this, fingers, merged); });
    numDown = 0;
    numUp = 0;
    downMerge = {};
    upMerge = {};
}

} // namespace ostrel
