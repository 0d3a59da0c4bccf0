/*
 * Builds the strip's controls and keeps their display in step with the open file. The buttons
 * wired up here trigger application commands and do not change the model themselves. Changes come
 * back through the property, file and focus callbacks in Impl, which rewrite the key editor, the
 * tempo editor or the focus button from the model's current values. BottomBar forwards sizing and
 * theme changes to Impl, which owns the controls and adds them to the bar as children.
 * OctaveUpButton stands apart: it paints itself from its toggle state and reloads its icons when
 * the look and feel changes.
 */
#include "BottomBar.h"

#include <Vendrall/Features/MainView/IconButtonLook.h>

#include <Vendrall/Appearance/HoverEffects.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <dsp/musictheory/ChordSymbols.h>
#include <dsp/musictheory/Key.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
using HelpOverlays::setTooltipId;
using HelpOverlays::TooltipMode::detailed;

// The braces fill Style by position, so their order has to follow its members. Callers that give
// no colour ids pass on -1 for both.
Appearance::IconButton::Style iconStyle (const juce::String& name, const char* normal, const char* on,
                                         int colourId = -1, int onColourId = -1)
{
    return {name, normal, on, false, colourId, onColourId, noShadow(), juce::Justification::centred};
}

// Both icon slots get the same drawing, because the focus state is told by swapping the whole
// style and not by the button's toggle state.
Appearance::IconButton::Style focusStyle (Model::FocusState state)
{
    namespace Icons = Appearance::Icons;
    switch (state)
    {
    case Model::FocusState::disabled:
        return iconStyle ("Focus", Icons::Focus0_svg, Icons::Focus0_svg, iconColourId, iconOnColourId);
    case Model::FocusState::enabledInverted:
        return iconStyle ("Focus", Icons::Focus2_svg, Icons::Focus2_svg);
    // Leaves the switch for the return below, which also serves a value that matches no case.
    case Model::FocusState::enabled:
        break;
    }
    return iconStyle ("Focus", Icons::Focus1_svg, Icons::Focus1_svg);
}

juce::Font plainFont (float height)
{
    return juce::Font (height, juce::Font::plain);
}

/** An item that fills the row's height with a fixed width. */
juce::FlexItem fixed (juce::Component& component, int width)
{
    // No height is set, so the flex box's default stretch alignment supplies it. The width can
    // still shrink when the row is too narrow, as flex items do by default.
    return juce::FlexItem (component).withWidth ((float)width);
}

juce::FlexItem spacer (float width)
{
    return juce::FlexItem().withWidth (width);
}

juce::FlexItem flexibleSpacer()
{
    // Takes up spare width. One on each side of a group centres it; a single one pushes the group
    // to the opposite edge.
    return juce::FlexItem().withFlex (1.0f);
}
} // namespace

//==============================================================================
OctaveUpButton::OctaveUpButton() : juce::Button ("OctaveUp")
{
    loadImages();
    constexpr float hoverAmount = 0.7f;
    Appearance::HoverAndDisableStateEffectSetter::install (*this, false, hoverAmount);
}

OctaveUpButton::~OctaveUpButton() = default;

// The alpha covers the whole component, text and icon together, so paintButton needs no case for
// the disabled state.
void OctaveUpButton::enablementChanged()
{
    // isEnabled() is false also while the parent is disabled.
    setAlpha (isEnabled() ? 1.0f : disabledAlpha);
    juce::Button::enablementChanged();
}

void OctaveUpButton::loadImages()
{
    offImage = createDrawableFromSvgText (Appearance::Icons::OctOff_svg);
    onImage = createDrawableFromSvgText (Appearance::Icons::OctOn_svg);
    // The fresh drawable is back in its own colours. With the old value kept, paintButton would
    // see a match and leave the new icon unrecoloured.
    offImageColour = {};
}

void OctaveUpButton::lookAndFeelChanged()
{
    // The icons follow the theme, which changes together with the colour scheme.
    loadImages();
    juce::Button::lookAndFeelChanged();
}

void OctaveUpButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The true lets the search go up through the parents, so a colour set on the bar reaches this
    // button.
    const auto colour = findColour (getToggleState() ? onColourId : offColourId, true);
    // The off icon is drawn in the text's colour: the light theme's icon has the bar's own colour
    // and would not show at all.
    if (!getToggleState() && offImage != nullptr && offImageColour != colour)
    {
        // This alters the drawable itself, so it is done once for each new colour and then
        // remembered, not repeated at each paint.
        replaceDrawableColours (offImage.get(), colour);
        offImageColour = colour;
    }
    // Splits the button into an icon half and a text half of equal height. At a height of 64,
    // textTop is 33 and upperHeight 31: the icon gets rows 0 to 30 and the text starts at 33. At
    // height 0 the clamp gives 0 instead of -1.
    const int textTop = getHeight() / 2 + 1;
    const int upperHeight = juce::jmax (getHeight() - textTop, 0);

    g.setColour (colour);
    g.drawText (getButtonText(), juce::Rectangle<int> (0, textTop, getWidth(), upperHeight),
                juce::Justification::centredTop, true);

    // The icon keeps its natural size and rests on the bottom of the upper half, close to the
    // text. An icon that failed to load is skipped and the text still shows.
    if (auto* image = getToggleState() ? onImage.get() : offImage.get())
        image->drawWithin (g, juce::Rectangle<int> (0, 0, getWidth(), upperHeight).toFloat(),
                           juce::RectanglePlacement::xMid | juce::RectanglePlacement::yBottom |
                               juce::RectanglePlacement::doNotResize,
                           1.0f);
}

//==============================================================================
BottomBar::BottomBar (Application& application) : ColoredBox (fillColourId)
{
    impl = std::make_unique<Impl> (*this, application);
    setTooltipId (*this, "tooltipBottomBar", HelpOverlays::TooltipMode::overview);
}

BottomBar::~BottomBar() = default;

juce::Rectangle<int> BottomBar::getMetronomeButtonScreenBounds() const
{
    return impl->getMetronomeButton().getScreenBounds();
}

juce::Rectangle<int> BottomBar::getPlayButtonScreenBounds() const
{
    return impl->getPlayButton().getScreenBounds();
}

void BottomBar::lookAndFeelChanged()
{
    // A theme change can arrive while impl is still null, since it is only assigned in the
    // constructor's body.
    if (impl != nullptr)
        impl->applyColours();
    repaint();
}

void BottomBar::resized()
{
    // Needs impl, so the bar must not be given a size before its constructor has finished.
    impl->layout();
}

//==============================================================================
BottomBar::Impl::Impl (BottomBar& b, Application& app)
    : bar (b), application (app), file (app.getModel().file),
      keyReset (iconStyle ("KeyReset", Appearance::Icons::UndoArrow1_svg, nullptr)),
      bookmark (iconStyle ("Bookmark", Appearance::Icons::StarOff_svg, Appearance::Icons::StarOff_Copy_svg)),
      metronome (app), play (app), focus (focusStyle (Model::FocusState::disabled))
{
    auto& commands = application.getCommandManager();

    // Replaces the style from the initialiser list with one that has the same icons and also names
    // the colour ids.
    bookmark.setStyle (iconStyle ("Bookmark", Appearance::Icons::StarOff_svg,
                                  Appearance::Icons::StarOff_Copy_svg, iconColourId, iconOnColourId));
    // The last argument asks the button to make its tooltip from the command. The speed buttons
    // and the arrows pass false; their help comes from the ids set on the tooltip area and the
    // editors.
    bookmark.setCommandToTrigger (&commands, toggleBookmarkCommand, true);
    // Linking also makes the button take its enabled and toggle state from the command's info,
    // which is how paintButton learns whether to show the on icon.
    octaveUp.setCommandToTrigger (&commands, toggleOneOctaveUpCommand, true);
    focus.setCommandToTrigger (&commands, toggleFocusStateCommand, true);
    // Comes after the command is linked, because linking sets the enabled state as well.
    updateFocusButton();
    // Buttons, commands and texts share one index: button 2 reads 3/4 and triggers
    // setThreeQuarterSpeed.
    for (size_t i = 0; i < speedButtons.size(); ++i)
        speedButtons[i].setCommandToTrigger (&commands, speedCommands[i], false);

    // This area only carries a tooltip id for the four speed buttons together. It lets the mouse
    // through and is added before them, so it lies behind them.
    tempoButtonsTooltipArea.setInterceptsMouseClicks (false, false);
    setTooltipId (tempoButtonsTooltipArea, "tooltipTempoButtons", detailed);
    bar.addAndMakeVisible (tempoButtonsTooltipArea);

    applyColours();
    keyEditor.getUpButton().setCommandToTrigger (&commands, transposeUpCommand, false);
    keyEditor.getDownButton().setCommandToTrigger (&commands, transposeDownCommand, false);
    keyReset.setCommandToTrigger (&commands, transposeResetCommand, true);
    setTooltipId (keyEditor, "tooltipKeyEditor", detailed);
    tempoEditor.getUpButton().setCommandToTrigger (&commands, increaseTempoCommand, false);
    tempoEditor.getDownButton().setCommandToTrigger (&commands, decreaseTempoCommand, false);
    setTooltipId (tempoEditor, "tooltipTempoEditor", detailed);
    octaveUp.setButtonText (TRANS ("labelOct"));
    // The speed texts are fractions, the same in every language.
    const char* speedTexts[] = {"1/4", "1/2", "3/4", "1"};
    for (size_t i = 0; i < speedButtons.size(); ++i)
        speedButtons[i].setButtonText (speedTexts[i]);

    for (juce::Component* c :
         {static_cast<juce::Component*> (&keyEditor), static_cast<juce::Component*> (&bookmark),
          static_cast<juce::Component*> (&metronome), static_cast<juce::Component*> (&play)})
        bar.addAndMakeVisible (c);
    for (auto& button : speedButtons)
        bar.addAndMakeVisible (button);
    bar.addAndMakeVisible (tempoEditor);
    bar.addAndMakeVisible (focus);
    bar.addAndMakeVisible (octaveUp);
    // Added without being shown; updateKeyEditor makes it visible once the transposition is not
    // zero.
    bar.addChildComponent (keyReset);

    // Registered last, when the controls that the callbacks write to have been built and wired.
    auto& engineState = file.getEngineState();
    listenTo (engineState.transpose, file.getAnalysis().key, engineState.tempo);
    file.addListener (this);
    engineState.getFocus().addListener (this);
}

BottomBar::Impl::~Impl()
{
    // The listeners go before the members do, so no callback can reach a control that is already
    // destroyed.
    file.getEngineState().getFocus().removeListener (this);
    file.removeListener (this);
    unlistenAll();
}

void BottomBar::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    auto& engineState = file.getEngineState();
    // The key on show is worked out from both values, so a change of either one rebuilds it.
    if (refersTo (spec, engineState.transpose) || refersTo (spec, file.getAnalysis().key))
        updateKeyEditor();
    else if (refersTo (spec, engineState.tempo))
        updateTempoEditor();
}

void BottomBar::Impl::fileResetting()
{
    updateKeyEditor();
    updateFocusButton();
}

void BottomBar::Impl::fileAnalysed()
{
    // The file's state is not among the listened properties, so this callback is what makes
    // updateFocusButton look at it again after an analysis.
    updateKeyEditor();
    updateFocusButton();
}

void BottomBar::Impl::focusChanged (const ModelPropertySpec& spec)
{
    if (refersTo (spec, file.getEngineState().getFocus().state))
        updateFocusButton();
}

void BottomBar::Impl::updateKeyEditor()
{
    const int transpose = file.getEngineState().transpose.get();
    // Set before the early return below, so the reset button follows the transposition even when
    // there is no key to show.
    keyReset.setVisible (transpose != 0);

    auto& label = keyEditor.getLabel();
    label.clear();
    // Only the displayed key is transposed; the analysed key in the model stays as it is. Without
    // a tonic the label remains empty, having been cleared above.
    const auto key = MusicTheory::Key::transpose (file.getAnalysis().key.get(), transpose);
    if (key.getTonic() == MusicTheory::PitchClass::none)
        return;

    label.appendText (key.getTonic().getName(), plainFont (largeFontHeight));
    // Only major is tested for, so any other key type reads as minor.
    const auto& chordType = key.getType() == MusicTheory::KeyType::major ? MusicTheory::ChordType::major
                                                                         : MusicTheory::ChordType::minor;
    const juce::String mode = MusicTheory::WikiLongChordFormatRenderer::getInstance().render (
        MusicTheory::WikiLongChordFormat::getInstance().format (chordType));
    label.appendText (" " + mode.toUpperCase(), plainFont (smallFontHeight));
}

void BottomBar::Impl::updateTempoEditor()
{
    auto& label = tempoEditor.getLabel();
    label.clear();
    // roundToInt rounds halves to even: 120.5 reads 120, 121.5 reads 122.
    const juce::String text (juce::roundToInt (file.getEngineState().tempo.get().getBeatsPerMinute()));
    if (text.isEmpty())
        return;
    // A tempo of 97.6 reads 98 in the large font followed by BPM in the small one. The rounding is
    // for display only and the model keeps the fraction.
    label.appendText (text, plainFont (largeFontHeight));
    label.appendText (" BPM", plainFont (smallFontHeight));
}

void BottomBar::Impl::updateFocusButton()
{
    // Two separate sources: the file's state decides whether the button can be used, the focus
    // state decides its icon.
    focus.setEnabled (file.getState() == Model::File::analysed);
    focus.setStyle (focusStyle (file.getEngineState().getFocus().state.get()));
}

void BottomBar::Impl::applyColours()
{
    // Taken again when the colour scheme changes, else the editors would keep the old scheme's text.
    for (auto* editor : {&keyEditor, &tempoEditor})
    {
        editor->getLabel().setColour (juce::Label::textColourId, bar.findColour (editorTextColourId, true));
        // The editors fill their boxes with the bar's editor colour under the box's own id.
        editor->setColour (ColoredBox::backgroundColourId, bar.findColour (editorBackgroundColourId, true));
    }
    // Gives the reset button the same box colour as the editors, under the id that a
    // DrawableButton looks up.
    keyReset.setColour (juce::DrawableButton::backgroundColourId,
                        bar.findColour (editorBackgroundColourId, true));
}

void BottomBar::Impl::layout()
{
    // The row's items refer to the three group boxes without copying them, so the groups must stay
    // alive until performLayout has run. The reset button keeps its place here even while hidden,
    // so the layout does not depend on the transposition.
    juce::FlexBox key;
    key.items.add (fixed (keyEditor, editorWidth));
    key.items.add (spacer ((float)keyResetGap));
    key.items.add (fixed (keyReset, keyResetWidth));
    key.items.add (flexibleSpacer());

    juce::FlexBox transport;
    // Each button takes 64 plus a margin of 16 on both sides, 96 in all, so the five want 480 and
    // neighbours stand 32 apart.
    transport.items.add (flexibleSpacer());
    for (juce::Component* button :
         {static_cast<juce::Component*> (&bookmark), static_cast<juce::Component*> (&metronome),
          static_cast<juce::Component*> (&play), static_cast<juce::Component*> (&focus),
          static_cast<juce::Component*> (&octaveUp)})
        transport.items.add (fixed (*button, transportButtonWidth)
                                 .withMargin (juce::FlexItem::Margin (0.0f, (float)transportButtonMargin,
                                                                      0.0f, (float)transportButtonMargin)));
    transport.items.add (flexibleSpacer());

    juce::FlexBox speed;
    speed.items.add (flexibleSpacer());
    for (auto& button : speedButtons)
        speed.items.add (fixed (button, speedButtonWidth));
    // The minimum width keeps this gap from shrinking when the group runs short of room.
    speed.items.add (spacer ((float)speedToTempoGap)
                         .withMinWidth ((float)speedToTempoGap)
                         .withMinHeight ((float)speedToTempoGap));
    speed.items.add (fixed (tempoEditor, editorWidth));

    juce::FlexBox row;
    constexpr float transportShare = 1.2f; // the transport group takes a little more than its neighbours
    // The flex values divide the width 1 : 1.2 : 1. A bar 1280 wide gives 400, 480 and 400, just
    // enough for the transport group at full size.
    row.items.add (juce::FlexItem (key).withFlex (1.0f));
    row.items.add (juce::FlexItem (transport).withFlex (transportShare));
    row.items.add (juce::FlexItem (speed).withFlex (1.0f));
    row.performLayout (bar.getLocalBounds());

    // Reads the bounds that performLayout has just set, so it has to follow it. The union of the
    // first and last button also covers the two between them.
    const auto first = speedButtons.front().getBounds();
    const auto last = speedButtons.back().getBounds();
    tempoButtonsTooltipArea.setBounds (first.isEmpty()  ? last
                                       : last.isEmpty() ? first
                                                        : first.getUnion (last));
}

} // namespace ostrel::Vendrall::Features::MainView
