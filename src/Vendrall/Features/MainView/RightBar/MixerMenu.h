#pragma once

#include "Fader.h"

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/SeparatorLine.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Engine/Engine.h>
#include <model/ModelProperty.h>
#include <ui/components/ColoredBox.h>
#include <ui/overlays/OverlayPlacer.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The right bar's mixer button: a click asks for the mixer menu through the view state's
    "isMixerMenuShowing", and the menu opens over the main window whenever that flag turns true; its
    closing turns the flag false again. Message thread only.
*/
class MixerToggleButton : public Appearance::IconButtonWithHoverEffect, public ModelPropertyListener
{
public:
    /** The menu's size and its place: its right edge on the right bar's, its top on the bar's top. */
    static constexpr int menuWidth = 330;
    static constexpr int menuHeight = 204;

    explicit MixerToggleButton (Application& application);
    ~MixerToggleButton() override;

    void clicked() override;

    /** The open menu's container, empty while no menu is open. */
    const OverlayPlacer::HideToken& getMenuToken() const noexcept { return menuToken; }

    /** Where the menu goes on the screen for a right bar at these screen bounds. */
    static juce::Rectangle<int> menuScreenBounds (juce::Rectangle<int> rightBarOnScreen);

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void openMenu();

    Application& application;
    OverlayPlacer::HideToken menuToken;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerToggleButton)
};

/**
    The mixer overlay: one row per source with an on/off toggle and a level fader, and a column with
    the balance fader and the mixer icon that closes it. Every control is bound to its model property,
    so the menu keeps no state of its own. Message thread only.
*/
class MixerMenu : public ColoredBox,
                  public OverlayPlacer::Overlay,
                  public ModelPropertyListener,
                  private Engine::Listener
{
public:
    explicit MixerMenu (Application& application);
    ~MixerMenu() override;

    void resized() override;
    void lookAndFeelChanged() override;

    /** Enabled exactly while the live input is on and the live input's plug-in slot holds a plug-in. */
    void updatePluginToggleEnablement();

    enum Row
    {
        songRow = 0,
        inputRow,
        noteSynthRow,
        chordsRow,
        clickRow,
        numRows
    };

    juce::TextButton& getToggle (Row row) noexcept { return toggles[row]; }
    juce::TextButton& getPluginToggle() noexcept { return pluginToggle; }
    Fader& getFader (Row row) noexcept { return *faders[row]; }
    Fader& getBalanceFader() noexcept { return balanceFader; }
    juce::Button& getMixerIcon() noexcept { return mixerIcon; }

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void pluginLoaded() override;
    void pluginUnloaded() override;
    void applyColours();

    Application& application;
    SeparatorLine verticalSeparator, horizontalSeparator;
    Appearance::InwardShadowTextButton toggles[numRows];
    Appearance::InwardShadowTextButton pluginToggle;
    /** Holds the effect toggle and dims it while disabled: the toggle's own disable effect leaves it as is.
     */
    juce::Component pluginToggleHolder;
    std::unique_ptr<Fader> faders[numRows];
    Fader balanceFader;
    Appearance::IconButton mixerIcon;
    juce::DropShadower shadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerMenu)
};

/** Binds the fader two-way to the level property (written with its undo manager); a double-click or an
    Alt-click returns it to the property's default. */
void bindFaderToProperty (juce::Slider& fader, ModelProperty<double>& property);

/** Binds the button's toggle state two-way to the property; a click toggles it. */
void bindToggleToProperty (juce::Button& button, ModelProperty<bool>& property);

} // namespace ostrel::Vendrall::Features::MainView
