#pragma once

#include "ButtonWithMenu.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Model/Model.h>
#include <model/ModelProperty.h>

#include <array>
#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The count-in of one length, seen as a toggle over the engine state's "numPrerollBars": it reads true
    exactly while that many bars are set; writing true sets them, anything else sets none. Its users hear
    of every change at once. Message thread only.
*/
class CountInValueSource : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    CountInValueSource (const juce::Value& numPrerollBars, int numBars);
    ~CountInValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

private:
    void valueChanged (juce::Value&) override;

    juce::Value source;
    const int numBars;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CountInValueSource)
};

/**
    The bottom bar's play button: a click plays or pauses (`playPause`); its menu switches between
    looping and playing to the end. Its icon shows which of the two is on. The menu opens only on an
    analysed song outside the beat-grid correction.
*/
class PlayButton : public ButtonWithMenu, private ModelPropertyListener
{
public:
    class PlayModeMenu;

    static constexpr juce::CommandID playPauseCommand = playPause;
    static constexpr int menuSize = 64;

    explicit PlayButton (Application& application);
    ~PlayButton() override;

    Appearance::IconButton& getPlayIconButton() noexcept { return playButton; }

protected:
    juce::Button& getMainButton() override { return playButton; }
    std::unique_ptr<Menu> createMenu() override;
    bool isMenuEnabled() override;
    juce::Rectangle<int> getMenuBounds() override { return {0, 0, menuSize, menuSize}; }
    int getMenuPlacement() override { return above; }
    void registerMenuOverlay (const OverlayPlacer::HideToken& token) override;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void showPlayMode (bool looping);

    Application& application;
    Model::File& file;
    Appearance::IconButton playButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayButton)
};

/** One toggle: on loops the play range, off plays to the song end. It closes itself after every change
    of the play mode, whoever made it. */
class PlayButton::PlayModeMenu : public ButtonWithMenu::Menu,
                                 public OverlayPlacer::Overlay,
                                 private ModelPropertyListener
{
public:
    explicit PlayModeMenu (Application& application);
    ~PlayModeMenu() override;

    Appearance::IconButton& getPlayToStopButton() noexcept { return playToStop; }

    void resized() override;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;

    Application& application;
    Appearance::IconButton playToStop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayModeMenu)
};

/**
    The bottom bar's metronome button: a click switches the metronome (`toggleMetronome`); its menu sets the
    count-in (repeated, one bar, two bars) and the metronome's resolution (sixteenths, eighths, quarters).
    The menu opens only on an analysed song outside the beat-grid correction.
*/
class MetronomeButton : public ButtonWithMenu
{
public:
    class MetronomeMenu;

    static constexpr juce::CommandID toggleMetronomeCommand = toggleMetronome;
    static constexpr int menuWidth = 147;
    static constexpr int menuHeight = 81;

    explicit MetronomeButton (Application& application);
    ~MetronomeButton() override;

    Appearance::IconButton& getMetronomeIconButton() noexcept { return metronomeButton; }

protected:
    juce::Button& getMainButton() override { return metronomeButton; }
    std::unique_ptr<Menu> createMenu() override;
    bool isMenuEnabled() override;
    juce::Rectangle<int> getMenuBounds() override { return {0, 0, menuWidth, menuHeight}; }
    int getMenuPlacement() override { return above; }
    void registerMenuOverlay (const OverlayPlacer::HideToken& token) override;

private:
    Application& application;
    Appearance::IconButton metronomeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeButton)
};

/** The count-in toggles over the resolution toggles. The count-ins can be changed only while the play
    position is at the start of the play range, where a count-in applies; they always show their state. */
class MetronomeButton::MetronomeMenu : public ButtonWithMenu::Menu, private Engine::Listener
{
public:
    static constexpr int separatorColourId = Appearance::Palette::textColourId;

    explicit MetronomeMenu (Application& application);
    ~MetronomeMenu() override;

    Appearance::IconButton& getRepeatCountInButton() noexcept { return repeatCountIn; }
    Appearance::IconButton& getOneBarCountInButton() noexcept { return oneBarCountIn; }
    Appearance::IconButton& getTwoBarCountInButton() noexcept { return twoBarCountIn; }
    /** The resolution toggles: 1/16, 1/8, 1/4. */
    Appearance::BottomBarTextButton& getResolutionButton (int index)
    {
        return resolutionButtons.at ((size_t)index);
    }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void atPlayStartChanged() override;
    void updateCountInEnablement();

    Application& application;
    Appearance::IconButton repeatCountIn;
    Appearance::IconButton oneBarCountIn;
    Appearance::IconButton twoBarCountIn;
    std::array<Appearance::BottomBarTextButton, 3> resolutionButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeMenu)
};

} // namespace ostrel::Vendrall::Features::MainView
