#pragma once

#include "DrawHelperLookAndFeel.h"

#include <model/ValueConverter.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrel
{

/** Shift-double-click resets a slider to its "defaultValue" property, when that is not void. */
class ResetSliderMouseListener : public juce::MouseListener
{
public:
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ResetSliderMouseListener)
};

/** A plain double-click opens the editor of the slider's value text box, when it has one. */
class RotarySliderLookAndFeelCustomMouseListener : public juce::MouseListener
{
public:
    void mouseDoubleClick (const juce::MouseEvent& e) override;
};

/**
    Gives the slider the reset on shift-double-click: a ResetSliderMouseListener owned on the
    slider's behalf (deleted after the slider) and the "defaultValue" property, the default value
    when there is one, else void. Returns the listener.
*/
ResetSliderMouseListener& attachResetOnDoubleClick (juce::Slider& slider, bool hasDefaultValue,
                                                    double defaultValue);

/**
    A knob: a ring of track, value and thumb segments with soft shadows, the slider's "unit"
    property under it and the value text box inside it. Sliders that get a text box from it also
    get its double-click listener, which opens that text box's editor.
*/
class RotarySliderLookAndFeel : public DrawHelperLookAndFeel
{
public:
    explicit RotarySliderLookAndFeel (const DrawHelpers& helpers);
    ~RotarySliderLookAndFeel() override;

    RotarySliderLookAndFeelCustomMouseListener& getMouseListener() noexcept { return *mouseListener; }
    /** Installs the double-click listener on a slider (once); the look-and-feel takes it off again when it
     * goes. */
    void attachMouseListener (juce::Slider& slider);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

private:
    std::unique_ptr<RotarySliderLookAndFeelCustomMouseListener> mouseListener;
    std::vector<juce::Component::SafePointer<juce::Slider>> listenedSliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotarySliderLookAndFeel)
};

/**
    A horizontal field in the toolkit's box style with a thin thumb line, an optional value bar from
    a split point to the thumb, an optional value text (fixed, or the slider's value through a
    converter) and optional icons at both ends.
*/
class LinearSliderLookAndFeel : public DrawHelperLookAndFeel
{
public:
    struct Settings
    {
        Settings() = default;
        Settings (juce::String text, int textBesideSplit, float splitPosition, int showValueBar,
                  int thumbWidth, juce::Image leftIcon, juce::Image rightIcon);

        /** The value text; rewritten on every paint when a converter is set. */
        juce::String text;
        /** Draw the text in the part of the field on the far side of the split from the thumb. */
        int textBesideSplit = 0;
        /** Where the value bar starts, as a share of the inner width. */
        float splitPosition = 0.0f;
        int showValueBar = 0;
        int thumbWidth = 2;
        juce::Image leftIcon, rightIcon;
    };

    /** The converter writes the slider's value as text (its convertBack direction); not owned. */
    using TextConverter = ValueConverter<std::string, double>;

    LinearSliderLookAndFeel (const DrawHelpers& helpers, const TextConverter* valueToText,
                             const Settings& settings);
    LinearSliderLookAndFeel (const DrawHelpers& helpers, const Settings& settings);

    Settings getSettings() const { return settings; }

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

private:
    const TextConverter* valueToText = nullptr;
    Settings settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearSliderLookAndFeel)
};

} // namespace ostrel
