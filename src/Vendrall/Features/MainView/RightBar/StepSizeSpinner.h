#pragma once

#include <model/ModelProperty.h>
#include <ui/components/Spinner.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The right bar's drum dial of the step size (section, four bars, bar, beat): turning it writes the
    view state's "zoomStepSize", and it follows every change of that property that names one of its
    items. Message thread only.
*/
class StepSizeSpinner : public Spinner, public ModelPropertyListener
{
public:
    explicit StepSizeSpinner (Application& application);
    ~StepSizeSpinner() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void paintItem (juce::Graphics& g, juce::Rectangle<int> area, int index) override;
    void selectedIndexChanged (int newIndex) override;

    /** The background's four gradient stops, top to bottom, of the light or the dark theme. */
    static std::array<juce::Colour, 4> gradientColours (bool dark);
    /** Where the two middle stops lie, as shares of the height. */
    static constexpr float upperStop = 0.3195f, lowerStop = 0.6816f;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void synchronise();

    Application& application;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSizeSpinner)
};

/**
    Sets the loop's length to one step (through the command the right bar binds it to). While the
    pointer rests on it the loop view previews what applying would give; leaving ends the preview one
    timer tick later, so that moving straight onto it again keeps it. Shows the step size's name over
    its image while enabled. Message thread only.
*/
class ApplyStepSizeButton : public juce::DrawableButton
{
public:
    explicit ApplyStepSizeButton (Application& application);
    ~ApplyStepSizeButton() override;

    juce::Rectangle<float> getImageBounds() const override;
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;

    /** Rebuilds the four images with the current icons and colours. */
    void updateImages();

private:
    Application& application;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApplyStepSizeButton)
};

} // namespace ostrel::Vendrall::Features::MainView
