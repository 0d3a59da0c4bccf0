#include "ClaimableJob.h"

#include "JoiningThreadPool.h"

#include <condition_variable>
#include <mutex>

namespace ostrel
{

struct ClaimableJob::State
{
    enum class Stage
    {
        waiting,
        running,
        over
    };

    /** Whoever takes the work first (the pool's thread or a waiter) gets it; false for the others. */
    bool claim (std::function<void()>& claimed)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stage != Stage::waiting)
            return false;
        stage = Stage::running;
        // Handed over whole: what the work holds (a copy of a project) goes with it once it has run.
        claimed = std::move (work);
        return true;
    }

    void end()
    {
        const std::lock_guard<std::mutex> guard (lock);
        stage = Stage::over;
        ended.notify_all();
    }

    /** Runs the claimed work; the stage ends whatever the work does. */
    void run (std::function<void()>& claimed)
    {
        struct Ending
        {
            State& state;
            ~Ending() { state.end(); }
        } ending{*this};
        if (claimed)
            claimed();
        claimed = nullptr;
    }

    void waitUntilOver()
    {
        // Only a thread of the pool runs the work now, and the work ends on its own.
        std::unique_lock<std::mutex> guard (lock);
        ended.wait (guard, [this] { return stage == Stage::over; });
    }

    mutable std::mutex lock;
    std::condition_variable ended;
    std::function<void()> work;
    Stage stage = Stage::waiting;
};

ClaimableJob::ClaimableJob (std::function<void()> work) : state (std::make_shared<State>())
{
    state->work = std::move (work);
}

ClaimableJob::~ClaimableJob()
{
    finish();
}

void ClaimableJob::addTo (juce::ThreadPool& pool, AtDrain atDrain)
{
    auto job = [shared = state]
    {
        std::function<void()> claimed;
        if (shared->claim (claimed))
            shared->run (claimed);
    };
    if (atDrain == AtDrain::finish)
        pool.addJob (new JoiningThreadPool::JobToFinish (std::move (job)), true);
    else
        pool.addJob (std::move (job));
}

void ClaimableJob::finish()
{
    std::function<void()> claimed;
    if (state->claim (claimed))
        return state->run (claimed);
    state->waitUntilOver();
}

bool ClaimableJob::discard()
{
    std::function<void()> claimed;
    if (!state->claim (claimed))
    {
        state->waitUntilOver();
        return false;
    }
    claimed = nullptr;
    state->end();
    return true;
}

bool ClaimableJob::isOver() const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    return state->stage == State::Stage::over;
}

} // namespace ostrel
