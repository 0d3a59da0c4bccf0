#include "VendrallObject.h"

#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Scripting/ScriptEvents.h>
#include <ui/core/MessageThreadCall.h>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace ostrel::Vendrall::Scripting
{

namespace
{
/**
    The calling rules every native shares: too few arguments, or a "this" that is not a VendrallObject
    (the function taken out of "Vendrall"), give undefined and do nothing.
*/
template <typename Body> juce::var::NativeFunction makeNative (int minimumArguments, Body body)
{
    return [minimumArguments, body] (const juce::var::NativeFunctionArgs& args) -> juce::var
    {
        if (args.numArguments < minimumArguments)
            return juce::var::undefined();

        auto* self = dynamic_cast<VendrallObject*> (args.thisObject.getDynamicObject());
        if (self == nullptr)
            return juce::var::undefined();

        return body (*self, args);
    };
}

// Nine digits always fit an int; a longer index (without its leading zeros) is beyond any child count.
constexpr int maximumIndexDigits = 9;

/** The child that one path segment names, or an invalid tree. */
juce::ValueTree findChild (const juce::ValueTree& parent, const juce::String& segment)
{
    // An empty segment names no type (and would make an empty identifier).
    if (segment.isEmpty())
        return {};

    // A type, then an index in square brackets at the very end; the type takes as much as it can.
    static const std::regex indexed ("^(.+)\\[([0-9]+)\\]$");

    const auto text = segment.toStdString();
    std::smatch match;
    if (!std::regex_search (text, match, indexed))
        return parent.getChildWithName (juce::Identifier (segment));

    const juce::Identifier type (juce::String::fromUTF8 (match[1].str().c_str()));
    const auto digits = juce::String (match[2].str()).trimCharactersAtStart ("0");
    if (digits.length() > maximumIndexDigits)
        return {};

    const int index = digits.getIntValue();
    int count = 0;
    for (const auto& child : parent)
        if (child.hasType (type) && count++ == index)
            return child;

    return {};
}
} // namespace

PropertyPath resolvePropertyPath (const juce::ValueTree& root, const juce::String& path)
{
    // Empty segments count: "a//b", "/a" and "a/" each have one. An empty path has none.
    juce::StringArray segments;
    segments.addTokens (path, "/", "");

    PropertyPath result{root, {}};
    for (int i = 0; i < segments.size() - 1 && result.tree.isValid(); ++i)
        result.tree = findChild (result.tree, segments[i]);

    if (result.tree.isValid() && !segments.isEmpty() && segments.strings.getLast().isNotEmpty())
        result.property = juce::Identifier (segments.strings.getLast());

    return result;
}

juce::CommandID getCommandIdForName (const juce::String& name)
{
    // The script names are the commands' name keys without "cmd" and "Name"; the ids are those under
    // which the main view (and, for the focus, the focus display) registers the commands.
    static const std::map<juce::String, juce::CommandID> table{
        {"PlayPause", playPause},
        {"ToggleMetronome", toggleMetronome},
        {"ScrollLeft", scrollLeft},
        {"ScrollRight", scrollRight},
        {"ExpandLoopLengthLeft", expandLoopLengthLeft},
        {"ApplyStepSizeToLoopLength", applyStepSizeToLoopLength},
        {"SetHalfSpeed", setHalfSpeed},
        {"ToggleFocusState", toggleFocusState},
    };

    const auto found = table.find (name);
    return found != table.end() ? found->second : 0;
}

//==============================================================================
VendrallObject::VendrallObject (Application& app) : application (app)
{
    setMethod ("getProperty",
               makeNative (1, [] (VendrallObject& self, const juce::var::NativeFunctionArgs& args)
                           { return self.readProperty (args.arguments[0].toString()); }));
    setMethod ("setProperty", makeNative (2,
                                          [] (VendrallObject& self, const juce::var::NativeFunctionArgs& args)
                                          {
                                              self.writeProperty (args.arguments[0].toString(),
                                                                  args.arguments[1]);
                                              return juce::var::undefined();
                                          }));
    setMethod ("getIsPlaying", makeNative (0, [] (VendrallObject& self, const juce::var::NativeFunctionArgs&)
                                           { return juce::var (self.isSongPlaying()); }));
    setMethod ("waitForPropertyChanged",
               makeNative (1,
                           [] (VendrallObject& self, const juce::var::NativeFunctionArgs& args)
                           {
                               self.waitForPropertyChange (args.arguments[0].toString());
                               return juce::var::undefined();
                           }));
    setMethod ("waitForPlaybackStateChanged",
               makeNative (0,
                           [] (VendrallObject& self, const juce::var::NativeFunctionArgs&)
                           {
                               self.waitForPlaybackStateChange();
                               return juce::var::undefined();
                           }));
    setMethod ("waitForCommandInvoked",
               makeNative (1,
                           [] (VendrallObject& self, const juce::var::NativeFunctionArgs& args)
                           {
                               self.waitForCommand (args.arguments[0].toString());
                               return juce::var::undefined();
                           }));
    setMethod ("waitForCommandsInvoked",
               makeNative (0,
                           [] (VendrallObject& self, const juce::var::NativeFunctionArgs& args)
                           {
                               juce::StringArray names;
                               for (int i = 0; i < args.numArguments; ++i)
                                   names.add (args.arguments[i].toString());
                               self.waitForCommands (names);
                               return juce::var::undefined();
                           }));
}

VendrallObject::~VendrallObject() = default;

void VendrallObject::interrupt()
{
    // The flag first: a wait that finds it clear is sure to see the signal.
    stopped = true;
    waitEvent.signal();
}

juce::var VendrallObject::readProperty (const juce::String& path)
{
    juce::var result;
    callOnMessageThreadAndWait (
        [this, &path, &result]
        {
            const auto resolved = resolvePropertyPath (application.getModel().getTree(), path);
            // A copy, so that no array of the model is shared with the script thread.
            if (!resolved.property.isNull())
                result = resolved.tree.getProperty (resolved.property).clone();
        });
    return result;
}

void VendrallObject::writeProperty (const juce::String& path, const juce::var& value)
{
    // Copied here, on the script thread that owns the value: the model keeps no array of the script.
    const auto copy = value.clone();
    callOnMessageThreadAndWait (
        [this, &path, &copy]
        {
            auto resolved = resolvePropertyPath (application.getModel().getTree(), path);
            // Without the undo manager: a script's writes are not the user's edits.
            if (resolved.tree.isValid() && !resolved.property.isNull())
                resolved.tree.setProperty (resolved.property, copy, nullptr);
        });
}

bool VendrallObject::isSongPlaying()
{
    bool playing = false;
    callOnMessageThreadAndWait ([this, &playing] { playing = application.getEngineState().isPlaying(); });
    return playing;
}

void VendrallObject::waitUnlessStopped()
{
    // On the message thread the awaited notifications could never come.
    jassert (!juce::MessageManager::existsAndIsCurrentThread());

    // The event was reset before the events registered; a stop that came before that reset left only
    // the flag behind.
    if (!stopped)
        waitEvent.wait (-1);
}

void VendrallObject::waitForPropertyChange (const juce::String& path)
{
    if (stopped)
        return;

    PropertyPath resolved;
    callOnMessageThreadAndWait ([this, &path, &resolved]
                                { resolved = resolvePropertyPath (application.getModel().getTree(), path); });
    if (resolved.property.isNull())
        return;

    waitEvent.reset();
    auto event = std::make_unique<ModelPropertyChangeEvent> (resolved.tree, resolved.property,
                                                             [this] { waitEvent.signal(); });
    // Nothing would end a wait whose event the quitting message loop did not register.
    if (event->isRegistered())
        waitUnlessStopped();
    releaseScriptEvent (std::move (event));
}

void VendrallObject::waitForPlaybackStateChange()
{
    if (stopped)
        return;

    waitEvent.reset();
    auto event = std::make_unique<PlaybackStateChangedEvent> (application, [this] { waitEvent.signal(); });
    if (event->isRegistered())
        waitUnlessStopped();
    releaseScriptEvent (std::move (event));
}

void VendrallObject::waitForCommand (const juce::String& name)
{
    const auto commandId = getCommandIdForName (name);
    if (commandId == 0 || stopped)
        return;

    waitEvent.reset();
    auto event =
        std::make_unique<CommandInvokedEvent> (application, commandId, [this] { waitEvent.signal(); });
    if (event->isRegistered())
        waitUnlessStopped();
    releaseScriptEvent (std::move (event));
}

void VendrallObject::waitForCommands (const juce::StringArray& names)
{
    // Unknown names are left out, repeated ones count once.
    std::set<juce::CommandID> pending;
    for (const auto& name : names)
        if (const auto commandId = getCommandIdForName (name); commandId != 0)
            pending.insert (commandId);

    if (pending.empty() || stopped)
        return;

    // Once the first event is registered, only the callbacks touch the set, on the message thread, so
    // the events are made from a copy of the ids.
    const std::vector<juce::CommandID> commandIds (pending.begin(), pending.end());

    waitEvent.reset();
    std::vector<std::unique_ptr<CommandInvokedEvent>> events;
    bool allRegistered = true;
    for (const auto commandId : commandIds)
    {
        events.push_back (std::make_unique<CommandInvokedEvent> (application, commandId,
                                                                 [this, commandId, &pending]
                                                                 {
                                                                     pending.erase (commandId);
                                                                     if (pending.empty())
                                                                         waitEvent.signal();
                                                                 }));
        allRegistered = allRegistered && events.back()->isRegistered();
    }

    if (allRegistered)
        waitUnlessStopped();

    // Every event is unregistered before the set goes.
    for (auto& event : events)
        releaseScriptEvent (std::move (event));
}

} // namespace ostrel::Vendrall::Scripting
