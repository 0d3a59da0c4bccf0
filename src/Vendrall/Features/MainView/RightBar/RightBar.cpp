/*
 * Builds the right bar, wires its controls and lays them out in one column. The bar itself only
 * paints its background and passes resizing on; its Impl owns the children and adds them straight
 * to the bar. Most buttons trigger commands through the application's command manager, while the
 * balance fader and the edit button share their values with model properties. Two view-state
 * properties are listened to: the loop view's content decides whether the edit button shows, and
 * the step size sets the apply button's text.
 */
#include "RightBar.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Overlays/TooltipIds.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
constexpr int balanceAboveThumbColourId = Appearance::Palette::mixerLevelColourId;
constexpr int balanceBelowThumbColourId = Appearance::Palette::songLevelColourId;

bool isProperty (const ModelPropertySpec& spec, const ModelPropertySpec& property)
{
    // The tree is compared as well as the name, so a property of the same name on another node
    // does not match. Comparing two ValueTrees asks whether they refer to the same node, not
    // whether their contents are equal.
    return spec.property == property.property && spec.tree == property.tree;
}
} // namespace

//==============================================================================
PluginWindowButton::PluginWindowButton()
    : RightBarIconButton ("PluginEditor", Appearance::Icons::Fx_0_svg, Appearance::Icons::Fx_1_svg, 0)
{
    HelpOverlays::setTooltipId (*this, "tooltipFxWindowButton", HelpOverlays::TooltipMode::detailed);
}

EditButton::EditButton()
    : RightBarIconButton ("Edit", Appearance::Icons::EditOff_svg, Appearance::Icons::EditON_svg, 0)
{
    HelpOverlays::setTooltipId (*this, "tooltipPianoRollEditButton", HelpOverlays::TooltipMode::detailed);
}

//==============================================================================
RightBar::Impl::Impl (Application& app, RightBar& owner)
    : application (app), bar (owner), model (app.getModel()),
      balanceFader (balanceAboveThumbColourId, balanceBelowThumbColourId, juce::Slider::LinearVertical, true),
      mixerToggle (app),
      waveformButton ("Wave", Appearance::Icons::Wave_0_svg, Appearance::Icons::Wave_1_svg, 1),
      pianoRollButton ("Piano", Appearance::Icons::Keys_0_svg, Appearance::Icons::Keys_1_svg, 1),
      stepSizeSpinner (app), applyButton (app),
      shadow (juce::Colour (0x00002f84), juce::Colour (0x24001740), ColourGradientBox::horizontal,
              ColourGradientBox::quadratic)
{
    // The mixer menu's balance fader is bound to the same property, so the two move together while
    // the menu is open.
    bindFaderToProperty (balanceFader, model.mixer.balance);

    // Only marks the fader's column for the help overlay: every click goes through to the fader.
    balanceHelpArea.setInterceptsMouseClicks (false, false);
    HelpOverlays::setTooltipId (balanceHelpArea, "tooltipMixerBalanceFader",
                                HelpOverlays::TooltipMode::detailed);

    auto& commands = application.getCommandManager();
    // With a command attached, the button takes its enabled and ticked state from the command's
    // info as well as triggering it, so no toggle state is set here.
    waveformButton.setCommandToTrigger (&commands, showWaveformCommand, true);
    pianoRollButton.setCommandToTrigger (&commands, showPianoRollCommand, true);
    bindToggleToProperty (editButton, model.file.getEditState().isInNoteEditMode);
    applyButton.setCommandToTrigger (&commands, applyStepSizeCommand, true);
    applyButton.setButtonText ({});
    pluginWindowButton.setCommandToTrigger (&commands, toggleShowHidePluginWindowCommand, true);

    addAndMakeAllVisible (bar, {&balanceFader, &balanceHelpArea, &mixerToggle, &pluginWindowButton,
                                &stepSizeSpinner, &applyButton, &shadow, &waveformButton, &pianoRollButton});
    // Added without being made visible: updateEditButton below decides that from the loop view's
    // content.
    bar.addChildComponent (editButton);

    // Both follow their properties from the start: a bar built while a step size is set and the piano roll
    // is shown must not wait for the next change to show them.
    auto& viewState = model.file.getViewState();
    updateEditButton();
    updateApplyButtonText();
    listenTo (viewState.loopViewContent, viewState.zoomStepSize);
}

RightBar::Impl::~Impl()
{
    // Callbacks stop before the children go. A null manager with command 0 then detaches the four
    // command buttons; the edit button is left out because it is bound to a property. The casts
    // give the braced list one element type, which it needs.
    unlistenAll();
    for (juce::Button* button :
         {static_cast<juce::Button*> (&waveformButton), static_cast<juce::Button*> (&pianoRollButton),
          static_cast<juce::Button*> (&applyButton), static_cast<juce::Button*> (&pluginWindowButton)})
        button->setCommandToTrigger (nullptr, 0, false);
}

juce::String RightBar::Impl::stepSizeText (int zoomStepSize)
{
    // Step size 3 gives the translated "labelBar"; 0 or 5 falls through to an empty string, which
    // leaves the apply button without text.
    switch (zoomStepSize)
    {
    case 1:
        return TRANS ("labelSection");
    case 2:
        return TRANS ("label4Bars");
    case 3:
        return TRANS ("labelBar");
    case 4:
        return TRANS ("labelBeat");
    default:
        return {};
    }
}

void RightBar::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    auto& viewState = model.file.getViewState();
    if (isProperty (spec, viewState.loopViewContent))
        updateEditButton();
    else if (isProperty (spec, viewState.zoomStepSize))
        updateApplyButtonText();
}

void RightBar::Impl::updateEditButton()
{
    // Hiding the button does not move its neighbours, since the layout reserves its 40 pixels
    // whether it is visible or not. That is why no new layout is needed here.
    editButton.setVisible (model.file.getViewState().loopViewContent.get() ==
                           Model::LoopViewContent::pianoRoll);
}

void RightBar::Impl::updateApplyButtonText()
{
    applyButton.setButtonText (
        stepSizeText (static_cast<int> (model.file.getViewState().zoomStepSize.get())));
}

void RightBar::Impl::layout()
{
    using Margin = juce::FlexItem::Margin;
    // A left margin of 7 equals shadowWidth and keeps a child clear of the shadow strip. The mixer
    // toggle, at 6, and the two loop-view buttons, at 4, reach slightly into it.
    auto leftMargin = [] (float left) { return Margin (0.0f, 0.0f, 0.0f, left); };

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    box.items.add (juce::FlexItem().withMinWidth (10.0f).withMinHeight (10.0f));
    box.items.add (juce::FlexItem (balanceFader)
                       .withMinWidth (31.0f)
                       .withMinHeight (125.0f)
                       .withAlignSelf (juce::FlexItem::AlignSelf::center)
                       .withMargin (leftMargin (7.0f)));
    box.items.add (
        juce::FlexItem (mixerToggle).withHeight (34.0f).withMargin (Margin (7.0f, 0.0f, 5.0f, 6.0f)));
    box.items.add (juce::FlexItem (pluginWindowButton).withHeight (44.0f).withMargin (leftMargin (7.0f)));
    // The fixed heights and vertical margins add up to 529, and the four flexible spacers share
    // the rest by weight, 3.5 in total. In a bar 879 high the remaining 350 is split into 25, 100,
    // 25 and 200 from top to bottom.
    box.items.add (juce::FlexItem().withFlex (0.25f));
    box.items.add (juce::FlexItem (waveformButton).withHeight (44.0f).withMargin (leftMargin (4.0f)));
    box.items.add (juce::FlexItem (pianoRollButton).withHeight (44.0f).withMargin (leftMargin (4.0f)));
    box.items.add (juce::FlexItem (editButton).withHeight (40.0f).withMargin (leftMargin (7.0f)));
    box.items.add (juce::FlexItem().withFlex (1.0f));
    box.items.add (juce::FlexItem (stepSizeSpinner).withHeight (132.0f).withMargin (leftMargin (7.0f)));
    box.items.add (juce::FlexItem().withFlex (0.25f));
    box.items.add (juce::FlexItem (applyButton).withHeight (44.0f).withMargin (leftMargin (7.0f)));
    box.items.add (juce::FlexItem().withFlex (2.0f));
    box.performLayout (bar.getLocalBounds());

    // Needs the layout above to have run, as it reads the new bounds: the column of the mixer
    // toggle across and the height of the fader down.
    balanceHelpArea.setBounds (mixerToggle.getX(), balanceFader.getY(),
                               juce::jmax (0, mixerToggle.getWidth()), balanceFader.getHeight());
    // The strip is outside the flex column and is placed by hand; a bar narrower than 7 gets a
    // strip of just its own width.
    shadow.setBounds (0, 0, juce::jmin (shadowWidth, bar.getWidth()), bar.getHeight());
}

//==============================================================================
RightBar::RightBar (Application& application)
{
    // Impl adds its children to this bar while it is being constructed, so a resize that comes
    // earlier finds no impl; resized checks for that.
    impl = std::make_unique<Impl> (application, *this);
    HelpOverlays::setTooltipId (*this, "tooltipRightBar", HelpOverlays::TooltipMode::overview);
}

RightBar::~RightBar()
{
    // Destroys the children while the bar is still a complete RightBar. The pointer is already
    // null when Impl's destructor runs, so a resize during it does nothing.
    impl.reset();
}

void RightBar::paint (juce::Graphics& g)
{
    // The left 7 pixels stay unfilled, so that what lies behind the bar shows through the shadow.
    // A bar 60 wide is filled from x 7 over 53 pixels; one 5 wide gives 0 and nothing is filled.
    const int width = juce::jmax (getWidth() - shadowWidth, 0);
    if (width == 0)
        return;
    g.setColour (findColour (backgroundColourId, false));
    g.fillRect (shadowWidth, 0, width, getHeight());
}

void RightBar::resized()
{
    if (impl != nullptr)
        impl->layout();
}

} // namespace ostrel::Vendrall::Features::MainView
