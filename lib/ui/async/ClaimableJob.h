#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace ostrel
{

/**
    Work handed to a pool that nobody ever waits for behind the pool's queue. While the work still waits
    there, or after the pool dropped it unrun (a drain removes every job that has not started), whoever
    needs it done takes it over: finish runs it on the caller's own thread, discard drops it. Once a thread
    of the pool has begun it, both wait for it to end: the work must end on its own (a file written, a copy
    made), since that wait has no time-out. The work runs once at most, and never once discarded.

    The pool's job holds only the shared state, so it may outlive this object; the destructor finishes the
    work as finish does. Any thread.
*/
class ClaimableJob
{
public:
    /** Whether a drain of a JoiningThreadPool may drop the pool's job (its owner takes the work over
        later), or leaves it to run and waits for it while it serves the message loop. */
    enum class AtDrain
    {
        mayDrop,
        finish
    };

    explicit ClaimableJob (std::function<void()> work);
    ~ClaimableJob();

    /** Queues the job that runs the work unless it was taken over first. Once. */
    void addTo (juce::ThreadPool& pool, AtDrain atDrain = AtDrain::mayDrop);

    /** Runs the work here when no thread of the pool has begun it yet; else waits until it has ended. */
    void finish();
    /** Drops the work when no thread of the pool has begun it yet (true); else waits until it has ended. */
    bool discard();
    /** Whether the work has run or was dropped. */
    bool isOver() const;

    ClaimableJob (const ClaimableJob&) = delete;
    ClaimableJob& operator= (const ClaimableJob&) = delete;

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace ostrel
