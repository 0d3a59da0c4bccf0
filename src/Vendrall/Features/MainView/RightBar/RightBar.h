#pragma once

#include "Fader.h"
#include "MixerMenu.h"
#include "StepSizeSpinner.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Model/Model.h>
#include <model/ModelProperty.h>
#include <ui/components/ColoredBox.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/** Shows and hides the input-effect plug-in window (through the command bound to it by the right bar). */
class PluginWindowButton : public Appearance::RightBarIconButton
{
public:
    PluginWindowButton();
};

/** The piano roll's note-edit switch. */
class EditButton : public Appearance::RightBarIconButton
{
public:
    EditButton();
};

/**
    The narrow strip at the main view's right edge: the balance fader, the mixer toggle, the plug-in
    window button, the loop-view switch, the note-edit toggle, the step-size dial and the apply button,
    with a shadow strip down its left edge. It only lays out and wires its children: the commands and the
    model properties they are bound to do the work. Message thread only.
*/
class RightBar : public juce::Component
{
public:
    class Impl;

    /** The shadow strip's width, left of the bar's own column. */
    static constexpr int shadowWidth = 7;
    static constexpr int backgroundColourId = Appearance::Palette::mixerBackgroundColourId;

    // The commands of the bar's buttons.
    static constexpr juce::CommandID toggleShowHidePluginWindowCommand = toggleShowHidePluginWindow;
    static constexpr juce::CommandID showWaveformCommand = showWaveformInLoopView;
    static constexpr juce::CommandID showPianoRollCommand = showPianoRollInLoopView;
    static constexpr juce::CommandID applyStepSizeCommand = applyStepSizeToLoopLength;

    explicit RightBar (Application& application);
    ~RightBar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RightBar)
};

class RightBar::Impl : public ModelPropertyListener
{
public:
    Impl (Application& application, RightBar& bar);
    ~Impl() override;

    void layout();

    /** The apply button's text for a step size: its short name, empty for an unlisted value. */
    static juce::String stepSizeText (int zoomStepSize);

    Application& application;
    RightBar& bar;
    Model::Model& model;
    Fader balanceFader;
    juce::Component balanceHelpArea;
    MixerToggleButton mixerToggle;
    PluginWindowButton pluginWindowButton;
    Appearance::RightBarIconButton waveformButton;
    Appearance::RightBarIconButton pianoRollButton;
    EditButton editButton;
    StepSizeSpinner stepSizeSpinner;
    ApplyStepSizeButton applyButton;
    ColourGradientBox shadow;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void updateEditButton();
    void updateApplyButtonText();

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
