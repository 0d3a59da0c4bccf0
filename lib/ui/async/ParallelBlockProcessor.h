#pragma once

#include <ui/async/CancellationToken.h>
#include <ui/async/JoiningThreadPool.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace juce
{
template <typename SampleType> class AudioBuffer;
}

namespace ostrel
{

/**
    How the driver copies a block into its ring. Copy construction and assignment by default; an
    audio buffer's copy would still refer to the provider's samples when the block is a view, so it
    is copied sample by sample into a buffer of the ring's own.
*/
template <typename BlockType> struct BlockCopy
{
    static void copy (const BlockType& from, std::unique_ptr<BlockType>& to)
    {
        if (to == nullptr)
            to = std::make_unique<BlockType> (from);
        else
            *to = from;
    }
};

template <typename SampleType> struct BlockCopy<juce::AudioBuffer<SampleType>>
{
    static void copy (const juce::AudioBuffer<SampleType>& from,
                      std::unique_ptr<juce::AudioBuffer<SampleType>>& to)
    {
        if (to == nullptr)
            to = std::make_unique<juce::AudioBuffer<SampleType>>();
        to->makeCopyOf (from, true);
    }
};

/**
    Reads a stream of blocks from one provider and hands every block to several processors at once, one
    worker job per processor on a private pool. After a complete, uncancelled stream in which no
    processor failed, every processor gets one finish() call, again in parallel.

    With one block in flight (the default) the workers run in lock step: the next block is read only
    after every worker returned from the current one, so a provider may hand out views into one
    reusable buffer. With more blocks in flight the driver copies each block into a ring of its own
    (so such providers stay safe) and reads ahead while the workers go through the ring at their own
    pace; a worker that is briefly slower on one block then holds nobody up, and the hand-over wakes
    sleeping threads once per batch of blocks instead of twice per block and worker. Every processor
    sees the same blocks in the same order either way.

    A processor that throws ends its own worker; the pass then stops once the others are through the
    blocks handed out so far, without a finish step. A cancelled pass stops without a finish step too:
    in lock step after the current block, with a ring each worker after the block it is working on.
    The finished callback is posted to the message thread after every pass that was not cancelled.
*/
template <typename BlockType> class ParallelBlockProcessor : public juce::ThreadPoolJob
{
public:
    /** The block source. */
    class Provider
    {
    public:
        virtual ~Provider() = default;
        /**
            Stores the next block into the slot and returns true, or returns false at the end of the
            stream (the slot is then left as it was). A block stays valid until the next call.
        */
        virtual bool getNextBlock (std::unique_ptr<BlockType>& slot) = 0;
    };

    /** One analysis on its own worker. */
    class Processor
    {
    public:
        virtual ~Processor() = default;
        virtual void process (const BlockType& block) = 0;
        /** Once, after the last block of a complete pass. */
        virtual void finish (ParallelBlockProcessor& owner) { juce::ignoreUnused (owner); }

        /** Set by the driver when the pass stops; processors may poll it in long steps. */
        std::atomic<bool> cancelled{false};
    };

    class ProcessorJob : public juce::ThreadPoolJob
    {
    public:
        ProcessorJob (ParallelBlockProcessor& o, std::unique_ptr<Processor> p)
            : juce::ThreadPoolJob ("Processor"), owner (o), processor (std::move (p))
        {
        }

        JobStatus runJob() override
        {
            long long next = 0;
            for (;;)
            {
                {
                    std::unique_lock<std::mutex> lock (owner.handOverLock);
                    if (!owner.blockAvailable (next) && !shouldExit() && !owner.finishing)
                    {
                        ++owner.sleepingWorkers;
                        owner.workersWake.wait (
                            lock,
                            [&] { return owner.blockAvailable (next) || shouldExit() || owner.finishing; });
                        --owner.sleepingWorkers;
                    }
                }
                // With a ring the driver may be far ahead, so a cancellation is seen here too.
                if (shouldExit() || (owner.depth > 1 && owner.isCancelled()))
                    return end (false);

                try
                {
                    if (owner.blockAvailable (next))
                    {
                        processor->process (owner.blockAt (next));
                        consumed.store (++next);
                        if (next == owner.driverAwaits.load())
                            owner.wakeDriver();
                    }
                    else
                    {
                        // The driver starts the finish step only after every block went through.
                        processor->finish (owner);
                        return end (false);
                    }
                }
                catch (...)
                {
                    return end (true);
                }
            }
        }

        Processor& getProcessor() { return *processor; }

    private:
        friend class ParallelBlockProcessor;

        /** The end is marked before the driver is woken, so it never waits for an ended job. */
        JobStatus end (bool withFailure)
        {
            failed = withFailure;
            ended = true;
            owner.wakeDriver();
            return jobHasFinished;
        }

        void prepareForRun()
        {
            ended = false;
            failed = false;
            consumed = 0;
            processor->cancelled = false;
        }

        ParallelBlockProcessor& owner;
        std::unique_ptr<Processor> processor;
        std::atomic<long long> consumed{0};
        std::atomic<bool> ended{false}, failed{false};
    };

    /**
        blocksInFlight 1 keeps the workers in lock step on the provider's own blocks; more lets them
        run that many blocks apart, on copies (BlockType must then be copyable).
    */
    ParallelBlockProcessor (std::unique_ptr<Provider> p, std::function<void()> onFinished,
                            int blocksInFlight = 1)
        : juce::ThreadPoolJob ("ParallelBlockProcessor"), provider (std::move (p)),
          finishedCallback (std::move (onFinished)), depth (std::max (1, blocksInFlight)),
          batch (std::max (1, depth / 4))
    {
    }

    ~ParallelBlockProcessor() override = default;

    /** Waits for a running pass to end first. */
    void addProcessor (std::unique_ptr<Processor> processor)
    {
        const juce::ScopedLock runGuard (runLock);
        const juce::ScopedLock listGuard (jobListLock);
        jobs.push_back (std::make_unique<ProcessorJob> (*this, std::move (processor)));
    }

    /**
        One complete pass over the provider on the calling thread. The token is only read for its
        cancelled state; the pass also stops when this object is told to exit, as a pool does.
        Returns true when the pass ran to its end with the finish step; false when it ended early
        because a processor failed or it was cancelled.
    */
    bool run (const CancellationToken& token)
    {
        const juce::ScopedLock runGuard (runLock);
        currentToken = &token;
        bool cancelledRun = false, failedRun = false;

        if (provider != nullptr && !jobs.empty())
        {
            JoiningThreadPool pool (static_cast<int> (jobs.size()));
            try
            {
                prepareRing();
                for (auto& job : jobs)
                {
                    job->prepareForRun();
                    pool.addJob (job.get(), false);
                }

                for (long long n = 0;; ++n)
                {
                    // The slot must be free, and in lock step the provider's previous block unused.
                    if (!waitUntilConsumedByAll (n - depth + 1, n - depth + batch))
                        break;
                    if (!provider->getNextBlock (currentBlock))
                        break;
                    if (isCancelled())
                    {
                        cancelledRun = true;
                        break;
                    }
                    store (n);
                    publish (n + 1);
                }

                // The blocks handed out go through every worker that is still running (in lock step the
                // current one); with a ring, workers also stop by themselves once the pass is cancelled.
                notifyWorkers();
                waitUntilDrained();

                if (isCancelled())
                {
                    cancelledRun = true;
                }
                else if (!cancelledRun && !anyJobEnded())
                {
                    {
                        {
                            const std::lock_guard<std::mutex> lock (handOverLock);
                            finishing = true;
                        }
                        workersWake.notify_all();
                        waitUntilAllEnded();
                    }
                }
            }
            catch (...)
            {
                failedRun = true;
            }

            {
                const std::lock_guard<std::mutex> lock (handOverLock);
                for (auto& job : jobs)
                {
                    job->signalJobShouldExit();
                    job->processor->cancelled = true;
                }
            }
            workersWake.notify_all();
            pool.removeAllJobs (false, -1);

            for (auto& job : jobs)
                failedRun = failedRun || job->failed;
        }

        if (finishedCallback && !cancelledRun)
            juce::MessageManager::callAsync (finishedCallback);

        currentToken = nullptr;
        return !cancelledRun && !failedRun;
    }

    JobStatus runJob() override
    {
        const CancellationToken none;
        run (none);
        return jobHasFinished;
    }

    /** The number of processors added. */
    int getNumProcessors() const
    {
        const juce::ScopedLock listGuard (jobListLock);
        return static_cast<int> (jobs.size());
    }

    int getBlocksInFlight() const noexcept { return depth; }

private:
    bool isCancelled() const
    {
        return (currentToken != nullptr && currentToken->isCancellationRequested()) || shouldExit();
    }

    bool anyJobEnded() const
    {
        for (auto& job : jobs)
            if (job->ended)
                return true;
        return false;
    }

    void prepareRing()
    {
        copies.resize (depth > 1 ? static_cast<size_t> (depth) : 0);
        published = 0;
        finishing = false;
        driverAwaits = -1;
    }

    // Worker side. Blocks below `published` are complete: the driver wrote them before it published.
    bool blockAvailable (long long index) const { return index < published.load(); }

    const BlockType& blockAt (long long index) const
    {
        return depth == 1 ? *currentBlock : *copies[static_cast<size_t> (index % depth)];
    }

    void wakeDriver()
    {
        {
            const std::lock_guard<std::mutex> lock (handOverLock);
        }
        driverWakes.notify_one();
    }

    // Driver side.
    void store (long long index)
    {
        if (depth == 1)
            return;
        BlockCopy<BlockType>::copy (*currentBlock, copies[static_cast<size_t> (index % depth)]);
    }

    /** Publishes blocks below count; sleeping workers are woken once per batch. */
    void publish (long long count)
    {
        published.store (count);
        if (count % batch == 0 && sleepingWorkers.load() > 0)
            notifyWorkers();
    }

    void notifyWorkers()
    {
        {
            const std::lock_guard<std::mutex> lock (handOverLock);
        }
        workersWake.notify_all();
    }

    long long leastConsumed() const
    {
        auto least = std::numeric_limits<long long>::max();
        for (auto& job : jobs)
            least = std::min (least, job->consumed.load());
        return least;
    }

    /**
        Returns at once when every worker has taken `needed` blocks; otherwise sleeps until every worker
        has taken `wanted` (at least as many), so that a full ring is refilled a batch at a time. False
        when a job has ended.
    */
    bool waitUntilConsumedByAll (long long needed, long long wanted)
    {
        if (leastConsumed() >= needed)
            return !anyJobEnded();
        std::unique_lock<std::mutex> lock (handOverLock);
        // Jobs read the target after storing their count, and the driver reads the counts after
        // storing the target, so the job that reaches it either is seen here or wakes the driver.
        driverAwaits.store (wanted);
        driverWakes.wait (lock, [this, wanted] { return anyJobEnded() || leastConsumed() >= wanted; });
        driverAwaits.store (-1);
        return !anyJobEnded();
    }

    /** Waits until every job that is still running has taken every block handed out. */
    void waitUntilDrained()
    {
        const auto count = published.load();
        std::unique_lock<std::mutex> lock (handOverLock);
        driverAwaits.store (count);
        driverWakes.wait (lock,
                          [this, count]
                          {
                              for (auto& job : jobs)
                                  if (!job->ended && job->consumed.load() < count)
                                      return false;
                              return true;
                          });
        driverAwaits.store (-1);
    }

    void waitUntilAllEnded()
    {
        std::unique_lock<std::mutex> lock (handOverLock);
        driverWakes.wait (lock,
                          [this]
                          {
                              for (auto& job : jobs)
                                  if (!job->ended)
                                      return false;
                              return true;
                          });
    }

    // Destroyed in reverse: callback, hand-over state, locks, token, jobs (with their processors),
    // provider, block.
    std::unique_ptr<BlockType> currentBlock;
    std::unique_ptr<Provider> provider;
    std::vector<std::unique_ptr<ProcessorJob>> jobs;
    const CancellationToken* currentToken = nullptr;
    juce::CriticalSection runLock;
    juce::CriticalSection jobListLock;

    std::mutex handOverLock;
    std::condition_variable workersWake, driverWakes;
    std::vector<std::unique_ptr<BlockType>> copies;
    std::atomic<long long> published{0}, driverAwaits{-1};
    std::atomic<int> sleepingWorkers{0};
    bool finishing = false; // written under the hand-over lock

    std::function<void()> finishedCallback;
    const int depth, batch;

    JUCE_DECLARE_NON_COPYABLE (ParallelBlockProcessor)
};

} // namespace ostrel
