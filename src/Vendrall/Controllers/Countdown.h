#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>

namespace ostrel
{

/**
    Calls a function once a number of milliseconds has passed on a clock. A framework timer wakes it, so
    everything runs on the message thread; since that timer may wake early (it counts a new timer's first
    interval from its own last wake-up), every wake-up reads the clock and sleeps on for whatever is left.

    The clock is injectable so that tests can step it and call tick(); by default it is the framework's
    monotonic millisecond counter.
*/
class Countdown : private juce::Timer
{
public:
    /** Milliseconds on any fixed origin; only differences are used. */
    using Clock = std::function<std::int64_t()>;

    explicit Countdown (std::function<void()> onEnd, Clock clock = {});
    ~Countdown() override;

    /** Starts counting down from now; a running countdown starts over. */
    void start (int milliseconds);
    void stop();
    bool isRunning() const noexcept { return running; }

    /** Ends the countdown and calls the function when its time has come; the timer calls it, tests may
        call it directly. The function may start the countdown again, or delete it. */
    void tick();

private:
    void timerCallback() override { tick(); }

    std::function<void()> onEnd;
    const Clock clock;
    std::int64_t endMs = 0;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (Countdown)
};

} // namespace ostrel
