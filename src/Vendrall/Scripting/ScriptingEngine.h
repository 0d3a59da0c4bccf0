#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Scripting
{

class VendrallObject;

/**
    Runs one JavaScript program at a time in the background. Each run is a job on a thread pool (the
    application's shared one unless told otherwise) with a fresh juce::JavascriptEngine that sees the
    registered script objects as globals, the application's own object "Vendrall" among them; its end is
   reported to the listeners on the message thread.

    Every operation is called on the message thread. A run holds the engine's lock from its start to
    the end of its end-of-run notification; stop() never blocks on that lock but keeps the message loop
    running while it waits, so the script thread's calls onto the message thread are served meanwhile.

    A run keeps what it works on (lock, interpreter, last error) through shared ownership: a run that
    is still queued when its engine is stopped or destroyed finds its interpreter gone and ends without
    executing, notifying nobody and touching nothing of the engine.
*/
class ScriptingEngine
{
public:
    /**
        A native object that every run sees as a global under the name it was registered with.
        Subclasses add their natives with juce::DynamicObject::setMethod. Held by reference count: the
        engine keeps one reference, the interpreter of a run another while it exists.
    */
    class ScriptObject : public juce::DynamicObject
    {
    public:
        /**
            Called by stop() on the message thread, possibly while the script thread is inside one of this
            object's natives: must be safe against that thread and make every native of the object that
            blocks the script thread return soon.
        */
        virtual void interrupt() = 0;
    };

    /** Hears the end of every run. Never deleted through this interface. */
    class Listener
    {
    public:
        /**
            Called on the message thread exactly once per run that executed: the empty text after a
            normal end or a stop, else the interpreter's error text. The script thread waits until every
            listener has returned, so a listener must not stop, restart or destroy the engine here.
        */
        virtual void scriptFinished (const juce::String& errorText) = 0;

    protected:
        ~Listener() = default;
    };

    /** Registers a new VendrallObject under "Vendrall". */
    explicit ScriptingEngine (Application& application);
    /** Runs its scripts on the given pool instead of the application's shared one. */
    ScriptingEngine (Application& application, juce::ThreadPool& pool);
    /** The owner calls stop() first; a run still queued then ends without executing. */
    ~ScriptingEngine();

    /**
        Installs the object under the name for every later run, releasing the object that the name held
        before. Waits for a running script to end. The object is never null.
    */
    void registerObject (const juce::String& name, ScriptObject* object);

    /** Adds the listener unless it is null or already there. */
    void addListener (Listener* listener);
    /** Safe during a notification: a removed listener is not called afterwards. */
    void removeListener (Listener* listener);

    /** Stops any running script, then queues the new one with a fresh interpreter; returns at once. */
    void runScript (const juce::String& script);

    /**
        Ends the running script, if any, and discards the interpreter. Raises the interpreter's interrupt
        flag and calls interrupt() on every object, then runs the message loop in slices until the script
        thread has released the engine: a running script's end-of-run notification happens in there.
        Returns without touching the engine when something dispatched meanwhile destroyed it.
    */
    void stop();

    /** The error text of the last run; empty after a normal end or a stop. Waits for a running script. */
    juce::String getLastError() const;

    /** How long the interpreter lets a script run: six weeks, i.e. a run ends early only by a stop. */
    static constexpr double maximumExecutionSeconds = 3628800.0;

private:
    struct RunState;

    void interruptObjects();

    Application& application;
    juce::ThreadPool& pool;
    juce::ListenerList<Listener> listeners;
    std::map<juce::String, juce::ReferenceCountedObjectPtr<ScriptObject>> objects;
    std::shared_ptr<RunState> runState;
    // The engine's own "Vendrall" object, whose stop flag each new run clears.
    juce::ReferenceCountedObjectPtr<VendrallObject> vendrallObject;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptingEngine)
    JUCE_DECLARE_NON_COPYABLE (ScriptingEngine)
};

} // namespace ostrel::Vendrall::Scripting
