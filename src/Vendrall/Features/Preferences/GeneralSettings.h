#pragma once

#include "Groups.h"
#include "ValueRows.h"

#include <Vendrall/Model/PropertyTypes.h>
#include <model/ModelProperty.h>

#include <array>

namespace ostrel::Vendrall::Features::Preferences
{

/**
    The first group of the page: seven switches, the colour theme and the chord bar's size, the tuning
    frequency and the note level while scrubbing. Every row writes its setting at once. Choosing a colour
    theme other than the one in effect says that the application restarts, and restarts it on OK.

    Message thread only.
*/
class GeneralSettings : public GroupContent, private ModelPropertyListener
{
public:
    explicit GeneralSettings (Application& application);
    ~GeneralSettings() override;

    /** Shows and lays out the eleven rows in their order. */
    void updateRows();

    int getContentHeight() override;
    void resized() override;

    static constexpr size_t numToggles = 7;

    ToggleSetting& getToggle (size_t index) { return *toggles.at (index); }
    EnumSetting<Model::ColourTheme>& getColourThemeRow() noexcept { return colourThemeRow; }
    EnumSetting<Model::ChordBarMode>& getChordBarModeRow() noexcept { return chordBarModeRow; }
    SliderSetting& getTuningRow() noexcept { return tuningRow; }
    SliderSetting& getNoteLevelRow() noexcept { return noteLevelRow; }
    const juce::Array<juce::Component*>& getRows() const noexcept { return rows; }

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void askForRestart();

    Application& application;
    std::array<std::unique_ptr<ToggleSetting>, numToggles> toggles;
    EnumSetting<Model::ColourTheme> colourThemeRow;
    EnumSetting<Model::ChordBarMode> chordBarModeRow;
    SliderSetting tuningRow, noteLevelRow;
    juce::Array<juce::Component*> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralSettings)
};

} // namespace ostrel::Vendrall::Features::Preferences
