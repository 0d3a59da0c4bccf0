#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <optional>
#include <vector>

namespace ostrel::Vendrall::Model
{

/** The stored state of the hosted input plug-in: which plug-in, its opaque data and the data's MD5. */
struct PluginState
{
    PluginState() = default;

    /** Copies both and computes the digest of the data. */
    PluginState (const juce::PluginDescription& description, const juce::MemoryBlock& stateData);

    juce::PluginDescription pluginDescription;
    juce::MemoryBlock state;
    /** MD5 of state as 32 lowercase hexadecimal digits; kept as read, never re-checked. */
    juce::String stateHash;

    /** A stored state that could not be read (its tree or its description refused by the reading door,
        or a description that does not load): the song opens without its plug-in, and the stored form is
        kept here to be written back as it was, never as an empty state, until another plug-in is chosen. */
    bool unreadable = false;
    juce::MemoryBlock storedForm;
    /** The plug-in's name as the stored description gives it, when it could be found without reading
        the description; empty otherwise. */
    juce::String unreadableName;
};

/** Same plug-in (file or identifier, deprecated unique id and unique id) and the same digest; the data
    itself is never compared byte by byte. Unreadable states are equal when their stored forms are. */
bool operator== (const PluginState& a, const PluginState& b);
bool operator!= (const PluginState& a, const PluginState& b);

/** A named preset around one plug-in state. */
struct PluginPreset
{
    PluginPreset() = default;
    PluginPreset (const juce::String& nameToUse, const juce::String& identifierToUse,
                  const PluginState& pluginStateToUse);

    juce::String name;
    juce::String identifier;
    PluginState pluginState;
};

/** Unequal when name, identifier, plug-in or state digest differ. */
bool operator!= (const PluginPreset& a, const PluginPreset& b);
bool operator== (const PluginPreset& a, const PluginPreset& b);

/** The three fields of the framework's duplicate test. */
bool denoteSamePlugin (const juce::PluginDescription& a, const juce::PluginDescription& b);

/** Whether the second description's identifier string matches the first description (which also accepts
    the identifier built with the deprecated unique id). */
bool denoteSamePluginByIdentifier (const juce::PluginDescription& first,
                                   const juce::PluginDescription& second);

/** MD5 of the bytes as 32 lowercase hexadecimal digits. */
juce::String computeStateHash (const juce::MemoryBlock& data);

/** The binary block of a "PluginState" tree ("pluginDescription" as XML text, "state", "stateHash"). */
juce::var pluginStateToVar (const PluginState& state);

/** A value without a binary block gives an empty state; a block that cannot be read gives an unreadable
    state that keeps it. */
PluginState pluginStateFromVar (const juce::var& value);

/** The binary block of a "PluginPreset" tree ("name", "identifier", "pluginState"). */
juce::var pluginPresetToVar (const PluginPreset& preset);
PluginPreset pluginPresetFromVar (const juce::var& value);

/** A preset file's bytes (one binary value, read through the reading door); none when refused. */
std::optional<PluginPreset> pluginPresetFromBytes (const void* data, size_t size);

/** The calls of a hosted plug-in that are marked, so that a crash inside one names the plug-in and the
    call: its creation and preparation, its processing, its editor, its state. */
namespace PluginCall
{
inline constexpr const char* loading = "loading";
inline constexpr const char* processing = "processing";
inline constexpr const char* editor = "editor";
inline constexpr const char* state = "state";
} // namespace PluginCall

/** A plug-in that ended a run inside one of its calls: it is not loaded until the user tries it again. */
struct LeftOutPlugin
{
    juce::PluginDescription plugin;
    /** The call it ended the run in (a PluginCall); empty when a record of an earlier version did not say. */
    juce::String call;
    /** The stored song keeps it as its own plug-in. */
    bool songKeepsIt = false;
    /** The user has answered the question about it ("Later"): it stays left out without being asked again. */
    bool answered = false;
};

/** What the plug-in load record says: the plug-in in use (being loaded, or loaded), and every plug-in left
    out. */
struct PluginLoadRecord
{
    std::optional<juce::PluginDescription> inUse;
    /** The plug-in in use was being loaded: a run that ended so ended in its load. */
    bool loading = false;
    /** The stored song keeps the plug-in in use as its own. */
    bool songKeepsIt = false;
    std::vector<LeftOutPlugin> leftOut;

    bool isEmpty() const { return !inUse.has_value() && leftOut.empty(); }
};

/**
    The load record's XML text, read through the reading door; none when refused. Also the record of
    earlier versions, one plug-in in a "PLUGINBEINGLOADED" element with a "state": "loading" is a plug-in
    whose load never returned, "leftOut" one the user was told of; "running" said only that the plug-in
    was loaded, whatever ended the run, and blames it for nothing. A plug-in without a description that
    loads is left out of what is read.
*/
std::optional<PluginLoadRecord> pluginLoadRecordFromBytes (const void* data, size_t size);

/** The text that pluginLoadRecordFromBytes reads back. */
juce::String pluginLoadRecordToText (const PluginLoadRecord& record);

/** What the crash path wrote when the program crashed inside a marked call of a plug-in. */
struct PluginCrashRecord
{
    juce::PluginDescription plugin;
    juce::String call;
};

/** The crash path's record ("CRASHEDIN" with the call around the plug-in's description), read through the
    reading door; none when refused or without a description that loads. */
std::optional<PluginCrashRecord> pluginCrashRecordFromBytes (const void* data, size_t size);

/** The text of a plug-in's description that a crash inside one of its calls records: one line, no
    header. */
juce::String pluginDescriptionToElementText (const juce::PluginDescription& description);

/** The description's XML element as text in the framework's default text form. */
juce::String pluginDescriptionToXmlText (const juce::PluginDescription& description);

/** Parses and loads a description; text that is not XML or does not load gives the default description. */
juce::PluginDescription pluginDescriptionFromXmlText (const juce::String& text);

} // namespace ostrel::Vendrall::Model
