#include <plugins/PlugParameterChangeAndNotifyThread.h>

#include <plugins/ValueComparison.h>

#include <limits>

namespace ostrel
{

namespace
{
/** count / rate seconds in whole milliseconds, kept within 0..INT_MAX (a negative interval would mean
    waiting for ever). */
int pollIntervalMs (float rate, int count)
{
    jassert (rate > 0.0f && count >= 0);
    const double ms = static_cast<double> (static_cast<float> (count) / rate * 1000.0f);

    if (!(ms > 0.0))
        return 0;

    if (ms >= static_cast<double> (std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();

    return static_cast<int> (ms);
}
} // namespace

PlugParameterChangeAndNotifyThread::PlugParameterChangeAndNotifyThread()
    : PlugParameterChangeAndNotifyThread ([] (juce::Thread& observer, int ms) { observer.wait (ms); })
{
}

PlugParameterChangeAndNotifyThread::PlugParameterChangeAndNotifyThread (WaitBetweenPolls waitToUse)
    : juce::Thread ("ThreadedPluginParameterObserver"), waitBetweenPolls (std::move (waitToUse))
{
}

PlugParameterChangeAndNotifyThread::~PlugParameterChangeAndNotifyThread()
{
    stop();
}

void PlugParameterChangeAndNotifyThread::start (const juce::ReferenceCountedArray<PluginParameter>& toObserve,
                                                float rate, int count)
{
    stop();

    parameters.clear();
    lastValues.clear();

    for (auto* parameter : toObserve)
    {
        parameters.add (parameter);
        parameter->setObserved (true);
        lastValues.add (parameter->getValue());
    }

    intervalMs = pollIntervalMs (rate, count);
    startThread();
}

void PlugParameterChangeAndNotifyThread::stop()
{
    jassert (getCurrentThreadId() != getThreadId());

    // juce::Thread::stopThread kills a thread that overruns its time-out, which can leave a lock held;
    // this one is always waited for. The wait is short: the thread is woken from its interval.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void PlugParameterChangeAndNotifyThread::run()
{
    // A wake-up left over from an earlier stop would cut the first interval short.
    wait (0);

    while (!threadShouldExit())
    {
        for (int i = 0; i < parameters.size(); ++i)
        {
            const PluginParameter::Ptr parameter = parameters[i];
            if (parameter == nullptr)
                continue;

            // An index the snapshot does not reach yet compares with 0, and the value is appended.
            const float value = parameter->getValue();
            if (detail::sameToTwoDecimals (lastValues[i], value))
                continue;

            // A trigger that cannot be posted is withdrawn by the updater itself.
            parameter->triggerAsyncUpdate();
            lastValues.set (i, value);
        }

        if (threadShouldExit())
            break;

        waitBetweenPolls (*this, intervalMs);
    }

    for (auto* parameter : parameters)
        parameter->setObserved (false);

    parameters.clear();
    lastValues.clear();
}

} // namespace ostrel
