/*
 * Exercises the message thread waits with real worker threads, the test thread playing the message
 * thread. The first two tests let a worker post a call and then either dispatch it or cancel while
 * dispatching nothing. The last needs no dispatching, since it waits for an event on the test
 * thread itself.
 */
#include <ui/async/MessageThreadWait.h>

#include <ui/testing/UiTestSupport.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class MessageThreadWait : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

TEST_F (MessageThreadWait, WorkRunsOnTheMessageThreadWhileTheWorkerWaits)
{
    ostrel::CancellationTokenSource source;
    const auto token = source.createToken();
    const auto messageThread = std::this_thread::get_id();
    std::atomic<bool> returned{false}, result{false};
    std::thread::id ranOn;
    int value = 0;

    std::thread worker (
        [&]
        {
            result = ostrel::callOnMessageThreadAndWaitUnlessCancelled (
                [&]
                {
                    ranOn = std::this_thread::get_id();
                    value = 42;
                },
                token);
            returned = true;
        });
    // The worker is blocked until its call is dispatched, so joining it before pumping would hang.
    EXPECT_TRUE (ostrel::uitest::pumpUntil ([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE (result);
    EXPECT_EQ (ranOn, messageThread);
    EXPECT_EQ (value, 42);

    // Inline on the message thread, also with a cancelled token.
    source.cancel();
    int inlineCalls = 0;
    EXPECT_TRUE (ostrel::callOnMessageThreadAndWaitUnlessCancelled ([&] { ++inlineCalls; }, token));
    EXPECT_EQ (inlineCalls, 1);
}

TEST_F (MessageThreadWait, AMessageThreadWaitingForTheTokenIsNotDeadlocked)
{
    ostrel::CancellationTokenSource source;
    std::atomic<bool> started{false}, gaveUp{false};
    std::atomic<int> workRuns{0};

    std::thread worker (
        [&, token = source.createToken()]() mutable
        {
            started = true;
            gaveUp = !ostrel::callOnMessageThreadAndWaitUnlessCancelled ([&] { ++workRuns; }, token);
            // Comes after the wait has returned; until then waitForAllTokens below is held up by
            // this token.
            token.finish();
        });
    while (!started)
        juce::Thread::sleep (1);
    // If the worker is slower than this, it finds the token cancelled at its first look and the
    // outcome is the same.
    juce::Thread::sleep (20); // let the worker post and wait

    // The message thread cancels and waits for the token without dispatching anything.
    source.cancel();
    source.waitForAllTokens();
    worker.join();
    EXPECT_TRUE (gaveUp);

    // The abandoned call is still queued; when it is dispatched it does nothing.
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    EXPECT_EQ (workRuns.load(), 0);
}

TEST_F (MessageThreadWait, EventWaitGivesUpOnCancellation)
{
    ostrel::CancellationTokenSource source;
    const auto token = source.createToken();
    juce::WaitableEvent event;

    std::thread signaller ([&] { event.signal(); });
    EXPECT_TRUE (ostrel::waitUnlessCancelled (event, token));
    signaller.join();

    std::thread canceller (
        [&]
        {
            juce::Thread::sleep (20);
            source.cancel();
        });
    // The event resets itself when a wait succeeds, so the signal above cannot satisfy this second
    // wait; it ends at the first poll after the cancel, about 20 ms in.
    EXPECT_FALSE (ostrel::waitUnlessCancelled (event, token));
    canceller.join();
}

} // namespace
