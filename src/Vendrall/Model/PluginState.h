#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <optional>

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
};

/** Same plug-in (file or identifier, deprecated unique id and unique id) and the same digest; the data
    itself is never compared byte by byte. */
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

/** A value without a binary block gives an empty state; missing or unreadable parts stay empty. */
PluginState pluginStateFromVar (const juce::var& value);

/** The binary block of a "PluginPreset" tree ("name", "identifier", "pluginState"). */
juce::var pluginPresetToVar (const PluginPreset& preset);
PluginPreset pluginPresetFromVar (const juce::var& value);

/** A preset file's bytes (one binary value, read through the reading door); none when refused. */
std::optional<PluginPreset> pluginPresetFromBytes (const void* data, size_t size);

/** What the plug-in load record says: the plug-in being loaded, running or left out, its state's text,
    and whether the stored song keeps that plug-in as its own. */
struct PluginLoadRecord
{
    juce::PluginDescription plugin;
    juce::String state;
    bool songKeepsIt = false;
};

/** The load record's XML text (a "PLUGINBEINGLOADED" element with a "state" and an optional "songKeepsIt"
    attribute around the plug-in's description), read through the reading door; none when refused or
    without a description. */
std::optional<PluginLoadRecord> pluginLoadRecordFromBytes (const void* data, size_t size);

/** The description's XML element as text in the framework's default text form. */
juce::String pluginDescriptionToXmlText (const juce::PluginDescription& description);

/** Parses and loads a description; text that is not XML or does not load gives the default description. */
juce::PluginDescription pluginDescriptionFromXmlText (const juce::String& text);

} // namespace ostrel::Vendrall::Model
