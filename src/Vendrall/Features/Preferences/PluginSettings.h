#pragma once

#include "Groups.h"
#include "SearchPathSetting.h"
#include "SettingRows.h"

#include <Vendrall/Appearance/TextButtons.h>
#include <model/ModelProperty.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace ostrel::Vendrall::Features::Preferences
{

/**
    The choice of the input plug-in, in one of two modes fixed at construction.

    Default-plug-in mode is the page's plug-in group: the search path with its Scan, the default input
    plug-in (the setting "defaultPluginDescription"), the plug-in window's pin and the AmpliTube search at
    start-up. Song mode is the body of the select-plug-in page: the song's own plug-in (its "pluginState"),
    a button that opens the page's plug-in group, and a warning shown while the choice would drop the
    song's plug-in settings.

    The combo box lists "No plug-in", then the known plug-ins in the controller's order. Its item ids are
    positions, so the selection is always found again by description. It follows every change of the
    known plug-ins, of the default plug-in and of the song's plug-in. A choice is stored only through
    applySelectedPlugin; onChange (may be empty) hears of every choice that changed the selection.

    Message thread only; notifications from other threads are posted to it.
*/
class PluginSettings : public GroupContent, private ModelPropertyListener
{
public:
    PluginSettings (Application& application, bool isDefaultPluginMode, std::function<void()> onChange);
    ~PluginSettings() override;

    /**
        Default-plug-in mode: stores the choice as the default, "No plug-in" as an optional holding an
        empty description. Song mode: stores the choice as the song's plug-in with an empty state block,
        unless the song already stores a state of that plug-in, which is kept as it is.
    */
    void applySelectedPlugin();

    /** Refills the combo box from the known plug-ins and selects the stored choice; none when the stored
        plug-in is no longer known. */
    void refreshPluginList();

    /**
        Shows the preferences page with only this group open at the top and closes the plug-in window,
        which deletes the page this group sits on: the last thing the click does.
    */
    void openPluginSettings();

    int getContentHeight() override;
    void resized() override;

    bool isDefaultMode() const noexcept { return isDefaultPluginMode; }
    /** The choice made in the combo box; the stored one again after every refresh. */
    const juce::PluginDescription& getChosenDescription() const noexcept { return chosenDescription; }
    /** The stored choice as read at the last refresh. */
    const juce::PluginDescription& getStoredDescription() const noexcept { return currentDescription; }

    SearchPathSetting& getSearchPathRow() noexcept { return searchPathRow; }
    ComboBoxSetting<1>& getPluginRow() noexcept { return pluginRow; }
    juce::ComboBox& getComboBox() { return pluginRow.getComboBox (0); }
    ToggleSetting& getAlwaysOnTopRow() noexcept { return alwaysOnTopRow; }
    ToggleSetting& getAmplitubeSearchRow() noexcept { return amplitubeSearchRow; }
    juce::Button& getOpenSettingsButton() noexcept { return openSettingsButton; }
    juce::Label& getChangeWarning() noexcept { return changeWarning; }
    const juce::Array<juce::Component*>& getRows() const noexcept { return rows; }

    /** Whether the listed description stands for the stored one: their identifiers match, the file
        path compared without regard to letter case. */
    static bool isStoredChoice (const juce::PluginDescription& listed, const juce::PluginDescription& stored);

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    juce::PluginDescription getCurrentDescription() const;
    void choiceChanged();
    int heightOf (const juce::Component* row) const noexcept;

    Application& application;
    SearchPathSetting searchPathRow;
    ComboBoxSetting<1> pluginRow;
    ToggleSetting alwaysOnTopRow;
    ToggleSetting amplitubeSearchRow;
    Appearance::OverlayButton openSettingsButton;
    juce::Label changeWarning;
    juce::Array<juce::Component*> rows;
    juce::PluginDescription currentDescription;
    juce::PluginDescription chosenDescription;
    // The descriptions behind the items, by position: what a selected id stands for.
    std::vector<juce::PluginDescription> listed;
    std::function<void()> onChange;
    const bool isDefaultPluginMode;
    // Made on the message thread, copied by notifications from other threads: making a weak reference
    // there would race with the message thread.
    juce::Component::SafePointer<PluginSettings> selfReference;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSettings)
};

} // namespace ostrel::Vendrall::Features::Preferences
