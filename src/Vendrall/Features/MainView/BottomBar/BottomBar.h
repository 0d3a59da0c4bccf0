#pragma once

#include "PlayAndMetronomeButtons.h"

#include <Vendrall/Appearance/MainViewColourIds.h>
#include <Vendrall/Appearance/OverlayColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Appearance/UpDownEditor.h>
#include <Vendrall/Model/Model.h>
#include <model/ModelProperty.h>
#include <ui/components/ColoredBox.h>
#include <ui/components/LabelAlignedToBaseline.h>

#include <array>
#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The "Oct" toggle of the bottom bar: its octave icon over its text, the icon and the text in the
    colour of its state. It fades while disabled, and also while its parent is.
*/
class OctaveUpButton : public juce::Button
{
public:
    static constexpr int onColourId = Appearance::OverlayColours::headingColourId;
    static constexpr int offColourId = Appearance::Palette::inactiveColourId;
    /** The alpha of a button that cannot be used. */
    static constexpr float disabledAlpha = 0.4f;

    OctaveUpButton();
    ~OctaveUpButton() override;

    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;
    void enablementChanged() override;
    void lookAndFeelChanged() override;

private:
    void loadImages();

    std::unique_ptr<juce::Drawable> offImage, onImage;
    /** The colour the off image was last drawn in; transparent while it has its own colours. */
    juce::Colour offImageColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctaveUpButton)
};

/**
    The transport strip below the main view: the playback key with its arrows and reset, the bookmark,
    metronome, play, focus and octave buttons, the speed buttons and the playback tempo with its
    arrows. The controls run application commands; the bar itself only shows the document: the
    transposed key, the playback tempo and the focus state. Message thread only.
*/
class BottomBar : public ColoredBox
{
public:
    class Impl;

    static constexpr int fillColourId = Appearance::Palette::panelColourId;
    static constexpr int height = 64;

    explicit BottomBar (Application& application);
    ~BottomBar() override;

    juce::Rectangle<int> getMetronomeButtonScreenBounds() const;
    juce::Rectangle<int> getPlayButtonScreenBounds() const;

    void resized() override;
    void lookAndFeelChanged() override;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBar)
};

class BottomBar::Impl : public ModelPropertyListener,
                        public Model::File::Listener,
                        public Model::Focus::Listener
{
public:
    using Editor = UpDownEditor<LabelAlignedToBaseline>;

    static constexpr juce::CommandID toggleBookmarkCommand = toggleBookmark;
    static constexpr juce::CommandID toggleOneOctaveUpCommand = toggleOneOctaveUp;
    static constexpr juce::CommandID toggleFocusStateCommand = toggleFocusState;
    static constexpr juce::CommandID transposeResetCommand = transposeReset;
    static constexpr juce::CommandID transposeUpCommand = transposeUp;
    static constexpr juce::CommandID transposeDownCommand = transposeDown;
    static constexpr juce::CommandID increaseTempoCommand = increaseTempo1Bpm;
    static constexpr juce::CommandID decreaseTempoCommand = decreaseTempo1Bpm;
    /** The speed buttons' commands, in the order of the buttons: 1/4, 1/2, 3/4, 1. */
    static constexpr std::array<juce::CommandID, 4> speedCommands{setQuarterSpeed, setHalfSpeed,
                                                                  setThreeQuarterSpeed, setOriginalSpeed};

    static constexpr int editorTextColourId = Appearance::Palette::panelTextColourId;
    static constexpr int editorBackgroundColourId = Appearance::MainViewColours::valueEditorColourId;
    static constexpr float largeFontHeight = 22.0f;
    static constexpr float smallFontHeight = 14.0f;

    // The three groups' item sizes.
    static constexpr int editorWidth = 112;
    static constexpr int keyResetGap = 2;
    static constexpr int keyResetWidth = 28;
    static constexpr int transportButtonWidth = 64;
    static constexpr int transportButtonMargin = 16;
    static constexpr int speedButtonWidth = 48;
    static constexpr int speedToTempoGap = 14;

    Impl (BottomBar& bar, Application& application);
    ~Impl() override;

    /** The transposed key, its tonic large and its mode small; empty for a key without tonic. */
    void updateKeyEditor();
    /** The playback tempo rounded to whole beats per minute, with its unit. */
    void updateTempoEditor();
    /** Usable only on an analysed song; its icon tells the focus state. */
    void updateFocusButton();

    void layout();
    /** The editors' text and box colours, as the bar finds them now. */
    void applyColours();

    Editor& getKeyEditor() noexcept { return keyEditor; }
    Appearance::IconButton& getKeyResetButton() noexcept { return keyReset; }
    Appearance::IconButton& getBookmarkButton() noexcept { return bookmark; }
    MetronomeButton& getMetronomeButton() noexcept { return metronome; }
    PlayButton& getPlayButton() noexcept { return play; }
    Appearance::IconButton& getFocusButton() noexcept { return focus; }
    OctaveUpButton& getOctaveUpButton() noexcept { return octaveUp; }
    Appearance::BottomBarTextButton& getSpeedButton (int index) { return speedButtons.at ((size_t)index); }
    Editor& getTempoEditor() noexcept { return tempoEditor; }
    juce::Component& getTempoButtonsTooltipArea() noexcept { return tempoButtonsTooltipArea; }

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void fileResetting() override;
    void fileAnalysed() override;
    void focusChanged (const ModelPropertySpec& spec) override;

    BottomBar& bar;
    Application& application;
    Model::File& file;
    Editor keyEditor{false};
    Appearance::IconButton keyReset;
    Appearance::IconButton bookmark;
    MetronomeButton metronome;
    PlayButton play;
    Appearance::IconButton focus;
    OctaveUpButton octaveUp;
    std::array<Appearance::BottomBarTextButton, 4> speedButtons;
    Editor tempoEditor{true};
    juce::Component tempoButtonsTooltipArea;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
