#include <Vendrall/Model/PluginState.h>
#include <Vendrall/Model/StoredPluginStates.h>
#include <Vendrall/Model/ProjectTreeNames.h>
#include <model/ReadingDoor.h>

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace ostrel::Vendrall::Model
{
const juce::Identifier pluginStateStoredAsId ("pluginStateStoredAs");

namespace
{

juce::String digestOf (const juce::MemoryBlock& storedForm)
{
    return juce::MD5 (storedForm).toHexString();
}

/** The plug-in a stored form belongs to, as the user knows it; empty when it names none. */
juce::String nameOfPlugin (const juce::MemoryBlock& storedForm)
{
    const auto state = pluginStateFromVar (juce::var (storedForm));
    if (state.unreadable)
        return state.unreadableName;
    const auto& plugin = state.pluginDescription;
    return plugin.descriptiveName.isNotEmpty() ? plugin.descriptiveName : plugin.name;
}

/** A bookmark without its plug-in state: the rest of it is small. */
juce::ValueTree copyWithoutPluginState (const juce::ValueTree& bookmark)
{
    juce::ValueTree copy (bookmark.getType());
    for (int i = 0; i < bookmark.getNumProperties(); ++i)
        if (const auto name = bookmark.getPropertyName (i);
            name != pluginStateId && name != pluginStateStoredAsId)
            copy.setProperty (name, bookmark.getProperty (name), nullptr);
    for (const auto& child : bookmark)
        copy.appendChild (child.createCopy(), nullptr);
    return copy;
}

/** The distinct states of one project as its store meets them, in order. */
class StoredStates
{
public:
    enum class Outcome
    {
        storeInFull,
        name,
        leaveOut
    };

    explicit StoredStates (juce::StringArray& leftOutNames) : pluginsLeftOut (leftOutNames) {}

    /** What to do with one more copy of the stored form (which outlives this object); the digest to name
        it by for Outcome::name. */
    Outcome meet (const juce::MemoryBlock& storedForm, juce::String& digest)
    {
        auto& state = find (storedForm);
        if (state.kept && bytesInAll + storedForm.getSize() <= ReadingDoor::maxPluginStateBytesInAll)
        {
            bytesInAll += storedForm.getSize();
            if (!std::exchange (state.stored, true))
                return Outcome::storeInFull;
            if (state.digest.isEmpty())
                state.digest = digestOf (storedForm);
            digest = state.digest;
            return Outcome::name;
        }
        // Named once for each plug-in, however many copies go.
        if (!std::exchange (state.told, true))
            pluginsLeftOut.addIfNotAlreadyThere (nameOfPlugin (storedForm));
        return Outcome::leaveOut;
    }

private:
    struct State
    {
        const juce::MemoryBlock* storedForm = nullptr;
        bool kept = false, stored = false, told = false;
        juce::String digest;
    };

    State& find (const juce::MemoryBlock& storedForm)
    {
        // Equal stored forms are the same settings; a bookmark's copy usually is the song's.
        for (auto& state : states)
            if (state.storedForm->getSize() == storedForm.getSize() && *state.storedForm == storedForm)
                return state;
        State added;
        added.storedForm = &storedForm;
        added.kept = storedBytes + storedForm.getSize() <= ReadingDoor::maxStoredPluginStateBytes;
        if (added.kept)
            storedBytes += storedForm.getSize();
        states.push_back (added);
        return states.back();
    }

    juce::StringArray& pluginsLeftOut;
    std::vector<State> states;
    size_t storedBytes = 0, bytesInAll = 0;
};
} // namespace

juce::ValueTree copyStoringPluginStatesOnce (const juce::ValueTree& document,
                                             juce::StringArray& pluginsLeftOut)
{
    // The bookmarks' states are not copied first: only those stored in full are.
    juce::ValueTree copy (document.getType());
    copy.copyPropertiesFrom (document, nullptr);
    for (const auto& child : document)
    {
        if (!child.hasType (bookmarksId))
        {
            copy.appendChild (child.createCopy(), nullptr);
            continue;
        }
        juce::ValueTree bookmarks (child.getType());
        bookmarks.copyPropertiesFrom (child, nullptr);
        for (const auto& bookmark : child)
            bookmarks.appendChild (copyWithoutPluginState (bookmark), nullptr);
        copy.appendChild (bookmarks, nullptr);
    }

    // The stored forms met are the document's own, which outlive this store.
    StoredStates states (pluginsLeftOut);
    juce::String digest;
    if (const auto* song =
            document.getChildWithName (engineStateId).getProperty (pluginStateId).getBinaryData();
        song != nullptr && states.meet (*song, digest) == StoredStates::Outcome::leaveOut)
        copy.getChildWithName (engineStateId).removeProperty (pluginStateId, nullptr);

    const auto from = document.getChildWithName (bookmarksId);
    auto to = copy.getChildWithName (bookmarksId);
    for (int i = 0; i < from.getNumChildren(); ++i)
    {
        const auto source = from.getChild (i);
        const auto& value = source.getProperty (pluginStateId);
        auto bookmark = to.getChild (i);
        const auto* storedForm = value.getBinaryData();
        if (storedForm == nullptr)
        {
            // No state (a void value) or one of no form the program writes: kept as it is.
            if (source.hasProperty (pluginStateId))
                bookmark.setProperty (pluginStateId, value, nullptr);
            continue;
        }
        switch (states.meet (*storedForm, digest))
        {
        case StoredStates::Outcome::storeInFull:
            bookmark.setProperty (pluginStateId, value, nullptr);
            break;
        case StoredStates::Outcome::name:
            bookmark.setProperty (pluginStateStoredAsId, digest, nullptr);
            break;
        case StoredStates::Outcome::leaveOut:
            break;
        }
    }
    return copy;
}

void restoreNamedPluginStates (juce::ValueTree& project)
{
    auto bookmarks = project.getChildWithName (bookmarksId);
    if (std::none_of (bookmarks.begin(), bookmarks.end(),
                      [] (const juce::ValueTree& bookmark)
                      { return bookmark.hasProperty (pluginStateStoredAsId); }))
        return;

    // Every state stored in full, by the digest of its stored form, and the bytes of the copies there are.
    std::map<juce::String, juce::var> stored;
    size_t bytesInAll = 0;
    const auto keep = [&stored, &bytesInAll] (const juce::var& value)
    {
        if (const auto* storedForm = value.getBinaryData())
        {
            bytesInAll += storedForm->getSize();
            stored.emplace (digestOf (*storedForm), value);
        }
    };
    keep (project.getChildWithName (engineStateId).getProperty (pluginStateId));
    for (const auto& bookmark : bookmarks)
        keep (bookmark.getProperty (pluginStateId));

    int notFound = 0;
    for (auto bookmark : bookmarks)
    {
        if (!bookmark.hasProperty (pluginStateStoredAsId))
            continue;
        const auto name = bookmark.getProperty (pluginStateStoredAsId).toString();
        bookmark.removeProperty (pluginStateStoredAsId, nullptr);
        // A bookmark that holds a state of its own keeps it.
        if (bookmark.hasProperty (pluginStateId))
            continue;
        const auto found = stored.find (name);
        const auto* storedForm = found != stored.end() ? found->second.getBinaryData() : nullptr;
        if (storedForm == nullptr ||
            bytesInAll + storedForm->getSize() > ReadingDoor::maxPluginStateBytesInAll)
        {
            ++notFound;
            continue;
        }
        bytesInAll += storedForm->getSize();
        bookmark.setProperty (pluginStateId, found->second, nullptr);
    }
    if (notFound > 0)
        juce::Logger::writeToLog ("The plug-in settings that " + juce::String (notFound) +
                                  " bookmarks name are not in the project or beyond what it opens into: "
                                  "those bookmarks open without plug-in settings");
}

} // namespace ostrel::Vendrall::Model
