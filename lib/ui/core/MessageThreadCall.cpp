#include "MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace ostrel
{
namespace
{
/** Lives on the waiting caller's stack for exactly the duration of the call. */
struct Handoff
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool ran = false;
};

/**
    The posted call. It signals the caller once: after the work ran (whether or not it threw), or, when
    the queue deletes it unrun (refused post, shutdown), from its destructor. After signalling it touches
    neither the handoff nor the work, so the caller may let both go as soon as it wakes.
*/
class PostedCall final : public juce::MessageManager::MessageBase
{
public:
    PostedCall (Handoff& h, const std::function<void()>& w) : handoff (h), work (w) {}

    ~PostedCall() override
    {
        if (!signalled)
            signal (false);
    }

    void messageCallback() override
    {
        try
        {
            work();
        }
        catch (const std::exception& e)
        {
            juce::Logger::writeToLog (juce::String ("Work called on the message thread threw: ") + e.what());
        }
        catch (...)
        {
            juce::Logger::writeToLog ("Work called on the message thread threw an unknown exception");
        }
        signal (true);
    }

private:
    void signal (bool ran)
    {
        signalled = true;
        std::lock_guard<std::mutex> lock (handoff.mutex);
        handoff.ran = ran;
        handoff.done = true;
        handoff.finished.notify_all();
    }

    Handoff& handoff;
    const std::function<void()>& work;
    bool signalled = false;
};
} // namespace

bool callOnMessageThreadAndWait (const std::function<void()>& work)
{
    auto* manager = juce::MessageManager::getInstance();
    if (manager->isThisTheMessageThread())
    {
        work();
        return true;
    }

    Handoff handoff;
    // A refused post deletes the message at once, which signals "not run" before post() returns.
    if (!(new PostedCall (handoff, work))->post())
        return false;

    std::unique_lock<std::mutex> lock (handoff.mutex);
    handoff.finished.wait (lock, [&] { return handoff.done; });
    return handoff.ran;
}

} // namespace ostrel
