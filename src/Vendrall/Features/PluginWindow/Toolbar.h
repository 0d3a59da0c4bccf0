#pragma once

#include <Vendrall/Appearance/ComboBoxLookAndFeel.h>
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Appearance/SeparatorLine.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Features/MainView/RightBar/Fader.h>
#include <Vendrall/Plugins/PluginController.h>
#include <ui/components/ColoredBox.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Views
{

/**
    The row of controls below the plug-in window's header: the live input's switch and level, the
    plug-in's switch, the preset controls (previous, list, next, save as new, delete, rename by editing
    the list's text) and the two window switches (select-plug-in page, collapsed editor area).

    The switches and the level are bound to the mixer, settings and view-state values, so they never
    hold state of their own; the preset controls call the plug-in controller, whose notifications
    rebuild the list. The plug-in controls are enabled exactly while the engine has a plug-in loaded.
    Message thread only; the plug-in window makes one per window.
*/
class Toolbar : public ostrel::ColoredBox, public PluginController::Listener, public Engine::Listener
{
public:
    static constexpr int backgroundColourId = Appearance::Palette::mixerBackgroundColourId;

    /** The application's combo-box look whose menus open as desktop windows of their own, so that the
        preset menu is never clipped by the plug-in window (also when it is collapsed to its bars). */
    class AppearOnDesktopLookAndFeel : public Appearance::ComboBoxLookAndFeel
    {
    public:
        AppearOnDesktopLookAndFeel (juce::Component* owner, bool dark);

        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    };

    explicit Toolbar (Application& application);
    ~Toolbar() override;

    void resized() override;

    void currentPresetChanged() override;
    void presetsChanged() override;
    void pluginLoaded() override;
    void pluginUnloaded() override;

    /** The seven controls that act on the plug-in; the input switch, the fader, the label and the
        settings button stay enabled. */
    void setPluginControlsEnabled (bool enabled);
    /** Refills the list from the plug-in controller and selects the current preset; empty without a
        loaded plug-in. */
    void refreshPresetList();
    /** Loads the preset before (-1) or after (+1) the current one in the factory-then-user order,
        wrapping at both ends; the first one when none is current. */
    void stepPreset (int direction);
    /** Saves the plug-in's state as a further "New Preset" and makes it current. */
    void saveNewPreset();
    void deleteCurrentPreset();

    juce::Button& getInputButton() noexcept { return inputButton; }
    juce::Button& getPluginEnableButton() noexcept { return pluginEnableButton; }
    juce::Button& getPrevButton() noexcept { return prevButton; }
    juce::Button& getNextButton() noexcept { return nextButton; }
    juce::Button& getHideShowButton() noexcept { return hideShowButton; }
    juce::Button& getSettingsButton() noexcept { return settingsButton; }
    juce::Button& getSaveButton() noexcept { return saveButton; }
    juce::Button& getDeleteButton() noexcept { return deleteButton; }
    juce::Label& getPresetLabel() noexcept { return presetLabel; }
    Features::MainView::Fader& getInputLevelFader() noexcept { return inputLevelFader; }
    juce::ComboBox& getPresetList() noexcept { return presetList; }
    SeparatorLine& getSeparator (int index) noexcept { return separators[index]; }

private:
    PluginController* getPluginController() const;
    bool hasLoadedPlugin() const;
    void styleComboBoxLabel (juce::Label* label);
    void beginPresetNameEdit (juce::Label* label);
    void endPresetNameEdit();

    Application& application;
    SeparatorLine separators[3];
    Appearance::InwardShadowTextButton inputButton;
    Appearance::InwardShadowTextButton pluginEnableButton;
    Appearance::IconButton prevButton;
    Appearance::IconButton nextButton;
    Appearance::IconButton hideShowButton;
    Appearance::IconButton settingsButton;
    Appearance::InwardShadowTextButton saveButton;
    Appearance::InwardShadowTextButton deleteButton;
    juce::Label presetLabel;
    Features::MainView::Fader inputLevelFader;
    juce::ComboBox presetList;
    AppearOnDesktopLookAndFeel presetListLookAndFeel;

    // The editor of a running rename and the name it started with: the label hands its editor over
    // before it reports the end of the edit, so the end reads it from here.
    juce::Component::SafePointer<juce::TextEditor> nameEditor;
    juce::String nameBeforeEdit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toolbar)
};

} // namespace ostrel::Vendrall::Views
