#pragma once

#include "CorrectionOverlay.h"
#include "ProjectSidebar.h"
#include "SidebarWidgets.h"

#include <Vendrall/Appearance/SeparatorLine.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <dsp/musictheory/TimeSignature.h>
#include <ui/components/LabelAlignedToBaseline.h>

#include <array>

namespace ostrel::Vendrall::Features::MainView
{

/**
    The edit page's content: key (tonic and mode), time signature (beats per bar and note value), downbeat
    shifts, the analysed tempo, the "Edit Beat Grid" toggle over the edit state's "isInCorrectionMode" and
    the reset of every correction. The editors show the document through read-only adapters; their arrows
    set the document or ask the edit controller to re-analyse. It owns the correction overlay and attaches
    it to the main window while the correction mode is on. Message thread only.
*/
class ProjectSidebarEditPage::Impl : private ModelPropertyListener
{
public:
    static constexpr int gridRows = 4;
    static constexpr int gridRowHeight = 47;
    static constexpr float buttonBlockHeight = 89.3f;
    static constexpr float buttonHeight = 44.0f;
    static constexpr float buttonMargin = 20.0f;
    static constexpr float itemMargin = 4.0f;
    static constexpr int separatorHeight = 3;
    static constexpr int shadeHeight = 6;
    static constexpr int shiftButtonWidth = 40;
    static constexpr float labelFontHeight = 18.0f;
    static constexpr float modeFontHeight = 16.0f;
    static constexpr float tempoFontHeight = 20.0f;
    static constexpr float unitFontHeight = 14.0f;
    static constexpr int numeratorMin = 2;
    static constexpr int numeratorMax = 16;

    Impl (ProjectSidebarEditPage& owner, Application& application);
    ~Impl() override;

    void resized();
    void updateTempo();
    /** Starts the re-analysis for the time signature unless it is the current one. */
    void applyTimeSignature (MusicTheory::TimeSignature timeSignature);
    /** Asks before resetting every correction. */
    void confirmReset();
    /** The page went out of sight or away: a correction in progress ends as if it had been switched off. */
    void endCorrectionMode();

    ProjectSidebarEditPage& owner;
    Application& application;
    std::array<SeparatorLine, 5> separators;
    ColourGradientBox buttonAreaShade;
    juce::Label keyLabel, timeLabel, slashLabel, downbeatLabel, beatLabel, tempoLabel;
    LabelAlignedToBaseline tempoValue;
    SidebarUpDownEditor tonicEditor, modeEditor, numeratorEditor, denominatorEditor;
    SidebarIconButton shiftLeftButton, shiftRightButton;
    Appearance::SidebarTextButton editBeatGridButton;
    Appearance::SidebarTextButton resetButton;
    CorrectionOverlay correctionOverlay;
    juce::Component keyAndTimeTooltipRegion, downbeatTooltipRegion, editBeatGridTooltipRegion,
        resetTooltipRegion;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void showCorrectionOverlay (bool show);
    void changeKey (bool transposeUp, bool toggleMode);

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
