#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/**
    A thread pool that is never left with a thread to kill. The framework's pool, when it goes, gives
    its running jobs five seconds and then each of its threads half a second to end, and kills a thread
    that is late; a killed thread leaves its locks held and aborts the program while it unwinds. On a
    loaded machine an idle thread can miss that half second. This pool, when it goes, interrupts every
    job and waits for the running ones, then has each thread end itself and waits for it, all without a
    time-out, so the framework finds nothing left to stop.

    Its jobs must therefore end when told to (shouldExit, or the cancellation token they hold). The wait
    for the threads is short: each one only has to finish the job that tells it to end.
*/
class JoiningThreadPool final : public juce::ThreadPool
{
public:
    using juce::ThreadPool::ThreadPool;

    ~JoiningThreadPool();

    /** The processors this process may run on (its affinity, which `taskset` narrows), at least one: the
        framework's processor count is the machine's, which makes a pinned process's threads outnumber
        its processors. Read on the thread that starts the process, whose affinity its threads inherit. */
    static int getUsableProcessorCount();

    JoiningThreadPool (const JoiningThreadPool&) = delete;
    JoiningThreadPool& operator= (const JoiningThreadPool&) = delete;

private:
    void endThreads();
};

} // namespace ostrel
