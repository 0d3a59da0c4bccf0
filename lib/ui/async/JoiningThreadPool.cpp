#include "JoiningThreadPool.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>
#include <sched.h>

namespace ostrel
{

JoiningThreadPool::~JoiningThreadPool()
{
    endThreads();
}

JoiningThreadPool::JobToFinish::JobToFinish (std::function<void()> workToRun)
    : juce::ThreadPoolJob ("Job to finish"), work (std::move (workToRun))
{
}

juce::ThreadPoolJob::JobStatus JoiningThreadPool::JobToFinish::runJob()
{
    work();
    return jobHasFinished;
}

bool JoiningThreadPool::drain (int milliseconds)
{
    struct Droppable final : juce::ThreadPool::JobSelector
    {
        bool isJobSuitable (juce::ThreadPoolJob* job) override
        {
            return dynamic_cast<JobToFinish*> (job) == nullptr;
        }
    } droppable;
    if (!removeAllJobs (true, milliseconds, &droppable))
        return false;

    // Only jobs to finish are left, if any: each is waited for in turn, all within the time.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    for (;;)
    {
        juce::ThreadPoolJob* left = nullptr;
        if (getNumJobs() > 0)
            left = getJob (0);
        if (left == nullptr)
            return getNumJobs() == 0;
        const auto now = juce::Time::getMillisecondCounter();
        // (The pointer is only compared with the pool's jobs: one that has ended and gone is not there.)
        if (now >= end || !waitForJobToFinish (left, static_cast<int> (end - now)))
            return false;
    }
}

int JoiningThreadPool::getUsableProcessorCount()
{
    cpu_set_t processors;
    CPU_ZERO (&processors);
    if (sched_getaffinity (0, sizeof (processors), &processors) != 0)
        return std::max (1, juce::SystemStats::getNumCpus());
    return std::max (1, CPU_COUNT (&processors));
}

void JoiningThreadPool::endThreads()
{
    // Running jobs are told to stop and waited for as long as they take: one that is cut off has left
    // its work half done, and a killed thread ends the program.
    removeAllJobs (true, -1);

    // A thread checks whether it should exit after each job, so one that runs an ending job takes no
    // other: with one ending job per thread, every thread runs exactly one.
    struct Ending
    {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<juce::Thread*> threads;
    };
    const auto ending = std::make_shared<Ending>();
    const auto count = static_cast<size_t> (getNumThreads());
    for (size_t i = 0; i < count; ++i)
        addJob (
            [ending]
            {
                auto* thread = juce::Thread::getCurrentThread();
                thread->signalThreadShouldExit();
                const std::lock_guard<std::mutex> guard (ending->lock);
                ending->threads.push_back (thread);
                ending->changed.notify_all();
            });

    {
        std::unique_lock<std::mutex> guard (ending->lock);
        ending->changed.wait (guard, [&] { return ending->threads.size() == count; });
    }

    // Each thread now only leaves its loop; the pool's own stop then finds none of them running.
    for (auto* thread : ending->threads)
        thread->waitForThreadToExit (-1);
}

} // namespace ostrel
