#include <plugins/PlugParameterChangeAndNotifyThread.h>

#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using ostrel::PluginParameter;
using ostrel::PlugParameterChangeAndNotifyThread;

struct CountingListener : PluginParameter::Listener
{
    void parameterChanged (PluginParameter*) override { ++calls; }
    int calls = 0;
};

/**
    Lets the test run the observer's polls one at a time: between two polls the thread waits until it
    is notified, and the test learns when a poll is over. Records the intervals it was asked to wait.
*/
class SteppedPolls
{
public:
    PlugParameterChangeAndNotifyThread::WaitBetweenPolls waiter()
    {
        return [this] (juce::Thread& observer, int intervalMs)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                intervals.push_back (intervalMs);
                ++pollsDone;
            }
            changed.notify_all();
            observer.wait (-1);
        };
    }

    /** Waits until the thread has finished `count` polls; false when it hangs. */
    bool waitForPolls (int count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (20), [&] { return pollsDone >= count; });
    }

    /** Releases the thread for one more poll and waits until it is done. */
    bool pollOnce (PlugParameterChangeAndNotifyThread& observer)
    {
        int done;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = pollsDone;
        }
        observer.notify();
        return waitForPolls (done + 1);
    }

    std::vector<int> getIntervals()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return intervals;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int pollsDone = 0;
    std::vector<int> intervals;
};

class ParameterObserverTest : public ::testing::Test
{
protected:
    static PluginParameter::Ptr makeParameter (float initial)
    {
        return new PluginParameter ("Mix", nullptr, initial, ostrel::ScaleDescription (0.0f, 1.0f), true);
    }

    static juce::ReferenceCountedArray<PluginParameter>
    setOf (std::initializer_list<PluginParameter::Ptr> members)
    {
        juce::ReferenceCountedArray<PluginParameter> set;
        for (const auto& p : members)
            set.add (p);
        return set;
    }

    static void deliver() { ostrel::uitest::pump (30); }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

TEST_F (ParameterObserverTest, NoticesChangesAtTheSecondDecimal)
{
    SteppedPolls polls;
    PlugParameterChangeAndNotifyThread observer (polls.waiter());
    auto parameter = makeParameter (0.501f);
    CountingListener listener;
    parameter->addListener (&listener);
    listener.calls = 0;

    observer.start (setOf ({parameter}), 44100.0f, 44100);
    ASSERT_TRUE (polls.waitForPolls (1));
    EXPECT_TRUE (parameter->isObserved());
    deliver();
    EXPECT_EQ (listener.calls, 0) << "the first poll finds the value it started with";

    // 0.501 and 0.509 are both 50 hundredths: no change for the observer.
    parameter->setValue (0.509f);
    deliver();
    EXPECT_EQ (listener.calls, 0) << "an observed parameter posts nothing of its own";
    ASSERT_TRUE (polls.pollOnce (observer));
    deliver();
    EXPECT_EQ (listener.calls, 0);

    parameter->setValue (0.511f);
    ASSERT_TRUE (polls.pollOnce (observer));
    deliver();
    EXPECT_EQ (listener.calls, 1);

    ASSERT_TRUE (polls.pollOnce (observer));
    deliver();
    EXPECT_EQ (listener.calls, 1) << "a change is announced once";

    // A committed value is read from the holder.
    parameter->setValue (0.2f);
    parameter->commitPendingValue();
    ASSERT_TRUE (polls.pollOnce (observer));
    deliver();
    EXPECT_EQ (listener.calls, 2);

    observer.stop();
    EXPECT_FALSE (parameter->isObserved());
    parameter->setValue (0.7f);
    deliver();
    EXPECT_EQ (listener.calls, 3) << "unobserved, the parameter notifies on its own again";
    parameter->removeListener (&listener);
}

TEST_F (ParameterObserverTest, PollsEveryCountOverRateSeconds)
{
    struct Case
    {
        float rate;
        int count;
        int intervalMs;
    };
    const Case cases[] = {
        {44100.0f, 44100, 1000}, {10.0f, 1, 100}, {48000.0f, 512, 10},
        {44100.0f, 0, 0},        {1000.0f, 1, 1}, {1.0f, 3000000, std::numeric_limits<int>::max()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.count) + " at " + juce::String (c.rate));
        SteppedPolls polls;
        PlugParameterChangeAndNotifyThread observer (polls.waiter());
        observer.start (setOf ({makeParameter (0.0f)}), c.rate, c.count);
        ASSERT_TRUE (polls.waitForPolls (1));
        ASSERT_TRUE (polls.pollOnce (observer));
        EXPECT_EQ (polls.getIntervals(), (std::vector<int>{c.intervalMs, c.intervalMs}));
    }
}

TEST_F (ParameterObserverTest, StopWakesTheThreadFromALongInterval)
{
    // The thread's own wait, which says when it has been reached.
    std::atomic<bool> waiting{false};
    PlugParameterChangeAndNotifyThread observer (
        [&] (juce::Thread& thread, int ms)
        {
            waiting = true;
            thread.wait (ms);
        });
    auto parameter = makeParameter (0.5f);
    observer.start (setOf ({parameter}), 1.0f, 3600); // one poll an hour
    EXPECT_EQ (parameter->getReferenceCount(), 2) << "the thread holds the parameter";

    // The thread has done its first poll and waits for the hour to pass.
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([&] { return waiting.load(); }));
    const auto before = std::chrono::steady_clock::now();
    observer.stop();
    const auto took = std::chrono::steady_clock::now() - before;

    EXPECT_FALSE (observer.isThreadRunning());
    EXPECT_FALSE (parameter->isObserved());
    EXPECT_EQ (parameter->getReferenceCount(), 1) << "the thread let go of the parameter";
    // Far above the wake-up (a few ms); only a thread left to sleep out its interval reaches it.
    EXPECT_LT (took, std::chrono::seconds (10));

    // Destroying a running observer stops it the same way.
    {
        PlugParameterChangeAndNotifyThread second;
        second.start (setOf ({parameter}), 1.0f, 3600);
        EXPECT_TRUE (parameter->isObserved());
    }
    EXPECT_FALSE (parameter->isObserved());
    EXPECT_EQ (parameter->getReferenceCount(), 1);
}

TEST_F (ParameterObserverTest, StartingAgainReplacesTheObservedSet)
{
    SteppedPolls polls;
    PlugParameterChangeAndNotifyThread observer (polls.waiter());
    auto first = makeParameter (0.1f), second = makeParameter (0.2f);

    observer.start (setOf ({first}), 10.0f, 1);
    ASSERT_TRUE (polls.waitForPolls (1));
    observer.start (setOf ({second}), 10.0f, 2);
    ASSERT_TRUE (polls.waitForPolls (2));

    EXPECT_FALSE (first->isObserved());
    EXPECT_TRUE (second->isObserved());
    EXPECT_EQ (first->getReferenceCount(), 1);
    EXPECT_EQ (polls.getIntervals(), (std::vector<int>{100, 200}));
    observer.stop();
}

TEST_F (ParameterObserverTest, ValuesWrittenOnAnotherThreadReachTheListeners)
{
    // Real polls every millisecond while a writer thread sets values: the last value is announced on
    // the message thread. Run under ThreadSanitizer this shows the reads and writes are race-free.
    PlugParameterChangeAndNotifyThread observer;
    juce::ReferenceCountedArray<PluginParameter> parameters;
    for (int i = 0; i < 4; ++i)
        parameters.add (makeParameter (0.0f));

    struct LastValue : PluginParameter::Listener
    {
        void parameterChanged (PluginParameter* p) override { last = p->getValue(); }
        float last = 0.0f;
    };
    std::vector<LastValue> listeners (static_cast<size_t> (parameters.size()));
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->addListener (&listeners[static_cast<size_t> (i)]);

    observer.start (parameters, 1000.0f, 1);
    std::atomic<bool> written{false};
    std::thread writer (
        [&]
        {
            for (int step = 1; step <= 2000; ++step)
                for (auto* p : parameters)
                    p->setValue (static_cast<float> (step) / 2000.0f);
            written = true;
        });

    EXPECT_TRUE (ostrel::uitest::pumpUntil (
        [&]
        {
            if (!written)
                return false;
            for (const auto& l : listeners)
                if (l.last != 1.0f)
                    return false;
            return true;
        }));
    writer.join();
    observer.stop();
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->removeListener (&listeners[static_cast<size_t> (i)]);
}

} // namespace
