/*
 * Opens the mixer menu beside the right bar and ties its controls to the model. A click on the
 * toggle button only asks the view state to show the menu; the change of the flag comes back
 * through the property listener, which creates the overlay. Closing the overlay, or failing to
 * open it, hands the flag back through the same controller. Inside the menu, faders and toggles
 * share their values with model properties, so the model's undo manager sees the edits. Only the
 * plug-in toggle's enablement is worked out by hand, from the live input switch and the engine's
 * plug-in slot.
 */
#include "MixerMenu.h"

#include <Vendrall/Features/MainView/IconButtonLook.h>

#include <Vendrall/Appearance/HoverEffects.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/MainViewColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
constexpr int menuColourId = Appearance::Palette::mixerBackgroundColourId;
constexpr int separatorColourId = Appearance::MainViewColours::mixerSeparatorColourId;
constexpr int offTextColourId = Appearance::Palette::inactiveColourId;
constexpr float faderHoverAmount = 0.7f;
constexpr float disabledPluginToggleAlpha = 0.4f;
constexpr float toggleFontHeight = 14.0f;

juce::DropShadow transparentShadow()
{
    return juce::DropShadow (juce::Colours::transparentBlack, 1, {});
}

Appearance::IconButton::Style mixerToggleStyle()
{
    return {"MixerToggle",
            Appearance::Icons::Mixer_0_svg,
            Appearance::Icons::Mixer_0_svg,
            false,
            iconColourId,
            iconOnColourId,
            transparentShadow()};
}

Appearance::IconButton::Style mixerIconStyle()
{
    return {"XFadeIcon", Appearance::Icons::Mixer_1_svg, nullptr, false, -1, -1, transparentShadow()};
}

/** What each row's toggle and fader show and are bound to. */
struct RowLook
{
    // A translation key, not the text itself: the menu's constructor runs it through TRANS.
    const char* textKey;
    int onFillId, onTextId;
    int firstFaderColourId;
};

// Indexed by MixerMenu::Row, so the entries must keep the enum's order: rowLooks[1] is inputRow,
// rowLooks[4] is clickRow. A row added to the enum without an entry here would get a null text key
// and zero colour ids.
constexpr RowLook rowLooks[MixerMenu::numRows] = {
    {"labelSongLevel", Appearance::Palette::songLevelColourId, Appearance::Palette::activeColourId,
     Appearance::Palette::songLevelColourId},
    {"labelInputLevel", Appearance::Palette::mixerToggleOnColourId,
     Appearance::Palette::mixerBackgroundColourId, Appearance::Palette::mixerLevelColourId},
    {"labelNoteSynthLevel", Appearance::Palette::mixerToggleOnColourId,
     Appearance::Palette::mixerBackgroundColourId, Appearance::Palette::mixerLevelColourId},
    {"labelChordsLevel", Appearance::Palette::mixerToggleOnColourId,
     Appearance::Palette::mixerBackgroundColourId, Appearance::Palette::mixerLevelColourId},
    {"labelMetronomeLevel", Appearance::Palette::mixerToggleOnColourId,
     Appearance::Palette::mixerBackgroundColourId, Appearance::Palette::mixerLevelColourId},
};
constexpr int secondFaderColourId = Appearance::Palette::selectorBackgroundColourId;

juce::FlexBox makeFlexBox (juce::FlexBox::Direction direction)
{
    juce::FlexBox box;
    box.flexDirection = direction;
    return box;
}
} // namespace

void bindFaderToProperty (juce::Slider& fader, ModelProperty<double>& property)
{
    // An interval of 0 means no snapping, so a level such as 0.337 is kept as it is. The range is
    // in place before the slider takes over the property's value.
    fader.setRange (0.0, 1.0, 0.0);
    // From here the slider and the property share one value source: dragging writes the model, and
    // a change of the model moves the slider, with no listener code in between.
    fader.getValueObject().referTo (
        property.tree.getPropertyAsValue (property.property, property.getUndoManager()));
    // The default is read once, here; the slider keeps that number for as long as it lives.
    fader.setDoubleClickReturnValue (true, property.getDefaultValue(), juce::ModifierKeys::altModifier);
}

void bindToggleToProperty (juce::Button& button, ModelProperty<bool>& property)
{
    // Without this a click would leave the toggle state alone, and the property bound below would
    // not change.
    button.setClickingTogglesState (true);
    button.getToggleStateValue().referTo (
        property.tree.getPropertyAsValue (property.property, property.getUndoManager()));
}

//==============================================================================
MixerToggleButton::MixerToggleButton (Application& app)
    : IconButtonWithHoverEffect (mixerToggleStyle()), application (app)
{
    HelpOverlays::setTooltipId (*this, "tooltipMixerToggle", HelpOverlays::TooltipMode::detailed);
    listenTo (application.getModel().file.getViewState().isMixerMenuShowing);
}

MixerToggleButton::~MixerToggleButton()
{
    // Listening stops first, because closing the menu below changes the very flag this button
    // listens to, and that change must not call back into a button under destruction.
    unlistenAll();
    // An open menu goes with the bar it was placed beside (closing it also resets the flag).
    if (auto* container = menuToken.getContainer())
        container->closeNow (true);
}

void MixerToggleButton::clicked()
{
    // The menu is not opened here. The changed flag leads to propertyChanged, so a command or
    // other code that sets the flag opens the menu in the same way.
    if (auto* viewStates = application.getController<ViewStateController>())
        viewStates->showMixerMenu();
}

juce::Rectangle<int> MixerToggleButton::menuScreenBounds (juce::Rectangle<int> rightBar)
{
    // For a bar at x 1200, y 50 and 60 wide, the right edge is 1260, so the menu starts at x 1260
    // - 330 = 930 and y 50, covering the bar as well as the area to its left.
    return {rightBar.getRight() - menuWidth, rightBar.getY(), menuWidth, menuHeight};
}

void MixerToggleButton::propertyChanged (const ModelPropertySpec& spec)
{
    auto& flag = application.getModel().file.getViewState().isMixerMenuShowing;
    if (!refersTo (spec, flag))
        return;
    // Only a change to true is acted on. A change to false normally comes from the menu's own
    // closing, so there is nothing left to do for it here.
    if (flag.get())
        openMenu();
}

void MixerToggleButton::openMenu()
{
    // One menu at a time; one that is already fading out may give way to a new one.
    if (auto* open = menuToken.getContainer(); open != nullptr && !open->isClosing())
        return;

    // A component without a parent is its own top-level component, so a result equal to this means
    // the button is not placed in a window.
    auto* topLevel = getTopLevelComponent();
    if (topLevel == nullptr || topLevel == this)
    {
        // Nowhere to show it: the flag must not claim an open menu.
        if (auto* view = application.getController<ViewStateController>())
            view->hideMixerMenu();
        return;
    }

    // The coordinates function below is stored in the options and may be called after the bar is
    // gone; the safe pointer then reads as null instead of dangling.
    juce::Component::SafePointer<juce::Component> rightBar (getParentComponent());
    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::Options::catchClicks;
    // The bar's place is taken anew at each call, so a moved window gives a new position. The
    // menu's bounds are in screen coordinates, and getLocalArea with a null source converts them
    // to the parent's own.
    options.coordinates = [rightBar] (const juce::Component& parent)
    {
        if (rightBar == nullptr)
            return OverlayPlacer::Coordinates (parent.getLocalBounds());
        return OverlayPlacer::Coordinates (
            parent.getLocalArea (nullptr, menuScreenBounds (rightBar->getScreenBounds())));
    };
    // Captures the application and not this button, since the callback also runs when the button's
    // destructor closes the menu.
    options.onHide = [&app = application]
    {
        if (auto* view = app.getController<ViewStateController>())
            view->hideMixerMenu();
    };

    std::unique_ptr<juce::Component> menu = std::make_unique<MixerMenu> (application);
    auto* container = OverlayPlacer::Container::create (menu, topLevel, options);
    if (container == nullptr)
    {
        // With no container nobody will call onHide later, so it is called by hand; otherwise the
        // flag would stay true with no menu open, and asking again would bring no change to react
        // to.
        options.onHide();
        return;
    }
    if (auto* parent = container->getParentComponent())
        container->setCoordinates (options.coordinates (*parent));

    // The token is kept for the one-menu check above and for the destructor, which closes the menu
    // through it.
    menuToken = OverlayPlacer::HideToken (container);
    application.addOverlay (menuToken);
}

//==============================================================================
MixerMenu::MixerMenu (Application& app)
    : ColoredBox (menuColourId), application (app),
      balanceFader (Appearance::Palette::mixerLevelColourId, secondFaderColourId,
                    juce::Slider::LinearVertical, true),
      mixerIcon (mixerIconStyle()),
      shadow (juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8)51), 4, {0, 2}))
{
    // The faders must exist before the code below, which dereferences them for the hover effect,
    // the child list and the bindings.
    for (int row = 0; row < numRows; ++row)
        faders[row] = std::make_unique<Fader> (rowLooks[row].firstFaderColourId, secondFaderColourId,
                                               juce::Slider::LinearHorizontal, false);
    shadow.setOwner (this);

    // Translation comes before upper-casing, since the lookup needs the key exactly as it is
    // spelled in the table.
    for (int row = 0; row < numRows; ++row)
        toggles[row].setButtonText (TRANS (rowLooks[row].textKey).toUpperCase());
    pluginToggle.setButtonText (TRANS ("labelPluginEnable"));
    for (auto* toggle : {&toggles[0], &toggles[1], &toggles[2], &toggles[3], &toggles[4], &pluginToggle})
        toggle->setFont (juce::Font (toggleFontHeight, juce::Font::plain));
    applyColours();

    for (auto* fader :
         {faders[0].get(), faders[1].get(), faders[2].get(), faders[3].get(), faders[4].get(), &balanceFader})
        Appearance::HoverAndDisableStateEffectSetter::install (*fader, true, faderHoverAmount);

    // The toggle is a child of its holder and not of the menu, so its bounds are relative to the
    // holder and the holder's alpha applies to it.
    pluginToggleHolder.addAndMakeVisible (pluginToggle);
    addAndMakeAllVisible (*this, {&verticalSeparator, &horizontalSeparator, &toggles[songRow],
                                  &toggles[inputRow], &pluginToggleHolder, &toggles[clickRow],
                                  faders[songRow].get(), faders[inputRow].get(), faders[clickRow].get(),
                                  &balanceFader, &mixerIcon, &toggles[chordsRow], faders[chordsRow].get(),
                                  &toggles[noteSynthRow], faders[noteSynthRow].get()});

    mixerIcon.onClick = [this] { hide(); };

    auto& mixer = application.getModel().mixer;
    auto& engineState = application.getModel().file.getEngineState();
    bindFaderToProperty (*faders[songRow], mixer.fileGain);
    bindFaderToProperty (*faders[inputRow], mixer.liveInputGain);
    bindFaderToProperty (*faders[noteSynthRow], mixer.synthGain);
    bindFaderToProperty (*faders[chordsRow], mixer.chordGain);
    bindFaderToProperty (*faders[clickRow], mixer.metronomeGain);
    bindFaderToProperty (balanceFader, mixer.balance);
    bindToggleToProperty (toggles[songRow], mixer.fileEnable);
    bindToggleToProperty (toggles[inputRow], mixer.liveInputEnable);
    bindToggleToProperty (pluginToggle, mixer.pluginEnable);
    bindToggleToProperty (toggles[noteSynthRow], mixer.synthEnable);
    bindToggleToProperty (toggles[chordsRow], mixer.chordEnable);
    // The metronome's switch lives in the engine state, while its level is a mixer property like
    // the other gains.
    bindToggleToProperty (toggles[clickRow], engineState.isMetronomeEnabled);

    // Sets the starting state, as the listeners registered below report later changes.
    updatePluginToggleEnablement();
    listenTo (mixer.liveInputEnable, engineState.pluginState);
    // A plug-in also comes and goes without a change of the song's stored state (the default plug-in of a
    // new song, a failed load): the engine tells of every load.
    application.getEngine().addListener (this);
}

MixerMenu::~MixerMenu()
{
    // Both sources of callbacks are cut before the members go: a plug-in event arriving later
    // would reach a destroyed toggle.
    application.getEngine().removeListener (this);
    unlistenAll();
}

void MixerMenu::applyColours()
{
    // The colours are copied into the children, so they stay fixed until this runs again. Passing
    // false to findColour skips colours set on parent components and asks the look-and-feel.
    for (auto* separator : {&verticalSeparator, &horizontalSeparator})
        separator->setColour (SeparatorLine::firstLineColourId, findColour (separatorColourId, false));

    auto colourToggle = [this] (juce::TextButton& toggle, int onFillId, int onTextId)
    {
        toggle.setColour (juce::TextButton::buttonOnColourId, findColour (onFillId, false));
        toggle.setColour (juce::TextButton::textColourOnId, findColour (onTextId, false));
        toggle.setColour (juce::TextButton::textColourOffId, findColour (offTextColourId, false));
    };
    for (int row = 0; row < numRows; ++row)
        colourToggle (toggles[row], rowLooks[row].onFillId, rowLooks[row].onTextId);
    // The plug-in toggle has no row of its own in the table and borrows the input row's colours.
    colourToggle (pluginToggle, rowLooks[inputRow].onFillId, rowLooks[inputRow].onTextId);
}

void MixerMenu::lookAndFeelChanged()
{
    ColoredBox::lookAndFeelChanged();
    // The copied colours belong to the previous look and are fetched again. Setting a colour
    // triggers colourChanged and not this callback, so there is no loop.
    applyColours();
}

void MixerMenu::updatePluginToggleEnablement()
{
    // Both conditions are read afresh, so callers need not say what changed. With the input on but
    // an empty slot the toggle is disabled and its holder drawn at alpha 0.4; a loaded plug-in
    // brings it back to 1.0.
    const bool inputOn = application.getModel().mixer.liveInputEnable.get();
    const bool enabled = inputOn && application.getEngine().getPluginDescription().has_value();
    pluginToggle.setEnabled (enabled);
    // The toggle's hover-and-disable effect draws a disabled toggle as it is: its holder dims it.
    pluginToggleHolder.setAlpha (enabled ? 1.0f : disabledPluginToggleAlpha);
}

void MixerMenu::propertyChanged (const ModelPropertySpec&)
{
    // The spec is not looked at, because both properties listened to lead to the same update.
    updatePluginToggleEnablement();
}

void MixerMenu::pluginLoaded()
{
    updatePluginToggleEnablement();
}

void MixerMenu::pluginUnloaded()
{
    // The slot is asked again rather than taken as empty.
    updatePluginToggleEnablement();
}

void MixerMenu::resized()
{
    using Direction = juce::FlexBox::Direction;
    using Margin = juce::FlexItem::Margin;
    // Worked widths for a 330-wide menu: the balance column takes 44 and the separator 2, leaving
    // 284 for the levels. A row loses 10 to its left margin, and its fader takes 7 + 150 + 13 =
    // 170, so the toggle gets 104. In the input row the 5-pixel gap leaves 99 for two toggles,
    // 49.5 for either.
    constexpr float toggleHeight = 19.0f, faderWidth = 150.0f;

    auto toggleItem = [] (juce::Component& toggle)
    {
        return juce::FlexItem (toggle)
            .withFlex (1.0f)
            .withHeight (toggleHeight)
            .withAlignSelf (juce::FlexItem::AlignSelf::center);
    };
    auto faderItem = [] (juce::Component& fader)
    { return juce::FlexItem (fader).withWidth (faderWidth).withMargin (Margin (0.0f, 13.0f, 0.0f, 7.0f)); };

    // An item made from a FlexBox keeps a pointer to that box and no copy, so the rows and the
    // boxes below must stay alive until performLayout has run.
    juce::FlexBox rows[numRows];
    for (int row = 0; row < numRows; ++row)
    {
        rows[row] = makeFlexBox (Direction::row);
        rows[row].items.add (toggleItem (toggles[row]));
        if (row == inputRow)
        {
            rows[row].items.add (juce::FlexItem().withWidth (5.0f));
            rows[row].items.add (toggleItem (pluginToggleHolder));
        }
        rows[row].items.add (faderItem (*faders[row]));
    }

    // Margins are given as top, right, bottom, left. At a height of 204, the separator's 3 and
    // five rows' margins of 10 leave 151, so a row is about 30 high and its 19-high toggle sits
    // centred in it.
    const auto rowMargin = Margin (5.0f, 0.0f, 5.0f, 10.0f);
    auto levels = makeFlexBox (Direction::column);
    levels.items.add (juce::FlexItem (rows[songRow]).withFlex (1.0f).withMargin (rowMargin));
    levels.items.add (juce::FlexItem (horizontalSeparator).withHeight (3.0f));
    for (auto row : {inputRow, noteSynthRow, chordsRow, clickRow})
        levels.items.add (juce::FlexItem (rows[row]).withFlex (1.0f).withMargin (rowMargin));

    auto balance = makeFlexBox (Direction::column);
    balance.items.add (juce::FlexItem (balanceFader)
                           .withMinWidth (31.0f)
                           .withMinHeight (125.0f)
                           .withAlignSelf (juce::FlexItem::AlignSelf::center));
    balance.items.add (
        juce::FlexItem (mixerIcon).withHeight (44.0f).withMargin (Margin (2.0f, 0.0f, 0.0f, 0.0f)));

    auto mainRow = makeFlexBox (Direction::row);
    mainRow.items.add (juce::FlexItem (levels).withFlex (1.0f));
    mainRow.items.add (juce::FlexItem (verticalSeparator).withWidth (2.0f));
    mainRow.items.add (
        juce::FlexItem (balance).withWidth (44.0f).withMargin (Margin (10.0f, 0.0f, 8.0f, 0.0f)));

    auto root = makeFlexBox (Direction::row);
    root.items.add (juce::FlexItem (mainRow).withFlex (1.0f));
    // One call on the outermost box lays out the nested ones too, in the menu's own coordinates.
    root.performLayout (getLocalBounds());
    // The toggle is in none of the boxes. It fills its holder, which has its new size only after
    // the layout above.
    pluginToggle.setBounds (pluginToggleHolder.getLocalBounds());
}

} // namespace ostrel::Vendrall::Features::MainView
