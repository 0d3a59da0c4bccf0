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
