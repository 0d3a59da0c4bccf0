/*
 * Lets a worker thread hand a function to the JUCE message thread and sleep until it has run,
 * while still reacting to a cancelled token. Waiter and posted call meet in a shared Handoff,
 * whose flags both sides touch under its mutex. The waiter polls the token in short slices because
 * a cancel does not notify its condition variable. The same slicing serves a plain event wait and
 * a pause for tests.
 */
#include <ui/async/MessageThreadWait.h>

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace ostrel
{
namespace
{
// How often a waiter looks at the token; short enough that a cancel is not held up noticeably.
constexpr int pollMilliseconds = 10;

/** Shared by the waiter and the posted call, so whichever leaves last releases it. */
struct Handoff
{
    std::mutex mutex;
    std::condition_variable finished;
    std::function<void()> work;
    bool started = false, done = false, ran = false, abandoned = false;
};

void runPosted (const std::shared_ptr<Handoff>& handoff)
{
    {
        // Checking abandoned and setting started under one lock leaves no gap: either the waiter
        // gave up first and the work never runs, or the waiter sees started and stays.
        std::lock_guard<std::mutex> lock (handoff->mutex);
        if (handoff->abandoned)
            return;
        handoff->started = true;
    }

    try
    {
        handoff->work();
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog (juce::String ("Work called on the message thread threw: ") + e.what());
    }
    catch (...)
    {
        juce::Logger::writeToLog ("Work called on the message thread threw an unknown exception");
    }

    std::lock_guard<std::mutex> lock (handoff->mutex);
    // Also reached after an exception, so ran means that the work was started and has ended, not
    // that it succeeded.
    handoff->ran = true;
    handoff->done = true;
    handoff->finished.notify_all();
}
} // namespace

bool callOnMessageThreadAndWaitUnlessCancelled (const std::function<void()>& work,
                                                const CancellationToken& token)
{
    auto* manager = juce::MessageManager::getInstance();
    if (manager->isThisTheMessageThread())
    {
        work();
        return true;
    }

    auto handoff = std::make_shared<Handoff>();
    handoff->work = work;

    // A call dropped unrun (refused post, shutdown) must still release the waiter.
    struct Guard
    {
        std::shared_ptr<Handoff> handoff;
        ~Guard()
        {
            std::lock_guard<std::mutex> lock (handoff->mutex);
            handoff->done = true;
            handoff->finished.notify_all();
        }
    };
    auto guard = std::make_shared<Guard>();
    guard->handoff = handoff;
    if (!juce::MessageManager::callAsync ([guard] { runPosted (guard->handoff); }))
        return false;
    // From here the queued call alone keeps the guard alive, so dropping that call runs the
    // destructor, which sets done but not ran.
    guard.reset();

    std::unique_lock<std::mutex> lock (handoff->mutex);
    while (!handoff->done)
    {
        if (!handoff->started && token.isCancellationRequested())
        {
            handoff->abandoned = true;
            return false;
        }
        handoff->finished.wait_for (lock, std::chrono::milliseconds (pollMilliseconds));
    }
    return handoff->ran;
}

bool waitUnlessCancelled (juce::WaitableEvent& event, const CancellationToken& token)
{
    // The event is tried before the token, so one already signalled wins over a cancel.
    while (!event.wait (pollMilliseconds))
        if (token.isCancellationRequested())
            return false;
    return true;
}

void pauseIfTestAsks (const char* moment, const CancellationToken& token)
{
    // Read once per process, at the first call.
    static const juce::String asked =
        juce::SystemStats::getEnvironmentVariable ("VENDRALL_TEST_PAUSE_AT", {});
    if (asked.isEmpty() || asked != moment)
        return;

    juce::Logger::writeToLog (juce::String ("Paused at ") + moment);
    while (!token.isCancellationRequested())
        juce::Thread::sleep (pollMilliseconds);
}

} // namespace ostrel
