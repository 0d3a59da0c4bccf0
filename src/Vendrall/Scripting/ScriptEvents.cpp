/*
 * Connects the three script events to their sources and counts the live connections for the whole
 * process. Each constructor stores its members first and then adds itself through
 * registerOnMessageThread, whose result becomes the registered flag. Each destructor goes through
 * unregister(), which clears that flag only once the removal has run. A notification reaches the
 * callback only after passing the event's own filter, if it has one, the silenced flag and a check
 * for an empty callback.
 */
#include "ScriptEvents.h"

#include <Vendrall/Application/Application.h>
#include <ui/core/MessageThreadCall.h>

namespace ostrel::Vendrall::Scripting
{

namespace
{
// Changed on the message thread only; read anywhere.
std::atomic<int> registeredEvents{0};

/** Runs the registration on the message thread; true when it ran. */
bool registerOnMessageThread (const std::function<void()>& addListener)
{
    // The lambda holds only a reference to its argument, which is enough because this call waits
    // for it to finish.
    return callOnMessageThreadAndWait (
        [&addListener]
        {
            addListener();
            // Counted inside the same call as the registration, so a refused call leaves the
            // number unchanged.
            ++registeredEvents;
        });
}

/** Runs the unregistration on the message thread; true when it ran. */
bool unregisterOnMessageThread (const std::function<void()>& removeListener)
{
    return callOnMessageThreadAndWait (
        [&removeListener]
        {
            removeListener();
            --registeredEvents;
        });
}
} // namespace

int getNumRegisteredScriptEvents() noexcept
{
    return registeredEvents.load();
}

//==============================================================================
ModelPropertyChangeEvent::ModelPropertyChangeEvent (const juce::ValueTree& treeToWatch,
                                                    const juce::Identifier& propertyToWatch,
                                                    std::function<void()> callbackToUse)
    : tree (treeToWatch), property (propertyToWatch), callback (std::move (callbackToUse))
{
    // Comes last, since notifications may arrive as soon as the listener is added. A
    // juce::ValueTree keeps its listeners per object, not per node, so the member is used here and
    // again for removal.
    registered = registerOnMessageThread ([this] { tree.addListener (this); });
}

ModelPropertyChangeEvent::~ModelPropertyChangeEvent()
{
    // An event that cannot unregister is released with releaseScriptEvent, which keeps it alive.
    const bool unregistered = unregister();
    jassertquiet (unregistered);
}

bool ModelPropertyChangeEvent::unregister()
{
    // The flag makes a repeated call harmless: after releaseScriptEvent has taken the count from 1
    // to 0, the destructor's call skips the removal, leaves 0 and still returns true.
    if (registered && unregisterOnMessageThread ([this] { tree.removeListener (this); }))
        registered = false;
    return !registered;
}

void ModelPropertyChangeEvent::valueTreePropertyChanged (juce::ValueTree& changedTree,
                                                         const juce::Identifier& changedProperty)
{
    // A listener also hears the node's descendants; only the node itself counts.
    if (changedTree == tree && changedProperty == property && !silenced && callback)
        callback();
}

//==============================================================================
PlaybackStateChangedEvent::PlaybackStateChangedEvent (Application& app, std::function<void()> callbackToUse)
    : application (app), callback (std::move (callbackToUse))
{
    // The application is held by reference and asked again for its engine state on removal, so it
    // must outlive a registered event.
    registered = registerOnMessageThread ([this] { application.getEngineState().addListener (this); });
}

PlaybackStateChangedEvent::~PlaybackStateChangedEvent()
{
    const bool unregistered = unregister();
    jassertquiet (unregistered);
}

bool PlaybackStateChangedEvent::unregister()
{
    if (registered &&
        unregisterOnMessageThread ([this] { application.getEngineState().removeListener (this); }))
        registered = false;
    return !registered;
}

void PlaybackStateChangedEvent::playingChanged (bool)
{
    // Starting and stopping both count.
    if (!silenced && callback)
        callback();
}

//==============================================================================
CommandInvokedEvent::CommandInvokedEvent (Application& app, juce::CommandID commandToWatch,
                                          std::function<void()> callbackToUse)
    : application (app), commandId (commandToWatch), callback (std::move (callbackToUse))
{
    registered = registerOnMessageThread ([this] { application.getCommandManager().addListener (this); });
}

CommandInvokedEvent::~CommandInvokedEvent()
{
    const bool unregistered = unregister();
    jassertquiet (unregistered);
}

bool CommandInvokedEvent::unregister()
{
    if (registered &&
        unregisterOnMessageThread ([this] { application.getCommandManager().removeListener (this); }))
        registered = false;
    return !registered;
}

void CommandInvokedEvent::applicationCommandInvoked (
    const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    // The command manager reports every command to its listeners, just before performing it, so
    // the callback cannot count on the command's effect yet.
    if (info.commandID == commandId && !silenced && callback)
        callback();
}

} // namespace ostrel::Vendrall::Scripting
