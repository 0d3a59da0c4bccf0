/*
 * Fills the general group with switches, option rows and faders bound to the model's settings, and
 * offers a restart when the colour theme changes. The constructor binds the rows, starts listening
 * to newColourTheme and then lets updateRows list and show them. A choice in the theme row writes
 * newColourTheme, which comes back through propertyChanged; there it is compared with colourTheme,
 * the theme in effect, and a difference leads to askForRestart. Height and layout are both taken
 * from the rows list.
 */
#include "GeneralSettings.h"
#include "SettingValue.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/MessageOverlay.h>

namespace ostrel::Vendrall::Features::Preferences
{
namespace
{
constexpr int tuningColourId = Appearance::Palette::alternateLaneColourId;
constexpr int noteLevelColourId = Appearance::Palette::mixerLevelColourId;

// A key that has no translation comes back from juce::translate unchanged, so it shows as the key
// itself in capitals.
juce::String optionText (const char* key)
{
    return juce::translate (key).toUpperCase();
}
} // namespace

GeneralSettings::GeneralSettings (Application& app)
    : application (app), colourThemeRow (juce::translate ("labelColourTheme")),
      chordBarModeRow (juce::translate ("labelChordBarMode")),
      tuningRow (juce::translate ("labelTuningFrequency"), tuningColourId),
      noteLevelRow (juce::translate ("labelNoteLevelWhenScrubbing"), noteLevelColourId)
{
    auto& settings = application.getModel().settings;

    struct Toggle
    {
        const char* caption;
        ModelProperty<bool>& setting;
    };
    // The position in this table is the index that getToggle expects. The setting is a reference,
    // so a table with fewer than numToggles entries does not compile.
    const std::array<Toggle, numToggles> toggleRows{{
        {"labelShowWelcomeScreenOnStartup", settings.showWelcomeScreenOnStartup},
        {"labelFollowPlayCursorOnStepSizeChange", settings.followPlayCursorOnStepSizeChange},
        {"labelRestartPlaybackOnLoopStartChange", settings.restartPlaybackOnLoopStartChange},
        {"labelRestoreAllParametersWhenLoadingBookmark", settings.restoreAllParametersWhenLoadingBookmark},
        {"labelUpdateAllParametersOfSelectedBookmark", settings.updateAllParametersOfSelectedBookmark},
        {"labelAutoPrelistenWhileChordEditing", settings.autoPrelistenWhileChordEditing},
        {"labelContinuePlaybackFromLastStopPosition", settings.continuePlaybackFromLastStopPosition},
    }};
    for (size_t i = 0; i < numToggles; ++i)
    {
        toggles[i] = std::make_unique<ToggleSetting> (juce::translate (toggleRows[i].caption));
        toggles[i]->bindToValue (valueOfSetting (toggleRows[i].setting));
    }

    colourThemeRow.addOption (static_cast<int> (Model::ColourTheme::light),
                              optionText ("labelColourThemeLight"));
    colourThemeRow.addOption (static_cast<int> (Model::ColourTheme::dark),
                              optionText ("labelColourThemeDark"));
    colourThemeRow.bindToValue (valueOfSetting (settings.newColourTheme));

    chordBarModeRow.addOption (static_cast<int> (Model::ChordBarMode::normal),
                               optionText ("labelChordBarModeNormal"));
    chordBarModeRow.addOption (static_cast<int> (Model::ChordBarMode::scrolling),
                               optionText ("labelChordBarModeScrolling"));
    chordBarModeRow.addOption (static_cast<int> (Model::ChordBarMode::scrollingXL),
                               optionText ("labelChordBarModeScrollingXL"));
    chordBarModeRow.bindToValue (valueOfSetting (settings.chordBarMode));

    // RangeConstrainer<400, 500> turns 390 into 400 and 520 into 500, and leaves 442 as it is.
    tuningRow.bindToValue<RangeConstrainer<400, 500>> (valueOfSetting (settings.tuningFrequency),
                                                       frequencyText);
    // The bounds are whole numbers but the value is not rounded: 0.5 stays 0.5, while 1.2 becomes
    // 1.
    noteLevelRow.bindToValue<RangeConstrainer<0, 1>> (valueOfSetting (settings.noteLevelWhenScrubbing),
                                                      gainDecibelText);
    // A double-click, or a click with Alt, returns a fader to the setting's default.
    tuningRow.getSlider().setDoubleClickReturnValue (true,
                                                     settings.tuningFrequency.getDefaultValue().getHz());
    noteLevelRow.getSlider().setDoubleClickReturnValue (true,
                                                        settings.noteLevelWhenScrubbing.getDefaultValue());

    listenTo (settings.newColourTheme);
    // Needs the toggles filled above, because it collects a plain pointer to each of them.
    updateRows();
}

GeneralSettings::~GeneralSettings()
{
    // Stops notifications before the members that propertyChanged reads are destroyed.
    unlistenAll();
}

void GeneralSettings::updateRows()
{
    // The old list says which children to detach, so this has to happen before it is cleared.
    // Starting again from an empty list lets the method run repeatedly without listing a row
    // twice, which would double the height.
    for (auto* row : rows)
        removeChildComponent (row);
    rows.clear();

    for (auto& toggle : toggles)
        rows.add (toggle.get());
    rows.add (&colourThemeRow, &chordBarModeRow, &tuningRow, &noteLevelRow);

    for (auto* row : rows)
        addAndMakeVisible (row);
    // Called directly, because JUCE calls resized by itself only when the size changes, and new
    // rows need their places even if it does not.
    resized();
}

int GeneralSettings::getContentHeight()
{
    return heightOfRows (rows.size());
}

void GeneralSettings::resized()
{
    layOutRows (getLocalBounds(), rows);
}

void GeneralSettings::propertyChanged (const ModelPropertySpec& spec)
{
    const auto& settings = application.getModel().settings;
    // A property is identified by its tree together with its name; anything but newColourTheme is
    // ignored. With light in effect, choosing dark asks for a restart, and going back to light
    // asks nothing.
    if (spec.tree != settings.newColourTheme.tree || spec.property != settings.newColourTheme.property)
        return;
    // Back to the theme in effect: nothing to restart for.
    if (settings.newColourTheme.get() != settings.colourTheme.get())
        askForRestart();
}

// Shows a message whose only button is OK, so the callback does not look at which button was
// pressed. The callback runs after this method has returned, hence the SafePointer instead of a
// plain this.
void GeneralSettings::askForRestart()
{
    MessageOverlay::Options options;
    options.type = MessageOverlay::Options::warning;
    options.title = juce::translate ("labelChangeColourTheme");
    options.message = juce::translate ("msgChangedColourTheme");
    options.buttons = MessageOverlay::Options::ok;
    options.callback = [safeThis = juce::Component::SafePointer<GeneralSettings> (this)] (
                           OverlayPlacer::HideToken token, MessageOverlay::Options::Buttons)
    {
        token.hide();
        // Posted, so that the overlay's callback has returned before the application starts to go.
        juce::MessageManager::callAsync (
            [safeThis]
            {
                // If the group was deleted between the click and this posted call, the pointer is
                // null and no restart takes place.
                if (safeThis != nullptr)
                    safeThis->application.restart();
            });
    };
    MessageOverlay::show (application, std::move (options));
}

} // namespace ostrel::Vendrall::Features::Preferences
