/*
 * Turns raw mouse events into click sequences and reports each press late, once its click count is
 * settled. A press either joins a nearby open sequence or opens a new one with its own timer;
 * drags and releases find their sequence through the position where the button went down. The
 * press goes out when the timer fires, when a drag begins or when a release reaches the largest
 * count, and within a sequence it comes before any drag or release. A sequence lives in
 * pendingMouseDowns until finish() takes it out and reports the release.
 */
#include "ConsecutiveClickAggregator.h"

#include "Millimetres.h"

namespace ostrel
{

// One open sequence. Its timer runs while more clicks may still join; once the timer has stopped
// and the press has been sent, only the release is awaited.
class ConsecutiveClickAggregator::PendingMouseDown : public juce::Timer
{
public:
    explicit PendingMouseDown (ConsecutiveClickAggregator& o) : owner (o) {}
    ~PendingMouseDown() override { stopTimer(); }

    void timerCallback() override
    {
        stopTimer();
        owner.sendDownOnce (*this);
        // With the button still held there is no release to report, so the sequence stays open and
        // mouseUp() finishes it.
        if (upEvent != nullptr)
            owner.finish (*this); // deletes this
    }

    ConsecutiveClickAggregator& owner;
    int numClicks = 1;
    std::unique_ptr<juce::MouseEvent> downEvent;
    juce::Component::SafePointer<juce::Component> component;
    juce::Point<int> screenDownPosition;
    bool downSent = false;
    std::unique_ptr<juce::MouseEvent> upEvent;
    juce::Point<int> screenUpPosition;
};

ConsecutiveClickAggregator::ConsecutiveClickAggregator (int maxClicksToUse) : maxClicks (maxClicksToUse) {}

// Open sequences are deleted without being reported.
ConsecutiveClickAggregator::~ConsecutiveClickAggregator() = default;

void ConsecutiveClickAggregator::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener); // ListenerList ignores duplicates
}

void ConsecutiveClickAggregator::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

juce::Point<int> ConsecutiveClickAggregator::toScreen (const juce::MouseEvent& e, juce::Point<float> local)
{
    if (e.eventComponent == nullptr)
        return local.roundToInt();
    return e.eventComponent->localPointToGlobal (local).roundToInt();
}

juce::MouseEvent ConsecutiveClickAggregator::withClickCount (const juce::MouseEvent& e, int n)
{
    // The click count cannot be changed on an existing event, so a new one is built from its
    // parts.
    return juce::MouseEvent (e.source, e.position.roundToInt().toFloat(), e.mods, e.pressure, e.orientation,
                             e.rotation, e.tiltX, e.tiltY, e.eventComponent, e.originalComponent, e.eventTime,
                             e.mouseDownPosition.roundToInt().toFloat(), e.mouseDownTime, n,
                             e.mouseWasDraggedSinceMouseDown());
}

ConsecutiveClickAggregator::PendingMouseDown*
ConsecutiveClickAggregator::findSequence (const juce::MouseEvent& e) const
{
    // The press position is used even for drags and releases, so a pointer that has moved far away
    // still finds its sequence.
    const auto p = toScreen (e, e.mouseDownPosition);
    const int limit = juce::roundToInt (millimetresToPixels (maxDistanceMm, p));

    PendingMouseDown* best = nullptr;
    int bestDistance = std::numeric_limits<int>::max();
    for (auto* pending : pendingMouseDowns)
    {
        // Skips sequences whose component has been deleted, that began after this event, or that
        // come from another input type, so touch and mouse do not mix.
        if (pending->component == nullptr || e.eventTime < pending->downEvent->eventTime ||
            e.source.getType() != pending->downEvent->source.getType())
            continue;

        // The distance is cut to whole pixels and must be below the limit: with a limit of 40,
        // 39.9 joins and 40 does not. The nearest sequence wins, and the earlier one on a tie.
        const int d = static_cast<int> (p.getDistanceFrom (pending->screenDownPosition));
        if (d < limit && d < bestDistance)
        {
            best = pending;
            bestDistance = d;
        }
    }
    return best;
}

void ConsecutiveClickAggregator::sendDownOnce (PendingMouseDown& pending)
{
    if (pending.downSent)
        return;
    // Set before the listeners run, so a nested call cannot send the press twice.
    pending.downSent = true;
    const ClickEvent c{*pending.downEvent, pending.component, pending.screenDownPosition,
                       pending.screenDownPosition};
    listeners.call ([&c] (Listener& l) { l.mouseDown (c); });
}

void ConsecutiveClickAggregator::finish (PendingMouseDown& pending)
{
    // Taken out of the list before anyone hears of it, so a listener reacting to the release
    // never finds the closed sequence.
    std::unique_ptr<PendingMouseDown> owned (
        pendingMouseDowns.removeAndReturn (pendingMouseDowns.indexOf (&pending)));
    // The local pointer now owns the sequence and deletes it on return, so callers must not touch
    // it after finish().
    owned->stopTimer();
    const ClickEvent c{*owned->upEvent, owned->component, owned->screenDownPosition, owned->screenUpPosition};
    listeners.call ([&c] (Listener& l) { l.mouseUp (c); });
}

void ConsecutiveClickAggregator::mouseDown (const juce::MouseEvent& e)
{
    if (auto* pending = findSequence (e))
    {
        // The timer keeps running from the first press; nobody is told yet.
        ++pending->numClicks;
        // The stored press becomes the latest one, but screenDownPosition stays at the first, so
        // later presses are measured from there. Clearing the old release marks the button as down
        // again.
        pending->downEvent = std::make_unique<juce::MouseEvent> (withClickCount (e, pending->numClicks));
        pending->component = e.eventComponent;
        pending->upEvent.reset();
        return;
    }

    auto pending = std::make_unique<PendingMouseDown> (*this);
    pending->downEvent = std::make_unique<juce::MouseEvent> (withClickCount (e, 1));
    pending->component = e.eventComponent;
    pending->screenDownPosition = toScreen (e, e.position.roundToInt().toFloat());
    // An interval of zero or less becomes 1 ms.
    pending->startTimer (juce::jmax (1, clickIntervalMs));
    pendingMouseDowns.add (pending.release());

    const ClickEvent c{e, e.eventComponent, toScreen (e, e.mouseDownPosition),
                       toScreen (e, e.position.roundToInt().toFloat())};
    listeners.call ([&c] (Listener& l) { l.clickSequenceStarted (c); });
}

void ConsecutiveClickAggregator::mouseDrag (const juce::MouseEvent& e)
{
    auto* pending = findSequence (e);
    // Small movements that JUCE does not yet count as a drag are ignored, so a shaky click can
    // still grow into a double click.
    if (pending == nullptr || !e.mouseWasDraggedSinceMouseDown())
        return;

    // A drag rules out further clicks. With the timer stopped, mouseUp() will finish the sequence
    // at once.
    pending->stopTimer();
    sendDownOnce (*pending);

    // A listener may have closed the sequence while hearing of the press.
    if (!pendingMouseDowns.contains (pending))
        return;

    const ClickEvent c{withClickCount (e, pending->numClicks), pending->component,
                       pending->screenDownPosition, toScreen (e, e.position)};
    listeners.call ([&c] (Listener& l) { l.mouseDrag (c); });
}

void ConsecutiveClickAggregator::mouseUp (const juce::MouseEvent& e)
{
    auto* pending = findSequence (e);
    if (pending == nullptr)
    {
        const ClickEvent c{e, e.eventComponent, toScreen (e, e.mouseDownPosition),
                           toScreen (e, e.position.roundToInt().toFloat())};
        listeners.call ([&c] (Listener& l) { l.mouseUp (c); });
        return;
    }

    pending->upEvent = std::make_unique<juce::MouseEvent> (withClickCount (e, pending->numClicks));
    pending->screenUpPosition = toScreen (e, e.position);

    // At the largest count there is nothing to wait for, so press and release go out together. If
    // the timer has already stopped, the press was sent earlier and only the release is left.
    // Otherwise the release is kept: with 300 ms and a maximum of 2, a single click released at 80
    // ms is reported at 300.
    if (pending->numClicks >= maxClicks)
        pending->timerCallback();
    else if (!pending->isTimerRunning())
        finish (*pending);
}

} // namespace ostrel
