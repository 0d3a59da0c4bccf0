#pragma once

#include "AnimatedFocusDisplay.h"
#include "SelectionRectangle.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Model/Model.h>
#include <model/ModelProperty.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::FocusView
{

/** "L", "C" and "R" over the positions of azimuth -1, 0 and +1. */
class AzimuthGridLabels : public juce::Component
{
public:
    static constexpr int labelWidth = 20;

    AzimuthGridLabels();
    void resized() override;

    juce::Label& getLabel (int index) noexcept { return labels[index]; }

private:
    juce::Label labels[3];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AzimuthGridLabels)
};

/** "100", "1 k" and "5 k", each centred on its grid line of the display's frequency axis. */
class FrequencyGridLabels : public juce::Component
{
public:
    static constexpr int labelHeight = 10;
    static constexpr double frequenciesHz[3] = {100.0, 1000.0, 5000.0};

    FrequencyGridLabels (const FrequencyPositionManager& positionManager, juce::Justification justification);
    void resized() override;

    juce::Label& getLabel (int index) noexcept { return labels[index]; }

private:
    const FrequencyPositionManager& positionManager;
    juce::Label labels[3];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyGridLabels)
};

/**
    What the expanded focus view shows: the animated display framed by stereo-position labels above and
    below and frequency labels at both sides, with the selection rectangle on the display. A press on the
    display draws a selection (a click alone the 45 by 45 square around the pointer); every selection goes
    to the focus controller as frequency and azimuth ranges, and what shows is read back from the document.
    The display's renderer runs exactly while the focus is on, the view is expanded and the song plays.

    Message thread only.
*/
class Focus : public juce::Component,
              private ModelPropertyListener,
              private Model::File::Listener,
              private Model::EngineState::Listener,
              private Model::Focus::Listener
{
public:
    // The display's margins inside this component: labels left and above, right and below.
    static constexpr int displayLeft = 29, displayTop = 18;
    static constexpr int horizontalMargins = 60, verticalMargins = 36;
    static constexpr int labelTextColourId = Appearance::Palette::gridLabelColourId;
    static constexpr float frequencyLabelFontHeight = 13.0f;

    explicit Focus (Application& application);
    ~Focus() override;

    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    /** Runs the renderer exactly while the focus is on, the view expanded and the song playing. */
    void updateRendererState();
    /** The selection between the press and the pointer, never less than the 45 by 45 square around the
        press, clipped to the display and applied without notify. */
    void selectByMouse (const juce::MouseEvent& e);
    /** Writes the rectangle (display pixels) as the focus region; notify also refreshes the
        high-resolution spectrogram. */
    void applySelection (juce::Rectangle<int> rect, bool notify);
    /** Shows the document's region on the display and the selection rectangle. */
    void updateSelectionFromModel();

    /** (29, 18, width - 60, height - 36), never of negative size. */
    juce::Rectangle<int> getDisplayBounds() const;

    AnimatedFocusDisplay& getDisplay() noexcept { return display; }
    SelectionRectangle& getSelectionRectangle() noexcept { return selectionRectangle; }
    AzimuthGridLabels& getTopAzimuthLabels() noexcept { return topAzimuthLabels; }
    AzimuthGridLabels& getBottomAzimuthLabels() noexcept { return bottomAzimuthLabels; }
    FrequencyGridLabels& getLeftFrequencyLabels() noexcept { return leftFrequencyLabels; }
    FrequencyGridLabels& getRightFrequencyLabels() noexcept { return rightFrequencyLabels; }
    bool getHasSelection() const noexcept { return hasSelection; }
    juce::Rectangle<int> getMouseRectangle() const noexcept { return mouseRectangle; }

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void fileAnalysed() override;
    void playingChanged (bool isPlaying) override;
    void focusChanged (const ModelPropertySpec& spec) override;

    Application& application;
    Model::Model& model;
    AnimatedFocusDisplay display;
    AzimuthGridLabels topAzimuthLabels;
    AzimuthGridLabels bottomAzimuthLabels;
    FrequencyGridLabels leftFrequencyLabels;
    FrequencyGridLabels rightFrequencyLabels;
    SelectionRectangle selectionRectangle;
    juce::Rectangle<int> mouseRectangle;
    bool hasSelection = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Focus)
};

} // namespace ostrel::Vendrall::Features::FocusView
