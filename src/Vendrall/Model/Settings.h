#pragma once

#include <Vendrall/Model/PropertyTypes.h>
#include <model/ModelObject.h>

namespace ostrel::Vendrall::Model
{

class Mixer;

/** Every user preference ("SETTINGS"), persisted with the mixer in the settings file. */
class Settings : public ModelObject, private ModelPropertyListener
{
public:
    using Language = Model::Language;
    using ColourTheme = Model::ColourTheme;
    using ChordBarMode = Model::ChordBarMode;

    struct Listener
    {
        virtual ~Listener() = default;
        /** One of "language", "followPlayCursorOnStepSizeChange", "restartPlaybackOnLoopStartChange",
            "chordBarMode", "tuningFrequency", "noteLevelWhenScrubbing" or "knownPluginList" changed. */
        virtual void settingsChanged (const ModelPropertySpec&) = 0;
    };

    Settings (juce::ValueTree tree, juce::UndoManager* undo);
    ~Settings() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Reads a settings file from the stream, checks and upgrades its version and applies its values to the
        settings and the mixer. A damaged file or one of another application changes nothing. Applying
        records nothing in the undo history. Returns whether the stream held settings of this application. */
    bool upgrade (juce::InputStream& stream, Mixer& mixer);

    /** Writes the settings file: the settings with "app", "appVersion" and a copy of the mixer's tree.
        False, with nothing written, for settings the reading door would refuse when they are read. */
    bool save (juce::OutputStream& stream, Mixer& mixer) const;

    /** Loads the file when it exists (see upgrade). False when a file is there that could not be read as
        settings of this application: the caller keeps it for the user instead of overwriting it. */
    bool loadFromFile (const juce::File& file, Mixer& mixer);

    /** "Vendrall.settings" in the per-user data folder. */
    static juce::File getSettingsFile();

    ModelProperty<Language> language;
    ModelProperty<bool> showWelcomeScreenOnStartup;
    ModelProperty<bool> showWhatsNewScreenOnStartup;
    ModelProperty<bool> followPlayCursorOnStepSizeChange;
    ModelProperty<bool> restartPlaybackOnLoopStartChange;
    ModelProperty<bool> restoreAllParametersWhenLoadingBookmark;
    ModelProperty<bool> updateAllParametersOfSelectedBookmark;
    ModelProperty<bool> autoPrelistenWhileChordEditing;
    ModelProperty<bool> continuePlaybackFromLastStopPosition;
    ModelProperty<bool> exportMidiMarkers;
    ModelProperty<bool> exportMidiTempo;
    ModelProperty<bool> exportMidiTimeSignature;
    ModelProperty<bool> exportMidiTrackName;
    ModelProperty<ChordBarMode> chordBarMode;
    ModelProperty<ColourTheme> colourTheme;
    ModelProperty<ColourTheme> newColourTheme;
    ModelProperty<MusicTheory::Frequency> tuningFrequency;
    ConstrainedModelProperty<double, 0, 1> noteLevelWhenScrubbing;
    ModelProperty<juce::File> libraryDirectory;
    ModelProperty<bool> storeOriginalAudioFileInLibrary;
    ModelProperty<bool> exportOriginalAudioFile;
    ModelProperty<juce::String> defaultMidiApp;
    ModelProperty<juce::String> chordProApp;
    ModelProperty<XmlProperty> audioDeviceManagerState;
    ModelProperty<bool> useSystemAudioDevices;
    ModelProperty<XmlProperty> keyPressMapping;
    ModelProperty<juce::File> lastOpenDirectory;
    ModelProperty<juce::File> lastExportDirectory;
    ModelProperty<LeadsheetExportSettings> lastLeadsheetExportSettings;
    /** The last song that was ready (opened and stored), which the next start reopens; empty for none. */
    ModelProperty<juce::String> lastOpenedProjectLibraryId;
    /** The song being opened, from the start of its opening until it is ready or its load has ended
        otherwise: its library id, or the URL of a song the library does not hold yet; empty while none is.
        A start that finds one knows that the last run ended while that song was being opened. */
    ModelProperty<juce::String> songBeingOpened;
    ModelProperty<juce::String> lastShownLatestVersion;
    ModelProperty<juce::Rectangle<int>> lastMainWindowBounds;
    ModelProperty<bool> pluginWindowIsAlwaysOnTop;
    ModelProperty<bool> isPluginWindowCollapsed;
    ModelProperty<Optional<juce::PluginDescription>> defaultPluginDescription;
    ModelProperty<juce::FileSearchPath> pluginSearchPath;
    ModelProperty<XmlProperty> knownPluginList;
    ModelProperty<bool> searchForAmplitubeOnStartup;
    ModelProperty<bool> showAudioFeedbackAvoidanceOnStartup;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;

    ostrel::detail::ListenerArray<Listener> listeners;
};

} // namespace ostrel::Vendrall::Model
