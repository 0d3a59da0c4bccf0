/*
 * Lays out and drives a sidebar page for correcting a song's key, time signature, downbeat and
 * beat grid. Document state flows to the widgets: value adapters render the key and time
 * signature, while the tempo and the correction flag arrive through propertyChanged. Clicks flow
 * the other way: key arrows write the model property directly, whereas time signature, downbeat
 * and reset go through the EditController, which is looked up at each use and may be absent. The
 * correction flag is the one shared switch: the toggle button, page hiding and teardown all write
 * it, and the overlay follows it. Layout runs in passes, each reading bounds that the previous one
 * computed.
 */
#include "ProjectSidebarEditPage.h"

#include "SidebarLayout.h"

#include <Vendrall/Features/MainView/ModelPropertyHelpers.h>

#include <Vendrall/Appearance/ButtonColourIds.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Model/ValueForms.h>
#include <Vendrall/Overlays/MessageOverlay.h>
#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/ChordSymbols.h>
#include <dsp/musictheory/Key.h>
#include <ui/components/ValueSourceAdapter.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
using SidebarLayout::flexBox;
using SidebarLayout::makeRegion;
using SidebarLayout::rounded;
using SidebarLayout::shadeColour;
using SidebarLayout::textColourId;

// Formats a bare triad with the long chord format and uses the result as the mode's name. Any key
// type other than major takes the minor branch.
juce::String modeName (const MusicTheory::Key& key)
{
    const auto& triad = key.getType() == MusicTheory::KeyType::major ? MusicTheory::ChordType::major
                                                                     : MusicTheory::ChordType::minor;
    return juce::String (MusicTheory::WikiLongChordFormatRenderer::getInstance().render (
        MusicTheory::WikiLongChordFormat::getInstance().format (triad)));
}

Appearance::IconButton::Style chevronStyle (const char* name, const char* icon, const char* hoverIcon)
{
    return {name, icon, hoverIcon, true, -1, -1, juce::DropShadow (juce::Colours::transparentBlack, 0, {})};
}

/** Moved 4 left and 2 up, 12 wider and 4 higher: the region reaches over the items' margins. */
juce::Rectangle<int> regionAround (juce::Rectangle<float> area)
{
    // The item margins make the shift uneven: an area at (100, 50) sized 80 x 40 becomes (96, 48)
    // sized 92 x 44, so it grows by 4 on the left, 8 on the right and 2 both above and below.
    return rounded (
        {area.getX() - 4.0f, area.getY() - 2.0f, area.getWidth() + 12.0f, area.getHeight() + 4.0f});
}
} // namespace

ProjectSidebarEditPage::Impl::Impl (ProjectSidebarEditPage& ownerToUse, Application& app)
    : owner (ownerToUse), application (app),
      buttonAreaShade (juce::Colours::transparentBlack, shadeColour, ColourGradientBox::vertical,
                       ColourGradientBox::quadratic),
      shiftLeftButton (chevronStyle ("ShiftDownbeatLeft", Appearance::Icons::Chevron_L_svg,
                                     Appearance::Icons::Chevron_L_On_svg)),
      shiftRightButton (chevronStyle ("ShiftDownbeatRight", Appearance::Icons::Chevron_R_svg,
                                      Appearance::Icons::Chevron_R_On_svg)),
      correctionOverlay (ownerToUse, app)
{
    auto& file = application.getModel().file;
    auto& analysis = file.getAnalysis();
    auto& editState = file.getEditState();

    keyLabel.setText (juce::translate ("labelKey"), juce::dontSendNotification);
    timeLabel.setText (juce::translate ("labelTime"), juce::dontSendNotification);
    slashLabel.setText ("/", juce::dontSendNotification);
    downbeatLabel.setText (juce::translate ("labelDownbeat"), juce::dontSendNotification);
    beatLabel.setText (juce::translate ("labelBeat"), juce::dontSendNotification);
    tempoLabel.setText (juce::translate ("labelTempo"), juce::dontSendNotification);
    editBeatGridButton.setButtonText (juce::translate ("labelEditBeatGrid"));
    resetButton.setButtonText (juce::translate ("labelResetKeyAndTime"));
    makeRegion (keyAndTimeTooltipRegion, "tooltipKeyAndTimeEditor");
    makeRegion (downbeatTooltipRegion, "tooltipDownbeatEditor");
    makeRegion (editBeatGridTooltipRegion, "tooltipEditBeatGridButton");
    makeRegion (resetTooltipRegion, "tooltipResetKeyAndTimeButton");

    const auto textColour = owner.findColour (textColourId);
    for (auto* label : {&keyLabel, &timeLabel, &slashLabel, &downbeatLabel, &beatLabel, &tempoLabel})
    {
        label->setColour (juce::Label::textColourId, textColour);
        // A minimum scale of 1 stops JUCE from squeezing the glyphs; text that is too long for its
        // cell is cut with an ellipsis instead.
        label->setMinimumHorizontalScale (1.0f);
        label->setFont (juce::Font (labelFontHeight));
    }
    beatLabel.setJustificationType (juce::Justification::centred);
    tempoValue.setColour (juce::Label::textColourId, textColour);
    modeEditor.getLabel().setFont (juce::Font (modeFontHeight));

    // The editors only show the document; their arrows change it.
    tonicEditor.getLabel().getTextValue().referTo (makeValueSourceAdapterValue (
        valueOf (analysis.key), [] (const juce::var& v)
        { return juce::var (juce::String (Model::keyFromVar (v).getTonic().getName())); }));
    // Tonic and mode are two views of the same key property, each with its own conversion, so one
    // write in changeKey serves both labels.
    modeEditor.getLabel().getTextValue().referTo (
        makeValueSourceAdapterValue (valueOf (analysis.key), [] (const juce::var& v)
                                     { return juce::var (modeName (Model::keyFromVar (v))); }));
    // Numerator and denominator likewise share the time signature property. Neither label stores a
    // value of its own, so a click shows up only once the document has changed.
    numeratorEditor.getLabel().getTextValue().referTo (
        makeValueSourceAdapterValue (valueOf (analysis.timeSignature), [] (const juce::var& v)
                                     { return juce::var (Model::timeSignatureFromVar (v).getNumerator()); }));
    denominatorEditor.getLabel().getTextValue().referTo (makeValueSourceAdapterValue (
        valueOf (analysis.timeSignature),
        [] (const juce::var& v) { return juce::var (Model::timeSignatureFromVar (v).getDenominator()); }));

    tonicEditor.getUpButton().onClick = [this] { changeKey (true, false); };
    tonicEditor.getDownButton().onClick = [this] { changeKey (false, false); };
    // With two modes, up and down both mean "the other one". The first argument has no effect when
    // the second is true.
    modeEditor.getUpButton().onClick = [this] { changeKey (false, true); };
    modeEditor.getDownButton().onClick = [this] { changeKey (false, true); };
    // Reads the signature at the moment of the click. A copy taken here would go stale after the
    // first change, and later clicks would count from the old value.
    const auto currentSignature = [this]
    { return application.getModel().file.getAnalysis().timeSignature.get(); };
    numeratorEditor.getUpButton().onClick = [this, currentSignature]
    {
        const auto t = currentSignature();
        // At the upper limit the result equals the current signature: 16 + 1 is clamped to 16, and
        // applyTimeSignature then returns without starting an analysis.
        applyTimeSignature ({juce::jmin (t.getNumerator() + 1, numeratorMax), t.getNoteValue()});
    };
    numeratorEditor.getDownButton().onClick = [this, currentSignature]
    {
        const auto t = currentSignature();
        // The same at the lower end: 2 - 1 is clamped back to 2, so the click has no effect.
        applyTimeSignature ({juce::jmax (t.getNumerator() - 1, numeratorMin), t.getNoteValue()});
    };
    denominatorEditor.getUpButton().onClick = [this, currentSignature] {
        // The arrows pick a fixed note value instead of stepping: up gives eighths, down gives
        // quarters. The numerator stays, so 6/4 becomes 6/8, and pressing up again changes
        // nothing.
        applyTimeSignature ({currentSignature().getNumerator(), MusicTheory::NoteValue::eighth()});
    };
    denominatorEditor.getDownButton().onClick = [this, currentSignature] {
        applyTimeSignature ({currentSignature().getNumerator(), MusicTheory::NoteValue::quarter()});
    };
    shiftLeftButton.onClick = [this]
    {
        if (auto* controller = application.getController<EditController>())
            controller->shiftDownbeat (-1);
    };
    shiftRightButton.onClick = [this]
    {
        if (auto* controller = application.getController<EditController>())
            controller->shiftDownbeat (1);
    };
    editBeatGridButton.setClickingTogglesState (true);
    // The button shares its toggle state with the document's flag, so a click writes the flag and
    // a change from elsewhere moves the button. It has no onClick: the overlay is switched from
    // propertyChanged.
    editBeatGridButton.getToggleStateValue().referTo (valueOf (editState.isInCorrectionMode));
    resetButton.onClick = [this] { confirmReset(); };

    // The correction overlay is deliberately not a child in this list; it appears and disappears
    // through setShown.
    addAndMakeAllVisible (owner, {&separators[0],
                                  &separators[1],
                                  &separators[2],
                                  &separators[3],
                                  &separators[4],
                                  &buttonAreaShade,
                                  &keyLabel,
                                  &tonicEditor,
                                  &modeEditor,
                                  &timeLabel,
                                  &numeratorEditor,
                                  &slashLabel,
                                  &denominatorEditor,
                                  &downbeatLabel,
                                  &tempoLabel,
                                  &tempoValue,
                                  &shiftLeftButton,
                                  &beatLabel,
                                  &shiftRightButton,
                                  &editBeatGridButton,
                                  &resetButton,
                                  &keyAndTimeTooltipRegion,
                                  &downbeatTooltipRegion,
                                  &editBeatGridTooltipRegion,
                                  &resetTooltipRegion});

    // Only these two properties need code of their own when they change. Key and time signature
    // are left out because the adapters above already follow them.
    listenTo (analysis.tempo, editState.isInCorrectionMode);
    // Fills in the tempo that is already in the document, without waiting for a first change.
    updateTempo();
}

ProjectSidebarEditPage::Impl::~Impl()
{
    // The overlay goes with the page: a correction in progress must not outlive it.
    endCorrectionMode();
    // After this no notification can reach propertyChanged, so the overlay is hidden by a direct
    // call below, whether or not the flag change above has been delivered.
    unlistenAll();
    correctionOverlay.setShown (false);
}

// Works through the flag and not the overlay, so the toggle button and propertyChanged see the
// same switch-off as after a click. Calling it with the mode already off writes nothing, which
// lets both hiding and destruction call it.
void ProjectSidebarEditPage::Impl::endCorrectionMode()
{
    auto& correcting = application.getModel().file.getEditState().isInCorrectionMode;
    if (correcting.get())
        correcting.set (false);
}

// Writes the new key straight to the model, with no controller involved. toggleMode takes
// precedence; transposeUp counts only when it is false.
void ProjectSidebarEditPage::Impl::changeKey (bool transposeUp, bool toggleMode)
{
    auto& key = application.getModel().file.getAnalysis().key;
    const auto current = key.get();
    if (toggleMode)
    {
        const auto& other = current.getType() == MusicTheory::KeyType::major ? MusicTheory::KeyType::minor
                                                                             : MusicTheory::KeyType::major;
        // Keeps the tonic and swaps only the type: C major becomes C minor, not its relative A
        // minor.
        key.set (MusicTheory::Key (current.getTonic(), other));
    }
    else
    {
        key.set (MusicTheory::Key::transpose (current, transposeUp ? 1 : -1));
    }
}

void ProjectSidebarEditPage::Impl::applyTimeSignature (MusicTheory::TimeSignature timeSignature)
{
    auto* controller = application.getController<EditController>();
    // The comparison matters because the arrows also call this at their limits, where the
    // signature stays the same; without it each such click would start another analysis.
    if (controller == nullptr ||
        timeSignature == application.getModel().file.getAnalysis().timeSignature.get())
        return;
    controller->changeTimeSignature (timeSignature);
}

// Only asks the question. The reset itself happens in the callback, and only for OK; any other
// answer just closes the message.
void ProjectSidebarEditPage::Impl::confirmReset()
{
    MessageOverlay::Options options;
    options.type = MessageOverlay::Options::warning;
    options.title = juce::translate ("labelResetKeyAndTime");
    options.message = juce::translate ("msgConfirmResetKeyAndTime");
    options.buttons = MessageOverlay::Options::okAndCancel;
    // The application, not the page: the sidebar may be closed before the user answers.
    options.callback =
        [&app = application] (OverlayPlacer::HideToken token, MessageOverlay::Options::Buttons pressed)
    {
        // The message is dismissed first, for every answer, before the reset is started.
        OverlayFrame::hideThrough (token, true, false);
        if (pressed == MessageOverlay::Options::ok)
            if (auto* controller = app.getController<EditController>())
                controller->resetKeyAndTime();
    };
    MessageOverlay::show (application, std::move (options));
}

void ProjectSidebarEditPage::Impl::updateTempo()
{
    // The text is built by appending, so the old pieces must go first or each tempo change would
    // add to them.
    tempoValue.clear();
    const auto bpm = application.getModel().file.getAnalysis().tempo.get().getBeatsPerMinute();
    // roundToInt rounds halves to even.
    tempoValue.appendText (juce::String (juce::roundToInt (bpm)), juce::Font (tempoFontHeight));
    // A separate piece so that the unit can use the smaller font. A tempo of 92.5 reads "92 BPM"
    // and 93.5 reads "94 BPM".
    tempoValue.appendText (" BPM", juce::Font (unitFontHeight));
}

// The specification only tells which property changed; the value is read again from the model, so
// the page shows the current state.
void ProjectSidebarEditPage::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    auto& file = application.getModel().file;
    if (refersTo (spec, file.getAnalysis().tempo))
        updateTempo();
    else if (refersTo (spec, file.getEditState().isInCorrectionMode))
        showCorrectionOverlay (file.getEditState().isInCorrectionMode.get());
}

void ProjectSidebarEditPage::Impl::showCorrectionOverlay (bool show)
{
    // Left by Accept the bar is already gone; left any other way it must not keep looping.
    if (!show)
        correctionOverlay.abandonDrawing();
    // Comes after abandonDrawing when hiding, so an unfinished drawing is given up before the
    // overlay goes.
    correctionOverlay.setShown (show);
}

// Splits the page into a grid block of 4 x 47 = 188 and two button blocks of 89.3, then fills
// each. The items added here hold no component; they only reserve space, and their bounds are
// valid once performLayout has run.
void ProjectSidebarEditPage::Impl::resized()
{
    auto column = flexBox (juce::FlexBox::Direction::column);
    juce::FlexBox gridBlock, editBlock, resetBlock;
    column.items.add (juce::FlexItem()
                          .withHeight ((float)(gridRows * gridRowHeight))
                          .withMargin (juce::FlexItem::Margin (0.0f, itemMargin, 0.0f, 0.0f)));
    column.items.add (juce::FlexItem().withHeight (buttonBlockHeight));
    column.items.add (juce::FlexItem().withHeight (buttonBlockHeight));
    column.performLayout (owner.getLocalBounds());
    const auto gridArea = column.items[0].currentBounds;
    const auto editArea = column.items[1].currentBounds;
    const auto resetArea = column.items[2].currentBounds;

    // Centres one button in its block: a flex of 0 keeps it from growing beyond 44, which leaves
    // about 22 above and below in a block of 89.
    const auto layoutButton = [] (juce::Button& button, juce::Rectangle<float> area)
    {
        auto block = flexBox (juce::FlexBox::Direction::column);
        block.justifyContent = juce::FlexBox::JustifyContent::center;
        block.items.add (juce::FlexItem (button)
                             .withMinHeight (buttonHeight)
                             .withFlex (0.0f)
                             .withMargin (juce::FlexItem::Margin (0.0f, buttonMargin, 0.0f, buttonMargin)));
        block.performLayout (rounded (area));
    };
    layoutButton (editBeatGridButton, editArea);
    layoutButton (resetButton, resetArea);

    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    // The columns share the width 9 to 15: at 240 the labels get 90 and the values 150, before
    // margins.
    grid.templateColumns = {juce::Grid::TrackInfo (juce::Grid::Fr (9)),
                            juce::Grid::TrackInfo (juce::Grid::Fr (15))};
    for (int i = 0; i < gridRows; ++i)
        grid.templateRows.add (juce::Grid::TrackInfo (juce::Grid::Fr (1)));
    // The three cells hold rows of their own, laid out below.
    for (auto* c : std::initializer_list<juce::Component*>{&keyLabel, nullptr, &timeLabel, nullptr,
                                                           &downbeatLabel, nullptr, &tempoLabel, &tempoValue})
        grid.items.add ((c != nullptr ? juce::GridItem (*c) : juce::GridItem())
                            .withMargin (juce::GridItem::Margin (itemMargin)));
    grid.performLayout (rounded (gridArea));
    // Items fill the grid row by row, so the index is twice the row plus the column: even indices
    // are labels, odd ones values. Adding or reordering items above shifts every index used below.
    const auto cellBounds = [&grid] (int i) { return grid.items[i].currentBounds; };
    const auto keyCell = cellBounds (1), timeCell = cellBounds (3), downbeatCell = cellBounds (5);

    const auto layoutRow = [] (juce::Rectangle<int> area, std::initializer_list<juce::FlexItem> items)
    {
        auto row = flexBox (juce::FlexBox::Direction::row);
        for (const auto& item : items)
            row.items.add (item);
        row.performLayout (area);
    };
    layoutRow (rounded (keyCell),
               {juce::FlexItem (tonicEditor).withFlex (1.0f), juce::FlexItem().withWidth (3.0f),
                juce::FlexItem (modeEditor).withFlex (1.0f)});
    // The slash takes 0.3 against 1 for each editor: a row of 230 splits into 100, 30 and 100.
    layoutRow (rounded (timeCell),
               {juce::FlexItem (numeratorEditor).withFlex (1.0f), juce::FlexItem (slashLabel).withFlex (0.3f),
                juce::FlexItem (denominatorEditor).withFlex (1.0f)});
    layoutRow (rounded (downbeatCell),
               {juce::FlexItem (shiftLeftButton).withWidth ((float)shiftButtonWidth),
                juce::FlexItem (beatLabel).withFlex (1.0f),
                juce::FlexItem (shiftRightButton).withWidth ((float)shiftButtonWidth)});

    // Under the key, time and downbeat rows, across the block; one under the beat-grid button.
    const int gridWidth = (int)gridArea.getWidth();
    for (int i = 0; i < 3; ++i)
    {
        const auto cell = cellBounds (2 * i);
        // Takes the label cell of each row. With the grid at the top, the first cell spans 4 to 43
        // inside its margins, so the line starts at 45 and, being 3 high, covers the row edge at
        // 47.
        separators[(size_t)i + 1].setBounds (
            4, juce::roundToInt (cell.getY()) + juce::roundToInt (cell.getHeight()) + 2, gridWidth - 4,
            separatorHeight);
    }
    const auto edit = rounded (editArea);
    // Inset by 4 at both ends; the lower bound of 0 keeps the width from going negative on a block
    // narrower than 8.
    separators[4].setBounds (edit.getX() + 4, edit.getBottom(), juce::jmax (0, edit.getWidth() - 8),
                             separatorHeight);
    // The vertical line between labels and values; here separatorHeight serves as its width.
    separators[0].setBounds ((int)cellBounds (0).getRight(), (int)gridArea.getY(), separatorHeight,
                             (int)gridArea.getHeight());

    // A strip along the top of the beat-grid block, never taller than the block itself.
    buttonAreaShade.setBounds (edit.withHeight (juce::jmin (edit.getHeight(), shadeHeight)));

    // Joining the top-left label cell with the time value cell covers both columns of the first
    // two rows, so key and time share one tooltip.
    keyAndTimeTooltipRegion.setBounds (regionAround (cellBounds (0).getUnion (timeCell)));
    downbeatTooltipRegion.setBounds (regionAround (cellBounds (4).getUnion (downbeatCell)));
    // Relies on layoutButton having placed the buttons already; the region covers the button, not
    // its whole block.
    editBeatGridTooltipRegion.setBounds (editBeatGridButton.getBounds());
    resetTooltipRegion.setBounds (resetButton.getBounds());
}

//==============================================================================
ProjectSidebarEditPage::ProjectSidebarEditPage (Application& application)
    : impl (std::make_unique<Impl> (*this, application))
{
}

ProjectSidebarEditPage::~ProjectSidebarEditPage()
{
    // Destroys Impl while the page it refers to is still intact, before the base class is torn
    // down. The pointer is null before Impl's destructor runs, which is what the check in
    // visibilityChanged looks for.
    impl = nullptr;
}

void ProjectSidebarEditPage::resized()
{
    impl->resized();
}

void ProjectSidebarEditPage::visibilityChanged()
{
    // Acts only on hiding. Showing the page again does not bring the correction mode back; the
    // user has to switch it on anew.
    if (impl != nullptr && !isVisible())
        impl->endCorrectionMode();
}

} // namespace ostrel::Vendrall::Features::MainView
