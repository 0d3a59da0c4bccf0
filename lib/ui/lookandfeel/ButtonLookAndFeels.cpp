/*
 * Draws buttons, toggle buttons and text editors as boxes through the shared draw helpers, which
 * are told for each box whether it is toggled, hovered and enabled and which edges join a
 * neighbour. The classes differ in what they pass on and in what they add on top: a caption, a
 * hint text or an icon. The two icons are rendered once into images when their look and feel is
 * constructed and reused at each paint.
 */
#include "ButtonLookAndFeels.h"

namespace ostrel
{

namespace
{
juce::Rectangle<int> wholeArea (int width, int height)
{
    return {0, 0, width, height};
}
} // namespace

// Button ---------------------------------------------------------------------------------------------

ButtonLookAndFeel::ButtonLookAndFeel (const DrawHelpers& helpers) : DrawHelperLookAndFeel (helpers) {}

void ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour, bool isMouseOverButton,
                                              bool)
{
    // The button's own colour goes into a copy, so the next button sees the configured fill again.
    DrawHelpers::ScopedConfiguration scope (drawHelpers);
    // Changing the enabled style is sufficient, because the box below is drawn as enabled whatever
    // the button's state.
    if (!useConfiguredFill)
        drawHelpers.getCurrentConfiguration().enabledStyle.fillColour = backgroundColour;
    drawHelpers.drawBox (g, button.getLocalBounds(), button.getToggleState(), isMouseOverButton, true,
                         button.getConnectedEdgeFlags());
}

// Toggle button --------------------------------------------------------------------------------------

ToggleButtonLookAndFeel::ToggleButtonLookAndFeel (const DrawHelpers& helpers)
    : ToggleButtonLookAndFeel (helpers, "on", "off")
{
}

ToggleButtonLookAndFeel::ToggleButtonLookAndFeel (const DrawHelpers& helpers, const juce::String& on,
                                                  const juce::String& off)
    : DrawHelperLookAndFeel (helpers), onText (on), offText (off)
{
}

void ToggleButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                bool isMouseOverButton, bool)
{
    // Component::isEnabled is false as soon as the button or any ancestor is disabled.
    const bool enabled = button.isEnabled();
    auto textColour = button.findColour (juce::ToggleButton::textColourId);
    // The box receives the enabled flag, but the text is drawn here and has to be dimmed here. The
    // factor applies to the colour's own alpha, so 0.5 becomes 0.15.
    if (!enabled)
        textColour = textColour.withMultipliedAlpha (0.3f);

    drawHelpers.drawBox (g, button.getLocalBounds(), button.getToggleState(), isMouseOverButton, enabled, 0);

    // Skips the text only if both captions are empty; with one of them set, the other state simply
    // shows no text.
    if (onText.isEmpty() && offText.isEmpty())
        return;
    // Set after the box, since drawing that may leave another colour in the graphics context.
    g.setColour (textColour);
    g.drawFittedText (button.getToggleState() ? onText : offText, button.getLocalBounds(),
                      juce::Justification::centred, 1);
}

// Text editor ----------------------------------------------------------------------------------------

TextEditorLookAndFeel::TextEditorLookAndFeel (const DrawHelpers& helpers, const juce::String& text)
    : DrawHelperLookAndFeel (helpers), backgroundText (text)
{
}

void TextEditorLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                      juce::TextEditor& editor)
{
    // Children are included because a JUCE text editor holds its text in a child component;
    // otherwise the hover look would vanish over the text.
    drawHelpers.drawBox (g, wholeArea (width, height), false, editor.isMouseOver (true), true, 0);
    if (backgroundText.isEmpty())
        return;

    // A fixed hint, drawn whether or not the editor holds text.
    g.setColour (editor.findColour (juce::TextEditor::textColourId));
    // Moves the whole coordinate system, so the hint starts 4 px from the left and 5 px from the
    // top, and anything drawn later with this context is shifted too.
    g.setOrigin ({4, 5});
    g.drawText (backgroundText, wholeArea (width, height), juce::Justification::topLeft, false);
}

// Text editor with unit ------------------------------------------------------------------------------

TextEditorWithUnitLookAndFeel::TextEditorWithUnitLookAndFeel (const DrawHelpers& helpers)
    : DrawHelperLookAndFeel (helpers)
{
}

void TextEditorWithUnitLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                          const juce::Colour&, bool isMouseOverButton, bool)
{
    // The flat left edge meets the flat right edge of the editor below, so unit button and editor
    // look like one box. The button's own edge flags and toggle state are not used.
    drawHelpers.drawBox (g, button.getLocalBounds(), false, isMouseOverButton, true,
                         juce::Button::ConnectedOnLeft);
}

void TextEditorWithUnitLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                              juce::TextEditor& editor)
{
    // A disabled editor gets no hover look, yet its box is still drawn in the enabled style.
    drawHelpers.drawBox (g, wholeArea (width, height), false, editor.isMouseOver (true) && editor.isEnabled(),
                         true, juce::Button::ConnectedOnRight);
}

// Product information --------------------------------------------------------------------------------

ProductInformationLookAndFeel::ProductInformationLookAndFeel (const DrawHelpers& helpers)
    : DrawHelperLookAndFeel (helpers), settingsIcon (createSettingsIcon()), helpIcon (createHelpIcon())
{
}

void ProductInformationLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                          const juce::Colour&, bool isMouseOverButton, bool)
{
    const int edges = button.getConnectedEdgeFlags();
    drawHelpers.drawBox (g, button.getLocalBounds(), button.getToggleState(), isMouseOverButton, true, edges);

    const auto& style = drawHelpers.getCurrentConfiguration().style (button.isEnabled());
    // Toggled takes precedence over hovered. The colours follow the button's real enabled state,
    // unlike the box above.
    g.setColour (button.getToggleState() ? style.outlineDownColour
                 : isMouseOverButton     ? style.outlineOverColour
                                         : style.outlineColour);

    // The first of a joined row is the settings button, the one after it the help button; a
    // button with neighbours on both sides carries no icon.
    const bool joinedLeft = (edges & juce::Button::ConnectedOnLeft) != 0;
    const bool joinedRight = (edges & juce::Button::ConnectedOnRight) != 0;
    // The left side is tested first, so a button without neighbours also gets the settings icon.
    const juce::Image* icon = !joinedLeft ? &settingsIcon : !joinedRight ? &helpIcon : nullptr;
    // The area starts one pixel down and is one pixel shorter; the lower limit keeps a button of
    // height 0 from giving a negative height.
    if (icon != nullptr)
        drawHelpers.drawImageCentred (g, *icon,
                                      {0, 1, button.getWidth(), juce::jmax (button.getHeight() - 1, 0)});
}

juce::Image ProductInformationLookAndFeel::createSettingsIcon()
{
    constexpr int size = 28;
    constexpr int teeth = 8;
    constexpr float centre = size / 2.0f;
    // Tooth tips at radius 12, the rim between them at 9, the hole 4.5: a gear that fills the
    // square with a pixel of air around it.
    constexpr float tipRadius = 12.0f, rimRadius = 9.0f, holeRadius = 4.5f;
    // Half widths of a tooth in radians, narrower at the tip so the teeth taper. Eight teeth are
    // 0.785 apart, which leaves 0.785 - 0.48 = 0.305 of rim between two. A rim half angle above
    // 0.39 would make that arc run backwards.
    constexpr float rimHalfAngle = 0.24f, tipHalfAngle = 0.14f;

    juce::Path gear;
    for (int i = 0; i < teeth; ++i)
    {
        const float angle = juce::MathConstants<float>::twoPi * (float)i / teeth;
        // JUCE measures these angles clockwise from the top, as addCentredArc does, so the arcs
        // meet the tooth corners and the first tooth points up.
        const auto at = [&] (float a, float r)
        { return juce::Point<float> (centre, centre).getPointOnCircumference (r, a); };
        const auto p0 = at (angle - rimHalfAngle, rimRadius);
        if (i == 0)
            gear.startNewSubPath (p0);
        else
            gear.lineTo (p0);
        gear.lineTo (at (angle - tipHalfAngle, tipRadius));
        gear.lineTo (at (angle + tipHalfAngle, tipRadius));
        gear.lineTo (at (angle + rimHalfAngle, rimRadius));
        // The rim between this tooth and the next.
        gear.addCentredArc (centre, centre, rimRadius, rimRadius, 0.0f, angle + rimHalfAngle,
                            angle + juce::MathConstants<float>::twoPi / teeth - rimHalfAngle);
    }
    gear.closeSubPath();
    gear.addEllipse (centre - holeRadius, centre - holeRadius, 2.0f * holeRadius, 2.0f * holeRadius);
    // With the even-odd rule the circle inside the outline becomes a hole; with non-zero winding
    // it could be filled, depending on its direction.
    gear.setUsingNonZeroWinding (false);

    // The last argument clears the image, so everything outside the gear stays transparent.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillPath (gear);
    return image;
}

juce::Image ProductInformationLookAndFeel::createHelpIcon()
{
    constexpr int size = 28;
    // A hook of radius 5.5 round (14, 9.5) that turns down into the stem, and the dot below it.
    juce::Path hook;
    // Runs clockwise from just below the left end of the circle over the top to the lower right,
    // about (17.7, 13.6), from where the lines lead back to the middle.
    hook.addCentredArc (14.0f, 9.5f, 5.5f, 5.5f, 0.0f, -1.6f, 2.4f, true);
    hook.lineTo (14.0f, 16.0f);
    hook.lineTo (14.0f, 18.5f);

    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    // The rounded end reaches half the stroke width past the stem, to 18.5 + 1.75 = 20.25, which
    // leaves 0.75 px of gap above the dot at 21. A thicker stroke or longer stem would close it.
    g.strokePath (hook,
                  juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillEllipse (12.0f, 21.0f, 4.0f, 4.0f);
    return image;
}

// Factories ------------------------------------------------------------------------------------------

std::unique_ptr<ButtonLookAndFeel> createButtonLookAndFeel (const DrawHelpers& helpers)
{
    // The caller owns the result. A JUCE component does not take over its look and feel, so the
    // object must stay alive as long as a component uses it.
    return std::make_unique<ButtonLookAndFeel> (helpers);
}

std::unique_ptr<TextEditorLookAndFeel> createTextEditorLookAndFeel (const DrawHelpers& helpers)
{
    return std::make_unique<TextEditorLookAndFeel> (helpers, juce::String());
}

} // namespace ostrel
