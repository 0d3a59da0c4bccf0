#include "AnimatedRange.h"

#include <algorithm>
#include <cmath>

namespace ostrel
{
namespace
{
std::int64_t wallClockMs()
{
    return juce::Time::currentTimeMillis();
}
} // namespace

AnimatedRange::AnimatedRange (double durationSeconds, int fps, Clock clockToUse)
    : duration (durationSeconds), framesPerSecond (fps),
      clock (clockToUse ? std::move (clockToUse) : Clock (wallClockMs))
{
}

AnimatedRange::~AnimatedRange()
{
    callback = nullptr;
    stopTimer();
}

void AnimatedRange::animateTo (Range newTarget, Range start)
{
    target = newTarget;
    from = current = start;

    if (target.getStart() == from.getStart() && target.getEnd() == from.getEnd())
        return;

    ++generation;
    const auto now = clock();
    startTimeMs = lastTickMs = now;
    endTimeMs = now + static_cast<std::int64_t> (duration * 1000.0);

    if (framesPerSecond > 0)
        startTimer (1000 / framesPerSecond);
    else
        stopTimer();
}

void AnimatedRange::animateTo (Range newTarget)
{
    animateTo (newTarget, current);
}

void AnimatedRange::jumpTo (Range value)
{
    ++generation;
    target = from = current = value;
    stopTimer();
    if (callback)
        callback (current);
}

void AnimatedRange::tick()
{
    const auto animation = generation;
    const auto now = clock();
    const auto elapsed = now - lastTickMs;
    lastTickMs = now;

    // A duration of zero or less has no progress to speak of: it is over at the first tick.
    const double span = static_cast<double> (endTimeMs - startTimeMs);
    const double progress = span > 0.0 ? static_cast<double> (now - startTimeMs) / span : 1.0;

    current = target;
    const bool finished = progress >= 1.0;
    if (finished)
    {
        stopTimer();
    }
    else
    {
        const double start = from.getStart() + (target.getStart() - from.getStart()) * progress;
        const double end = std::max (from.getEnd() + (target.getEnd() - from.getEnd()) * progress, start);
        current = Range (start, end);
    }

    if (callback)
        callback (current);

    // The next frame comes after as long as this one took; the framework runs timers at 1 ms at least.
    // (Unless the callback started another animation, which keeps the rate it was given.)
    if (!finished && animation == generation && isTimerRunning())
        startTimer (std::max (1, static_cast<int> (elapsed)));
}

} // namespace ostrel
