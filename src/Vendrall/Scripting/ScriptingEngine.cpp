#include "ScriptingEngine.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Scripting/VendrallObject.h>
#include <ui/core/MessageThreadCall.h>

#include <juce_events/juce_events.h>

#include <atomic>

namespace ostrel::Vendrall::Scripting
{

namespace
{
// The slices in which stop() runs the message loop while the script thread still holds the lock.
constexpr int pumpSliceMilliseconds = 50;
} // namespace

/**
    What a run works on. The engine and every job it queued share it, so a job that leaves the pool's
    queue after its engine was stopped or destroyed still finds a valid lock and sees that its
    interpreter is gone.
*/
struct ScriptingEngine::RunState
{
    juce::CriticalSection lock;
    // Guarded by the lock; created, replaced and discarded on the message thread only, so that thread
    // may read the pointer without the lock.
    std::unique_ptr<juce::JavascriptEngine> interpreter;
    // Guarded by the lock: which run the interpreter was made for. A job whose number differs belongs to
    // an interpreter that was replaced.
    juce::uint64 runNumber = 0;
    // Raised by stop() without the lock: a run that took the lock just before does not start executing.
    std::atomic<bool> stopRequested{false};
    juce::String lastError;
};

ScriptingEngine::ScriptingEngine (Application& app) : ScriptingEngine (app, app.getThreadPool()) {}

ScriptingEngine::ScriptingEngine (Application& app, juce::ThreadPool& threadPool)
    : application (app), pool (threadPool), runState (std::make_shared<RunState>()),
      vendrallObject (new VendrallObject (application))
{
    registerObject ("Vendrall", vendrallObject.get());
}

ScriptingEngine::~ScriptingEngine()
{
    masterReference.clear();
    // With the weak reference cleared, this only raises the interpreter's interrupt flag.
    stop();

    auto& state = *runState;
    if (state.lock.tryEnter())
    {
        // A run still queued finds no interpreter and ends without executing.
        state.interpreter.reset();
        state.lock.exit();
    }
    else
    {
        // A run still holds the lock (the engine is destroyed by something that stop() dispatched). It
        // aborts at its next check and tells nobody; its blocked natives are woken, so that it does not
        // keep a pool thread for ever.
        interruptObjects();
    }
}

void ScriptingEngine::registerObject (const juce::String& name, ScriptObject* object)
{
    // stop() calls every stored object.
    jassert (object != nullptr);
    if (object == nullptr)
        return;

    const juce::ScopedLock sl (runState->lock);
    // Storing the held pointer again changes nothing; otherwise the old object loses the map's reference.
    objects[name] = object;
}

void ScriptingEngine::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void ScriptingEngine::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ScriptingEngine::runScript (const juce::String& script)
{
    stop();
    // The stop above left its flag on the object; the new run starts without it.
    vendrallObject->clearStop();

    const auto state = runState;
    const juce::ScopedLock sl (state->lock);

    state->interpreter = std::make_unique<juce::JavascriptEngine>();
    state->interpreter->maximumExecutionTime = juce::RelativeTime::seconds (maximumExecutionSeconds);
    for (const auto& [name, object] : objects)
        state->interpreter->registerNativeObject (name, object.get());

    const auto runNumber = ++state->runNumber;
    state->stopRequested = false;

    // The job takes the lock first, so it cannot execute before the lock is left below.
    pool.addJob (
        [state, runNumber, script, engine = juce::WeakReference<ScriptingEngine> (this)]
        {
            const juce::ScopedLock runLock (state->lock);

            // Stopped or replaced while queued: nothing to run and nobody to tell.
            if (state->interpreter == nullptr || state->runNumber != runNumber)
                return;

            if (state->stopRequested)
            {
                state->lastError = {};
            }
            else
            {
                state->lastError = state->interpreter->execute (script).getErrorMessage();

                // A stopped script fails with the interpreter's interruption error, which ends so.
                if (state->lastError.endsWith ("Interrupted"))
                    state->lastError = {};
            }

            const auto errorText = state->lastError;
            callOnMessageThreadAndWait (
                [&engine, &errorText]
                {
                    // The engine is destroyed on the message thread, so this check cannot go stale here.
                    if (auto* owner = engine.get())
                        owner->listeners.call ([&errorText] (Listener& l) { l.scriptFinished (errorText); });
                });
        });
}

void ScriptingEngine::stop()
{
    auto& state = *runState;
    if (state.interpreter == nullptr)
        return;

    const juce::WeakReference<ScriptingEngine> self (this);

    state.stopRequested = true;
    state.interpreter->stop();

    // Inside the destructor: raising the flag is all.
    if (self.get() == nullptr)
        return;

    interruptObjects();

    while (!state.lock.tryEnter())
    {
        // The script thread may be waiting for the message thread, its end-of-run notification among
        // it, so the loop keeps running while the lock is tried.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpSliceMilliseconds);

        // Destroyed by something dispatched meanwhile: nothing of it may be touched any more.
        if (self.get() == nullptr)
            return;

        // The run may have started executing after the flag was raised, which sets a fresh time-out.
        if (state.interpreter != nullptr)
            state.interpreter->stop();
    }

    state.interpreter.reset();
    state.lock.exit();
}

juce::String ScriptingEngine::getLastError() const
{
    const juce::ScopedLock sl (runState->lock);
    return runState->lastError;
}

void ScriptingEngine::interruptObjects()
{
    for (const auto& entry : objects)
        entry.second->interrupt();
}

} // namespace ostrel::Vendrall::Scripting
