#include <ui/async/AffinityTestSupport.h>
#include <ui/async/JoiningThreadPool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using ostrel::JoiningThreadPool;

/** Keeps what the framework logs while it is installed. */
struct RecordingLogger final : juce::Logger
{
    RecordingLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~RecordingLogger() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }
    juce::String text()
    {
        const juce::ScopedLock sl (lock);
        return lines.joinIntoString ("\n");
    }

    juce::Logger* const previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};

// The framework's pool gives running jobs 5000 ms and then each thread 500 ms before it kills one; a
// job held a while past both is one that the framework's pool would have had killed.
constexpr int pastTheFrameworksWaitsMs = 5000 + 500 + 1000;

TEST (JoiningThreadPool, AJobThatOutlastsTheFrameworksWaitsIsWaitedForAndNoThreadIsKilled)
{
    RecordingLogger logger;
    auto pool = std::make_unique<JoiningThreadPool> (2);

    juce::WaitableEvent stubbornStarted, politeStarted, release;
    std::atomic<bool> stubbornFinished{false}, politeInterrupted{false}, queuedRan{false};
    pool->addJob (
        [&]
        {
            stubbornStarted.signal();
            release.wait (-1); // deaf to the interruption, as a job in a long system call is
            stubbornFinished = true;
        });
    pool->addJob (
        [&]
        {
            politeStarted.signal();
            while (!juce::ThreadPoolJob::getCurrentThreadPoolJob()->shouldExit())
                juce::Thread::sleep (1);
            politeInterrupted = true;
        });
    ASSERT_TRUE (stubbornStarted.wait (-1) && politeStarted.wait (-1));
    pool->addJob ([&] { queuedRan = true; }); // both threads are busy: it waits in the queue

    std::atomic<bool> destroyed{false};
    std::thread destroyer (
        [&]
        {
            pool = nullptr;
            destroyed = true;
        });
    juce::Thread::sleep (pastTheFrameworksWaitsMs);
    EXPECT_FALSE (destroyed.load());
    release.signal();
    destroyer.join();

    EXPECT_TRUE (stubbornFinished.load());
    EXPECT_TRUE (politeInterrupted.load());
    EXPECT_FALSE (queuedRan.load());
    EXPECT_FALSE (logger.text().contains ("killing thread")) << logger.text();
}

TEST (JoiningThreadPool, PoolsOfAnySizeEndIdleOrWithMoreJobsThanThreads)
{
    RecordingLogger logger;
    for (const int threads : {1, 2, 3, 8, 17})
    {
        for (const int jobs : {0, 1, threads, 3 * threads})
        {
            std::atomic<int> started{0}, ended{0};
            {
                JoiningThreadPool pool (threads);
                for (int i = 0; i < jobs; ++i)
                    pool.addJob (
                        [&]
                        {
                            ++started;
                            while (!juce::ThreadPoolJob::getCurrentThreadPoolJob()->shouldExit())
                                juce::Thread::sleep (1);
                            ++ended;
                        });
            }
            // Every job that started was told to stop and waited for; the rest were dropped unrun.
            EXPECT_EQ (ended.load(), started.load()) << threads << " threads, " << jobs << " jobs";
        }
    }
    EXPECT_FALSE (logger.text().contains ("killing thread")) << logger.text();
}

/** A drain, as the quit runs it, drops what has not started and interrupts what runs, but leaves a job to
    finish to run, even one still waiting behind the others in the queue, and is over only once it has
    ended too. */
TEST (JoiningThreadPool, ADrainDropsWhatWaitsInterruptsWhatRunsAndFinishesTheJobsToFinish)
{
    JoiningThreadPool pool (1);
    juce::WaitableEvent busyStarted;
    std::atomic<bool> busyInterrupted{false}, droppedRan{false}, finishedRan{false};
    pool.addJob (
        [&]
        {
            busyStarted.signal();
            while (!juce::ThreadPoolJob::getCurrentThreadPoolJob()->shouldExit())
                juce::Thread::sleep (1);
            busyInterrupted = true;
        });
    ASSERT_TRUE (busyStarted.wait (-1));
    // Both wait behind the busy job on the pool's one thread.
    pool.addJob ([&] { droppedRan = true; });
    pool.addJob (new JoiningThreadPool::JobToFinish (
                     [&]
                     {
                         // Never told to end: it is not asked whether it should.
                         EXPECT_FALSE (juce::ThreadPoolJob::getCurrentThreadPoolJob()->shouldExit());
                         finishedRan = true;
                     }),
                 true);

    // A step that is not over yet returns false; the caller goes on until one is.
    while (!pool.drain (10))
    {
    }
    EXPECT_TRUE (busyInterrupted.load());
    EXPECT_TRUE (finishedRan.load());
    EXPECT_FALSE (droppedRan.load());
    EXPECT_EQ (pool.getNumJobs(), 0);
}

/** The usable processors are those of the affinity (as `taskset` sets it), not the machine's: as started
    and with the affinity narrowed to processors the test may run on, restored after. */
TEST (JoiningThreadPool, CountsTheProcessorsOfTheAffinity)
{
    EXPECT_EQ (JoiningThreadPool::getUsableProcessorCount(),
               static_cast<int> (ostrel::asynctest::getAllowedProcessors().size()));
    EXPECT_TRUE (ostrel::asynctest::forEachNarrowedAffinity (
        [] (int processors) { EXPECT_EQ (JoiningThreadPool::getUsableProcessorCount(), processors); }));
}

} // namespace
