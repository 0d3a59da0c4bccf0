/*
 * Exercises the blocking call from both sides: inline on the message thread, and posted from
 * worker threads. The test thread is the message thread, so it has to dispatch messages itself
 * while workers wait for it. The last test covers a loop that has been told to quit.
 */
#include <ui/core/MessageThreadCall.h>

#include <ui/testing/UiTestSupport.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
class MessageThreadCall : public ::testing::Test
{
protected:
    // Makes the thread that constructs the fixture the message thread, which is what the thread id
    // comparisons below rely on.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

TEST_F (MessageThreadCall, OnTheMessageThreadTheWorkRunsInline)
{
    int calls = 0;
    std::thread::id ranOn;
    EXPECT_TRUE (ostrel::callOnMessageThreadAndWait (
        [&]
        {
            ++calls;
            ranOn = std::this_thread::get_id();
        }));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (ranOn, std::this_thread::get_id());

    EXPECT_THROW (ostrel::callOnMessageThreadAndWait ([] { throw std::runtime_error ("inline"); }),
                  std::runtime_error);
    EXPECT_THROW (ostrel::callOnMessageThreadAndWait (std::function<void()>()), std::bad_function_call);
}

TEST_F (MessageThreadCall, WorkersWaitForTheirOwnWorkAlsoWhenItThrows)
{
    constexpr int workers = 4, callsPerWorker = 25;
    const auto messageThread = std::this_thread::get_id();
    std::atomic<int> finishedWorkers{0}, wrongResults{0};

    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back (
            [&, w]
            {
                for (int i = 0; i < callsPerWorker; ++i)
                {
                    // Distinct for each call, as i stays below 1000: worker 3 in its last call
                    // expects 3024. A result that reached the wrong caller would show.
                    const int expected = w * 1000 + i;
                    int written = -1;
                    bool onMessageThread = false;
                    // True for i = 0, 5, 10, 15 and 20, so throwing and normal calls alternate
                    // within one worker. The work writes before it throws, which lets the caller
                    // see that it ran.
                    const bool throws = i % 5 == 0;
                    const bool ran = ostrel::callOnMessageThreadAndWait (
                        [&]
                        {
                            onMessageThread = std::this_thread::get_id() == messageThread;
                            written = expected;
                            if (throws)
                                throw std::runtime_error ("work failed after writing");
                        });
                    // Plain (non-atomic) locals: the wait must order the work's writes before these reads.
                    if (!ran || written != expected || !onMessageThread)
                        ++wrongResults;
                }
                ++finishedWorkers;
            });

    // The posted work runs while this thread pumps. Joining first would block the message thread
    // on workers that are themselves waiting for it.
    EXPECT_TRUE (ostrel::uitest::pumpUntil ([&] { return finishedWorkers == workers; }));
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (wrongResults, 0);
}

TEST_F (MessageThreadCall, AfterAQuitRequestTheCallReturnsWithoutRunningTheWork)
{
    juce::MessageManager::getInstance()->stopDispatchLoop();

    // The result starts as true so that the false expected below must come from the call.
    bool ran = false, result = true;
    // A separate thread is needed here, since on the message thread the work would run inline
    // without being posted.
    std::thread worker ([&] { result = ostrel::callOnMessageThreadAndWait ([&] { ran = true; }); });
    worker.join(); // would hang if the call waited for a loop that no longer takes calls

    EXPECT_FALSE (result);
    EXPECT_FALSE (ran);
}
} // namespace
