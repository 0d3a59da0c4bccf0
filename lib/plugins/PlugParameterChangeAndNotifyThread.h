#pragma once

#include <plugins/PluginParameter.h>

#include <juce_core/juce_core.h>

#include <functional>

namespace ostrel
{

/**
    Polls a set of parameters on a thread of its own ("ThreadedPluginParameterObserver") and, when a
    value has changed at the second decimal since the last poll, triggers that parameter's asynchronous
    notification, so that its listeners hear of changes on the message thread even when the values are
    written by a thread that must not post messages itself. Observed parameters post nothing of their
    own when set; when the thread ends they are unobserved again.

    The thread is created stopped; start it with a set of parameters, stop it (or destroy it) to end.
    Stopping never kills the thread: it is asked to exit, woken, and waited for.

    The thread lets go of its parameters when it ends; where it holds the last reference, the parameter
    is destroyed there. Stop it from the message thread (which cannot deliver the parameter's update
    meanwhile) or keep a reference of your own.
*/
class PlugParameterChangeAndNotifyThread : public juce::Thread
{
public:
    /** Runs between two polls on the observer thread: returns when the interval is over or the thread
        was notified (stop notifies it). */
    using WaitBetweenPolls = std::function<void (juce::Thread& observer, int intervalMs)>;

    PlugParameterChangeAndNotifyThread();
    /** With another way of waiting between polls: tests step the polls themselves. */
    explicit PlugParameterChangeAndNotifyThread (WaitBetweenPolls waitBetweenPolls);
    ~PlugParameterChangeAndNotifyThread() override;

    /**
        Observes the given parameters, polling every count / rate seconds (truncated to whole
        milliseconds), e.g. once per block of `count` samples at `rate` samples per second. A running
        thread is stopped first, so that the set never changes under the poll.
    */
    void start (const juce::ReferenceCountedArray<PluginParameter>& parametersToObserve, float rate,
                int count);

    /** Asks the thread to exit, wakes it and waits until it has ended. */
    void stop();

    void run() override;

private:
    juce::ReferenceCountedArray<PluginParameter> parameters;
    juce::Array<float> lastValues;
    int intervalMs = 1000;
    WaitBetweenPolls waitBetweenPolls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlugParameterChangeAndNotifyThread)
};

} // namespace ostrel
