/*
 * Turns presses, drags and releases into one track per pointer and tells listeners about each
 * change. Raw mouse events are wrapped as click events first, so both kinds of input run through
 * the same three handlers. A press appends a track; later events find theirs by input type, press
 * time and press position. Released tracks stay in the list until no pointer is down, so the
 * merged track covers every finger of the gesture, and only then is the list cleared.
 */
#include "MouseTracker.h"

#include "Millimetres.h"

#include <cmath>

namespace ostrel
{

namespace
{
// A pause longer than this with no movement means the pointer stands still.
constexpr double stillPauseSeconds = 0.2;
// Slack between a drag's press position and the track's first sample, in pixels.
constexpr int sameStartPixels = 2;
} // namespace

// A zero step would come out as left, so it has to be filtered out first, as addSample does.
int MouseTracker::directionOf (juce::Point<int> step)
{
    if (std::abs (step.x) < std::abs (step.y))
        return step.y > 0 ? down : up;
    return step.x > 0 ? right : left;
}

int MouseTracker::Track::getDominantDirection() const
{
    // Slot 0 stands for no direction and wins when nothing has moved. On a tie the lower index
    // wins, so 10 px up and 10 px left give up.
    int best = 0;
    for (int i = 1; i < 5; ++i)
        if (directionDistances[(size_t)i] > directionDistances[(size_t)best])
            best = i;
    return best;
}

juce::Point<int> MouseTracker::Track::latestPosition() const
{
    return samples.empty() ? juce::Point<int>() : samples.back().position;
}

// The whole path is converted with the density at its latest position, even if it began on another
// display.
double MouseTracker::Track::getDistanceMm() const
{
    return pixelsToMillimetres (totalDistance, latestPosition());
}

double MouseTracker::Track::getSpeedMm() const
{
    return pixelsToMillimetres (speed, latestPosition());
}

double MouseTracker::Track::getAverageSpeedMm() const
{
    const auto ms = getDurationMs();
    if (ms == 0)
        return 0.0;
    return pixelsToMillimetres (totalDistance / (static_cast<double> (ms) * 0.001), latestPosition());
}

// Counts up to the last stored sample, and standing still stores none, so a pause at the end
// neither lengthens the duration nor lowers the average speed.
juce::int64 MouseTracker::Track::getDurationMs() const
{
    return samples.empty() ? 0 : samples.back().timeMs - samples.front().timeMs;
}

juce::int64 MouseTracker::Track::getLatestTimeMs() const
{
    return samples.empty() ? 0 : samples.back().timeMs;
}

void MouseTracker::Track::addSample (Sample s)
{
    if (samples.empty())
    {
        samples.push_back (s);
        return;
    }

    const auto& last = samples.back();
    const double step = last.position.getDistanceFrom (s.position);
    totalDistance += step;
    const double dt = static_cast<double> (s.timeMs - last.timeMs) * 0.001;

    // A still sample is not stored, so dt keeps growing from the last movement: the speed drops to
    // zero once more than 0.2 s have passed since then, not since the last event.
    if (!(step > 0.0))
    {
        if (dt > stillPauseSeconds && step == 0.0)
            speed = 0.0;
        return;
    }

    lastDirection = directionOf (s.position - last.position);
    directionDistances[(size_t)lastDirection] += step;
    // Movement with an equal or earlier time stamp still counts as distance but leaves the speed
    // as it was, which avoids a division by zero.
    if (dt > 0.0)
        speed = step / dt;

    if (keepAllSamples)
        samples.push_back (s);
    else
        samples.back() = s;
}

// Running mean: (mean + t / n) * n / (n + 1) equals (n * mean + t) / (n + 1), so callers must pass
// n = 0, 1, 2 and so on without gaps. Distances 10, 20 and 60 give 10, then (10 + 20) / 2 = 15,
// then (15 + 30) * 2 / 3 = 30. Positions are cut to whole pixels on the way, so they can drift
// slightly from the exact mean.
void MouseTracker::Track::merge (const Track& t, int n)
{
    if (n < 1)
    {
        *this = t;
        return;
    }

    const double e = 1.0 / n;
    const double f = static_cast<double> (n) / (n + 1);

    numClicks = juce::jmax (numClicks, t.numClicks);
    mods = mods.withFlags (t.mods.getRawFlags());
    released = released && t.released;
    totalDistance = (totalDistance + e * t.totalDistance) * f;
    speed = (speed + e * t.speed) * f;

    Sample first, latest;
    // With no start of its own it takes the other track's time, since the default of 0 would win
    // the jmin below.
    if (samples.empty())
        first.timeMs = t.samples.empty() ? 0 : t.samples.front().timeMs;
    else
    {
        first = samples.front();
        latest = samples.back();
    }

    const auto addScaled = [e] (juce::Point<int> a, juce::Point<int> b)
    { return juce::Point<int> (a.x + static_cast<int> (b.x * e), a.y + static_cast<int> (b.y * e)); };

    if (!t.samples.empty())
    {
        first.position = addScaled (first.position, t.samples.front().position);
        first.timeMs = juce::jmin (first.timeMs, t.samples.front().timeMs);
        latest.position = addScaled (latest.position, t.samples.back().position);
        latest.timeMs = juce::jmax (latest.timeMs, t.samples.back().timeMs);
    }
    first.position = {static_cast<int> (first.position.x * f), static_cast<int> (first.position.y * f)};
    latest.position = {static_cast<int> (latest.position.x * f), static_cast<int> (latest.position.y * f)};
    samples = {first, latest};

    // Both are read before the loop mixes the distances. Once the result is none it stays none
    // through later merges, because a track with a direction disagrees with it again.
    const int mine = getDominantDirection();
    const int theirs = t.getDominantDirection();
    for (size_t i = 0; i < directionDistances.size(); ++i)
        directionDistances[i] = (directionDistances[i] + e * t.directionDistances[i]) * f;
    lastDirection = getDominantDirection();
    // Pointers that disagree on their direction have none in common.
    if (mine != theirs)
        directionDistances = {1.0, 0.0, 0.0, 0.0, 0.0};
}

void MouseTracker::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void MouseTracker::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

int MouseTracker::getNumActiveTracks() const
{
    return static_cast<int> (
        std::count_if (tracks.begin(), tracks.end(), [] (const Track& t) { return !t.released; }));
}

MouseTracker::Track MouseTracker::getMergedTrack() const
{
    Track merged;
    // These two settings last only when there are no tracks, since merging track 0 replaces the
    // whole object.
    merged.keepAllSamples = keepAllSamples;
    merged.released = true;
    for (size_t i = 0; i < tracks.size(); ++i)
        merged.merge (tracks[i], static_cast<int> (i));
    return merged;
}

ConsecutiveClickAggregator::ClickEvent MouseTracker::rawClickEvent (const juce::MouseEvent& e)
{
    return {e, e.eventComponent, ConsecutiveClickAggregator::toScreen (e, e.mouseDownPosition),
            ConsecutiveClickAggregator::toScreen (e, e.position.roundToInt().toFloat())};
}

void MouseTracker::mouseDown (const juce::MouseEvent& e)
{
    mouseDown (rawClickEvent (e));
}
void MouseTracker::mouseDrag (const juce::MouseEvent& e)
{
    mouseDrag (rawClickEvent (e));
}
void MouseTracker::mouseUp (const juce::MouseEvent& e)
{
    mouseUp (rawClickEvent (e));
}

int MouseTracker::findTrack (const ConsecutiveClickAggregator::ClickEvent& c) const
{
    // The first sample of a track holds the press time and position, so every later event of that
    // press must carry the same two to be matched.
    const auto downTime = c.event.mouseDownTime.toMilliseconds();
    const int inputType = static_cast<int> (c.event.source.getType());
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& t = tracks[i];
        if (t.released || t.samples.empty() || t.inputType != inputType ||
            t.samples.front().timeMs != downTime)
            continue;
        // The distance is cut to whole pixels, so an offset of (2, 2), 2.83 px, still matches and
        // one of 3 px does not.
        if (static_cast<int> (t.samples.front().position.getDistanceFrom (c.screenDownPosition)) <=
            sameStartPixels)
            return static_cast<int> (i);
    }
    return -1;
}

void MouseTracker::mouseDown (const ConsecutiveClickAggregator::ClickEvent& c)
{
    Track t;
    t.inputType = static_cast<int> (c.event.source.getType());
    t.numClicks = c.event.getNumberOfClicks();
    t.mods = c.event.mods;
    t.component = c.component;
    t.keepAllSamples = keepAllSamples;
    const Track::Sample first{c.event.eventTime.toMilliseconds(), c.screenDownPosition};
    t.samples.push_back (first);
    // Start and latest need separate entries: addSample overwrites the last one, and with a single
    // entry it would destroy the start that findTrack and the duration rely on.
    if (!keepAllSamples)
        t.samples.push_back (first);

    tracks.push_back (std::move (t));
    // Copied so that listeners changing the tracker cannot pull the track from under themselves.
    const Track started = tracks.back();
    listeners.call ([this, &started] (Listener& l) { l.trackStarted (*this, started); });
}

void MouseTracker::mouseDrag (const ConsecutiveClickAggregator::ClickEvent& c)
{
    const int i = findTrack (c);
    if (i < 0)
        return;
    tracks[(size_t)i].addSample ({c.event.eventTime.toMilliseconds(), c.screenPosition});
    const Track changed = tracks[(size_t)i];
    listeners.call ([this, &changed] (Listener& l) { l.trackChanged (*this, changed); });
}

void MouseTracker::mouseUp (const ConsecutiveClickAggregator::ClickEvent& c)
{
    const int i = findTrack (c);
    if (i < 0)
        return;
    auto& t = tracks[(size_t)i];
    t.addSample ({c.event.eventTime.toMilliseconds(), c.screenPosition});
    // Set before the listeners run, so the number of active tracks they can ask for no longer
    // includes this one.
    t.released = true;
    const Track ended = t;
    listeners.call ([this, &ended] (Listener& l) { l.trackEnded (*this, ended); });

    if (getNumActiveTracks() == 0 && !tracks.empty())
    {
        // The list is cleared only after this call, so listeners can still ask for the merged
        // track.
        listeners.call ([this] (Listener& l) { l.allTracksEnded (*this); });
        tracks.clear();
    }
}

} // namespace ostrel
