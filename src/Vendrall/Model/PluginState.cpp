/*
 * Converts plug-in states, presets and load or crash records to and from their stored forms.
 * States and presets become trees written as binary values, with the state nested inside the
 * preset as a value of its own; the records are XML text. Stored data comes in through
 * ReadingDoor, and each reader decides what a failure means: an empty result, no result, or a
 * state marked unreadable. An unreadable state carries its original bytes, which are compared and
 * written back as they are, so loading and saving a project does not lose it.
 */
#include <Vendrall/Model/PluginState.h>
#include <Vendrall/Model/ProjectTreeNames.h>

#include <model/ReadingDoor.h>

#include <algorithm>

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

juce::var treeToVar (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return juce::var (stream.getMemoryBlock());
}

// A value that holds no binary data gives an invalid tree, the same answer callers test for when
// reading fails.
juce::ValueTree treeFromVar (const juce::var& value)
{
    const auto* block = value.getBinaryData();
    if (block == nullptr)
        return {};

    // A state nested in a project or a preset: checked as a file of its own.
    return ReadingDoor::readValueTree (*block);
}

/** The value of the first name attribute of a PLUGIN element in the bytes, found without a parser: at
    most a short run of UTF-8 without markup or entities; empty when there is none. */
juce::String findPluginName (const void* data, size_t size)
{
    constexpr size_t maxNameBytes = 256;
    const juce::String open ("<PLUGIN ");
    // The leading space makes this match a whole attribute name, not the tail of a longer one. The
    // search starts at the element, so the space after PLUGIN counts too.
    const juce::String attribute (" name=\"");
    const auto* bytes = static_cast<const char*> (data);
    const auto* end = bytes + size;
    const auto* element = std::search (bytes, end, open.toRawUTF8(), open.toRawUTF8() + open.length());
    if (element == end)
        return {};
    // Limits the search to this tag, so a name attribute of a later element is not picked up.
    const auto* tagEnd = std::find (element, end, '>');
    const auto* name =
        std::search (element, tagEnd, attribute.toRawUTF8(), attribute.toRawUTF8() + attribute.length());
    if (name == tagEnd)
        return {};
    name += attribute.length();
    const auto* close = std::find (name, tagEnd, '"');
    const auto length = static_cast<size_t> (close - name);
    // Gives up on a missing closing quote, an empty or overlong name, or markup. For example
    // name="Echo" passes with length 4, while name="A&amp;B" is refused, since entities are not
    // decoded here.
    if (close == tagEnd || length == 0 || length > maxNameBytes || std::find (name, close, '&') != close ||
        std::find (name, close, '<') != close)
        return {};
    if (const auto text = ReadingDoor::readText (name, length))
        return *text;
    return {};
}

// Missing or non-binary values become an empty block.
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

// The hash is computed from the argument, not from the member, so it does not depend on the order
// in which the members are declared.
PluginState::PluginState (const juce::PluginDescription& description, const juce::MemoryBlock& stateData)
    : pluginDescription (description), state (stateData), stateHash (computeStateHash (stateData))
{
}

bool denoteSamePlugin (const juce::PluginDescription& a, const juce::PluginDescription& b)
{
    return a.isDuplicateOf (b);
}

// Asks whether the first description answers to the identifier string made from the second.
// Equality of states does not use this test but denoteSamePlugin.
bool denoteSamePluginByIdentifier (const juce::PluginDescription& first,
                                   const juce::PluginDescription& second)
{
    return first.matchesIdentifierString (second.createIdentifierString());
}

bool operator== (const PluginState& a, const PluginState& b)
{
    // With one side unreadable the two differ; with both, the kept bytes decide, since there is no
    // description or hash to compare.
    if (a.unreadable || b.unreadable)
        return a.unreadable == b.unreadable && a.storedForm == b.storedForm;
    // Compares the hashes in place of the state bytes, so code that replaces state must also
    // update stateHash.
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

// Holds the field comparison for presets, and operator== negates it, the reverse of the
// arrangement for PluginState. A new field has to be added here.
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
        // Loaded into a separate object, so a failed load returns a default description and not a
        // half-filled one.
        juce::PluginDescription loaded;
        if (loaded.loadFromXml (*xml))
            description = loaded;
    }

    return description;
}

juce::var pluginStateToVar (const PluginState& state)
{
    // Returns the bytes exactly as they were read; building a tree from the other fields would
    // replace the stored state with an empty one.
    if (state.unreadable)
        return juce::var (state.storedForm);
    juce::ValueTree tree (pluginStateType);
    tree.setProperty (pluginDescriptionId, pluginDescriptionToXmlText (state.pluginDescription), nullptr);
    tree.setProperty (stateId, juce::var (state.state), nullptr);
    tree.setProperty (stateHashId, state.stateHash, nullptr);
    return treeToVar (tree);
}

// Three outcomes: a value without binary data gives a default state, bytes that cannot be read
// give a state marked unreadable, and the rest gives the stored fields.
PluginState pluginStateFromVar (const juce::var& value)
{
    PluginState result;
    const auto* block = value.getBinaryData();
    if (block == nullptr)
        return result;

    // Starts from a fresh state, so nothing already loaded into result leaks out. The bytes are
    // copied because block points into the caller's value.
    const auto unreadable = [block]
    {
        PluginState kept;
        kept.unreadable = true;
        kept.storedForm = *block;
        kept.unreadableName = findPluginName (block->getData(), block->getSize());
        return kept;
    };
    const auto tree = treeFromVar (value);
    if (!tree.isValid())
        return unreadable();

    // A missing description is accepted and leaves the default one; a description that is present
    // but does not load makes the whole state unreadable.
    if (tree.hasProperty (pluginDescriptionId))
    {
        const auto xml = ReadingDoor::readXml (tree.getProperty (pluginDescriptionId).toString());
        if (xml == nullptr || !result.pluginDescription.loadFromXml (*xml))
            return unreadable();
    }

    result.state = blockOf (tree.getProperty (stateId));
    // Taken as stored, not recomputed from the bytes; equality with other states rests on this
    // text.
    result.stateHash = tree.getProperty (stateHashId).toString();
    return result;
}

// Returns nothing when the bytes hold no readable value. A readable value that holds no valid tree
// still gives a preset, an empty one.
std::optional<PluginPreset> pluginPresetFromBytes (const void* data, size_t size)
{
    if (const auto value = ReadingDoor::readValue (data, size))
        return pluginPresetFromVar (*value);
    return std::nullopt;
}

namespace
{
// Used by both the reader and the writer below; changing a tag makes records already on disk
// unreadable.
const juce::String recordTag ("PLUGINBEINGLOADED");
const juce::String inUseTag ("INUSE");
const juce::String leftOutTag ("LEFTOUT");

/** The description of the only child element, when it loads. */
std::optional<juce::PluginDescription> descriptionInside (const juce::XmlElement& element)
{
    // Looks at the first child and ignores later ones.
    const auto* child = element.getChildElement (0);
    juce::PluginDescription description;
    if (child == nullptr || !description.loadFromXml (*child))
        return std::nullopt;
    return description;
}

/** A record of an earlier version: one plug-in and its state. */
PluginLoadRecord readEarlierRecord (const juce::XmlElement& xml)
{
    PluginLoadRecord record;
    const auto plugin = descriptionInside (xml);
    // Without a loadable plug-in the record is empty but still counts as read, unlike a file with
    // the wrong root tag.
    if (!plugin.has_value())
        return record;
    const auto state = xml.getStringAttribute ("state");
    const bool songKeepsIt = xml.getBoolAttribute ("songKeepsIt");
    // Both states mean the plug-in was in use, and they differ in the loading flag: "loading" sets
    // it, "running" clears it. A state that is neither of these nor "leftOut" leaves the record
    // empty.
    if (state == "loading" || state == "running")
    {
        record.inUse = plugin;
        record.loading = state == "loading";
        record.songKeepsIt = songKeepsIt;
    }
    else if (state == "leftOut")
    {
        // The user had been told of it; which call it ended the run in was not kept.
        record.leftOut.push_back ({*plugin, {}, songKeepsIt, true});
    }
    return record;
}
} // namespace

std::optional<PluginLoadRecord> pluginLoadRecordFromBytes (const void* data, size_t size)
{
    const auto xml = ReadingDoor::readXml (data, size);
    if (xml == nullptr || !xml->hasTagName (recordTag))
        return std::nullopt;
    // The current form puts no attributes on the root, so a state attribute there marks the
    // earlier one.
    if (xml->hasAttribute ("state"))
        return readEarlierRecord (*xml);

    PluginLoadRecord record;
    for (const auto* element : xml->getChildIterator())
    {
        const auto plugin = descriptionInside (*element);
        // Skips one entry whose plug-in does not load and keeps the others.
        if (!plugin.has_value())
            continue;
        // The first loadable entry in use wins. A second one fails this test and the next, and is
        // ignored.
        if (element->hasTagName (inUseTag) && !record.inUse.has_value())
        {
            record.inUse = plugin;
            record.loading = element->getBoolAttribute ("loading");
            record.songKeepsIt = element->getBoolAttribute ("songKeepsIt");
        }
        else if (element->hasTagName (leftOutTag))
        {
            record.leftOut.push_back ({*plugin, element->getStringAttribute ("call"),
                                       element->getBoolAttribute ("songKeepsIt"),
                                       element->getBoolAttribute ("answered")});
        }
    }
    return record;
}

// Writes the form that pluginLoadRecordFromBytes reads. The loading and songKeepsIt flags of the
// record are stored on the entry in use, so without a plug-in in use they are not written.
juce::String pluginLoadRecordToText (const PluginLoadRecord& record)
{
    juce::XmlElement xml (recordTag);
    if (record.inUse.has_value())
    {
        auto* inUse = xml.createNewChildElement (inUseTag);
        inUse->setAttribute ("loading", record.loading);
        inUse->setAttribute ("songKeepsIt", record.songKeepsIt);
        // The parent element takes ownership of its children, hence the release from the unique
        // pointer.
        inUse->addChildElement (record.inUse->createXml().release());
    }
    for (const auto& leftOut : record.leftOut)
    {
        auto* element = xml.createNewChildElement (leftOutTag);
        element->setAttribute ("call", leftOut.call);
        element->setAttribute ("songKeepsIt", leftOut.songKeepsIt);
        element->setAttribute ("answered", leftOut.answered);
        element->addChildElement (leftOut.plugin.createXml().release());
    }
    return xml.toString();
}

// The root tag and a loadable plug-in are required; a missing call attribute just leaves the call
// empty.
std::optional<PluginCrashRecord> pluginCrashRecordFromBytes (const void* data, size_t size)
{
    const auto xml = ReadingDoor::readXml (data, size);
    if (xml == nullptr || !xml->hasTagName ("CRASHEDIN"))
        return std::nullopt;
    const auto plugin = descriptionInside (*xml);
    if (!plugin.has_value())
        return std::nullopt;
    return PluginCrashRecord{*plugin, xml->getStringAttribute ("call")};
}

// Unlike pluginDescriptionToXmlText, this gives a bare element on one line, without the XML
// header, so it can be placed inside other XML.
juce::String pluginDescriptionToElementText (const juce::PluginDescription& description)
{
    if (auto xml = description.createXml())
        return xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    return {};
}

juce::var pluginPresetToVar (const PluginPreset& preset)
{
    juce::ValueTree tree (pluginPresetType);
    tree.setProperty (nameId, preset.name, nullptr);
    tree.setProperty (identifierId, preset.identifier, nullptr);
    // The state goes in as a finished binary value, so an unreadable one passes through a preset
    // unchanged.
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
    // A preset without a state property gives a void value here, and so a default state, not one
    // marked unreadable.
    result.pluginState = pluginStateFromVar (tree.getProperty (pluginStateId));
    return result;
}

} // namespace ostrel::Vendrall::Model
