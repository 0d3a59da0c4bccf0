/*
 * Implements the play and metronome buttons with their menus, and the toggle view of the count-in
 * length. The main buttons run application commands, while the menu toggles are bound straight to
 * values of the file's engine state, so a click writes the model and a change in the model moves
 * the toggle. Each menu is built anew when it opens and takes its state from the model, so nothing
 * is handed back to the button when it closes. Listeners on the model and the engine are removed
 * in the destructors, since both outlive a menu.
 */
#include "PlayAndMetronomeButtons.h"

#include <Vendrall/Features/MainView/IconButtonLook.h>
#include <Vendrall/Features/MainView/ModelPropertyHelpers.h>

#include <Vendrall/Appearance/EnumValueSource.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
/** An icon in the artwork's own colours, centred. */
Appearance::IconButton::Style plainIcon (const juce::String& name, const char* normal, const char* on)
{
    // The two -1 stand where colouredIcon passes its palette colour ids.
    return {name, normal, on, false, -1, -1, noShadow(), juce::Justification::centred};
}

Appearance::IconButton::Style colouredIcon (const juce::String& name, const char* normal, const char* on)
{
    return {name, normal, on, false, iconColourId, iconOnColourId, noShadow(), juce::Justification::centred};
}

// Both buttons ask this when a menu is about to open. It reads the model each time, so no state
// has to be kept up to date when the analysis ends or the correction mode changes.
bool menusAllowed (Application& application)
{
    auto& file = application.getModel().file;
    return file.isAnalysed() && !file.getEditState().isInCorrectionMode.get();
}
} // namespace

//==============================================================================
CountInValueSource::CountInValueSource (const juce::Value& numPrerollBars, int bars)
    : source (numPrerollBars), numBars (bars)
{
    // The copied juce::Value shares the original's underlying source, so this hears of changes
    // made through any other Value on the same count.
    source.addListener (this);
}

CountInValueSource::~CountInValueSource()
{
    source.removeListener (this);
}

juce::var CountInValueSource::getValue() const
{
    // With 2 bars set, the one-bar source reads false and the two-bar source true. With 0 both
    // read false.
    return static_cast<int> (source.getValue()) == numBars;
}

void CountInValueSource::setValue (const juce::var& newValue)
{
    // Switching the two-bar toggle on while one bar is set writes 2, and the one-bar source then
    // reads false by itself. Switching the active toggle off writes 0, so there is no count-in.
    source.setValue (static_cast<bool> (newValue) ? numBars : 0);
}

void CountInValueSource::valueChanged (juce::Value&)
{
    // At once; the framework drops a pending asynchronous notice first.
    sendChangeMessage (true);
}

//==============================================================================
PlayButton::PlayButton (Application& app)
    : application (app), file (app.getModel().file),
      playButton (plainIcon ("Play", Appearance::Icons::PlayOff_svg, Appearance::Icons::PlayOn_svg))
{
    playButton.setStyle (
        colouredIcon ("Play", Appearance::Icons::PlayOff_svg, Appearance::Icons::PlayOn_svg));
    // The command also drives the button's look: JUCE sets its enabled and toggle state from the
    // command's disabled and ticked flags. Such a button must not toggle itself on a click as
    // well, which JUCE asserts against.
    playButton.setCommandToTrigger (&application.getCommandManager(), playPauseCommand, true);
    // The icon shows the document's play mode from the start, not only after its first change.
    showPlayMode (file.getEngineState().isLooping.get());
    listenTo (file.getEngineState().isLooping);
}

PlayButton::~PlayButton()
{
    // Done before the members go, since propertyChanged uses the icon button.
    unlistenAll();
}

// Picks the pair of off and on icons for the mode. Whether playback runs is a separate matter,
// shown by the button's toggle state.
void PlayButton::showPlayMode (bool looping)
{
    if (looping)
        playButton.setStyle (
            colouredIcon ("Play", Appearance::Icons::PlayOff_svg, Appearance::Icons::PlayOn_svg));
    else
        playButton.setStyle (colouredIcon ("Play", Appearance::Icons::Play_to_stop_Off_svg,
                                           Appearance::Icons::Play_to_stop_On_svg));
}

// Takes the new value from the model, not from the notice, and passes over notices about other
// properties.
void PlayButton::propertyChanged (const ModelPropertySpec& spec)
{
    auto& isLooping = file.getEngineState().isLooping;
    if (refersTo (spec, isLooping))
        showPlayMode (isLooping.get());
}

std::unique_ptr<ButtonWithMenu::Menu> PlayButton::createMenu()
{
    // The menu gets the application and not this button, so it works on the model alone and the
    // button learns of a new mode through its own listener.
    return std::make_unique<PlayModeMenu> (application);
}

bool PlayButton::isMenuEnabled()
{
    return menusAllowed (application);
}

void PlayButton::registerMenuOverlay (const OverlayPlacer::HideToken& token)
{
    // Passed on as it comes, the empty handle of a failed opening included.
    application.addOverlay (token);
}

//==============================================================================
PlayButton::PlayModeMenu::PlayModeMenu (Application& app)
    : application (app), playToStop (plainIcon ("PlayToStop", Appearance::Icons::PlayOn_svg,
                                                Appearance::Icons::Play_to_stop_On_svg))
{
    auto& isLooping = application.getModel().file.getEngineState().isLooping;
    playToStop.setButtonText ("Loop");
    playToStop.setClickingTogglesState (true);
    // Binds the toggle to the model in both directions. If the song loops, the toggle comes up on;
    // a click then writes false, this menu closes, and the play button changes to its play-to-stop
    // icons.
    playToStop.getToggleStateValue().referTo (valueOf (isLooping));
    addAndMakeVisible (playToStop);
    // Listens only once the toggle is bound, so just the changes made from here on close the menu.
    listenTo (isLooping);
}

PlayButton::PlayModeMenu::~PlayModeMenu()
{
    unlistenAll();
}

void PlayButton::PlayModeMenu::resized()
{
    playToStop.setBounds (getLocalBounds());
}

// The notice needs no check, because the play mode is the only property this menu listens to.
void PlayButton::PlayModeMenu::propertyChanged (const ModelPropertySpec&)
{
    // The change may come from the menu's own button, inside its click: the menu is deleted later, by the
    // message loop, never under the button's feet.
    hide (true);
}

//==============================================================================
MetronomeButton::MetronomeButton (Application& app)
    : application (app), metronomeButton (plainIcon ("Metronome", Appearance::Icons::MetroOff_svg,
                                                     Appearance::Icons::MetroOn1_svg))
{
    metronomeButton.setStyle (
        colouredIcon ("Metronome", Appearance::Icons::MetroOff_svg, Appearance::Icons::MetroOn1_svg));
    metronomeButton.setCommandToTrigger (&application.getCommandManager(), toggleMetronomeCommand, true);
}

// Nothing to undo here: unlike the play button, this one listens to no model property, as its
// icons are the same in every mode.
MetronomeButton::~MetronomeButton() = default;

std::unique_ptr<ButtonWithMenu::Menu> MetronomeButton::createMenu()
{
    return std::make_unique<MetronomeMenu> (application);
}

bool MetronomeButton::isMenuEnabled()
{
    return menusAllowed (application);
}

void MetronomeButton::registerMenuOverlay (const OverlayPlacer::HideToken& token)
{
    application.addOverlay (token);
}

//==============================================================================
MetronomeButton::MetronomeMenu::MetronomeMenu (Application& app)
    : application (app), repeatCountIn (plainIcon ("RepeatCountIn", Appearance::Icons::MetroLoop0_svg,
                                                   Appearance::Icons::MetroLoop1_svg)),
      oneBarCountIn (
          plainIcon ("OneBarCountIn", Appearance::Icons::Count0_svg, Appearance::Icons::_1bCount1_svg)),
      twoBarCountIn (
          plainIcon ("TwoBarCountIn", Appearance::Icons::_2bCount0_svg, Appearance::Icons::_2bCount1_svg))
{
    using PointType = Model::Grid::Point::Type;
    auto& engineState = application.getModel().file.getEngineState();

    repeatCountIn.getToggleStateValue().referTo (valueOf (engineState.repeatPreroll));
    // Both toggles look at the same bar count, each through its own source, so they exclude each
    // other without a radio group. The juce::Value owns the source by reference count, hence the
    // plain new.
    oneBarCountIn.getToggleStateValue().referTo (
        juce::Value (new CountInValueSource (valueOf (engineState.numPrerollBars), 1)));
    twoBarCountIn.getToggleStateValue().referTo (
        juce::Value (new CountInValueSource (valueOf (engineState.numPrerollBars), 2)));

    // The two arrays run in parallel: the text at an index names the resolution at that index.
    // Change them together, and keep the order, which getResolutionButton exposes.
    static constexpr std::array<const char*, 3> texts{"1/16", "1/8", "1/4"};
    static constexpr std::array<PointType, 3> resolutions{PointType::sixteenth, PointType::eighth,
                                                          PointType::quarter};
    for (size_t i = 0; i < resolutionButtons.size(); ++i)
    {
        auto& button = resolutionButtons[i];
        button.setName (texts[i]);
        button.setButtonText (texts[i]);
        button.getToggleStateValue().referTo (EnumValueSource<PointType>::makeValue (
            valueOf (engineState.metronomeResolution), resolutions[i]));
    }

    // The casts give the list one element type, as it mixes icon and text buttons.
    for (juce::Button* button :
         {static_cast<juce::Button*> (&repeatCountIn), static_cast<juce::Button*> (&oneBarCountIn),
          static_cast<juce::Button*> (&twoBarCountIn), static_cast<juce::Button*> (&resolutionButtons[0]),
          static_cast<juce::Button*> (&resolutionButtons[1]),
          static_cast<juce::Button*> (&resolutionButtons[2])})
    {
        // These buttons have no command, so the click itself has to flip the state, which the
        // bound value carries into the model.
        button->setClickingTogglesState (true);
        addAndMakeVisible (button);
    }

    application.getEngine().addListener (this);
    // The engine reports only later changes, so the present position has to be read once here.
    updateCountInEnablement();
}

MetronomeButton::MetronomeMenu::~MetronomeMenu()
{
    // The engine lives on after the menu and would otherwise call a deleted listener.
    application.getEngine().removeListener (this);
}

void MetronomeButton::MetronomeMenu::paint (juce::Graphics& g)
{
    // The panel goes first, or its background would cover the line.
    ButtonWithMenu::Menu::paint (g);
    g.setColour (findColour (separatorColourId));
    // At the menu's height of 81 the line falls on row 40, exactly the one-pixel gap the grid
    // leaves between its rows: (81 - 1) / 2 = 40 pixels above it and 40 below.
    g.fillRect (0, getHeight() / 2, getWidth(), 1);
}

void MetronomeButton::MetronomeMenu::resized()
{
    using Track = juce::Grid::TrackInfo;
    juce::Grid grid;
    // Equal shares: a width of 147 gives three columns of 49.
    grid.templateColumns = {Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)),
                            Track (juce::Grid::Fr (1))};
    grid.templateRows = {Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1))};
    grid.rowGap = juce::Grid::Px (1);
    grid.columnGap = juce::Grid::Px (0);
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    // The order decides the cells. Filling row by row, the first three land above the line and the
    // resolutions below it.
    for (juce::Component* c :
         {static_cast<juce::Component*> (&repeatCountIn), static_cast<juce::Component*> (&oneBarCountIn),
          static_cast<juce::Component*> (&twoBarCountIn),
          static_cast<juce::Component*> (&resolutionButtons[0]),
          static_cast<juce::Component*> (&resolutionButtons[1]),
          static_cast<juce::Component*> (&resolutionButtons[2])})
        grid.items.add (juce::GridItem (*c));
    grid.performLayout (getLocalBounds());
}

void MetronomeButton::MetronomeMenu::atPlayStartChanged()
{
    updateCountInEnablement();
}

// Called on opening and after each notice from the engine. It asks the engine for the position
// afresh, so repeated calls do no harm.
void MetronomeButton::MetronomeMenu::updateCountInEnablement()
{
    const bool atStart = application.getEngine().isAtPlayStart();
    // The resolution toggles are left out and stay usable during playback. Disabling only blocks
    // clicks; the values stay bound, so the shown state keeps following the model.
    for (auto* button : {&repeatCountIn, &oneBarCountIn, &twoBarCountIn})
        button->setEnabled (atStart);
}

} // namespace ostrel::Vendrall::Features::MainView
