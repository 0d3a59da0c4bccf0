#pragma once

// The signals by which the system asks a program to end: SIGTERM (a logout, a system shutdown, a service
// manager, kill), SIGHUP (its terminal gone) and SIGINT (Ctrl+C in its terminal). Left to their default
// they ended the program at once, without its quit: the song's edits since the last automatic store and
// the settings were lost, and the next start took the run for a crash.

#include <juce_events/juce_events.h>

#include <functional>

namespace ostrel::Vendrall
{

/**
    While one lives, the first of these signals asks the program to quit as its quit key does: the handler
    only wakes the message thread, which logs the signal and asks for the quit. A second one while that
    quit runs ends the program at once, as the signal would have without us. Created and destroyed on the
    message thread, one at a time; the destructor gives the signals back to their default.
*/
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> requestQuit);
    ~QuitSignals();

    /** Whether the handlers are installed (false when the wake-up channel could not be made). */
    bool isWatching() const noexcept { return watching; }

private:
    void serve (int fd);

    std::function<void()> requestQuit;
    int wakeRead = -1;
    int wakeWrite = -1;
    bool watching = false;

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};

} // namespace ostrel::Vendrall
