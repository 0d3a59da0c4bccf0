#include "Countdown.h"

#include <algorithm>
#include <limits>

namespace ostrel
{
namespace
{
std::int64_t monotonicMs()
{
    return static_cast<std::int64_t> (juce::Time::getMillisecondCounterHiRes());
}
} // namespace

Countdown::Countdown (std::function<void()> function, Clock clockToUse)
    : onEnd (std::move (function)), clock (clockToUse ? std::move (clockToUse) : Clock (monotonicMs))
{
}

Countdown::~Countdown()
{
    onEnd = nullptr;
    stopTimer();
}

void Countdown::start (int milliseconds)
{
    running = true;
    endMs = clock() + milliseconds;
    // The framework runs timers at 1 ms at least.
    startTimer (std::max (1, milliseconds));
}

void Countdown::stop()
{
    running = false;
    stopTimer();
}

void Countdown::tick()
{
    if (!running)
        return;

    const auto left = endMs - clock();
    if (left > 0)
    {
        startTimer (static_cast<int> (std::min<std::int64_t> (left, std::numeric_limits<int>::max())));
        return;
    }

    stop();
    // Last, and through a copy: the function may start the countdown again or delete it.
    if (auto function = onEnd)
        function();
}

} // namespace ostrel
