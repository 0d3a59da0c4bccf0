#include <dsp/vector/HelperThread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace
{
// Items claimed one by one from a shared counter, as the pitch analyses share a batch of frames.
// With meetHelper, the caller's run takes nothing before the helper's run has started, so both
// surely run.
struct Claims
{
    static constexpr int numItems = 64;
    bool meetHelper = false;
    std::atomic<bool> helperStarted{false};
    std::atomic<int> next{0};
    std::atomic<int> timesDone[numItems] = {};
    int doneBy[numItems] = {};
    std::thread::id threadOf[2];

    static void job (void* context, int worker)
    {
        auto& self = *static_cast<Claims*> (context);
        self.threadOf[worker] = std::this_thread::get_id();
        if (worker == 1)
            self.helperStarted.store (true);
        else if (self.meetHelper)
            while (!self.helperStarted.load())
                std::this_thread::yield();
        for (int i = self.next.fetch_add (1); i < numItems; i = self.next.fetch_add (1))
        {
            ++self.timesDone[i];
            self.doneBy[i] = worker + 1;
        }
    }
};

struct Failing
{
    int failingWorker = 0;
    std::atomic<bool> helperStarted{false};
    std::atomic<int> runs{0};

    static void job (void* context, int worker)
    {
        auto& self = *static_cast<Failing*> (context);
        ++self.runs;
        if (worker == 1)
            self.helperStarted.store (true);
        else
            while (!self.helperStarted.load())
                std::this_thread::yield();
        if (worker == self.failingWorker)
            throw std::runtime_error (worker == 0 ? "caller" : "helper");
    }
};
} // namespace

TEST (HelperThread, EveryItemIsDoneOnceAndTheHelperRunsOnItsOwnThread)
{
    HelperThread helper;
    // Rounds where both runs surely take part, then rounds where the helper may be called off;
    // each round's results are visible to the caller when share returns.
    for (const bool meetHelper : {true, false})
        for (int round = 0; round < 300; ++round)
        {
            Claims claims;
            claims.meetHelper = meetHelper;
            helper.share (&Claims::job, &claims);
            for (int i = 0; i < Claims::numItems; ++i)
            {
                ASSERT_EQ (claims.timesDone[i].load(), 1) << "item " << i << ", round " << round;
                ASSERT_NE (claims.doneBy[i], 0);
            }
            EXPECT_EQ (claims.threadOf[0], std::this_thread::get_id());
            if (meetHelper)
                EXPECT_NE (claims.threadOf[1], std::this_thread::get_id());
        }
}

TEST (HelperThread, AFailureOnEitherSideReachesTheCallerAfterBothRuns)
{
    HelperThread helper;
    for (const int failingWorker : {0, 1})
    {
        Failing failing;
        failing.failingWorker = failingWorker;
        try
        {
            helper.share (&Failing::job, &failing);
            ADD_FAILURE() << "no exception from worker " << failingWorker;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), failingWorker == 0 ? "caller" : "helper");
        }
        EXPECT_EQ (failing.runs.load(), 2) << "worker " << failingWorker;
    }
    // The helper still takes jobs after a failure.
    Claims claims;
    claims.meetHelper = true;
    helper.share (&Claims::job, &claims);
    EXPECT_EQ (claims.next.load(), Claims::numItems + 2);
}
