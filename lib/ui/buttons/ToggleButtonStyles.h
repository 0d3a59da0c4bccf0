#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    A rounded box: body fill, inner shadows from the top and the sides (never the bottom) starting
    at the box's own edges, and an outline on the half-pixel inset rectangle when it differs from
    the body. Nothing for an empty rectangle.
*/
void drawRoundedBox (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius,
                     float outlineThickness, const juce::FillType& body, const juce::FillType& outline,
                     float shadowWidth, juce::Colour shadowColour);

/** Strokes the path on its bounds inset by half a pixel (mitered joints, butt ends). */
void strokeInsetOutline (juce::Graphics& g, const juce::Path& path, float thickness);

/**
    The text as one line of glyph outlines, shrunk uniformly when it does not fit the area (never
    enlarged), then placed by the flags: left (1) or right (2, wins) or centred; top (8) or
    bottom (16, wins) or centred.
*/
juce::Path createFittedTextPath (const juce::String& text, const juce::Font& font,
                                 juce::Rectangle<float> area, int justificationFlags);

namespace Components
{

/** A button drawn by a plain function, with an on and an off text kept in its properties. */
class ToggleButton : public juce::Button
{
public:
    using PaintFunction = void (*) (juce::Graphics&, juce::Button&);

    ToggleButton (PaintFunction paintFunction, const juce::String& onText, const juce::String& offText);
    void setTexts (const juce::String& onText, const juce::String& offText);
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    PaintFunction paintFunction;
};

/** A vertical track at the left with the knob at the top (on) or bottom (off), texts beside it. */
void paintSwitch (juce::Graphics& g, juce::Button& button);
/** A rounded box with the current state's text centred in it. */
void paintPushToggle (juce::Graphics& g, juce::Button& button);
/** Off text, a horizontal track with the knob left (off) or right (on), on text. */
void paintLabelledSwitch (juce::Graphics& g, juce::Button& button);

std::unique_ptr<ToggleButton> createSwitchToggleButton (const juce::String& onText,
                                                        const juce::String& offText);
juce::Component& applySwitchStyle (juce::Component& component);
std::unique_ptr<ToggleButton> createPushToggleButton (const juce::String& onText,
                                                      const juce::String& offText);
juce::Component& applyPushStyle (juce::Component& component);

/** Colour ids the painters read. */
namespace ToggleColourIds
{
enum
{
    text = 0x200000,
    textOn = 0x200100,
    textOff = 0x200105,
    body = 0x200001,
    bodyOn = 0x200101,
    bodyOff = 0x200106,
    outline = 0x200002,
    outlineOn = 0x200102,
    outlineOff = 0x200107,
    outlineOverOn = 0x200103,
    outlineOverOff = 0x200108,
    shadow = 0x200003,
    shadowOn = 0x200104,
    shadowOff = 0x200109,
    switchKnob = 0x200201,
    switchKnobOff = 0x200202,
    labelledKnob = 0x200301,
    labelledKnobOff = 0x200302
};
}

} // namespace Components
} // namespace ostrel
