#include <Vendrall/Model/PluginState.h>

#include <model/ReadingDoor.h>

namespace ostrel::Vendrall::Model
{
namespace
{
const juce::Identifier pluginStateType ("PluginState");
const juce::Identifier pluginPresetType ("PluginPreset");
const juce::Identifier pluginDescriptionId ("pluginDescription");
const juce::Identifier stateId ("state");
const juce::Identifier stateHashId ("stateHash");
const juce::Identifier nameId ("name");
const juce::Identifier identifierId ("identifier");
const juce::Identifier pluginStateId ("pluginState");

juce::var treeToVar (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return juce::var (stream.getMemoryBlock());
}

juce::ValueTree treeFromVar (const juce::var& value)
{
    const auto* block = value.getBinaryData();
    if (block == nullptr)
        return {};

    // A state nested in a project or a preset: checked as a file of its own.
    return ReadingDoor::readValueTree (*block);
}

juce::MemoryBlock blockOf (const juce::var& value)
{
    if (const auto* block = value.getBinaryData())
        return *block;

    return {};
}
} // namespace

juce::String computeStateHash (const juce::MemoryBlock& data)
{
    return juce::MD5 (data).toHexString();
}

PluginState::PluginState (const juce::PluginDescription& description, const juce::MemoryBlock& stateData)
    : pluginDescription (description), state (stateData), stateHash (computeStateHash (stateData))
{
}

bool denoteSamePlugin (const juce::PluginDescription& a, const juce::PluginDescription& b)
{
    return a.isDuplicateOf (b);
}

bool denoteSamePluginByIdentifier (const juce::PluginDescription& first,
                                   const juce::PluginDescription& second)
{
    return first.matchesIdentifierString (second.createIdentifierString());
}

bool operator== (const PluginState& a, const PluginState& b)
{
    return denoteSamePlugin (a.pluginDescription, b.pluginDescription) && a.stateHash == b.stateHash;
}

bool operator!= (const PluginState& a, const PluginState& b)
{
    return !(a == b);
}

PluginPreset::PluginPreset (const juce::String& nameToUse, const juce::String& identifierToUse,
                            const PluginState& pluginStateToUse)
    : name (nameToUse), identifier (identifierToUse), pluginState (pluginStateToUse)
{
}

bool operator!= (const PluginPreset& a, const PluginPreset& b)
{
    return a.name != b.name || a.identifier != b.identifier || a.pluginState != b.pluginState;
}

bool operator== (const PluginPreset& a, const PluginPreset& b)
{
    return !(a != b);
}

juce::String pluginDescriptionToXmlText (const juce::PluginDescription& description)
{
    if (auto xml = description.createXml())
        return xml->toString();

    return {};
}

juce::PluginDescription pluginDescriptionFromXmlText (const juce::String& text)
{
    juce::PluginDescription description;

    if (auto xml = ReadingDoor::readXml (text))
    {
        juce::PluginDescription loaded;
        if (loaded.loadFromXml (*xml))
            description = loaded;
    }

    return description;
}

juce::var pluginStateToVar (const PluginState& state)
{
    juce::ValueTree tree (pluginStateType);
    tree.setProperty (pluginDescriptionId, pluginDescriptionToXmlText (state.pluginDescription), nullptr);
    tree.setProperty (stateId, juce::var (state.state), nullptr);
    tree.setProperty (stateHashId, state.stateHash, nullptr);
    return treeToVar (tree);
}

PluginState pluginStateFromVar (const juce::var& value)
{
    PluginState result;

    const auto tree = treeFromVar (value);
    if (!tree.isValid())
        return result;

    if (tree.hasProperty (pluginDescriptionId))
        result.pluginDescription =
            pluginDescriptionFromXmlText (tree.getProperty (pluginDescriptionId).toString());

    result.state = blockOf (tree.getProperty (stateId));
    result.stateHash = tree.getProperty (stateHashId).toString();
    return result;
}

std::optional<PluginPreset> pluginPresetFromBytes (const void* data, size_t size)
{
    if (const auto value = ReadingDoor::readValue (data, size))
        return pluginPresetFromVar (*value);
    return std::nullopt;
}

std::optional<PluginLoadRecord> pluginLoadRecordFromBytes (const void* data, size_t size)
{
    const auto xml = ReadingDoor::readXml (data, size);
    if (xml == nullptr || xml->getChildElement (0) == nullptr)
        return std::nullopt;
    PluginLoadRecord record;
    if (!record.plugin.loadFromXml (*xml->getChildElement (0)))
        return std::nullopt;
    record.state = xml->getStringAttribute ("state");
    record.songKeepsIt = xml->getBoolAttribute ("songKeepsIt");
    return record;
}

juce::var pluginPresetToVar (const PluginPreset& preset)
{
    juce::ValueTree tree (pluginPresetType);
    tree.setProperty (nameId, preset.name, nullptr);
    tree.setProperty (identifierId, preset.identifier, nullptr);
    tree.setProperty (pluginStateId, pluginStateToVar (preset.pluginState), nullptr);
    return treeToVar (tree);
}

PluginPreset pluginPresetFromVar (const juce::var& value)
{
    PluginPreset result;

    const auto tree = treeFromVar (value);
    if (!tree.isValid())
        return result;

    result.name = tree.getProperty (nameId).toString();
    result.identifier = tree.getProperty (identifierId).toString();
    result.pluginState = pluginStateFromVar (tree.getProperty (pluginStateId));
    return result;
}

} // namespace ostrel::Vendrall::Model
