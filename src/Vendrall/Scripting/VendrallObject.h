#pragma once

#include <Vendrall/Scripting/ScriptingEngine.h>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Scripting
{

/**
    The application's object "Vendrall" in every script. Its natives read and write any property of the
    application model by a slash-separated path, tell whether the song plays, and block the script until
    a model property is written, playback starts or stops, or named commands are invoked:

    - "getProperty" (path): the stored value, a copy of it for arrays and objects; void when the path
      does not resolve or the node lacks the property.
    - "setProperty" (path, value): stores a copy of the value without the undo history; adds a missing
      property; a path that does not resolve changes nothing.
    - "getIsPlaying" (): whether the song plays.
    - "waitForPropertyChanged" (path), "waitForPlaybackStateChanged" (), "waitForCommandInvoked" (name),
      "waitForCommandsInvoked" (names...): return once the change came, or at once when there is
      nothing to wait for (a path without property, no known command name).

    Too few arguments, or a "this" other than this object, give undefined and do nothing. Every model,
    engine-state and command-manager access happens on the message thread while the script thread
    waits; the natives are never called on the message thread.

    A stop (interrupt) ends any wait. It is also kept as a flag, looked at before every wait and cleared
    only when the next run starts, so a stop that lands just before a wait begins still ends it.
*/
class VendrallObject final : public ScriptingEngine::ScriptObject
{
public:
    explicit VendrallObject (Application& application);
    ~VendrallObject() override;

    /** Ends the wait in progress, and every later one until clearStop. Message thread. */
    void interrupt() override;

    /** Called by the engine when a new run is about to start. Message thread. */
    void clearStop() noexcept { stopped = false; }

private:
    // The natives' bodies, on the script thread.
    juce::var readProperty (const juce::String& path);
    void writeProperty (const juce::String& path, const juce::var& value);
    bool isSongPlaying();
    void waitForPropertyChange (const juce::String& path);
    void waitForPlaybackStateChange();
    void waitForCommand (const juce::String& name);
    void waitForCommands (const juce::StringArray& names);

    /** Waits for waitEvent, unless a stop came already. */
    void waitUnlessStopped();

    Application& application;
    juce::WaitableEvent waitEvent{false};
    std::atomic<bool> stopped{false};

    JUCE_DECLARE_NON_COPYABLE (VendrallObject)
};

/** Where a property path leads: the node and the property name; the tree is invalid and the property
    empty when the path does not resolve. */
struct PropertyPath
{
    juce::ValueTree tree;
    juce::Identifier property;
};

/**
    Follows a path of "/"-separated segments from the root: every segment but the last names a child
    by its type, optionally followed by an index in square brackets that counts the children of that
    type ("BOOKMARK[1]" is the second "BOOKMARK"); the last segment names the property. Types and names
    are exact and case-sensitive; an empty segment or a missing child fails. Only reads the tree; call
    it on the thread that owns the tree.
*/
PropertyPath resolvePropertyPath (const juce::ValueTree& root, const juce::String& path);

/** The id of the command that scripts know by this name ("PlayPause", ...); 0 for any other text. */
juce::CommandID getCommandIdForName (const juce::String& name);

} // namespace ostrel::Vendrall::Scripting
