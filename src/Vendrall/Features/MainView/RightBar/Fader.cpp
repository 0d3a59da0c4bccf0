/*
 * Draws a linear slider as two track parts that meet at the thumb's centre, with an SVG thumb on
 * top. Both thumb images are parsed once in the constructor, and paint() picks one by the mouse
 * button. The pixel position from getThumbPixelPosition() feeds both the track split and the
 * thumb, so the two stay aligned.
 */
#include "Fader.h"

#include <Vendrall/Appearance/Icons.h>
#include <ui/components/ColoredBox.h>

namespace ostrel::Vendrall::Features::MainView
{

Fader::Fader (int firstColour, int secondColour, juce::Slider::SliderStyle style, bool speakerIcons)
    : firstColourId (firstColour), secondColourId (secondColour)
{
    // This pair stays for every style but LinearVertical; speaker icons take precedence over the
    // style.
    const char* normal = Appearance::Icons::FaderVert_svg;
    const char* pressed = Appearance::Icons::FaderVertTouch_svg;
    if (speakerIcons)
    {
        normal = Appearance::Icons::FaderSpk_svg;
        pressed = Appearance::Icons::FaderTouchSpk_svg;
    }
    else if (style == juce::Slider::LinearVertical)
    {
        normal = Appearance::Icons::Fader_svg;
        pressed = Appearance::Icons::FaderTouch_svg;
    }
    normalThumb = createDrawableFromSvgText (normal);
    pressedThumb = createDrawableFromSvgText (pressed);

    setSliderStyle (style);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

Fader::~Fader() = default;

int Fader::getThumbPixelPosition()
{
    // JUCE gives a position along the track only for linear styles, so the others return before
    // asking.
    if (!isHorizontal() && !isVertical())
        return 0;
    return juce::roundToInt (getPositionOfValue (getValue()));
}

// With vertical, width 21, height 100 and p 30, the parts are {9, 0, 3, 30} and {9, 30, 3, 70}.
// The clamps leave a part empty, not negative in size, when p lies outside the track.
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> Fader::trackParts (bool vertical, int width, int height,
                                                                         int p)
{
    if (vertical)
        return {{width / 2 - 1, std::min (p, 0), 3, std::max (p, 0)},
                {width / 2 - 1, p, 3, std::max (height - p, 0)}};
    return {{std::min (p, 0), height / 2 - 1, std::max (p, 0), 3},
            {p, height / 2 - 1, std::max (width - p, 0), 3}};
}

void Fader::paint (juce::Graphics& g)
{
    const auto p = getThumbPixelPosition();
    const auto vertical = getSliderStyle() == juce::Slider::LinearVertical ||
                          getSliderStyle() == juce::Slider::LinearBarVertical;
    const auto [first, second] = trackParts (vertical, getWidth(), getHeight(), p);

    // With false, colours come from this component or its look-and-feel, not from its parents.
    g.setColour (findColour (firstColourId, false));
    g.fillRoundedRectangle (first.toFloat(), 1.5f);
    g.setColour (findColour (secondColourId, false));
    g.fillRoundedRectangle (second.toFloat(), 1.5f);

    const auto* thumb = isMouseButtonDown() ? pressedThumb.get() : normalThumb.get();
    if (thumb == nullptr)
        return;

    const auto cx = vertical ? getWidth() * 0.5f : static_cast<float> (p);
    const auto cy = vertical ? static_cast<float> (p) : getHeight() * 0.5f;
    const auto b = thumb->getBounds();
    // The cast drops the fraction, so the thumb moves in whole pixels with a constant half-pixel
    // shift: cx 10.5 and a 16-pixel image at x 0 give 2.5, then 2, then 1.5.
    const auto dx =
        static_cast<float> (static_cast<int> (cx - static_cast<float> (b.getWidth() / 2 + b.getX()))) - 0.5f;
    const auto dy =
        static_cast<float> (static_cast<int> (cy - static_cast<float> (b.getHeight() / 2 + b.getY()))) - 0.5f;
    thumb->draw (g, 1.0f, juce::AffineTransform::translation (dx, dy));
}

} // namespace ostrel::Vendrall::Features::MainView
