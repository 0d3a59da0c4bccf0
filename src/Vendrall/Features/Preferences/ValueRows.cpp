/*
 * Builds the slider row, whose text and fader sit side by side, and formats stored numbers for
 * that text. The fader takes the wheel only while it is engaged by a click or the keyboard focus,
 * and otherwise lets it travel up to the page. The text functions get the stored value, not the
 * fader's, so they must cope with numbers outside the fader's range.
 */
#include "ValueRows.h"

#include <Vendrall/Appearance/HoverEffects.h>
#include <Vendrall/Appearance/PaletteColourIds.h>

namespace ostrel::Vendrall::Features::Preferences
{

// --- PageFader
// -------------------------------------------------------------------------------------------

void PageFader::mouseDown (const juce::MouseEvent& e)
{
    clicked = true;
    MainView::Fader::mouseDown (e);
}

void PageFader::mouseExit (const juce::MouseEvent& e)
{
    // Ends the engagement by click only; a fader that has the keyboard focus keeps reacting to the
    // wheel.
    clicked = false;
    MainView::Fader::mouseExit (e);
}

void PageFader::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (clicked || hasKeyboardFocus (false))
        MainView::Fader::mouseWheelMove (e, wheel);
    else
        juce::Component::mouseWheelMove (e, wheel); // on to the page's viewport
}

// --- SliderSetting
// -------------------------------------------------------------------------------------------

SliderSetting::ValueComponent::ValueComponent (int colourId)
    : fader (colourId, Appearance::Palette::textColourId, juce::Slider::LinearHorizontal, false)
{
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setMinimumHorizontalScale (1.0f);
    // The box is only 60 by 16: with the label's default font and border "442.0 Hz" would be cut to "442.0
    // ...".
    valueLabel.setBorderSize ({});
    valueLabel.setFont (juce::Font (13.0f));
    // The colours are looked up once and copied, so a later change of scheme does not reach this
    // label by itself.
    valueLabel.setColour (juce::Label::textColourId,
                          findColour (Appearance::Palette::panelTextColourId, false));
    valueLabel.setColour (juce::Label::backgroundColourId, findColour (colourId, false));
    addAndMakeVisible (valueLabel);

    Appearance::HoverAndDisableStateEffectSetter::install (fader, true, 0.7f);
    // Dragging the fader never scrolls the page it sits on.
    fader.setViewportIgnoreDragFlag (true);
    addAndMakeVisible (fader);
}

void SliderSetting::ValueComponent::resized()
{
    const auto height = getHeight();
    // Centred vertically: a height of 28 gives y = 6. The fader starts 10 pixels after the text.
    valueLabel.setBounds (0, (height - 16) / 2, 60, 16);
    fader.setBounds (70, 0, 132, height);
}

SliderSetting::SliderSetting (const juce::String& caption, int colourId)
    : SettingBase (caption), valueComponent (colourId)
{
}

juce::var frequencyText (const juce::var& hertz)
{
    return juce::String (static_cast<double> (hertz), 1) + " Hz";
}

juce::var gainDecibelText (const juce::var& gain)
{
    // A gain of 0.5 becomes "-6.0 dB"; zero or less falls to the -100 floor and reads "-INF dB".
    return juce::Decibels::toString (juce::Decibels::gainToDecibels (static_cast<double> (gain), -100.0), 1,
                                     -100.0, true, "-INF");
}

} // namespace ostrel::Vendrall::Features::Preferences
