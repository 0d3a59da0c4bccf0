#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Plugins/AmplitubeSearch.h>
#include <Vendrall/Plugins/PluginPresetStore.h>
#include <plugins/PluginScanner.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel::Vendrall
{

/** Whether a's identifier suffix (its unique or deprecated id, after its file's hash) ends b's
    identifier string: the framework's test of whether b names the plug-in a describes. */
bool isSamePlugin (const juce::PluginDescription& a, const juce::PluginDescription& b);

/** An empty description, or one that names no file and has an id of 0, stands for no plug-in. */
bool isNoPlugin (const juce::PluginDescription& description);

/**
    The controller of plug-in hosting. It keeps the engine's one live-input plug-in in step with the
    song: the song's "pluginState" (or, when the song stores none, the default input plug-in of the
    settings) decides which plug-in is loaded and with which state, and the running plug-in's state is
    written back into the song when the song is stored or a bookmark takes over the song's settings.
    It also owns the plug-in formats (VST, then VST3), the known plug-ins and the presets of the loaded
    plug-in. Message thread only.

    The known plug-ins are kept sorted by name and stored in the setting "knownPluginList" after every
    change; scans run as jobs on the application's pool and merge into the list, or replace it, on the
    message thread when they end. The application drains its pool before it destroys the controllers.
*/
class PluginController : public ControllerBase
{
public:
    class Impl;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The current preset changed, a preset was renamed, or the song's plug-in state changed. */
        virtual void currentPresetChanged() {}
        /** The preset lists changed: a plug-in was loaded, a preset was saved or deleted. */
        virtual void presetsChanged() {}
    };

    explicit PluginController (Application& application);
    ~PluginController() override;

    /** Null and listeners already registered are ignored; called last registered first. */
    void addListener (Listener* listener);
    /** Safe during a notification. */
    void removeListener (Listener* listener);

    /** Captures the loaded plug-in (or no plug-in) with its present state into the song's
        "pluginState"; an equal state changes nothing. */
    void storePluginStateInSong();

    /**
        The plug-ins that ended an earlier run inside one of their calls (their load, their processing,
        their editor, their state): they are not loaded, each is asked about once with the call it ended the
        run in and the offer to load it now, until the user tries it again. A song that names one keeps it
        as its own meanwhile.
    */
    std::vector<juce::PluginDescription> getLeftOutPlugins() const;
    bool isLeftOut (const juce::PluginDescription& plugin) const;
    /** Whether the last run ended inside a call of a plug-in, which this start left out therefore. */
    bool didTheLastRunEndWithAPluginInUse() const;
    /** The user's choice to load a left-out plug-in again: the song's plug-in is loaded at once. */
    void tryLeftOutPluginAgain (const juce::PluginDescription& plugin);

    juce::KnownPluginList& getKnownPluginList();
    /** Rebuilds the known plug-ins from the setting "knownPluginList"; text that is not XML leaves
        them as they were. */
    void loadKnownPluginList();
    /** Adds a scan's descriptions and blacklisted files and stores the list; an empty scan changes
        nothing. */
    void mergeScannedPlugins (const juce::KnownPluginList& scanned);
    /** The known plug-ins become exactly the scan's, stored also when that is empty. */
    void replaceKnownPlugins (const juce::KnownPluginList& scanned);
    /** Why a scan blacklisted the file: "crash", "hang" or "notAPlugin"; empty when not known. Kept with
        the list in the settings. */
    juce::String getBlacklistReason (const juce::String& file) const;

    /** The default plug-in folders, then those of the setting "pluginSearchPath" not among them. */
    juce::FileSearchPath getPluginSearchPath() const;

    /** Queues a scan of the search path that replaces the known plug-ins when it ends; its progress
        overlay stays until the user closes it. Returns at once. */
    void scanForPlugins();
    /** Queues a scan of the plug-ins whose names match the pattern (empty: all) that merges into the
        known plug-ins, calls onFinished on the message thread and hides its overlay. Returns at once. */
    void scanForPlugins (const juce::String& namePattern, const juce::String& title,
                         std::function<void()> onFinished);

    /**
        Scans the plug-in files of the search path whose names start with "amplitube" (ignoring case)
        behind a progress overlay whose Cancel ends the scan, merges what was found into the known
        plug-ins and reports the outcome. Blocks until all of it is done: call it on a worker thread,
        never on the message thread, which does that work. Without a matching file it returns at once,
        showing and scanning nothing, unless a missing AmpliTube is reported here.
    */
    AmplitubeScanResult searchForAmplitube();

    /** Makes the scanner of each scan; the default one runs the scanner program beside the executable.
        Called on a thread of the pool. */
    using ScannerFactory = std::function<std::unique_ptr<PluginScanner>()>;
    /** For tests: fake scanner programs, or a factory that fails. */
    void setScannerFactory (ScannerFactory factory);
    /** VST, then VST3. */
    juce::AudioPluginFormatManager& getFormatManager();

    void loadPreset (const juce::String& identifier);
    /** The new preset's identifier; none when no plug-in is loaded. */
    std::optional<juce::String> savePreset (const juce::String& name);
    bool renamePreset (const juce::String& identifier, const juce::String& newName);
    void deletePreset (const juce::String& identifier);
    juce::Identifier getCurrentPreset() const;
    std::vector<PluginPresetStore::PresetInfo> getUserPresets() const;
    std::vector<PluginPresetStore::PresetInfo> getFactoryPresets() const;
    PluginPresetStore::PresetInfo getPresetInfo (const juce::String& identifier) const;
    void fillPresetMenu (juce::PopupMenu& menu) const;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace ostrel::Vendrall
