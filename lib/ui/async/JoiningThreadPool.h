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

    A drain (drain, at the quit) removes the jobs that have not started and interrupts the others, but
    leaves the jobs to finish (JobToFinish: work that must not be lost, which ends on its own) to run and
    waits for them as well.
*/
class JoiningThreadPool final : public juce::ThreadPool
{
public:
    using juce::ThreadPool::ThreadPool;

    ~JoiningThreadPool();

    /** A job that a drain leaves to run and waits for: it must end on its own, without being told. */
    class JobToFinish final : public juce::ThreadPoolJob
    {
    public:
        explicit JobToFinish (std::function<void()> work);
        JobStatus runJob() override;

    private:
        std::function<void()> work;
    };

    /**
        One step of a drain: removes every job that has not started but the jobs to finish, tells the
        running ones to end, and waits for the running ones (those to finish as well) at most the time
        given. True once no job at all is left. The caller serves the message loop between two steps, so
        that jobs that wait for it go on.
    */
    bool drain (int milliseconds);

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
