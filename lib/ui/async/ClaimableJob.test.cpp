#include <ui/async/ClaimableJob.h>
#include <ui/async/JoiningThreadPool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <thread>

namespace
{
using ostrel::ClaimableJob;
using ostrel::JoiningThreadPool;

/** Where the work ran, if it did. */
enum class RanOn
{
    nowhere,
    taker,
    pool
};

/** One thread of a pool and a job that holds it until let go, as a long analysis holds a pool. */
struct HeldPool
{
    HeldPool()
    {
        pool.addJob (
            [this]
            {
                held.signal();
                release.wait (-1);
            });
        held.wait (-1);
    }
    ~HeldPool() { release.signal(); }

    // The events outlive the pool, whose end waits for the job that uses them.
    juce::WaitableEvent held, release;
    JoiningThreadPool pool{1};
};

struct Stand
{
    const char* name;
    /** Brings the job to where the taker finds it: queued behind a held pool, dropped unrun by a drain, or
        begun on the pool (the work then waits for `letGo`). */
    enum
    {
        queued,
        dropped,
        begun
    } where;
    bool discards;
    RanOn expected;
};

void PrintTo (const Stand& stand, std::ostream* stream)
{
    *stream << stand.name;
}

class ClaimableJobTest : public ::testing::TestWithParam<Stand>
{
};

/** Whoever needs the work done never waits behind the pool's queue: a job still queued, or dropped by a
    drain, is run by the taker (finish) or never (discard); one the pool has begun is waited for until it
    has ended, and runs once. */
TEST_P (ClaimableJobTest, TheTakerRunsOrDropsWhatThePoolHasNotBegunAndWaitsForWhatItHas)
{
    const auto& stand = GetParam();
    HeldPool held;
    const auto taker = std::this_thread::get_id();
    std::atomic<int> runs{0};
    std::atomic<RanOn> ranOn{RanOn::nowhere};
    std::atomic<bool> ended{false};
    juce::WaitableEvent begun, letGo;

    ClaimableJob job (
        [&]
        {
            ++runs;
            ranOn = std::this_thread::get_id() == taker ? RanOn::taker : RanOn::pool;
            begun.signal();
            if (stand.where == Stand::begun)
                letGo.wait (-1);
            ended = true;
        });
    job.addTo (held.pool);

    std::thread releaser;
    if (stand.where == Stand::dropped)
    {
        // As the quit's drain: every job that has not started goes; the held one is told to end.
        held.release.signal();
        while (!held.pool.drain (10))
        {
        }
    }
    else if (stand.where == Stand::begun)
    {
        held.release.signal();
        ASSERT_TRUE (begun.wait (-1));
        releaser = std::thread ([&] { letGo.signal(); });
    }

    const bool dropped = stand.discards ? job.discard() : (job.finish(), false);
    if (releaser.joinable())
        releaser.join();

    EXPECT_TRUE (job.isOver());
    EXPECT_EQ (ranOn.load(), stand.expected);
    EXPECT_EQ (runs.load(), stand.expected == RanOn::nowhere ? 0 : 1);
    EXPECT_EQ (dropped, stand.expected == RanOn::nowhere);
    // A taker that waited came back only once the work had ended.
    EXPECT_EQ (ended.load(), stand.expected != RanOn::nowhere);

    // The pool's own run of a job that was taken over does nothing.
    held.release.signal();
    while (!held.pool.drain (10))
    {
    }
    EXPECT_EQ (runs.load(), stand.expected == RanOn::nowhere ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P (Stands, ClaimableJobTest,
                          ::testing::Values (Stand{"queuedFinished", Stand::queued, false, RanOn::taker},
                                             Stand{"queuedDiscarded", Stand::queued, true, RanOn::nowhere},
                                             Stand{"droppedFinished", Stand::dropped, false, RanOn::taker},
                                             Stand{"droppedDiscarded", Stand::dropped, true, RanOn::nowhere},
                                             Stand{"begunFinished", Stand::begun, false, RanOn::pool},
                                             Stand{"begunDiscarded", Stand::begun, true, RanOn::pool}),
                          [] (const ::testing::TestParamInfo<Stand>& info)
                          { return std::string (info.param.name); });

/** The owner may go first: its destructor finishes the work, and the pool's late run finds nothing to do.
    A job to finish is left to run by a drain. */
TEST (ClaimableJob, TheDestructorFinishesTheWorkAndADrainLeavesAJobToFinishToThePool)
{
    std::atomic<int> runs{0};
    {
        HeldPool held;
        {
            ClaimableJob job ([&] { ++runs; });
            job.addTo (held.pool);
        }
        EXPECT_EQ (runs.load(), 1);
    }
    EXPECT_EQ (runs.load(), 1);

    HeldPool held;
    ClaimableJob job ([&] { ++runs; });
    job.addTo (held.pool, ClaimableJob::AtDrain::finish);
    held.release.signal();
    while (!held.pool.drain (10))
    {
    }
    EXPECT_TRUE (job.isOver());
    EXPECT_EQ (runs.load(), 2);
}

} // namespace
