#include <dsp/vector/HelperThread.h>

#include <dsp/vector/Assert.h>

namespace
{
// The helper's claim on job g goes from posted to joined (the helper runs its part) or to
// revoked (the caller finished everything first); whoever changes it first decides.
constexpr std::uint64_t postedClaim (std::uint64_t generation)
{
    return 3 * generation;
}
constexpr std::uint64_t joinedClaim (std::uint64_t generation)
{
    return 3 * generation + 1;
}
constexpr std::uint64_t revokedClaim (std::uint64_t generation)
{
    return 3 * generation + 2;
}
} // namespace

HelperThread::HelperThread() : thread ([this] { run(); }) {}

HelperThread::~HelperThread()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    jobPosted.notify_one();
    thread.join();
}

void HelperThread::post (Job jobToShare, void* jobContext)
{
    VENDRALL_ASSERT (!posted);
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++generation;
        job = jobToShare;
        context = jobContext;
        std::fegetenv (&environment);
        failure = nullptr;
        claim.store (postedClaim (generation));
    }
    posted = true;
    jobPosted.notify_one();
}

void HelperThread::join()
{
    if (!posted)
        return;
    posted = false;
    // Only this thread changes the job, so it can be read without the lock.
    std::exception_ptr callerFailure;
    try
    {
        job (context, 0);
    }
    catch (...)
    {
        callerFailure = std::current_exception();
    }

    // A helper that has joined may still be using the caller's buffers (even when the caller's
    // part failed), so it is waited for; one that has not is told to skip the job.
    const std::uint64_t current = generation; // written only by this thread
    std::uint64_t expected = postedClaim (current);
    std::exception_ptr helperFailure;
    if (!claim.compare_exchange_strong (expected, revokedClaim (current)))
    {
        std::unique_lock<std::mutex> lock (mutex);
        jobDone.wait (lock, [this, current] { return finished == current; });
        helperFailure = failure;
        failure = nullptr;
    }
    if (callerFailure != nullptr)
        std::rethrow_exception (callerFailure);
    if (helperFailure != nullptr)
        std::rethrow_exception (helperFailure);
}

void HelperThread::share (Job jobToShare, void* jobContext)
{
    post (jobToShare, jobContext);
    join();
}

void HelperThread::run()
{
    std::unique_lock<std::mutex> lock (mutex);
    std::uint64_t seen = 0;
    for (;;)
    {
        jobPosted.wait (lock, [this, seen] { return generation != seen || stopping; });
        if (stopping)
            return; // a job not started is left to the caller's join
        seen = generation;
        std::uint64_t expected = postedClaim (seen);
        if (!claim.compare_exchange_strong (expected, joinedClaim (seen)))
            continue; // revoked: the caller has done it all
        const Job current = job;
        void* const currentContext = context;
        const std::fenv_t currentEnvironment = environment;
        lock.unlock();

        std::exception_ptr error;
        std::fesetenv (&currentEnvironment);
        try
        {
            current (currentContext, 1);
        }
        catch (...)
        {
            error = std::current_exception();
        }

        lock.lock();
        failure = error;
        finished = seen;
        jobDone.notify_one();
    }
}
