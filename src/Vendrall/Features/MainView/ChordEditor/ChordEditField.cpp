/*
 * Draws the drop-down field and computes the darkened shade it uses. One flag switches fill, font,
 * text colour and chevron together, and the parts are painted back to front: fill, text, chevron.
 * The closed field paints no background, so whatever the caller drew stays visible behind it.
 */
#include "ChordEditField.h"

#include <Vendrall/Appearance/PaletteColourIds.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
constexpr int panelColourId = Appearance::Palette::panelColourId;
constexpr int closedTextColourId = Appearance::Palette::panelTextColourId;
/** Five sixths as the drawing has always taken it (6 becomes 4): the darkening of the open field and the
    editor's separators. */
constexpr double darkening = 0.8333333;

// The cast drops the fraction instead of rounding: 255 gives 212.49 and becomes 212.
juce::uint8 darken (juce::uint8 channel)
{
    return static_cast<juce::uint8> (static_cast<double> (channel) * darkening);
}
} // namespace

juce::Colour findDarkenedColour (const juce::Component& component, int colourId)
{
    const auto colour = component.findColour (colourId);
    return juce::Colour (darken (colour.getRed()), darken (colour.getGreen()), darken (colour.getBlue()),
                         colour.getAlpha());
}

void paintChordEditField (juce::Graphics& g, juce::Component& component, const juce::String& text, bool on)
{
    const int width = component.getWidth();
    const int height = component.getHeight();

    if (on)
    {
        g.setColour (findDarkenedColour (component, panelColourId));
        g.fillRect (component.getLocalBounds());
    }

    // Left room for the text, right room (36 px) for the chevron.
    g.setFont (juce::Font (on ? 18.0f : 16.0f, on ? juce::Font::bold : juce::Font::plain));
    g.setColour (on ? juce::Colours::white : component.findColour (closedTextColourId));
    // At width 178 the text runs from x 12 to 154; at width 30 the area's width clamps to 0 and no
    // text is drawn.
    const juce::Rectangle<int> textArea (juce::jmin (12, width - 12), 0, juce::jmax (width - 36, 0),
                                         juce::jmax (height - 2, 0));
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    const float chevronWidth = on ? 12.0f : 6.0f;
    const float x0 = static_cast<float> (width) - (on ? 18.0f : 15.0f);
    // y grows downwards, so a tip above the ends points up. At height 40 the open chevron has its
    // ends at 22 and its tip at 18, the closed one 19 and 21.
    const float y0 = on ? static_cast<float> (height + 4) / 2.0f : static_cast<float> (height - 2) / 2.0f;
    const float tipY = on ? y0 - 4.0f : y0 + 2.0f;

    juce::Path chevron;
    chevron.startNewSubPath (x0, y0);
    chevron.lineTo (x0 + chevronWidth / 2.0f, tipY);
    chevron.lineTo (x0 + chevronWidth, y0);

    // isEnabled is false for a component inside a disabled parent too.
    const float alpha = component.isEnabled() ? 0.9f : 0.2f;
    // withAlpha replaces the arrow colour's own alpha rather than scaling it.
    g.setColour (component.findColour (juce::ComboBox::arrowColourId).withAlpha (alpha));
    g.strokePath (chevron, juce::PathStrokeType (on ? 2.0f : 1.0f, juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));
}

} // namespace ostrel::Vendrall::Features::MainView
