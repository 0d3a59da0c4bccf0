#pragma once

#include <Vendrall/Model/PluginState.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace ostrel::Vendrall
{
class Application;

using PluginPreset = Model::PluginPreset;

/**
    The presets of the hosted input plug-in: its factory presets (files beside the executable) and its
    user presets (files in the per-user data folder, one file per preset named after its identifier),
    and which of them is current. The plug-in controller refills it whenever a plug-in has been loaded.

    The store remembers whose presets it holds and only ever writes into that plug-in's user folder, so
    presets of a plug-in that has since been unloaded never land in another plug-in's folder. Message
    thread only.
*/
class PluginPresetStore
{
public:
    struct PresetInfo
    {
        juce::Identifier identifier;
        juce::String name;
        bool isCurrent = false;
        bool isFactory = false;
    };

    explicit PluginPresetStore (Application& application);

    /** Reads the user presets, then the factory presets of the plug-in; the store holds its presets
        from now on. */
    void reloadPresets (const juce::PluginDescription& description);
    /** The presets of the store's plug-in among the files directly inside the folder; other files are
        skipped without a report. */
    void readPresets (const juce::File& folder, std::vector<PluginPreset>& into) const;
    /** Writes every user preset into the plug-in's user folder, when the store holds that plug-in's
        presets; each file is written beside its place and then renamed over it. */
    void writeUserPresets (const juce::PluginDescription& description);

    /** A new user preset of the loaded plug-in's present state, written at once; none without a loaded
        plug-in (or when the loaded one is not the plug-in whose presets the store holds). */
    std::optional<PluginPreset> createPreset (const juce::String& name);
    /** User presets first, then factory presets. */
    std::optional<PluginPreset> findPreset (const juce::String& identifier) const;
    /** Applies the preset to the loaded plug-in and makes it current; clears the current preset when it
        is not found or belongs to another plug-in. */
    void applyPreset (const juce::String& identifier);
    /** Only user presets; true when the name changed (and was written). */
    bool renamePreset (const juce::String& identifier, const juce::String& newName);
    /** Removes the user preset and deletes its file; the current preset is kept as it is. */
    void removePreset (const juce::String& identifier);

    std::vector<PresetInfo> getUserPresetInfos() const;
    std::vector<PresetInfo> getFactoryPresetInfos() const;
    /** An empty identifier and name when the preset is not found. */
    PresetInfo getPresetInfo (const juce::String& identifier) const;
    const juce::Identifier& getCurrentPreset() const noexcept { return currentPreset; }
    void clearCurrentPreset() { currentPreset = {}; }

    /** A "Factory Presets" sub-menu (also when empty), then the user presets by name in natural order;
        choosing one loads it through the plug-in controller. */
    void fillPresetMenu (juce::PopupMenu& menu) const;

    /** Whether an identifier can be a preset's file name as it is: a plain name, no folder in it. */
    static bool isPlainFileName (const juce::String& identifier);

private:
    std::optional<juce::PluginDescription> getLoadedPlugin() const;
    PresetInfo makeInfo (const PluginPreset& preset, bool isFactory) const;
    bool writePresetFile (const juce::File& folder, const PluginPreset& preset) const;

    Application& application;
    std::vector<PluginPreset> userPresets;
    std::vector<PluginPreset> factoryPresets;
    juce::Identifier currentPreset;
    // The plug-in whose presets the lists hold; writes go only to its folder.
    std::optional<juce::PluginDescription> presetsPlugin;

    JUCE_DECLARE_NON_COPYABLE (PluginPresetStore)
};

} // namespace ostrel::Vendrall
