#pragma once

// A second thread that a frame-by-frame analysis lends part of its work to. The thread starts
// with the object and waits for jobs; the destructor joins it (no time-out, never detached),
// after the helper's run of a job it has started. A job is posted (the helper may start on it at
// once) and later joined: the caller runs its own part, then waits for the helper's part unless
// the helper had not started it by then (on a busy machine a wake-up can take longer than the
// work), in which case the helper skips it. Both parts take their items from a shared counter,
// so whatever the caller's part leaves is what the helper's part did. After join, the helper
// touches nothing of the job's. It runs with the caller's floating-point environment (rounding,
// flush-to-zero), so every item is computed alike.
//
// Posting and joining allocate nothing (the thread and its state come from construction). One
// caller at a time.

#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

class HelperThread
{
public:
    // worker: 0 on the calling thread, 1 on the helper.
    using Job = void (*) (void* context, int worker);

    // Throws std::system_error when the thread cannot be started.
    HelperThread();
    ~HelperThread();

    HelperThread (const HelperThread&) = delete;
    HelperThread& operator= (const HelperThread&) = delete;

    // Hands job (context, 1) to the helper; join must follow before the next post.
    void post (Job job, void* context);
    // Runs job (context, 0) here, then waits for the helper's run unless the helper has not
    // started it, in which case it never will. Rethrows what the caller's run threw, else what
    // the helper's run threw. Does nothing when no job is posted.
    void join();
    bool isPosted() const { return posted; }

    // post, then join.
    void share (Job job, void* context);

private:
    void run();

    std::mutex mutex;
    std::condition_variable jobPosted;
    std::condition_variable jobDone;
    Job job = nullptr;
    void* context = nullptr;
    std::fenv_t environment{};
    std::uint64_t generation = 0; // of the job posted last
    std::uint64_t finished = 0;   // the job the helper ran last
    std::atomic<std::uint64_t> claim{0};
    bool stopping = false;
    std::exception_ptr failure;
    bool posted = false; // the caller's own view: a job waits for join
    // Last, so everything it reads exists before it starts.
    std::thread thread;
};
