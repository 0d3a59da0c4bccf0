#include <ui/async/CancellationToken.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
using ostrel::CancellationToken;
using ostrel::CancellationTokenSource;

/** Starts a wait on another thread; `returned` tells whether it has come back. */
struct BackgroundWait
{
    explicit BackgroundWait (CancellationTokenSource& source)
        : done (std::async (std::launch::async, [&source] { source.waitForAllTokens(); }))
    {
    }

    bool returnedWithin (std::chrono::milliseconds ms)
    {
        return done.wait_for (ms) == std::future_status::ready;
    }

    std::future<void> done;
};

// Long enough for a wrongly released wait to come back on a loaded machine, short enough to keep the
// suite fast; a correct wait never returns in this window.
constexpr std::chrono::milliseconds blockedWindow{50};
constexpr std::chrono::milliseconds generous{10000};

TEST (CancellationToken, WaitsFollowTheTokensOut)
{
    CancellationTokenSource source;
    source.waitForAllTokens(); // a new source has nothing out

    auto once = source.createToken();
    once.finish();
    source.waitForAllTokens();

    auto first = source.createToken();
    auto second = source.createToken();
    first.finish();
    BackgroundWait wait (source);
    EXPECT_FALSE (wait.returnedWithin (blockedWindow));
    second.finish();
    EXPECT_TRUE (wait.returnedWithin (generous));
}

TEST (CancellationToken, FinishingTwiceOrThroughACopyReleasesOnce)
{
    CancellationTokenSource source;
    auto a = source.createToken();
    auto b = source.createToken();
    auto aCopy = a;
    a.finish();
    aCopy.finish(); // the same token: no second release that would hide b
    a.finish();

    BackgroundWait wait (source);
    EXPECT_FALSE (wait.returnedWithin (blockedWindow));
    b.finish();
    EXPECT_TRUE (wait.returnedWithin (generous));
}

TEST (CancellationToken, TheLastCopyOfAnUnfinishedTokenReleasesIt)
{
    CancellationTokenSource source;
    {
        auto token = source.createToken();
        auto job = std::make_unique<std::function<void()>> ([token] { juce::ignoreUnused (token); });
        auto copy = token;
        // The job is dropped unrun, then the other copies go.
    }
    source.waitForAllTokens();

    // A copy that finished first: its later destruction does not release a second time.
    auto finished = source.createToken();
    auto pending = source.createToken();
    {
        auto copy = finished;
        copy.finish();
    }
    finished = CancellationToken();
    BackgroundWait wait (source);
    EXPECT_FALSE (wait.returnedWithin (blockedWindow));
    pending = CancellationToken();
    EXPECT_TRUE (wait.returnedWithin (generous));
}

TEST (CancellationToken, CancelReachesTokensUntilReset)
{
    CancellationTokenSource source;
    auto before = source.createToken();
    EXPECT_FALSE (before.isCancellationRequested());

    source.cancel();
    auto after = source.createToken();
    EXPECT_TRUE (before.isCancellationRequested());
    EXPECT_TRUE (after.isCancellationRequested());
    EXPECT_TRUE (source.isCancellationRequested());

    before.finish();
    after.finish();
    source.waitForAllTokens();
    source.reset();
    EXPECT_FALSE (source.createToken().isCancellationRequested());
    EXPECT_FALSE (source.isCancellationRequested());
}

TEST (CancellationToken, EmptyTokensAndMovedFromSources)
{
    CancellationToken empty;
    EXPECT_TRUE (empty.isEmpty());
    EXPECT_FALSE (empty.isCancellationRequested());
    empty.finish();

    CancellationTokenSource source;
    CancellationTokenSource moved (std::move (source));
    EXPECT_TRUE (source.createToken().isEmpty()); // NOLINT: the moved-from state is defined
    source.waitForAllTokens();
    EXPECT_FALSE (moved.createToken().isEmpty());
}

TEST (CancellationToken, AfterAResetOldTokensNoLongerCountButNewOnesDo)
{
    CancellationTokenSource source;
    auto old1 = source.createToken();
    auto old2 = source.createToken();
    source.cancel();
    source.reset();
    source.waitForAllTokens(); // the old tokens are forgotten

    auto fresh = source.createToken();
    EXPECT_FALSE (fresh.isCancellationRequested());
    EXPECT_TRUE (old1.isCancellationRequested()) << "jobs cancelled before the reset stay cancelled";

    // The two late releases must not let a wait return while the new token is out.
    old1.finish();
    old2.finish();
    BackgroundWait wait (source);
    EXPECT_FALSE (wait.returnedWithin (blockedWindow));
    fresh.finish();
    EXPECT_TRUE (wait.returnedWithin (generous));
}

/**
    A reset wakes a wait and leaves it to the new context's tokens. Whether the woken wait then sees a
    token created after the reset depends on when it looks (with none out yet it may return), so waits
    on new tokens are checked from a wait started after the reset, while the forgotten ones come back.
*/
TEST (CancellationToken, AResetEndsAWaitOnForgottenTokensWhoseLateReleasesNeverEndANewWait)
{
    CancellationTokenSource source;
    auto old = source.createToken();
    BackgroundWait wait (source);
    EXPECT_FALSE (wait.returnedWithin (blockedWindow));

    auto fresh = source.createToken(); // counted on the old context, still out
    source.reset();
    EXPECT_TRUE (wait.returnedWithin (generous)) << "the reset forgot both tokens still out";

    auto newer = source.createToken();
    BackgroundWait next (source);
    old.finish();
    fresh.finish();
    EXPECT_FALSE (next.returnedWithin (blockedWindow));
    newer.finish();
    EXPECT_TRUE (next.returnedWithin (generous));
}

TEST (CancellationToken, TheReleasedStateIsReadWithoutWaitingAndOnlyForCurrentTokens)
{
    CancellationTokenSource source;
    EXPECT_TRUE (source.areAllTokensReleased());

    auto first = source.createToken();
    auto second = source.createToken();
    EXPECT_FALSE (source.areAllTokensReleased());
    first.finish();
    EXPECT_FALSE (source.areAllTokensReleased()) << "the second token is still out";
    second.finish();
    EXPECT_TRUE (source.areAllTokensReleased());

    // Tokens from before a reset no longer count; a new one does.
    auto old = source.createToken();
    source.reset();
    EXPECT_TRUE (source.areAllTokensReleased());
    auto fresh = source.createToken();
    old.finish();
    EXPECT_FALSE (source.areAllTokensReleased());
    fresh.finish();
    EXPECT_TRUE (source.areAllTokensReleased());

    CancellationTokenSource moved (std::move (source));
    EXPECT_TRUE (source.areAllTokensReleased()) << "a moved-from source has nothing out";
}

TEST (CancellationToken, DestroyingTheSourceLeavesTokensHarmless)
{
    CancellationToken survivor;
    {
        CancellationTokenSource source;
        survivor = source.createToken();
        source.cancel();
    }
    EXPECT_TRUE (survivor.isCancellationRequested());
    survivor.finish();
}

/**
    Several threads create, finish, drop and poll tokens while one owner thread cancels, waits and
    resets. After every wait, each token that was out when the wait began (and created after the last
    reset) must have been finished.
*/
TEST (CancellationToken, StressWaitsNeverReturnWhileACurrentTokenIsOut)
{
    struct Entry
    {
        int generation;
        std::shared_ptr<std::atomic<bool>> released;
    };

    CancellationTokenSource source;
    std::mutex registryLock;
    std::map<long, Entry> outstanding;
    int generation = 0;
    long nextId = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> violations{0};

    constexpr int producers = 3;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back (
            [&, p]
            {
                std::mt19937 random (static_cast<unsigned> (1234 + p));
                while (!stop)
                {
                    CancellationToken token;
                    auto released = std::make_shared<std::atomic<bool>> (false);
                    long id;
                    {
                        std::lock_guard<std::mutex> guard (registryLock);
                        token = source.createToken();
                        id = nextId++;
                        outstanding[id] = {generation, released};
                    }
                    for (int polls = static_cast<int> (random() % 20); polls > 0; --polls)
                        if (token.isCancellationRequested())
                            break;

                    // Marked before the release, so a wait that returns must see the mark.
                    released->store (true);
                    if (random() % 2 == 0)
                        token.finish();
                    else
                        token = CancellationToken(); // the last copy goes unfinished
                    std::lock_guard<std::mutex> guard (registryLock);
                    outstanding.erase (id);
                }
            });

    std::mt19937 random (99);
    constexpr int rounds = 300;
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::shared_ptr<std::atomic<bool>>> outAtStart;
        {
            std::lock_guard<std::mutex> guard (registryLock);
            for (auto& [id, entry] : outstanding)
                if (entry.generation == generation)
                    outAtStart.push_back (entry.released);
        }
        if (random() % 3 == 0)
            source.cancel();
        source.waitForAllTokens();
        for (auto& released : outAtStart)
            if (!released->load())
                ++violations;

        if (random() % 2 == 0)
        {
            std::lock_guard<std::mutex> guard (registryLock);
            source.reset();
            ++generation;
        }
    }

    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (violations, 0);
}
} // namespace
