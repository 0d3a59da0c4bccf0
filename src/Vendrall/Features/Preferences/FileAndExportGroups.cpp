/*
 * Builds three groups of the preferences page by binding rows to settings in the application's
 * model. Each constructor creates its rows, binds them through valueOfSetting, lists them in rows
 * and shows them. From then on getContentHeight and resized both work from that same list, so the
 * height a group asks for matches the layout it makes. A chosen program path is written straight
 * into its setting, while a chosen library folder goes to LibraryController.
 */
#include "FileAndExportGroups.h"
#include "SettingValue.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::Features::Preferences
{
namespace
{
// Adds the rows as children without taking ownership: the list holds plain pointers to components
// that the group itself keeps as members, so it must be filled before this runs.
void showRows (juce::Component& group, const juce::Array<juce::Component*>& rows)
{
    for (auto* row : rows)
        group.addAndMakeVisible (row);
}
} // namespace

// --- DefaultAppsSettings
// -------------------------------------------------------------------------------------

DefaultAppsSettings::DefaultAppsSettings (Application& app)
    : application (app), midiAppRow (juce::translate ("labelDefaultMidiApp"),
                                     juce::translate ("labelChooseDefaultMidiApp"), false, true),
      chordProRow (juce::translate ("labelChordProApp"), juce::translate ("labelLocateChordProApp"), false,
                   true)
{
    // The callbacks below capture the model's settings object through this reference, so they stay
    // valid after the constructor has returned, for as long as the model lives.
    auto& settings = application.getModel().settings;
    midiAppRow.bindToValue (valueOfSetting (settings.defaultMidiApp), [&settings] (const juce::File& file)
                            { settings.defaultMidiApp.set (file.getFullPathName()); });
    chordProRow.bindToValue (valueOfSetting (settings.chordProApp), [&settings] (const juce::File& file)
                             { settings.chordProApp.set (file.getFullPathName()); });

    rows.add (&midiAppRow, &chordProRow);
    showRows (*this, rows);
}

DefaultAppsSettings::~DefaultAppsSettings() = default;

int DefaultAppsSettings::getContentHeight()
{
    return heightOfRows (rows.size());
}

void DefaultAppsSettings::resized()
{
    layOutRows (getLocalBounds(), rows);
}

// --- ProjectLibrarySettings
// ----------------------------------------------------------------------------------

ProjectLibrarySettings::ProjectLibrarySettings (Application& app)
    : application (app), folderRow (juce::translate ("labelLibraryDirectory"),
                                    juce::translate ("labelChooseLibraryDirectory"), true, false),
      storeOriginalRow (juce::translate ("labelStoreOriginalAudioFileInLibrary")),
      exportOriginalRow (juce::translate ("labelExportOriginalAudioFile"))
{
    auto& settings = application.getModel().settings;
    // The controller decides, also about the folder that is the library already; it sets the setting.
    folderRow.bindToValue (valueOfSetting (settings.libraryDirectory),
                           [&application = application] (const juce::File& folder)
                           {
                               // Without a LibraryController the chosen folder is dropped and the
                               // setting keeps its value.
                               if (auto* library = application.getController<LibraryController>())
                                   library->changeLibraryDirectory (folder);
                           });
    storeOriginalRow.bindToValue (valueOfSetting (settings.storeOriginalAudioFileInLibrary));
    exportOriginalRow.bindToValue (valueOfSetting (settings.exportOriginalAudioFile));

    rows.add (&folderRow, &storeOriginalRow, &exportOriginalRow);
    showRows (*this, rows);
}

ProjectLibrarySettings::~ProjectLibrarySettings() = default;

int ProjectLibrarySettings::getContentHeight()
{
    // Three rows of 28 + 2 * 16 = 60 pixels each give 180.
    return heightOfRows (rows.size());
}

void ProjectLibrarySettings::resized()
{
    layOutRows (getLocalBounds(), rows);
}

// --- MidiExportSettings
// --------------------------------------------------------------------------------------

MidiExportSettings::MidiExportSettings (Application& app) : application (app)
{
    auto& settings = application.getModel().settings;
    // The order here fixes the index for getToggle: 0 is the markers, 3 the track name. Raising
    // numToggles without adding an entry would leave a pair of null pointers, which the loop below
    // dereferences.
    const std::array<std::pair<const char*, ModelProperty<bool>*>, numToggles> toggleRows{{
        {"labelExportMidiMarkers", &settings.exportMidiMarkers},
        {"labelExportMidiTempo", &settings.exportMidiTempo},
        {"labelExportMidiTimeSignature", &settings.exportMidiTimeSignature},
        {"labelExportMidiTrackName", &settings.exportMidiTrackName},
    }};
    for (size_t i = 0; i < numToggles; ++i)
    {
        // The toggles array owns the row; rows gets only a plain pointer to it, for showing and
        // layout.
        toggles[i] = std::make_unique<ToggleSetting> (juce::translate (toggleRows[i].first));
        toggles[i]->bindToValue (valueOfSetting (*toggleRows[i].second));
        rows.add (toggles[i].get());
    }
    showRows (*this, rows);
}

MidiExportSettings::~MidiExportSettings() = default;

int MidiExportSettings::getContentHeight()
{
    return heightOfRows (rows.size());
}

void MidiExportSettings::resized()
{
    layOutRows (getLocalBounds(), rows);
}

} // namespace ostrel::Vendrall::Features::Preferences
