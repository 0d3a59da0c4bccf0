/*
 * Draws JUCE sliders as knobs or as horizontal fields and reacts to double-clicks on them. Shift
 * decides which of two mouse listeners acts: one resets the value, the other opens the text box's
 * editor. The reset default and the knob's unit travel as properties on the slider itself, so one
 * look-and-feel can serve several sliders. For both shapes the layout method fixes where the
 * slider and its text go, and the drawing method then paints back to front, so the order of its
 * fills matters.
 */
#include "SliderLookAndFeels.h"

#include <model/ComponentOwnedObject.h>
#include <ui/components/ColoredBox.h>

#include <algorithm>

namespace ostrel
{

namespace
{
// Written by attachResetOnDoubleClick and read back by ResetSliderMouseListener; both must use the
// same name.
const juce::Identifier defaultValueProperty ("defaultValue");
const juce::Identifier unitProperty ("unit");

/** The slider's value text box, when it has one. */
juce::Label* findTextBox (juce::Slider& slider)
{
    // Only direct children are searched, and the first label found wins.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

// Mouse listeners ------------------------------------------------------------------------------------

void ResetSliderMouseListener::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Both listeners are registered without events from nested children, so the event's component
    // is the slider itself.
    auto* slider = dynamic_cast<juce::Slider*> (e.eventComponent);
    if (slider == nullptr || !e.mods.isShiftDown())
        return;
    // A property that was never set reads as void too, so a slider without one is left alone just
    // like one with an explicit void. The value changes at once, while its listeners hear of it
    // later from the message loop.
    const auto defaultValue = slider->getProperties()[defaultValueProperty];
    if (!defaultValue.isVoid())
        slider->setValue ((double)defaultValue, juce::sendNotificationAsync);
}

void RotarySliderLookAndFeelCustomMouseListener::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* slider = dynamic_cast<juce::Slider*> (e.eventComponent);
    // The opposite test to the reset listener's, so one double-click never both resets the value
    // and opens the editor.
    if (slider == nullptr || e.mods.isShiftDown())
        return;
    if (auto* textBox = findTextBox (*slider))
        textBox->showEditor();
}

ResetSliderMouseListener& attachResetOnDoubleClick (juce::Slider& slider, bool hasDefaultValue,
                                                    double defaultValue)
{
    auto listener = std::make_unique<ResetSliderMouseListener>();
    // The reference is taken before the move below empties the pointer. It is valid only as long
    // as the slider's owned listener lives.
    auto& result = *listener;
    slider.addMouseListener (listener.get(), false);
    makeComponentOwned (slider, std::move (listener));
    // Set on every call, so the latest call decides for listeners attached earlier as well:
    // attaching again without a default switches the reset off.
    slider.getProperties().set (defaultValueProperty,
                                hasDefaultValue ? juce::var (defaultValue) : juce::var());
    return result;
}

// Rotary ---------------------------------------------------------------------------------------------

RotarySliderLookAndFeel::RotarySliderLookAndFeel (const DrawHelpers& helpers)
    : DrawHelperLookAndFeel (helpers),
      mouseListener (std::make_unique<RotarySliderLookAndFeelCustomMouseListener>())
{
    drawHelpers.getCurrentConfiguration().enabledStyle.cornerRadius -= 1.5f;
}

// The safe pointers turn null when their slider is deleted, so the loop reaches only living
// sliders. The listener is still alive here, because members are destroyed after this body.
RotarySliderLookAndFeel::~RotarySliderLookAndFeel()
{
    // A slider may outlive us after taking another look-and-feel; it must not keep our listener.
    for (auto& slider : listenedSliders)
        if (slider != nullptr)
            slider->removeMouseListener (mouseListener.get());
}

void RotarySliderLookAndFeel::attachMouseListener (juce::Slider& slider)
{
    // Drops the entries of sliders deleted since the last call, so the list does not grow with
    // dead ones.
    listenedSliders.erase (std::remove (listenedSliders.begin(), listenedSliders.end(), nullptr),
                           listenedSliders.end());
    // The slider's listener list ignores a second registration.
    slider.addMouseListener (mouseListener.get(), false);
    // A slider asks for a new text box whenever its look changes, which leads here again; it still
    // gets a single entry.
    if (std::find (listenedSliders.begin(), listenedSliders.end(), &slider) == listenedSliders.end())
        listenedSliders.emplace_back (&slider);
}

void RotarySliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float startAngle, float endAngle,
                                                juce::Slider& slider)
{
    constexpr float innerProportion = 0.7f;
    // 0.05 rad (about 3°) of ring past the value marks the thumb.
    constexpr float thumbAngle = 0.05f;

    // One pixel less than the shorter side, which with the half-pixel offset below leaves room for
    // the outline. A 200 × 200 area gives d = 199, r = 99.5 and a centre at (100, 100). Tiny areas
    // clamp to zero.
    const auto d = (float)juce::jmax (juce::jmin (width, height) - 1, 0);
    const float r = d / 2.0f;
    const juce::Rectangle<float> square ((float)x + 0.5f, (float)y + 0.5f, d, d);
    const auto centre = square.getCentre();
    // The position is a proportion from 0 to 1; angles are in radians, clockwise from the top.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);

    const auto segment = [&] (float from, float to)
    {
        juce::Path p;
        p.addPieSegment (square, from, to, innerProportion);
        return p;
    };
    const auto track = segment (startAngle, endAngle);

    // Each segment covers the one before: the whole track first, then the value part, then the
    // thumb.
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillPath (track);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillPath (segment (startAngle, angle));
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    // The thumb is cut off at the end of the ring, so at position 1 it shrinks to nothing and the
    // ring shows the value colour throughout.
    g.fillPath (segment (angle, juce::jmin (endAngle, angle + thumbAngle)));

    const auto shadow = drawHelpers.getCurrentConfiguration().enabledStyle.topShadowColour;
    const auto clear = juce::Colours::transparentBlack;
    {
        // Inside: dark along the ring's inner edge, fading out within a few pixels.
        juce::ColourGradient inner (shadow, centre, clear, centre.translated (r, 0.0f), true);
        // Stops are shares of r, and the ring begins at 0.7. With r = 99.5 the shadow fades from
        // about 69.7 to 75.3 pixels. Without this stop the fade would start at the centre and be
        // mostly spent before reaching the ring.
        inner.addColour (0.7, shadow);
        inner.addColour (0.757, clear);
        g.setGradientFill (inner);
        g.fillPath (track);
    }
    {
        // Outside: light falls from above, so the dark edge sits a little lower.
        const auto lowered = centre.translated (0.0f, 2.0f);
        juce::ColourGradient outer (clear, lowered, shadow, lowered.translated (r + 1.0f, 0.0f), true);
        // With r = 99.5 the gradient's radius is 100.5, so it stays clear up to about 89 pixels
        // from the lowered centre. The ring's top edge is 101.5 pixels from that centre and gets
        // the full shadow.
        outer.addColour (0.886, clear);
        g.setGradientFill (outer);
        g.fillPath (track);
    }

    // Runs from the inner corner at the start, round the outer arc, to the inner corner at the
    // end. The inner edge stays without a line.
    juce::Path outline;
    outline.startNewSubPath (centre.getPointOnCircumference (innerProportion * r, startAngle));
    outline.addCentredArc (centre.x, centre.y, r, r, 0.0f, startAngle, endAngle);
    outline.lineTo (centre.getPointOnCircumference (innerProportion * r, endAngle));
    const bool enabled = slider.isEnabled();
    const auto& style = drawHelpers.getCurrentConfiguration().style (enabled);
    // The down colour marks hovering and the over colour is the resting state. A disabled knob
    // keeps its own style's over colour wherever the mouse is.
    g.setColour (slider.isMouseOver (false) && enabled ? style.outlineDownColour : style.outlineOverColour);
    g.strokePath (outline,
                  juce::PathStrokeType (drawHelpers.getCurrentConfiguration().enabledStyle.outlineThickness,
                                        juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (slider.findColour (juce::Slider::textBoxTextColourId));
    // Placed in the whole slider, not the knob's square: a 100 × 120 slider leaves 20 pixels under
    // the ring for it. A missing property yields an empty string and draws nothing.
    g.drawText (slider.getProperties()[unitProperty].toString(),
                juce::Rectangle<float> (0.5f, 0.0f, (float)slider.getWidth(), (float)slider.getHeight()),
                juce::Justification::centredBottom, true);
}

// The slider takes ownership of the returned label.
juce::Label* RotarySliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new LabelWithoutTextEditorPopup();
    label->setBorderSize (juce::BorderSize<int> (0));
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setJustificationType (juce::Justification::centred);
    // Clicks on the text go to the knob; the editor, once open, takes its own.
    label->setInterceptsMouseClicks (false, true);
    // Since the label lets clicks through, the slider needs this listener for a double-click to
    // open the editor.
    attachMouseListener (slider);
    return label;
}

juce::Slider::SliderLayout RotarySliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const int h = slider.getHeight();
    const int s = juce::jmin (slider.getWidth(), h);
    // The text sits in the knob's hole: a fifth of the height in from the sides, a bit more from
    // top and bottom.
    const int insetX = (int)(0.2f * (float)h), insetY = (int)(0.23f * (float)h);
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = {0, 0, s, s};
    layout.textBoxBounds = {insetX, insetY, juce::jmax (s - 2 * insetX, 0), juce::jmax (s - 2 * insetY, 0)};
    return layout;
}

// Linear ---------------------------------------------------------------------------------------------

LinearSliderLookAndFeel::Settings::Settings (juce::String textIn, int beside, float split, int bar, int thumb,
                                             juce::Image left, juce::Image right)
    : text (std::move (textIn)), textBesideSplit (beside), splitPosition (split), showValueBar (bar),
      thumbWidth (thumb), leftIcon (std::move (left)), rightIcon (std::move (right))
{
}

// The settings are copied, but the converter is only pointed to and is used on every paint, so it
// must outlive this object.
LinearSliderLookAndFeel::LinearSliderLookAndFeel (const DrawHelpers& helpers, const TextConverter* converter,
                                                  const Settings& s)
    : DrawHelperLookAndFeel (helpers), valueToText (converter), settings (s)
{
}

LinearSliderLookAndFeel::LinearSliderLookAndFeel (const DrawHelpers& helpers, const Settings& s)
    : LinearSliderLookAndFeel (helpers, nullptr, s)
{
}

juce::Slider::SliderLayout LinearSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // The thumb travels inside the field, a thumb width in from either end.
    juce::Slider::SliderLayout layout;
    // A 200-pixel slider with a 2-pixel thumb gets travel from 2 to 198, so the value 0.75 lands
    // at 2 + 0.75 × 196 = 149. The text box bounds stay empty because the text is painted, not a
    // label.
    layout.sliderBounds = {settings.thumbWidth, 0,
                           juce::jmax (slider.getWidth() - 2 * settings.thumbWidth, 0), slider.getHeight()};
    return layout;
}

void LinearSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos, float,
                                                float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The field covers the whole slider; the thumb travels the narrower slider bounds inside it,
    // so the thumb line never leaves the field.
    const int width = slider.getWidth(), height = slider.getHeight();
    const bool enabled = slider.isEnabled();
    const auto& configuration = drawHelpers.getCurrentConfiguration();
    const auto& style = configuration.style (enabled);
    const int t = (int)style.outlineThickness;
    const int iw = juce::jmax (width - 2 * t, 0), ih = juce::jmax (height - 2 * t, 0);

    auto barColour = slider.findColour (juce::Slider::trackColourId);
    if (!enabled)
        barColour = barColour.withSaturation (0.1f).withAlpha ((juce::uint8)51);

    juce::Path field;
    field.addRoundedRectangle (0.0f, 0.0f, (float)width, (float)height,
                               configuration.enabledStyle.cornerRadius);
    g.setColour (configuration.enabledStyle.fillColour);
    g.fillPath (field);

    // At width 200, outline 1 and split 0.5 this is 198 × 0.5 + 1 = 100, in the same coordinates
    // as sliderPos.
    const float splitX =
        (float)iw * juce::jlimit (0.0f, 1.0f, settings.splitPosition) + style.outlineThickness;
    const int si = (int)splitX;
    juce::Rectangle<int> textArea (t, t, iw, ih);
    // With the split at 100, a thumb at 149 puts the text between 1 and 100, and one at 51 puts it
    // between 100 and 199. A thumb exactly on the split counts as left of it.
    if (settings.textBesideSplit != 0)
        textArea = sliderPos > splitX
                       ? juce::Rectangle<int> (juce::jmin (si, t), t, juce::jmax (si - t, 0), ih)
                       : juce::Rectangle<int> (si, t, juce::jmax (iw + t - si, 0), ih);

    // The stored text is shared by the sliders using this object, so it must be refreshed here
    // before drawing; afterwards it holds the text of the last one painted.
    if (valueToText != nullptr)
        settings.text = juce::String (valueToText->convertBack (slider.getValue(), std::string())) +
                        slider.getTextValueSuffix();

    const auto& text = settings.text;
    if (text.isNotEmpty())
    {
        g.setColour (slider.findColour (juce::Slider::textBoxTextColourId));
        g.drawFittedText (text, textArea, juce::Justification::centred, 1);
    }

    // Ordering the two ends lets the bar grow either way from the split: a thumb at 51 with the
    // split at 100 fills 51 to 100.
    const int xa = juce::roundToInt (juce::jmin (sliderPos, splitX));
    const int xb = juce::roundToInt (juce::jmax (sliderPos, splitX));
    if (settings.showValueBar != 0)
    {
        g.setColour (barColour);
        g.fillRect (xa, t, juce::jmax (xb - xa, 0), ih);
    }

    const int thumbX = (int)sliderPos;
    auto thumbColour = slider.findColour (juce::Slider::thumbColourId);
    if (!enabled)
        thumbColour = thumbColour.withAlpha ((juce::uint8)51);
    g.setColour (thumbColour);
    // The line is centred on thumbX, so a 2-pixel thumb at 149 covers columns 148 and 149.
    g.drawLine ((float)thumbX, (float)t, (float)thumbX, (float)(height - t), (float)settings.thumbWidth);

    // Shadows and outline come after the bar and thumb so that they lie on top of those fills.
    drawHelpers.drawShadows (g, field, enabled);
    drawHelpers.drawOutline (g, field, false, slider.isMouseOver (true) && enabled, enabled);

    // Keeps the clip reductions below from outlasting this method.
    juce::Graphics::ScopedSaveState clipped (g);
    if (text.isNotEmpty())
    {
        // Over the bar the text takes the bar's contrasting colour, so it stays readable there;
        // the clip also holds for the icons below.
        g.reduceClipRegion (xa, 0, juce::jmax (xb - xa, 0), height);
        g.setColour (barColour.contrasting (1.0f));
        g.drawFittedText (text, textArea, juce::Justification::centred, 1);
    }

    const float m = 0.8f * (float)height;
    const auto iconArea = [&] (const juce::Image& icon, bool left)
    {
        if (!icon.isValid())
            return juce::Rectangle<float>();
        // Icons shrink to 80 % of the field's height but are never enlarged. In a 200 × 30 field
        // the limit is 24, so a 40 × 20 icon keeps its size and sits at (5, 5).
        const float q = juce::jmin (m, (float)icon.getHeight());
        const float w = q * (float)icon.getWidth() / (float)icon.getHeight();
        return juce::Rectangle<float> (left ? 5.0f : (float)width - w - 5.0f, (float)height / 2.0f - q / 2.0f,
                                       w, q);
    };
    const auto drawIcons = [&] (juce::Colour colour)
    {
        // The final true in the drawImage calls uses the icon's alpha as a mask for this colour;
        // the image's own colours are ignored.
        g.setColour (colour);
        if (settings.leftIcon.isValid())
            g.drawImage (settings.leftIcon, iconArea (settings.leftIcon, true),
                         juce::RectanglePlacement::centred, true);
        if (settings.rightIcon.isValid())
            g.drawImage (settings.rightIcon, iconArea (settings.rightIcon, false),
                         juce::RectanglePlacement::centred, true);
    };

    auto iconColour = style.fillColour;
    if (!enabled)
        iconColour = iconColour.withMultipliedAlpha (0.4f);
    iconColour = iconColour.brighter (0.4f);
    drawIcons (iconColour);
    // This pass must follow the bright one, because clips only narrow. A thumb at 184 splits an
    // icon spanning 175 to 195: dark up to the thumb, bright beyond it.
    if (settings.showValueBar != 0)
    {
        // Left of the thumb the icons lie on the value bar: darker there.
        g.reduceClipRegion (0, 0, juce::jmax (thumbX, 0), height);
        drawIcons (iconColour.darker (0.4f));
    }
}

} // namespace ostrel
