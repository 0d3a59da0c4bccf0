/*
 * Feeds every pointer event to two aggregators side by side. The click aggregator drives the
 * tracker, whose track callbacks start the gesture and reclassify it with each movement; the tap
 * aggregator supplies the finger count and ends the gesture. Between these calls the state lives
 * in the gesture and in typeTimesMs, which collects the time spent in each type, and the type with
 * the most time is the one reported. After the end has been announced everything is cleared for
 * the next press.
 */
#include "TouchGestureRecognizer.h"

#include "Millimetres.h"

#include <stdexcept>

namespace ostrel
{

namespace
{
/** 0 up to half the reference, 1 from the reference on, linear between. */
double score (double value, double reference)
{
    // With a reference of 30 mm, 15 mm or less scores 0, 22.5 mm scores 0.5 and 30 mm or more
    // scores 1.
    return juce::jlimit (0.0, 1.0, (value - reference / 2.0) / (reference - reference / 2.0));
}

// Weighted sum of the speed and distance scores above which a movement is a swipe.
constexpr double swipeThreshold = 0.66;

template <typename Array> int indexOfLargest (const Array& a)
{
    // On a tie the lowest index wins, so counters that are all zero give 0, which is
    // Gesture::none.
    int best = 0;
    for (int i = 1; i < static_cast<int> (a.size()); ++i)
        if (a[(size_t)i] > a[(size_t)best])
            best = i;
    return best;
}
} // namespace

TouchGestureRecognizer::TouchGestureRecognizer (int maxClicks)
    : clickAggregator (maxClicks), tapAggregator (maxClicks)
{
    reset();
    clickAggregator.addListener (&tracker);
    clickAggregator.addListener (this);
    tracker.addListener (this);
    tapAggregator.addListener (this);
}

TouchGestureRecognizer::~TouchGestureRecognizer()
{
    // Stopped first, so that no long press is announced while the registrations below are undone.
    stopTimer();
    tapAggregator.removeListener (this);
    tracker.removeListener (this);
    clickAggregator.removeListener (this);
    clickAggregator.removeListener (&tracker);
}

void TouchGestureRecognizer::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void TouchGestureRecognizer::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

TouchGestureRecognizer::Gesture
TouchGestureRecognizer::getGestureRelativeTo (juce::Component* component) const
{
    // Works on a copy, so the stored gesture stays in screen coordinates and each listener can ask
    // for its own component. A null source tells getLocalPoint that the point is a screen
    // position.
    auto g = gesture;
    if (component != nullptr)
    {
        g.startPosition = component->getLocalPoint (nullptr, g.startPosition);
        g.position = component->getLocalPoint (nullptr, g.position);
        for (auto& p : g.pointerPositions)
            p = component->getLocalPoint (nullptr, p);
    }
    return g;
}

int TouchGestureRecognizer::getDominantType() const
{
    return indexOfLargest (typeTimesMs);
}

double TouchGestureRecognizer::getDominantTypeShare() const
{
    juce::int64 sum = 0;
    for (auto t : typeTimesMs)
        sum += t;
    // With nothing counted the share is 0 instead of a division by zero; 300 ms of drag beside 100
    // ms of none give 0.75.
    return sum == 0
               ? 0.0
               : static_cast<double> (typeTimesMs[(size_t)getDominantType()]) / static_cast<double> (sum);
}

bool TouchGestureRecognizer::isSingleDrag() const
{
    return gesture.type == Gesture::drag && gesture.numPointers == 1 && gesture.numClicks == 1;
}

bool TouchGestureRecognizer::isMoving() const
{
    return gesture.type == Gesture::drag || gesture.type == Gesture::swipe;
}

bool TouchGestureRecognizer::isSwipe (const MouseTracker::Track& track) const
{
    const bool horizontal =
        track.lastDirection == MouseTracker::left || track.lastDirection == MouseTracker::right;
    const double speedReference = swipeSpeedMm * (horizontal ? 1.0 : 0.5);
    double speed = track.getSpeedMm();
    if (speed == 0.0)
        speed = track.getAverageSpeedMm();
    // Both scores have to be good. With a full distance score the sum is 0.75 * s + 0.25, so s
    // must exceed about 0.55, which is 155 mm/s horizontally with the default reference. Speed
    // alone, with d at 0, reaches only 0.25.
    const double s = score (speed, speedReference);
    const double d = score (track.getDistanceMm(), swipeDistanceMm);
    return s * d * 0.5 + (s + d) * 0.25 > swipeThreshold;
}

bool TouchGestureRecognizer::hasMovedLessThanMinimum (const MouseTracker::Track& track) const
{
    return track.getDistanceMm() < minMoveMm;
}

int TouchGestureRecognizer::getAxis (const MouseTracker::Track& track)
{
    switch (track.getDominantDirection())
    {
    case MouseTracker::left:
    case MouseTracker::right:
        return 1;
    case MouseTracker::up:
    case MouseTracker::down:
        return 2;
    default:
        return 0;
    }
}

void TouchGestureRecognizer::mouseDown (const juce::MouseEvent& e)
{
    if (!enabled)
        return;
    const int inputType = static_cast<int> (e.source.getType());
    // Checked before either aggregator sees the press, so a rejected one leaves nothing half
    // started.
    if (inputType < 0 || inputType >= static_cast<int> (intervalsByInputType.size()))
        throw std::out_of_range ("TouchGestureRecognizer: unknown input type");
    const int interval = intervalsByInputType[(size_t)inputType];
    clickAggregator.clickIntervalMs = interval;
    tapAggregator.setClickIntervalMs (interval);
    clickAggregator.mouseDown (e);
    tapAggregator.mouseDown (e);
}

void TouchGestureRecognizer::mouseDrag (const juce::MouseEvent& e)
{
    if (!enabled)
        return;
    clickAggregator.mouseDrag (e);
    tapAggregator.mouseDrag (e);
}

void TouchGestureRecognizer::mouseUp (const juce::MouseEvent& e)
{
    if (!enabled)
        return;
    // The click aggregator goes first: this release may start the gesture there and end it in the
    // tap aggregator. The other way round, the end would be announced and the state reset before
    // the press had begun.
    clickAggregator.mouseUp (e);
    tapAggregator.mouseUp (e);
}

void TouchGestureRecognizer::clickSequenceStarted (const ConsecutiveClickAggregator::ClickEvent&)
{
    listeners.call ([this] (Listener& l) { l.pointerPressed (*this); });
}

void TouchGestureRecognizer::trackStarted (MouseTracker&, const MouseTracker::Track& track)
{
    gesture.numPointers = juce::jmax (gesture.numPointers, tracker.getNumTracks());
    updatePointerPositions();
    // A further pointer only raises the count and adds its position; type, start and times stay
    // those of the first.
    if (tracker.getNumTracks() != 1)
        return;

    gesture.type = Gesture::press;
    gesture.numClicks = track.numClicks;
    gesture.inputType = track.inputType;
    gesture.component = track.component;
    gesture.mods = track.mods;
    gesture.startPosition = gesture.position = track.samples.front().position;
    // One millisecond in advance makes press the dominant type until a movement is classified.
    typeTimesMs[Gesture::press] = 1;
    lastTimeMs = startTimeMs = track.samples.front().timeMs;
    listeners.call ([this] (Listener& l) { l.gestureChanged (*this); });
    // The long-press time starts here, when the press is decided, not when the finger went down.
    startTimer (intervalsByInputType[(size_t)juce::jlimit (0, 2, track.inputType)]);
}

void TouchGestureRecognizer::trackChanged (MouseTracker&, const MouseTracker::Track& track)
{
    // Pointers report in turn, so a track's latest time may lie before that of another; the
    // duration must not shrink.
    gesture.durationMs = juce::jmax (gesture.durationMs, track.getLatestTimeMs() - startTimeMs);
    classify();
    if (gesture.type != Gesture::press)
        listeners.call ([this] (Listener& l) { l.gestureChanged (*this); });
}

void TouchGestureRecognizer::timerCallback()
{
    // A JUCE timer repeats until stopped. A gesture that has turned into something else by now is
    // no long press.
    stopTimer();
    if (gesture.type != Gesture::press)
        return;
    gesture.isLongPress = true;
    listeners.call ([this] (Listener& l) { l.longPressed (*this); });
}

void TouchGestureRecognizer::tapStarted (MultiFingerTapAggregator&, int numFingers,
                                         const MouseTracker::Track&)
{
    gesture.numPointers = numFingers;
}

void TouchGestureRecognizer::tapFinished (MultiFingerTapAggregator&, int, const MouseTracker::Track&)
{
    stopTimer();
    // Told before the reset, so listeners can still read the final type, zoom and positions.
    listeners.call ([this] (Listener& l) { l.gestureEnded (*this); });
    reset();
}

void TouchGestureRecognizer::reset()
{
    // The two time stamps are left alone, as trackStarted sets them with the first track of a
    // gesture.
    gesture = {};
    direction = 0;
    pinchAxis = 0;
    zoomFactor = 1.0;
    typeTimesMs.fill (0);
}

void TouchGestureRecognizer::updatePointerPositions()
{
    gesture.pointerPositions.clearQuick();
    for (const auto& track : tracker.getTracks())
        if (!track.released && !track.samples.empty())
            gesture.pointerPositions.add (track.samples.back().position);
}

void TouchGestureRecognizer::classify()
{
    const auto& tracks = tracker.getTracks();
    if (tracks.empty())
        return;
    updatePointerPositions();

    if (getDominantType() == Gesture::press)
    {
        const bool anyMoved =
            std::any_of (tracks.begin(), tracks.end(),
                         [this] (const MouseTracker::Track& t) { return !hasMovedLessThanMinimum (t); });
        // lastTimeMs stays as it is, so the time spent resting goes to the first type found later.
        // A press at 0 ms that first moves far enough at 300 ms gives drag 300 against 1 for
        // press.
        if (!anyMoved)
            return;
    }

    // Fingers moving in parallel give their common centre a direction; fingers moving against each
    // other cancel out and leave it without one, which leads to the pinch test.
    MouseTracker::Track centre;
    for (size_t i = 0; i < tracks.size(); ++i)
        centre.merge (tracks[i], static_cast<int> (i));

    int c = Gesture::none;
    if (const int common = centre.getDominantDirection(); common != MouseTracker::none)
    {
        direction = common;
        c = Gesture::swipe;
        for (const auto& t : tracks)
            if (!isSwipe (t))
            {
                c = Gesture::drag;
                break;
            }
    }
    else
    {
        int axis = getAxis (tracks.front());
        const auto centreStart = centre.samples.front().position;
        const auto& firstTrack = tracks.front();
        // Starting at 1 keeps the division below defined when the fingers start on the same pixel.
        // Start distance 203 and end distance 298 give 299 / 204, a zoom of about 1.47.
        double spreadStart = 1.0, spreadEnd = 1.0;
        bool anyPinching = false;
        for (const auto& t : tracks)
        {
            const int startDistance =
                static_cast<int> (t.samples.front().position.getDistanceFrom (centreStart));
            const int endDistance =
                static_cast<int> (t.samples.back().position.getDistanceFrom (centreStart));
            const double change =
                pixelsToMillimetres (endDistance - startDistance, t.samples.back().position);
            if (std::abs (change) > pinchMm)
            {
                anyPinching = true;
                spreadStart += static_cast<int> (
                    t.samples.front().position.getDistanceFrom (firstTrack.samples.front().position));
                spreadEnd += static_cast<int> (
                    t.samples.back().position.getDistanceFrom (firstTrack.samples.back().position));
                if (getAxis (t) != axis)
                    axis = 0;
            }
        }
        c = anyPinching ? Gesture::pinch : Gesture::none;
        zoomFactor = anyPinching ? spreadEnd / spreadStart : 1.0;
        pinchAxis = axis;
    }

    juce::int64 t = lastTimeMs;
    bool first = true;
    for (const auto& track : tracks)
    {
        t = first ? track.getLatestTimeMs() : juce::jmax (t, track.getLatestTimeMs());
        first = false;
    }
    typeTimesMs[(size_t)c] += t - lastTimeMs;
    // Once another type has overtaken it, press loses its time, so the gesture cannot fall back to
    // a press.
    if (getDominantType() != Gesture::press)
        typeTimesMs[Gesture::press] = 0;
    lastTimeMs = t;

    // The two types hand over at once instead of waiting to outweigh each other. After 400 ms of
    // drag, a first swipe step of 10 ms leaves swipe at 20 and drag at 0; a later drag step
    // inherits all the swipe time.
    if (c == Gesture::drag)
    {
        typeTimesMs[Gesture::drag] += typeTimesMs[Gesture::swipe];
        typeTimesMs[Gesture::swipe] = 0;
    }
    else if (c == Gesture::swipe)
    {
        typeTimesMs[Gesture::swipe] *= 2;
        typeTimesMs[Gesture::drag] = 0;
    }

    gesture.type = static_cast<Gesture::Type> (getDominantType());
    gesture.position = centre.samples.back().position;
}

} // namespace ostrel
