/*
 * Holds the user preferences in a value tree, relays changes of seven of them to listeners, and
 * writes and reads them together with the mixer as one compressed tree. Saving stamps a copy with
 * the application's name and version. Loading checks that stamp, runs the upgrade steps on the
 * loaded tree, and only then copies its values over the live settings and mixer. A file that fails
 * the check is dropped before the first live value is touched.
 */
#include <Vendrall/Model/ApplicationVersion.h>
#include <Vendrall/Model/CompressedTree.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/Mixer.h>
#include <Vendrall/Model/Settings.h>
#include <model/ReadingDoor.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace ostrel::Vendrall::Model
{
namespace
{
/** One upgrade step: the version it brings a file to and what it changes. */
struct UpgradeStep
{
    // Compared with the file's version; the step runs only for files older than this.
    const char* version;
    // Null for a version that changed nothing in the file; such a step still moves the file's
    // version forward.
    std::function<void (juce::ValueTree&)> change;
};

const std::vector<UpgradeStep>& getUpgradeSteps()
{
    // Must stay in ascending order: upgrade() walks the table once and raises the file's version
    // as it goes, so a step placed after a newer one would be skipped.
    static const std::vector<UpgradeStep> steps{
        {"1.0.0", nullptr},
        {"1.0.1", nullptr},
        {"1.0.2", nullptr},
        {"1.0.3", nullptr},
        {"1.1.0-beta.1",
         [] (juce::ValueTree& tree)
         {
             // Overwrites whatever the older file held, so the welcome screen shows again and no
             // last song is remembered.
             tree.setProperty ("showWelcomeScreenOnStartup", true, nullptr);
             tree.setProperty ("lastOpenedProjectLibraryId", juce::var(), nullptr);
         }},
        {"1.1.0-beta.2", nullptr},
        {"1.1.0-beta.3", nullptr},
        {"1.1.0", [] (juce::ValueTree& tree) { tree.removeProperty ("libraryDirectory_beta", nullptr); }},
        {"1.1.1", nullptr},
        {"1.1.2", nullptr},
        {"1.2.0", nullptr},
        {"1.2.1", nullptr},
        {"1.2.2", nullptr},
        {"1.3.0", nullptr},
    };
    return steps;
}

// Looks into arrays by passing itself to any_of, so nested arrays are searched too: [1.0, NaN]
// gives true. Texts give false here and are left to readsAsANumberThatIsNotFinite.
bool holdsANumberThatIsNotFinite (const juce::var& value)
{
    if (value.isDouble())
        return !std::isfinite (static_cast<double> (value));
    if (const auto* elements = value.getArray())
        return std::any_of (elements->begin(), elements->end(), holdsANumberThatIsNotFinite);
    return false;
}

/** Whether a value read for a setting that holds a number would give one that is not finite: the
    framework reads a text as a number too, "nan", "inf" and "-inf" among them. */
bool readsAsANumberThatIsNotFinite (const juce::var& value, const juce::var& current)
{
    if (holdsANumberThatIsNotFinite (value))
        return true;
    // The kind of value the setting holds now decides how a text is judged. "nan" is refused for
    // noteLevelWhenScrubbing, which holds 0.5, but kept for chordProApp, which holds a text, and
    // for a key the target does not have.
    const bool holdsANumber = current.isDouble() || current.isInt() || current.isInt64();
    return holdsANumber && value.isString() && !std::isfinite (static_cast<double> (value));
}

/** A number that is not finite, in whatever form it is stored (a level of NaN would silence or blow up
    the output, and never reads back as itself), is left out with a log line; the setting keeps its
    default and the rest is read. */
void copyEachProperty (const juce::ValueTree& source, juce::ValueTree& target)
{
    // Goes by the source's properties, so a setting missing from the file keeps its present value
    // and a key unknown to this application is taken over. Children are not copied.
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        const auto& value = source.getProperty (name);
        if (readsAsANumberThatIsNotFinite (value, target.getProperty (name)))
        {
            juce::Logger::writeToLog ("Settings file: left out \"" + name.toString() +
                                      "\", which is not a finite number");
            continue;
        }
        target.setProperty (name, value, nullptr);
    }
}
} // namespace

// A new tree already holds settings such as tuningFrequency with their default, while those given
// only a name here, such as knownPluginList, are absent from it. The written defaults matter to
// loading: they tell copyEachProperty which settings hold numbers.
Settings::Settings (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : ModelObject (std::move (treeToUse), undo),
      language (tree, "language", undoManager, Language::english, true, {}),
      showWelcomeScreenOnStartup (tree, "showWelcomeScreenOnStartup", undoManager, true, true, {}),
      showWhatsNewScreenOnStartup (tree, "showWhatsNewScreenOnStartup", undoManager, true, true, {}),
      followPlayCursorOnStepSizeChange (tree, "followPlayCursorOnStepSizeChange", undoManager, false, true,
                                        {}),
      restartPlaybackOnLoopStartChange (tree, "restartPlaybackOnLoopStartChange", undoManager, true, true,
                                        {}),
      restoreAllParametersWhenLoadingBookmark (tree, "restoreAllParametersWhenLoadingBookmark", undoManager,
                                               false, true, {}),
      updateAllParametersOfSelectedBookmark (tree, "updateAllParametersOfSelectedBookmark", undoManager, true,
                                             true, {}),
      autoPrelistenWhileChordEditing (tree, "autoPrelistenWhileChordEditing", undoManager, true, true, {}),
      continuePlaybackFromLastStopPosition (tree, "continuePlaybackFromLastStopPosition", undoManager, false,
                                            true, {}),
      exportMidiMarkers (tree, "exportMidiMarkers", undoManager, true, true, {}),
      exportMidiTempo (tree, "exportMidiTempo", undoManager, true, true, {}),
      exportMidiTimeSignature (tree, "exportMidiTimeSignature", undoManager, true, true, {}),
      exportMidiTrackName (tree, "exportMidiTrackName", undoManager, true, true, {}),
      chordBarMode (tree, "chordBarMode", undoManager, ChordBarMode::scrolling, true, {}),
      colourTheme (tree, "colourTheme", undoManager, ColourTheme::dark, true, {}),
      newColourTheme (tree, "newColourTheme", undoManager, ColourTheme::dark, true, {}),
      tuningFrequency (tree, "tuningFrequency", undoManager, MusicTheory::Frequency (440.0), true, {}),
      noteLevelWhenScrubbing (tree, "noteLevelWhenScrubbing", undoManager, 0.5, true, {}),
      libraryDirectory (tree, "libraryDirectory", undoManager, getDefaultLibraryDirectory(), true, {}),
      storeOriginalAudioFileInLibrary (tree, "storeOriginalAudioFileInLibrary", undoManager, true, true, {}),
      exportOriginalAudioFile (tree, "exportOriginalAudioFile", undoManager, true, true, {}),
      defaultMidiApp (tree, "defaultMidiApp", undoManager, {}, true, {}),
      chordProApp (tree, "chordProApp", undoManager, {}, true, {}),
      audioDeviceManagerState (tree, "audioDeviceManagerState", undoManager),
      useSystemAudioDevices (tree, "useSystemAudioDevices", undoManager, true, true, {}),
      keyPressMapping (tree, "keyPressMapping", undoManager),
      lastOpenDirectory (tree, "lastOpenDirectory", undoManager),
      lastExportDirectory (tree, "lastExportDirectory", undoManager),
      lastLeadsheetExportSettings (tree, "lastLeadsheetExportSettings", undoManager),
      lastOpenedProjectLibraryId (tree, "lastOpenedProjectLibraryId", undoManager),
      songBeingOpened (tree, "songBeingOpened", undoManager),
      lastShownLatestVersion (tree, "lastShownLatestVersion", undoManager),
      lastMainWindowBounds (tree, "lastMainWindowBounds", undoManager),
      pluginWindowIsAlwaysOnTop (tree, "pluginWindowIsAlwaysOnTop", undoManager),
      isPluginWindowCollapsed (tree, "isPluginWindowCollapsed", undoManager),
      defaultPluginDescription (tree, "defaultPluginDescription", undoManager),
      pluginSearchPath (tree, "pluginSearchPath", undoManager),
      knownPluginList (tree, "knownPluginList", undoManager),
      searchForAmplitubeOnStartup (tree, "searchForAmplitubeOnStartup", undoManager, true, true, {}),
      showAudioFeedbackAvoidanceOnStartup (tree, "showAudioFeedbackAvoidanceOnStartup", undoManager, true,
                                           true, {})
{
    // Only the properties subscribed to here reach Settings::Listener. A change here must be
    // matched in the list that documents settingsChanged.
    listenTo (language);
    listenTo (followPlayCursorOnStepSizeChange);
    listenTo (restartPlaybackOnLoopStartChange);
    listenTo (chordBarMode);
    listenTo (tuningFrequency);
    listenTo (noteLevelWhenScrubbing);
    listenTo (knownPluginList);
}

Settings::~Settings()
{
    // Subscriptions end before any property goes away.
    unlistenAll();
}

// Reached through the subscriptions made in the constructor; passes the same spec on to this
// object's own listeners.
void Settings::propertyChanged (const ModelPropertySpec& spec)
{
    listeners.call ([&spec] (Listener& l) { l.settingsChanged (spec); });
}

juce::File Settings::getSettingsFile()
{
    // The qualifier is needed: a plain getSettingsFile() would find this method first and call
    // itself without end.
    return Vendrall::getSettingsFile();
}

bool Settings::save (juce::OutputStream& stream, Mixer& mixer) const
{
    // The stamp and the mixer go into a copy, so the live settings tree never gains "app",
    // "appVersion" or a child. The mixer's tree is copied as well, because a value tree can have
    // only one parent.
    auto copy = tree.createCopy();
    copy.setProperty (appId, applicationName, nullptr);
    copy.setProperty (appVersionId, getApplicationVersionText(), nullptr);
    copy.appendChild (mixer.getTree().createCopy(), nullptr);
    return writeCompressedTree (copy, stream);
}

bool Settings::loadFromFile (const juce::File& file, Mixer& mixer)
{
    // No file, as on a first start, counts as success and leaves the defaults in place; false is
    // kept for a file that is there but could not be used.
    if (!file.existsAsFile())
        return true;

    const auto bytes = ReadingDoor::readFile (file, ReadingDoor::maxInflatedBytes);
    if (!bytes.has_value())
        return false;
    // The stream reads the bytes in place without copying them, so they have to outlive it.
    juce::MemoryInputStream stream (*bytes, false);
    return upgrade (stream, mixer);
}

bool Settings::upgrade (juce::InputStream& stream, Mixer& mixer)
{
    auto loaded = readCompressedTree (stream);

    // Both stamps are read and then removed before any copying, or they would end up as properties
    // of the live settings. On an invalid tree the reads give empty values and the removals do
    // nothing.
    const auto app = loaded.getProperty (appId).toString();
    const auto versionText = loaded.getProperty (appVersionId).toString();
    loaded.removeProperty (appId, nullptr);
    loaded.removeProperty (appVersionId, nullptr);

    // A version that comes out equal to an empty SemanticVersion, as for a file without one, is
    // refused together with a wrong root type or application name.
    auto fileVersion = SemanticVersion::fromString (versionText.toStdString());
    if (!loaded.isValid() || loaded.getType() != tree.getType() || app != applicationName ||
        fileVersion == SemanticVersion())
        return false;

    const auto applicationVersion = getApplicationVersion();
    if (!(fileVersion < applicationVersion))
    {
        // A newer file is only logged and still applied; an equal version passes silently.
        if (fileVersion > applicationVersion)
            juce::Logger::writeToLog ("Settings file was written with a newer application version!");
    }
    else
    {
        juce::Logger::writeToLog ("Settings file was written with application version '" +
                                  fileVersion.toString() + "', application is version '" +
                                  applicationVersion.toString() + "'");

        // With a file of 1.0.3, the entries up to 1.0.3 are passed over, 1.1.0-beta.1 resets two
        // settings, 1.1.0 removes "libraryDirectory_beta", and the version ends at 1.3.0. A file
        // of 1.1.0-beta.2 keeps its welcome setting, since that step is already behind it.
        for (const auto& step : getUpgradeSteps())
        {
            const auto stepVersion = SemanticVersion::fromString (step.version);
            if (fileVersion < stepVersion)
            {
                if (step.change)
                    step.change (loaded);
                fileVersion = stepVersion;
            }
        }

        // Reached when the last step is older than the application. This only logs; the values are
        // applied all the same.
        if (fileVersion < applicationVersion)
            juce::Logger::writeToLog ("Could not update settings to current application version!");
    }

    // Loading the settings is not an edit: nothing goes into the undo history.
    copyEachProperty (loaded, tree);

    // A value tree is a shared handle, so writing to this local changes the mixer itself. Without
    // a mixer child in the file, the mixer keeps its values.
    auto mixerTree = mixer.getTree();
    const auto loadedMixer = loaded.getChildWithName (mixerTree.getType());
    if (loadedMixer.isValid())
        copyEachProperty (loadedMixer, mixerTree);

    // The theme chosen for the next start becomes the current one here. This has to follow the
    // copy, which may just have brought in both values: a file with colourTheme "dark" and a
    // newColourTheme that reads as light ends up light.
    tree.setProperty (colourTheme.property, colourThemeToVar (newColourTheme.get()), nullptr);
    return true;
}

} // namespace ostrel::Vendrall::Model
