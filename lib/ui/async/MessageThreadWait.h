#pragma once

#include <ui/async/CancellationToken.h>

#include <functional>

namespace ostrel
{

/**
    Runs the work on the message thread and waits for it, like callOnMessageThreadAndWait, but gives up
    waiting once the token's source is cancelled: the message thread may itself be waiting for that
    token to be released, and the two would otherwise wait for each other for ever.

    On the message thread the work runs inline. Returns true when the work ran; false when it did not
    (the post was refused, or the wait was given up before the work started, in which case it never
    runs). Once started, the work is waited for. What the work throws off the message thread is logged.
*/
bool callOnMessageThreadAndWaitUnlessCancelled (const std::function<void()>& work,
                                                const CancellationToken& token);

/** Waits for the event, giving up (false) once the token's source is cancelled. */
bool waitUnlessCancelled (juce::WaitableEvent& event, const CancellationToken& token);

/**
    A moment of a job at which a test of the built program pauses it until the job is cancelled (a quit,
    another song), to see what the job does with a cancel at exactly that moment: when the environment
    variable "VENDRALL_TEST_PAUSE_AT" names the moment, the job logs "Paused at " and the moment, waits for
    the cancel and goes on. Only tests set the variable; without it this does nothing.
*/
void pauseIfTestAsks (const char* moment, const CancellationToken& token);

} // namespace ostrel
