#pragma once

#include <Vendrall/Application/CommandIds.h>
#include <ui/commands/Commands.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    Lets held arrow keys move the loop at most once per interval, whatever the key-repeat rate. It reads a
    monotonic millisecond counter, so a wall clock set back never stops scrolling.
*/
class ScrollThrottle
{
public:
    using Counter = std::function<std::int64_t()>;

    /** An empty counter reads the framework's monotonic one. */
    explicit ScrollThrottle (Counter counter = {});

    /** True (and remembered) when the first scroll, or when more than the interval has passed since the
        last one that went through. */
    bool tryScroll();

    static constexpr std::int64_t repeatIntervalMs = 50;

private:
    Counter counter;
    std::optional<std::int64_t> lastScrollTime;
};

/** Adds the main view's commands to the target in their fixed order. The throttle serves the two scroll
    commands and must outlive the target. */
void addMainViewCommands (CommandTarget& target, Application& application, ScrollThrottle& scrollThrottle);

} // namespace ostrel::Vendrall::Features::MainView
