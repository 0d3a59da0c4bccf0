/*
 * Holds the presets of one plug-in in two lists, user and factory, and mirrors the user list to
 * files. Control starts at reloadPresets, which sets the plug-in the lists belong to; before that,
 * reading gives empty lists, and creating or writing does nothing. Edits change the user list
 * first and the files from it. Plug-in state crosses to and from the engine in createPreset and
 * applyPreset, which both check that the loaded plug-in matches. Menu items go back through the
 * controller by identifier.
 */
#include "PluginPresetStore.h"

#include <Vendrall/Engine/Engine.h>
#include <model/WritingDoor.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Plugins/PluginController.h>
#include <model/ReadingDoor.h>

#include <algorithm>

namespace ostrel::Vendrall
{

namespace
{
// A template, so that const and non-const lists share it and renamePreset gets an iterator it can
// write through. Gives end() when nothing matches and the first match on duplicates.
template <typename Presets> auto findIn (Presets& presets, const juce::String& identifier)
{
    return std::find_if (presets.begin(), presets.end(),
                         [&identifier] (const PluginPreset& p) { return p.identifier == identifier; });
}
} // namespace

PluginPresetStore::PluginPresetStore (Application& app) : application (app) {}

bool PluginPresetStore::isPlainFileName (const juce::String& identifier)
{
    // The last test accepts a name that createLegalFileName leaves unchanged. The names "." and
    // ".." need their own tests because they stand for folders; "../escaped" fails on its slash.
    return identifier.isNotEmpty() && identifier != "." && identifier != ".." &&
           !identifier.containsAnyOf ("/\\") && juce::File::createLegalFileName (identifier) == identifier;
}

std::optional<juce::PluginDescription> PluginPresetStore::getLoadedPlugin() const
{
    auto& engine = application.getEngine();
    if (engine.getImpl() == nullptr)
        return std::nullopt;
    return engine.getPluginDescription();
}

void PluginPresetStore::reloadPresets (const juce::PluginDescription& description)
{
    // Set before the reads, because readPresets compares each file's plug-in with this one.
    presetsPlugin = description;
    readPresets (getUserPresetFolder (description), userPresets);
    readPresets (getFactoryPresetFolder (description), factoryPresets);
}

void PluginPresetStore::readPresets (const juce::File& folder, std::vector<PluginPreset>& into) const
{
    // Cleared before the checks, so a missing folder leaves an empty list and not the presets of
    // the plug-in held before.
    into.clear();
    if (!presetsPlugin.has_value() || !folder.isDirectory())
        return;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        juce::String whyNot;
        // A file that cannot be read is logged and passed over, so one bad file does not cost the
        // user the others.
        const auto bytes = ReadingDoor::readFile (file, ReadingDoor::maxValueBytes, &whyNot);
        if (!bytes.has_value())
        {
            juce::Logger::writeToLog ("The preset " + file.getFullPathName() + " is left out: " + whyNot);
            continue;
        }
        auto read = Model::pluginPresetFromBytes (bytes->getData(), bytes->getSize());
        if (!read.has_value())
            continue;

        auto preset = std::move (*read);
        if (preset.pluginState.pluginDescription.isDuplicateOf (*presetsPlugin))
            into.push_back (std::move (preset));
    }
}

bool PluginPresetStore::writePresetFile (const juce::File& folder, const PluginPreset& preset) const
{
    if (!isPlainFileName (preset.identifier))
        return false;

    // What the reader would leave out is not written.
    juce::MemoryOutputStream bytes;
    // Serialised into memory first, so the size is known before the file on disk is touched.
    Model::pluginPresetToVar (preset).writeToStream (bytes);
    if (bytes.getDataSize() > ReadingDoor::maxValueBytes)
        return false;

    // Through the one door: a failed write or a kill leaves the old file whole.
    return writeFileSafely (getPluginPresetFile (folder, preset.identifier),
                            [&bytes] (juce::OutputStream& stream)
                            { return stream.write (bytes.getData(), bytes.getDataSize()); });
}

void PluginPresetStore::writeUserPresets (const juce::PluginDescription& description)
{
    // Only the folder of the plug-in whose presets these are.
    if (!presetsPlugin.has_value() || !description.isDuplicateOf (*presetsPlugin))
        return;

    // Creating the folder is left until a write is due, so reading alone leaves no empty folders
    // behind.
    const auto folder = getUserPresetFolder (*presetsPlugin);
    if (!folder.isDirectory() && !folder.createDirectory())
        return;

    // The whole list is written again after a single change. A preset that writePresetFile refuses
    // does not stop the ones after it.
    for (const auto& preset : userPresets)
        writePresetFile (folder, preset);
}

std::optional<PluginPreset> PluginPresetStore::createPreset (const juce::String& name)
{
    const auto loaded = getLoadedPlugin();
    if (!loaded.has_value() || !presetsPlugin.has_value() || !loaded->isDuplicateOf (*presetsPlugin))
        return std::nullopt;

    juce::MemoryBlock data;
    application.getEngine().getPluginState (data);
    // The most plug-in settings the program keeps, as with a song.
    if (data.getSize() > ReadingDoor::maxStoredPluginStateBytes)
    {
        juce::Logger::writeToLog ("No preset made of settings larger than " +
                                  juce::File::descriptionOfSizeInBytes (
                                      static_cast<juce::int64> (ReadingDoor::maxStoredPluginStateBytes)));
        return std::nullopt;
    }
    // The dashed UUID holds just hex digits and dashes, so it passes isPlainFileName and can serve
    // as the file name.
    PluginPreset preset (name, juce::Uuid().toDashedString(), Model::PluginState (*loaded, data));
    // Added before the write, because writeUserPresets takes what it writes from this list.
    userPresets.push_back (preset);
    writeUserPresets (*presetsPlugin);
    return preset;
}

std::optional<PluginPreset> PluginPresetStore::findPreset (const juce::String& identifier) const
{
    // When both lists hold the same identifier, the user preset wins. The result is a copy, so it
    // stays valid when the lists change.
    for (const auto* list : {&userPresets, &factoryPresets})
    {
        const auto found = findIn (*list, identifier);
        if (found != list->end())
            return *found;
    }
    return std::nullopt;
}

void PluginPresetStore::applyPreset (const juce::String& identifier)
{
    const auto preset = findPreset (identifier);
    const auto loaded = getLoadedPlugin();
    if (preset.has_value() && loaded.has_value() &&
        preset->pluginState.pluginDescription.isDuplicateOf (*loaded))
    {
        // Set before the engine gets the state, so code that asks during that call already sees
        // the new preset as current.
        currentPreset = identifier;
        application.getEngine().setPluginState (preset->pluginState.state);
        return;
    }
    currentPreset = {};
}

bool PluginPresetStore::renamePreset (const juce::String& identifier, const juce::String& newName)
{
    // Searching the user list alone is what keeps factory presets from being renamed; their
    // identifiers end in false here.
    const auto found = findIn (userPresets, identifier);
    if (found == userPresets.end() || found->name == newName)
        return false;

    found->name = newName;
    if (presetsPlugin.has_value())
        writeUserPresets (*presetsPlugin);
    return true;
}

void PluginPresetStore::removePreset (const juce::String& identifier)
{
    const auto found = findIn (userPresets, identifier);
    if (found == userPresets.end())
        return;

    // The list entry goes even when the identifier is no plain file name; the check below then
    // keeps the delete inside the user folder.
    userPresets.erase (found);
    // Its file goes too, or the preset would be back the next time the folder is read.
    if (presetsPlugin.has_value() && isPlainFileName (identifier))
        getPluginPresetFile (getUserPresetFolder (*presetsPlugin), identifier).deleteFile();
}

PluginPresetStore::PresetInfo PluginPresetStore::makeInfo (const PluginPreset& preset, bool isFactory) const
{
    PresetInfo info;
    // juce::Identifier must not be built from an empty string, so an empty one leaves the default
    // in place.
    if (preset.identifier.isNotEmpty())
        info.identifier = preset.identifier;
    info.name = preset.name;
    info.isCurrent = info.identifier == currentPreset;
    info.isFactory = isFactory;
    return info;
}

std::vector<PluginPresetStore::PresetInfo> PluginPresetStore::getUserPresetInfos() const
{
    std::vector<PresetInfo> infos;
    for (const auto& preset : userPresets)
        infos.push_back (makeInfo (preset, false));
    return infos;
}

std::vector<PluginPresetStore::PresetInfo> PluginPresetStore::getFactoryPresetInfos() const
{
    std::vector<PresetInfo> infos;
    for (const auto& preset : factoryPresets)
        infos.push_back (makeInfo (preset, true));
    return infos;
}

PluginPresetStore::PresetInfo PluginPresetStore::getPresetInfo (const juce::String& identifier) const
{
    const auto preset = findPreset (identifier);
    if (!preset.has_value())
        return {};
    // The copy from findPreset does not tell which list it came from, hence the second search.
    return makeInfo (*preset, findIn (factoryPresets, identifier) != factoryPresets.end());
}

void PluginPresetStore::fillPresetMenu (juce::PopupMenu& menu) const
{
    // The item actions capture the application and not this store, so they do not depend on the
    // store when they run.
    auto& app = application;
    // IDs start at 1 because a popup menu returns 0 when nothing is chosen. Both groups share the
    // counter: one factory and two user presets get 1, 2 and 3.
    int nextId = 1;
    const auto makeItem = [&app, &nextId] (const PresetInfo& info)
    {
        const auto identifier = info.identifier.toString();
        return juce::PopupMenu::Item (info.name)
            .setID (nextId++)
            .setEnabled (true)
            .setTicked (info.isCurrent)
            .setAction (
                [&app, identifier]
                {
                    // Looked up when the item is chosen, not when the menu is built, and skipped
                    // if there is no controller then.
                    if (auto* controller = app.getController<PluginController>())
                        controller->loadPreset (identifier);
                });
    };

    juce::PopupMenu factory;
    // The sub-menu is filled before it is added, since addSubMenu takes it by value.
    for (const auto& info : getFactoryPresetInfos())
        factory.addItem (makeItem (info));
    menu.addSubMenu (juce::translate ("labelFactoryPresetSubMenu"), factory, true);

    auto user = getUserPresetInfos();
    // Sorts a copy, so the stored order stays. Case is ignored and digits compare as numbers:
    // "preset 2" comes before "Preset 10". Equal names keep their list order.
    std::stable_sort (user.begin(), user.end(),
                      [] (const PresetInfo& a, const PresetInfo& b)
                      { return a.name.compareNatural (b.name, false) < 0; });
    for (const auto& info : user)
        menu.addItem (makeItem (info));
}

} // namespace ostrel::Vendrall
