/*
 * Turns the stored export settings into button states, lets the user change them, and turns the
 * buttons back into settings for the export controller. The constructor wires up the buttons and
 * loads the settings at its end; from then on the buttons alone hold the choice. A single method
 * decides whether the PDF row is offered, and it runs after loading and whenever the ChordPro
 * button's click handler is called. Export and Cancel both close through the hide token, but only
 * Export calls the controller first.
 */
#include "ExportLeadSheetOverlay.h"

#include <Vendrall/Controllers/ExportController.h>

namespace ostrel::Vendrall
{

namespace
{
using Format = Model::LeadsheetExportSettings::Format;

constexpr float leadSheetTitleFontHeight = 28.0f;
constexpr float rowFontHeight = 19.0f;
constexpr float leadSheetTitleHeight = 35.0f;
constexpr float bigGap = 100.0f;
// The widest row needs 220 + 14 + 100 + 10 + 100 = 444, which leaves 26 for the filler at its end.
// Widening a label or button beyond that makes the items compete for room.
constexpr float rowWidth = 470.0f;
constexpr float rowHeight = 35.0f;
constexpr float rowGap = 14.0f;
constexpr float labelWidth = 220.0f;
constexpr float formatButtonWidth = 100.0f;
constexpr float gapBetweenFormats = 10.0f;
constexpr float leadSheetToggleWidth = 64.0f;
constexpr float leadSheetButtonRowHeight = 44.0f;
constexpr float leadSheetButtonWidth = 100.0f;
constexpr float leadSheetGapBetweenButtons = 20.0f;

/** A gap keeps its size in either direction. */
juce::FlexItem gap (float size)
{
    // Minimum sizes hold even when the box runs short of room, and setting both lets one helper
    // serve rows and columns.
    return juce::FlexItem().withMinWidth (size).withMinHeight (size);
}

juce::FlexItem filler()
{
    // Takes a share of the free space: one on each side centres what lies between, one at the end
    // pushes the content to the start.
    return juce::FlexItem().withFlex (1.0f);
}
} // namespace

OverlayPlacer::HideToken ExportLeadSheetOverlay::show (Application& application, bool loopOnly)
{
    return OverlayFrame::show<ExportLeadSheetOverlay> (application, {false, true, {}}, loopOnly);
}

ExportLeadSheetOverlay::ExportLeadSheetOverlay (Application& app, bool loopOnlyFlag)
    : OverlayFrame (app), loopOnly (loopOnlyFlag)
{
    setBackdropColour (findBackdropColour (backdropAlpha));

    titleLabel.setText (juce::translate ("labelExportLeadSheet"), juce::dontSendNotification);
    styleLabel (titleLabel, leadSheetTitleFontHeight);
    for (auto [label, key] :
         {std::pair<juce::Label*, const char*> (&formatLabel, "labelExportAs"),
          std::pair<juce::Label*, const char*> (&openLabel, "labelOpenAfterExport"),
          std::pair<juce::Label*, const char*> (&pdfLabel, "labelConvertToPdfUsingChordPro")})
    {
        label->setText (juce::translate (key), juce::dontSendNotification);
        styleLabel (*label, rowFontHeight, juce::Justification::centredLeft);
    }

    chordProButton.setButtonText (juce::translate ("labelChordPro"));
    plainTextButton.setButtonText (juce::translate ("labelPlainText"));
    for (auto* format : {&chordProButton, &plainTextButton})
    {
        // Exactly one of the two is on.
        format->setClickingTogglesState (true);
        // JUCE applies a radio group among the children of one parent, so both buttons must stay
        // siblings.
        format->setRadioGroupId (formatRadioGroup);
    }
    for (auto* toggle : {&openToggle, &pdfToggle})
        toggle->setClickingTogglesState (true);
    // Also reached when the plain-text button turns it off.
    chordProButton.onClick = [this] { updateConvertToPdfVisibility(); };

    exportButton.setButtonText (juce::translate ("labelExport"));
    exportButton.onClick = [this] { exportLeadSheet(); };
    cancelButton.setButtonText (juce::translate ("labelCancel"));
    cancelButton.onClick = [this] { hideThrough (getHideToken(), false, false); };

    // No button takes the focus, so clicking one does not leave later key presses with that
    // button.
    for (juce::Button* button : std::initializer_list<juce::Button*>{
             &chordProButton, &plainTextButton, &openToggle, &pdfToggle, &exportButton, &cancelButton})
        button->setWantsKeyboardFocus (false);

    addAndMakeAllVisible (
        *this, {&titleLabel, &formatLabel, &chordProButton, &plainTextButton, &openLabel, &openToggle});
    // Added without being made visible; updateConvertToPdfVisibility() decides whether the row
    // shows.
    addChildComponent (pdfLabel);
    addChildComponent (pdfToggle);
    addAndMakeAllVisible (*this, {&exportButton, &cancelButton});

    // Comes last because it relies on the radio group and the child components set up above.
    setButtonsFromSettings();
}

ExportLeadSheetOverlay::~ExportLeadSheetOverlay() = default;

void ExportLeadSheetOverlay::parentHierarchyChanged()
{
    // Unlike the other overlays: the focus stays where the placer put it until the overlay is clicked.
}

void ExportLeadSheetOverlay::setButtonsFromSettings()
{
    const auto settings = application.getModel().settings.lastLeadsheetExportSettings.get();
    // Both ChordPro formats select the same button; the PDF toggle alone tells them apart.
    const bool chordPro =
        settings.format == Format::chordPro || settings.format == Format::chordProAndConvert;
    chordProButton.setToggleState (chordPro, juce::dontSendNotification);
    plainTextButton.setToggleState (settings.format == Format::plainText, juce::dontSendNotification);
    pdfToggle.setToggleState (settings.format == Format::chordProAndConvert, juce::dontSendNotification);
    openToggle.setToggleState (settings.openAfterExport, juce::dontSendNotification);
    // Must follow the toggle states, since it reads one and may clear another. With
    // chordProAndConvert stored and no program set, the PDF toggle is first switched on, then
    // hidden and switched off, so an export would use chordPro.
    updateConvertToPdfVisibility();
}

Model::LeadsheetExportSettings ExportLeadSheetOverlay::getSettingsFromButtons() const
{
    Model::LeadsheetExportSettings settings;
    settings.format = !chordProButton.getToggleState() ? Format::plainText
                      : pdfToggle.getToggleState()     ? Format::chordProAndConvert
                                                       : Format::chordPro;
    settings.openAfterExport = openToggle.getToggleState();
    return settings;
}

void ExportLeadSheetOverlay::updateConvertToPdfVisibility()
{
    // Read afresh on each call, so a program changed in the settings counts from the next update
    // on.
    const auto program = application.getModel().settings.chordProApp.get();
    const bool usable = chordProButton.getToggleState() && program.isNotEmpty() && !isWxChordProApp (program);
    pdfLabel.setVisible (usable);
    pdfToggle.setVisible (usable);
    // Keeps a choice the user cannot see out of the exported settings. It is not remembered: when
    // the row comes back, the toggle is off.
    if (!usable)
        pdfToggle.setToggleState (false, juce::dontSendNotification);
}

void ExportLeadSheetOverlay::exportLeadSheet()
{
    const auto settings = getSettingsFromButtons();
    // The controller runs its own modal dialog: the token is copied first, in case the overlay goes
    // meanwhile.
    const auto token = getHideToken();
    // The scope is 1 for the loop and 0 for the song. Without a controller nothing is exported and
    // the overlay just closes.
    if (auto* controller = application.getController<ExportController>())
        controller->exportLeadSheet (loopOnly ? 1 : 0, settings);
    // Uses only the local token and no member, so it holds even if the overlay was destroyed
    // during the call above. It runs whatever came of the export.
    hideThrough (token, true, false);
}

void ExportLeadSheetOverlay::resized()
{
    // The fixed label width lines up the controls of the three rows, each starting 220 + 14 = 234
    // from the row's left edge.
    auto row = [] (juce::FlexBox& box, juce::Component& label, std::initializer_list<juce::FlexItem> rest)
    {
        box.items.add (juce::FlexItem (label).withWidth (labelWidth));
        box.items.add (gap (rowGap));
        for (const auto& item : rest)
            box.items.add (item);
        box.items.add (filler());
    };

    // The column's items refer to these boxes instead of copying them, so they must stay alive
    // until performLayout() has run.
    juce::FlexBox formatRow, openRow, pdfRow, buttonRow;
    row (formatRow, formatLabel,
         {juce::FlexItem (chordProButton).withWidth (formatButtonWidth), gap (gapBetweenFormats),
          juce::FlexItem (plainTextButton).withWidth (formatButtonWidth)});
    row (openRow, openLabel, {juce::FlexItem (openToggle).withWidth (leadSheetToggleWidth)});
    // Laid out also while hidden, so that the row keeps its place.
    row (pdfRow, pdfLabel, {juce::FlexItem (pdfToggle).withWidth (leadSheetToggleWidth)});

    buttonRow.items.add (filler());
    buttonRow.items.add (juce::FlexItem (cancelButton).withWidth (leadSheetButtonWidth));
    buttonRow.items.add (gap (leadSheetGapBetweenButtons));
    buttonRow.items.add (juce::FlexItem (exportButton).withWidth (leadSheetButtonWidth));
    buttonRow.items.add (filler());

    auto centredRow = [] (juce::FlexBox& box)
    {
        return juce::FlexItem (box).withWidth (rowWidth).withHeight (rowHeight).withAlignSelf (
            juce::FlexItem::AlignSelf::center);
    };

    // The fixed heights add up to 35 + 100 + 35 + 14 + 35 + 14 + 35 + 100 + 44 = 412. In an
    // overlay 700 high, the two fillers share the other 288, so the title starts at 144.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (filler());
    column.items.add (juce::FlexItem (titleLabel).withHeight (leadSheetTitleHeight));
    column.items.add (gap (bigGap));
    column.items.add (centredRow (formatRow));
    column.items.add (gap (rowGap));
    column.items.add (centredRow (openRow));
    column.items.add (gap (rowGap));
    column.items.add (centredRow (pdfRow));
    column.items.add (gap (bigGap));
    column.items.add (juce::FlexItem (buttonRow).withHeight (leadSheetButtonRowHeight));
    column.items.add (filler());
    column.performLayout (getLocalBounds().toFloat());
}

} // namespace ostrel::Vendrall
