#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>

namespace ostrel
{

/**
    Moves a time range linearly from one value to another over a fixed wall-clock duration and reports
    every intermediate value, and finally the target itself, to a callback. The ticks come from a
    framework timer, so everything runs on the message thread.

    The clock is injectable so that an animation can be stepped in tests; by default it is the wall clock
    in milliseconds.
*/
class AnimatedRange : private juce::Timer
{
public:
    using Range = juce::Range<double>;
    /** Milliseconds on any fixed origin; only differences are used. */
    using Clock = std::function<std::int64_t()>;

    /** A duration of 0 or less finishes on the first tick; a frame rate of 0 or less never ticks. */
    AnimatedRange (double durationSeconds, int framesPerSecond, Clock clock = {});
    ~AnimatedRange() override;

    /** Starts a new animation from `from` to `target`. A target equal to the start at both ends reports
        nothing and leaves a running timer as it is. */
    void animateTo (Range target, Range from);
    /** The same, starting from the value last computed. */
    void animateTo (Range target);
    /** Ends any animation at `value` at once and reports it. */
    void jumpTo (Range value);

    Range getCurrentValue() const noexcept { return current; }
    Range getTarget() const noexcept { return target; }
    bool isAnimating() const noexcept { return isTimerRunning(); }
    /** The interval the timer runs at, 0 while it is stopped. */
    int getTickIntervalMs() const noexcept { return isTimerRunning() ? getTimerInterval() : 0; }

    /** One step of the animation; the timer calls it, tests may call it directly. */
    void tick();

    /** Called with the current value on every tick; may be empty. */
    std::function<void (Range)> callback;

private:
    void timerCallback() override { tick(); }

    const double duration;
    const int framesPerSecond;
    const Clock clock;
    Range target, from, current;
    std::int64_t startTimeMs = 0, endTimeMs = 0, lastTickMs = 0;
    unsigned generation = 0;

    JUCE_DECLARE_NON_COPYABLE (AnimatedRange)
};

} // namespace ostrel
