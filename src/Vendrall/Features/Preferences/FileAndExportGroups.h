#pragma once

#include "Groups.h"
#include "SettingRows.h"

#include <array>

namespace ostrel::Vendrall::Features::Preferences
{

/** The programs that open exported MIDI files and make PDF chord charts; both paths may be typed. */
class DefaultAppsSettings : public GroupContent
{
public:
    explicit DefaultAppsSettings (Application& application);
    ~DefaultAppsSettings() override;

    int getContentHeight() override;
    void resized() override;

    FileSetting& getMidiAppRow() noexcept { return midiAppRow; }
    FileSetting& getChordProRow() noexcept { return chordProRow; }

private:
    Application& application;
    FileSetting midiAppRow, chordProRow;
    juce::Array<juce::Component*> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultAppsSettings)
};

/**
    The library's folder and the two switches about copies of the original audio. A chosen folder goes to
    the library controller, which asks whether to move the library and sets the folder itself; the row
    only shows it.
*/
class ProjectLibrarySettings : public GroupContent
{
public:
    explicit ProjectLibrarySettings (Application& application);
    ~ProjectLibrarySettings() override;

    int getContentHeight() override;
    void resized() override;

    FileSetting& getFolderRow() noexcept { return folderRow; }
    ToggleSetting& getStoreOriginalRow() noexcept { return storeOriginalRow; }
    ToggleSetting& getExportOriginalRow() noexcept { return exportOriginalRow; }

private:
    Application& application;
    FileSetting folderRow;
    ToggleSetting storeOriginalRow, exportOriginalRow;
    juce::Array<juce::Component*> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectLibrarySettings)
};

/** What a MIDI export writes besides the notes: markers, tempo, time signature, track name. */
class MidiExportSettings : public GroupContent
{
public:
    explicit MidiExportSettings (Application& application);
    ~MidiExportSettings() override;

    int getContentHeight() override;
    void resized() override;

    static constexpr size_t numToggles = 4;
    ToggleSetting& getToggle (size_t index) { return *toggles.at (index); }

private:
    Application& application;
    std::array<std::unique_ptr<ToggleSetting>, numToggles> toggles;
    juce::Array<juce::Component*> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiExportSettings)
};

} // namespace ostrel::Vendrall::Features::Preferences
