#pragma once

#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Model/Enumerations.h>
#include <Vendrall/Overlays/OverlayFrame.h>

namespace ostrel::Vendrall
{

/**
    Asks how the chord chart of the song or of the loop is exported: ChordPro or plain text, whether the
    ChordPro text is converted to PDF (offered only with a ChordPro program that can do it) and whether
    the file is opened afterwards. It starts from "lastLeadsheetExportSettings" and hands the choice to the
    export controller, which asks for the file and stores the choice; then it closes. Cancel, Escape and
    quitting close it without exporting. Registered with the main window. Unlike the other overlays it does
    not take the keyboard focus when shown: Escape reaches it once it has been clicked.
*/
class ExportLeadSheetOverlay final : public OverlayFrame
{
public:
    static constexpr int formatRadioGroup = 1;

    static OverlayPlacer::HideToken show (Application& application, bool loopOnly);

    ExportLeadSheetOverlay (Application& application, bool loopOnly);
    ~ExportLeadSheetOverlay() override;

    void parentHierarchyChanged() override;
    void resized() override;

    /** Selects the buttons as "lastLeadsheetExportSettings" says, without notifications. */
    void setButtonsFromSettings();
    /** Plain text while ChordPro is off; else PDF when its toggle is on, else ChordPro. */
    Model::LeadsheetExportSettings getSettingsFromButtons() const;
    /** Shows the PDF row only with ChordPro selected and a ChordPro program that converts; a hidden row's
        toggle is switched off. */
    void updateConvertToPdfVisibility();

    Appearance::SettingsButton& getChordProButton() noexcept { return chordProButton; }
    Appearance::SettingsButton& getPlainTextButton() noexcept { return plainTextButton; }
    Appearance::SettingsToggleButton& getOpenToggle() noexcept { return openToggle; }
    Appearance::SettingsToggleButton& getPdfToggle() noexcept { return pdfToggle; }
    juce::Label& getPdfLabel() noexcept { return pdfLabel; }
    Appearance::OverlayButton& getExportButton() noexcept { return exportButton; }
    Appearance::OverlayButton& getCancelButton() noexcept { return cancelButton; }

private:
    void exportLeadSheet();

    const bool loopOnly;
    juce::Label titleLabel, formatLabel;
    Appearance::SettingsButton chordProButton, plainTextButton;
    juce::Label openLabel;
    Appearance::SettingsToggleButton openToggle;
    juce::Label pdfLabel;
    Appearance::SettingsToggleButton pdfToggle;
    Appearance::OverlayButton exportButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportLeadSheetOverlay)
};

} // namespace ostrel::Vendrall
