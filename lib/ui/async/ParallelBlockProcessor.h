#pragma once

#include <ui/async/CancellationToken.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel
{

/**
    Reads a stream of blocks from one provider and hands every block to several processors at once, one
    worker job per processor on a private pool. The workers run in lock step: exactly one block is in
    flight, and the next block is read only after every worker returned from the current one, so a
    provider may hand out views into one reusable buffer. After a complete, uncancelled stream in which
    no processor failed, every processor gets one finish() call, again in parallel.

    A processor that throws ends its own worker; the pass then stops after the current block without a
    finish step. The finished callback is posted to the message thread after every pass that was not
    cancelled.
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
            for (;;)
            {
                if (shouldExit())
                    return end (false);
                blockReady.wait (-1);
                if (shouldExit())
                    return end (false);

                try
                {
                    const auto step = owner.currentStep.load();
                    if (step == processStep)
                    {
                        processor->process (*owner.currentBlock);
                        blockDone.signal();
                    }
                    else if (step == finishStep)
                    {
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

        /** The end is marked before the last signal, so the driver never waits for an ended job. */
        JobStatus end (bool withFailure)
        {
            failed = withFailure;
            ended = true;
            blockDone.signal();
            return jobHasFinished;
        }

        void prepareForRun()
        {
            ended = false;
            failed = false;
            processor->cancelled = false;
            blockReady.reset();
            blockDone.reset();
        }

        ParallelBlockProcessor& owner;
        std::unique_ptr<Processor> processor;
        juce::WaitableEvent blockReady, blockDone;
        std::atomic<bool> ended{false}, failed{false};
    };

    ParallelBlockProcessor (std::unique_ptr<Provider> p, std::function<void()> onFinished)
        : juce::ThreadPoolJob ("ParallelBlockProcessor"), provider (std::move (p)),
          finishedCallback (std::move (onFinished))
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
            juce::ThreadPool pool (static_cast<int> (jobs.size()));
            try
            {
                for (auto& job : jobs)
                {
                    job->prepareForRun();
                    pool.addJob (job.get(), false);
                }

                for (;;)
                {
                    if (!provider->getNextBlock (currentBlock))
                        break;
                    if (isCancelled())
                    {
                        cancelledRun = true;
                        break;
                    }
                    if (!runStep (processStep))
                        break;
                }

                if (!cancelledRun && !anyJobEnded())
                {
                    if (isCancelled())
                        cancelledRun = true;
                    else
                        runStep (finishStep);
                }
            }
            catch (...)
            {
                failedRun = true;
            }

            for (auto& job : jobs)
            {
                job->signalJobShouldExit();
                job->processor->cancelled = true;
                job->blockReady.signal();
            }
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

private:
    static constexpr int processStep = 0, finishStep = 1;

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

    /** Hands the step to every worker and waits for all; false when a worker ended during it. */
    bool runStep (int step)
    {
        currentStep = step;
        for (auto& job : jobs)
            job->blockReady.signal();
        for (auto& job : jobs)
            job->blockDone.wait (-1);
        return !anyJobEnded();
    }

    // Destroyed in reverse: callback, locks, token, jobs (with their processors), provider, block.
    std::unique_ptr<BlockType> currentBlock;
    std::unique_ptr<Provider> provider;
    std::vector<std::unique_ptr<ProcessorJob>> jobs;
    const CancellationToken* currentToken = nullptr;
    std::atomic<int> currentStep{processStep};
    juce::CriticalSection runLock;
    juce::CriticalSection jobListLock;
    std::function<void()> finishedCallback;

    JUCE_DECLARE_NON_COPYABLE (ParallelBlockProcessor)
};

} // namespace ostrel
