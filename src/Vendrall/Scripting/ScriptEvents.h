#pragma once

#include <Vendrall/Model/EngineState.h>
#include <model/ModelProperty.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Scripting
{

/*
    Script events turn one kind of change in the application into a call of their callback: a write to
    one property of one model node, a change of the song's playing state, or the invocation of one
    application command. The wait natives of the "Vendrall" script object build them on the script
    thread to block a script until the user has acted.

    Each event registers itself with its source when it is constructed and unregisters when it is
    destroyed, both times on the message thread, blocking until that is done, so the model, the engine
    state and the command manager are only touched there. A message thread that waits for the script
    thread must keep dispatching messages meanwhile, as ScriptingEngine::stop() does.

    When the message loop refuses the call (it is quitting), nothing is registered, or an event stays
    registered: isRegistered() says which. An event that could not unregister must not be freed under
    its source; releaseScriptEvent() silences it and leaves it alive instead.

    Events register their own addresses, so none is copied or moved.
*/

/** Calls its callback when the property of the node is written (every notification, whatever the value). */
class ModelPropertyChangeEvent final : public ValueTreeListenerHelper
{
public:
    ModelPropertyChangeEvent (const juce::ValueTree& tree, const juce::Identifier& property,
                              std::function<void()> callback);
    ~ModelPropertyChangeEvent() override;

    /** Only writes to the property of the node itself count, not those of its descendants. */
    void valueTreePropertyChanged (juce::ValueTree& changedTree,
                                   const juce::Identifier& changedProperty) override;

    bool isRegistered() const noexcept { return registered; }
    /** Unregisters now; false when the message loop refused, the event then staying registered. */
    bool unregister();
    /** From now on notifications call nothing. */
    void silence() noexcept { silenced = true; }

private:
    juce::ValueTree tree;
    juce::Identifier property;
    std::function<void()> callback;
    bool registered = false;
    std::atomic<bool> silenced{false};

    JUCE_DECLARE_NON_COPYABLE (ModelPropertyChangeEvent)
};

/** Calls its callback whenever the song starts or stops playing. */
class PlaybackStateChangedEvent final : public Model::EngineState::Listener
{
public:
    PlaybackStateChangedEvent (Application& application, std::function<void()> callback);
    ~PlaybackStateChangedEvent() override;

    void playingChanged (bool isPlaying) override;

    bool isRegistered() const noexcept { return registered; }
    bool unregister();
    void silence() noexcept { silenced = true; }

private:
    Application& application;
    std::function<void()> callback;
    bool registered = false;
    std::atomic<bool> silenced{false};

    JUCE_DECLARE_NON_COPYABLE (PlaybackStateChangedEvent)
};

/** Calls its callback whenever the command is invoked through the application's command manager. */
class CommandInvokedEvent final : public juce::ApplicationCommandManagerListener
{
public:
    CommandInvokedEvent (Application& application, juce::CommandID commandId, std::function<void()> callback);
    ~CommandInvokedEvent() override;

    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override;
    void applicationCommandListChanged() override {}

    bool isRegistered() const noexcept { return registered; }
    bool unregister();
    void silence() noexcept { silenced = true; }

private:
    Application& application;
    const juce::CommandID commandId;
    std::function<void()> callback;
    bool registered = false;
    std::atomic<bool> silenced{false};

    JUCE_DECLARE_NON_COPYABLE (CommandInvokedEvent)
};

/**
    Unregisters and deletes the event. When the message loop refuses the unregistration, the event is
    silenced and deliberately left alive: its source may still call it, and freeing it there would leave
    the source a dangling listener.
*/
template <typename Event> void releaseScriptEvent (std::unique_ptr<Event> event)
{
    if (event != nullptr && !event->unregister())
    {
        event->silence();
        event.release();
    }
}

/** How many script events are registered with their sources right now, in the whole process. */
int getNumRegisteredScriptEvents() noexcept;

} // namespace ostrel::Vendrall::Scripting
