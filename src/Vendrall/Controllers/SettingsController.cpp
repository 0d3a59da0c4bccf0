#include "SettingsController.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/XmlHelpers.h>
#include <Vendrall/Application/CommandLine.h>
#include <Vendrall/Controllers/Localisation.h>
#include <model/WritingDoor.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/Model.h>

#include <unistd.h>

namespace ostrel::Vendrall
{

namespace
{
using MainWindowContent = Model::MainWindowContent;

/** Settings written here are bookkeeping, not user edits: they stay out of the undo history. */
template <typename T> void setWithoutUndo (ModelProperty<T>& property, const T& value)
{
    if (property.tree.isValid())
        property.tree.setProperty (property.property, ModelPropertyTraits<T>::toVar (value), nullptr);
}

/** The first executable file of that name in a folder of $PATH, or none. */
juce::File findExecutableOnPath (const juce::String& name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        // An empty entry or a relative one would depend on the working folder.
        if (folder.isEmpty() || !juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile (name);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}
} // namespace

SettingsController::SettingsController (Application& app, WallClock clockToUse)
    : ControllerBase (app),
      clock (clockToUse ? std::move (clockToUse) : WallClock ([] { return juce::Time::getCurrentTime(); })),
      lastMainWindowContent (static_cast<int> (model->file.getViewState().mainWindowContent.get()))
{
    listenTo (model->file.getViewState().mainWindowContent);
    application->addListener (this);
}

SettingsController::~SettingsController()
{
    application->removeListener (this);
    unlistenAll();
}

void SettingsController::load (bool& settingsFileWasMissing)
{
    settingsFileWasMissing = true;

    const auto settingsFile = Model::Settings::getSettingsFile();
    // What a write of this file cut off by a kill left beside it; not in a restart's process, whose old
    // process may still be writing it as it quits (the next ordinary start clears it).
    if (!CommandLine::hasRestartFlag (juce::JUCEApplicationBase::getCommandLineParameterArray()))
        removeLeftoversOfWriteTo (settingsFile);
    if (settingsFile.existsAsFile())
    {
        settingsFileWasMissing = false;
        if (!model->settings.loadFromFile (settingsFile, model->mixer))
            setAsideDamagedSettingsFile (settingsFile);
    }

    // Found now, told once there is a window to tell it in: the user must not work on unaware.
    const auto dataFolder = getApplicationDataDirectory();
    dataFolderWriteProblem = findWriteProblem (dataFolder);

    checkLibraryDirectory();
    applyIconThemeFromSettings();
    findChordProProgram();
    installEnglishLocalisation();

    // Only once read: the file being read must not be written over while it is read, a damaged one least.
    listenTo (model->settings.lastOpenedProjectLibraryId, model->settings.songBeingOpened);
}

void SettingsController::setAsideDamagedSettingsFile (const juce::File& settingsFile)
{
    // Kept for the user rather than overwritten by the next save; the date tells the copies apart.
    juce::Logger::writeToLog ("The settings file could not be read: " + settingsFile.getFullPathName());
    setAsideSettingsFile = setAsideDamagedFile (settingsFile, clock());
    if (setAsideSettingsFile == juce::File())
        juce::Logger::writeToLog ("The damaged settings file could not be moved aside");
}

void SettingsController::applicationStarted()
{
    if (setAsideSettingsFile != juce::File())
        application->showWarningMessage (
            juce::translate ("msgSettingsFileDamagedTitle"),
            juce::translate ("msgSettingsFileDamaged").replace ("%", setAsideSettingsFile.getFullPathName()));
    if (dataFolderWriteProblem.isNotEmpty())
        application->reportWriteProblem (getApplicationDataDirectory(), dataFolderWriteProblem);
}

void SettingsController::checkLibraryDirectory()
{
    auto& libraryDirectory = model->settings.libraryDirectory;
    const auto defaultFolder = getDefaultLibraryDirectory();

    // Written out so that the stored settings name the folder even while it is the default.
    if (libraryDirectory.get() == defaultFolder && defaultFolder.isDirectory())
        setWithoutUndo (libraryDirectory, defaultFolder);
}

void SettingsController::applyIconThemeFromSettings()
{
    constexpr int light = 0;
    constexpr int dark = 1;
    Appearance::applyIconTheme (model->settings.colourTheme.get() == Model::ColourTheme::dark ? dark : light);
}

void SettingsController::findChordProProgram()
{
    auto& chordProApp = model->settings.chordProApp;
    if (chordProApp.get().isNotEmpty())
        return;

    for (const auto* name : {"chordpro", "wxchordpro"})
    {
        const auto program = findExecutableOnPath (name);
        if (program != juce::File())
        {
            setWithoutUndo (chordProApp, program.getFullPathName());
            return;
        }
    }
}

void SettingsController::installEnglishLocalisation()
{
    juce::LocalisedStrings::setCurrentMappings (
        createLocalisedStrings (getEnglishLocalisationText()).release());
}

void SettingsController::restoreKeyMappings()
{
    const auto xml = memoryBlockToXml (model->settings.keyPressMapping.get().block);
    if (xml == nullptr)
        return;

    if (auto* mappings = application->getCommandManager().getKeyMappings())
        mappings->restoreFromXml (*xml);
}

bool SettingsController::save()
{
    auto& settings = model->settings;

    setWithoutUndo (settings.audioDeviceManagerState,
                    XmlProperty{xmlToMemoryBlock (application->getAudioDeviceManager().createStateXml())});

    if (auto* mappings = application->getCommandManager().getKeyMappings())
        setWithoutUndo (settings.keyPressMapping,
                        XmlProperty{xmlToMemoryBlock (mappings->createXml (false))});

    if (auto* window = application->getMainWindow())
        setWithoutUndo (settings.lastMainWindowBounds, window->getBounds());

    const auto settingsFile = Model::Settings::getSettingsFile();
    // Through the one door: the known plug-ins and the key mappings live in this file too.
    if (writeFileSafely (
            settingsFile,
            [this] (juce::OutputStream& stream) { return model->settings.save (stream, model->mixer); },
            "settings write"))
        return true;

    const auto folder = settingsFile.getParentDirectory();
    const auto problem = findWriteProblem (folder);
    application->reportWriteProblem (folder,
                                     problem.isNotEmpty() ? problem : juce::String ("reasonWriteFailed"));
    return false;
}

void SettingsController::propertyChanged (const ModelPropertySpec& spec)
{
    // The song to reopen and the song being opened are written at once: a start after a crash or a kill
    // must find the song that was ready and the one whose opening the run ended in, not the last quit's.
    if (spec.property == model->settings.lastOpenedProjectLibraryId.property ||
        spec.property == model->settings.songBeingOpened.property)
    {
        save();
        return;
    }

    auto& mainWindowContent = model->file.getViewState().mainWindowContent;
    if (spec.property != mainWindowContent.property)
        return;

    // Settings changed on the preferences page are written when the user leaves it.
    if (lastMainWindowContent == static_cast<int> (MainWindowContent::preferencesView))
        save();

    lastMainWindowContent = static_cast<int> (mainWindowContent.get());
}

} // namespace ostrel::Vendrall
