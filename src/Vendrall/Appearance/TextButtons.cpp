/*
 * Draws text buttons straight from their toggle, hover and enabled states. The shared painters
 * look colours up on each paint, so a changed scheme shows at the next repaint. Paint methods work
 * from back to front: fill, inward shadows, then text, with the switch adding its knob last.
 * Fading under the pointer is not painted here but left to a component effect, which the buttons
 * install on themselves.
 */
#include "TextButtons.h"

#include "ButtonColourIds.h"
#include "HoverEffects.h"
#include "PaletteColourIds.h"

namespace ostrel::Vendrall::Appearance
{

namespace
{
constexpr float disabledAlpha = 0.7f;

// The false keeps the lookup from climbing to the parents' own colours. The look-and-feel asked
// may still be one set on a parent.
juce::Colour colourOf (const juce::Component& c, int id)
{
    return c.findColour (id, false);
}

/** A strip filled with a gradient from a colour at one line to transparent at another. */
void edgeGradient (juce::Graphics& g, juce::Colour colour, juce::Point<float> from, juce::Point<float> to,
                   juce::Rectangle<float> strip)
{
    // Fading to the same colour at alpha 0, not to another transparent colour, keeps the hue
    // constant along the gradient.
    g.setGradientFill (juce::ColourGradient (colour, from, colour.withAlpha (0.0f), to, false));
    g.fillRect (strip);
}

void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      bool ellipsis = true)
{
    g.drawText (text, area, juce::Justification::centred, ellipsis);
}
} // namespace

void paintButtonBackground (juce::Component& c, juce::Graphics& g, bool highlighted)
{
    g.setColour (colourOf (c, ButtonColours::buttonColourId));
    g.fillRect (c.getLocalBounds());
    // withAlpha replaces the colour's own alpha instead of scaling it, so the outline is equally
    // faint whatever alpha the scheme gives: 0.2 is 51 of 255.
    g.setColour (colourOf (c, Palette::activeColourId).withAlpha (highlighted ? 0.2f : 0.06f));
    g.drawRect (c.getLocalBounds(), 1);
}

void paintButtonText (juce::Button& button, juce::Graphics& g, const juce::Font& font, int colourId,
                      juce::Justification justification)
{
    g.setFont (font);
    g.setColour (colourOf (button, colourId));
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), justification, true);
}

void paintInwardShadow (juce::Rectangle<int> bounds, juce::Graphics& g)
{
    const auto r = bounds.toFloat();
    const juce::Colour shadow (0x33000000);
    // Black at 0x33 is 51 of 255, a fifth. For bounds (0, 0, 40, 20) the strips cover x 0 to 2, x
    // 38 to 40 and y 0 to 4; where they overlap in the top corners the shadow is darker.
    edgeGradient (g, shadow, {r.getX(), 0.0f}, {r.getX() + 2.0f, 0.0f}, r.withWidth (2.0f));
    edgeGradient (g, shadow, {r.getRight(), 0.0f}, {r.getRight() - 2.0f, 0.0f},
                  r.withLeft (r.getRight() - 2.0f));
    edgeGradient (g, shadow, {0.0f, r.getY()}, {0.0f, r.getY() + 4.0f}, r.withHeight (4.0f));
}

void paintInwardShadowFill (juce::Component& c, juce::Graphics& g)
{
    const auto fill = colourOf (c, Palette::toggledOnFillColourId);
    // With a fully transparent fill colour just the shadow is drawn, over whatever lies behind.
    if (fill.getAlpha() != 0)
    {
        g.setColour (fill);
        g.fillRect (c.getLocalBounds());
    }
    paintInwardShadow (c.getLocalBounds(), g);
}

void paintToggledOnBackground (juce::Graphics& g, juce::Component& c)
{
    g.setColour (colourOf (c, Palette::toggledOnBackgroundColourId));
    g.fillRect (c.getLocalBounds());
    g.setColour (colourOf (c, ButtonColours::toggledOnAccentColourId));
    g.fillRect (0, 0, 3, c.getHeight());
    // Drawn last, so its 2 px left strip darkens the 3 px accent bar too, leaving the bar's third
    // column clear of it.
    paintInwardShadow (c.getLocalBounds(), g);
}

// JUCE calls this on each change in the chain of parents, removal included, so install can run
// many times for one button.
void HoverEffectTextButton::parentHierarchyChanged()
{
    juce::TextButton::parentHierarchyChanged();
    HoverAndDisableStateEffectSetter::install (*this, true, buttonHoverAmount);
}

void BottomBarTextButton::paint (juce::Graphics& g)
{
    const bool on = getToggleState();
    auto colour = colourOf (*this, Palette::panelTextColourId);
    if (!on)
        colour = colour.withAlpha (0.5f);

    auto font = on ? juce::Font (24.0f) : juce::Font ("<Sans-Serif>", "Light", 16.0f);
    // The kerning factor is a proportion of the font height: -1.4 / 24 at height 24 tightens by
    // 1.4 px per character, -1.2 / 16 at height 16 by 1.2 px. Change a height and its divisor
    // together.
    font.setExtraKerningFactor (on ? -1.4f / 24.0f : -1.2f / 16.0f);

    g.setFont (font);
    g.setColour (colour);
    drawCentredText (g, getButtonText(), {0.5f, 0.5f, (float)getWidth(), (float)getHeight()});
}

void OverlayButton::paint (juce::Graphics& g)
{
    auto fill = colourOf (*this, ButtonColours::overlayButtonColourId);
    auto text = colourOf (*this, ButtonColours::overlayButtonTextColourId);
    if (!isEnabled())
    {
        // Multiplying keeps a translucent scheme colour in proportion: alpha 0.5 becomes 0.35,
        // where withAlpha would raise it to 0.7.
        fill = fill.withMultipliedAlpha (disabledAlpha);
        text = text.withMultipliedAlpha (disabledAlpha);
    }
    g.setColour (fill);
    g.fillRect (getLocalBounds());
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", 18.0f));
    g.setColour (text);
    drawCentredText (g, getButtonText(), getLocalBounds().toFloat());
}

void SettingsButton::paint (juce::Graphics& g)
{
    const bool on = getToggleState();
    // Hover reaches the painter just in the off state; a button that is on gets no brighter
    // outline.
    if (on)
        paintInwardShadowFill (*this, g);
    else
        paintButtonBackground (*this, g, isOver());

    paintButtonText (*this, g, juce::Font (15.0f, on ? juce::Font::bold : juce::Font::plain),
                     on ? Palette::activeColourId : Palette::dimTextColourId, juce::Justification::centred);
}

void SidebarTextButton::paint (juce::Graphics& g)
{
    const bool on = getToggleState();
    if (on)
        paintInwardShadowFill (*this, g);
    else
        paintButtonBackground (*this, g, isOver());

    // The casts give both branches the type int, as the ids come from two separate sets.
    paintButtonText (*this, g, font,
                     on ? int (Palette::activeColourId) : int (ButtonColours::offTextColourId),
                     juce::Justification::centred);
}

void SidebarTextButton::setFont (const juce::Font& newFont)
{
    font = newFont;
    // paint reads the font afresh, but nothing else here would trigger a redraw after the change.
    repaint();
}

void EditToolbarButton::paint (juce::Graphics& g)
{
    const bool on = getToggleState();
    const auto w = (float)getWidth(), h = (float)getHeight();
    if (on)
    {
        g.setColour (colourOf (*this, Palette::toggledOnFillColourId));
        g.fillRect (getLocalBounds());
        // The top shadow starts at 0x33, a fifth, and the side ones at 0x1a, about a tenth, so the
        // sides are fainter than those of paintInwardShadow.
        edgeGradient (g, juce::Colour (0x33000000), {0.0f, 0.0f}, {0.0f, 4.0f}, {0.0f, 0.0f, w, 4.0f});
        edgeGradient (g, juce::Colour (0x1a000000), {0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 0.0f, 2.0f, h});
        edgeGradient (g, juce::Colour (0x1a000000), {w - 2.0f, 0.0f}, {w, 0.0f}, {w - 2.0f, 0.0f, 2.0f, h});
    }

    g.setFont (juce::Font (on ? 18.0f : 13.0f));
    g.setColour (colourOf (*this, on ? Palette::activeColourId : Palette::textColourId));
    drawCentredText (g, getButtonText(), {0.5f, 0.5f, w, h});

    // Must come last: the half-transparent white washes out fill, shadows and text alike.
    if (!isEnabled())
        g.fillAll (juce::Colours::white.withAlpha (0.5f));
}

// Needs w >= h: at 10 x 20 the knob of a switch that is on would start at x = -10.
juce::Rectangle<int> SettingsToggleButton::knobBounds (int w, int h, bool on)
{
    return on ? juce::Rectangle<int> (w - h, 0, h, h) : juce::Rectangle<int> (0, 0, h, h);
}

// The part knobBounds leaves free, so both need the same arguments. At 60 x 20 and on, the label
// takes x 0 to 40 and the knob 40 to 60.
juce::Rectangle<int> SettingsToggleButton::labelBounds (int w, int h, bool on)
{
    return on ? juce::Rectangle<int> (0, 0, w - h, h) : juce::Rectangle<int> (h, 0, w - h, h);
}

void SettingsToggleButton::paint (juce::Graphics& g)
{
    const bool on = getToggleState();
    const int w = getWidth(), h = getHeight();

    if (on)
    {
        paintInwardShadowFill (*this, g);
    }
    else
    {
        // Shadows 5 px wide on (0, 0, w, h + 2): top, left and right twice, the bottom once.
        const juce::Rectangle<float> r (0.0f, 0.0f, (float)w, (float)h + 2.0f);
        // The casts select the withAlpha overload counting 0 to 255; the float one counts 0 to 1.
        // Two passes of 13 darken by about 10 %, two of 8 by about 6 %.
        const juce::Colour topBottom = juce::Colours::black.withAlpha ((juce::uint8)13);
        const juce::Colour sides = juce::Colours::black.withAlpha ((juce::uint8)8);
        for (int pass = 0; pass < 2; ++pass)
        {
            edgeGradient (g, topBottom, {0.0f, 0.0f}, {0.0f, 5.0f}, r.withHeight (5.0f));
            edgeGradient (g, sides, {0.0f, 0.0f}, {5.0f, 0.0f}, r.withWidth (5.0f));
            edgeGradient (g, sides, {r.getRight(), 0.0f}, {r.getRight() - 5.0f, 0.0f},
                          r.withLeft (r.getRight() - 5.0f));
        }
        // The strip ends 2 px below the button, so at height 20 it spans 17 to 22 and its darkest
        // part is clipped away.
        edgeGradient (g, topBottom, {0.0f, r.getBottom()}, {0.0f, r.getBottom() - 5.0f},
                      r.withTop (r.getBottom() - 5.0f));
    }

    g.setFont (juce::Font (15.0f, on ? juce::Font::bold : juce::Font::plain));
    g.setColour (colourOf (*this, on ? Palette::activeColourId : Palette::dimTextColourId));
    g.drawText (on ? "ON" : "OFF", labelBounds (w, h, on), juce::Justification::centred, true);

    const auto knob = knobBounds (w, h, on);
    // At 60 x 20 and on, the knob square (40, 0, 20, 20) shrinks to (42, 2, 16, 16). jmax stops
    // heights below 4 from giving negative sizes.
    const auto k =
        juce::Rectangle<int> (knob.getX() + 2, knob.getY() + 2, juce::jmax (0, knob.getWidth() - 4),
                              juce::jmax (0, knob.getHeight() - 4));
    juce::DropShadow (juce::Colours::black.withAlpha (0.2f), 4, {0, 2}).drawForRectangle (g, k);

    // Half a pixel inside k, so the fill's partly covered edge pixels end up under the outline
    // drawn afterwards.
    const juce::Rectangle<float> inner ((float)k.getX() + 0.5f, (float)k.getY() + 0.5f,
                                        (float)juce::jmax (0, k.getWidth() - 1),
                                        (float)juce::jmax (0, k.getHeight() - 1));
    const auto top = on ? juce::Colours::white : colourOf (*this, ButtonColours::settingsToggleTopColourId);
    const auto bottom =
        on ? juce::Colour (0xfff0f0f0) : colourOf (*this, ButtonColours::settingsToggleBottomColourId);
    // The gradient spans the button's height, not the knob's: at height 20 the fill from 2.5 to
    // 17.5 shows its range from 12.5 % to 87.5 %.
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float)h, false));
    g.fillRect (inner);

    g.setColour (colourOf (*this, ButtonColours::settingsToggleOutlineColourId));
    g.drawRect (k, 1);
    // Unlike on SettingsButton, the hover outline is drawn in both states.
    g.setColour (colourOf (*this, Palette::activeColourId).withAlpha (isOver() ? 0.2f : 0.06f));
    g.drawRect (getLocalBounds(), 1);
}

// Not a HoverEffectTextButton, so it installs the effect itself, once and before it has a parent.
InwardShadowTextButton::InwardShadowTextButton() : juce::TextButton (juce::String())
{
    HoverAndDisableStateEffectSetter::install (*this, true, buttonHoverAmount);
}

void InwardShadowTextButton::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void InwardShadowTextButton::paint (juce::Graphics& g)
{
    const bool on = getToggleState();
    if (on)
    {
        // isColourSpecified sees just colours set on this button. Asking findColour alone would
        // return the look-and-feel's stock colour for this id and never reach the palette.
        g.setColour (isColourSpecified (juce::TextButton::buttonOnColourId)
                         ? findColour (juce::TextButton::buttonOnColourId)
                         : colourOf (*this, Palette::toggledOnFillColourId));
        g.fillRect (getLocalBounds());
        paintInwardShadow (getLocalBounds(), g);
    }
    else
    {
        paintButtonBackground (*this, g, isEnabled() && isShowing() && isOver());
        g.setColour (colourOf (*this, Palette::inactiveColourId));
        // A second outline, directly inside the one paintButtonBackground drew.
        g.drawRect (1, 1, getWidth() - 2, getHeight() - 2, 1);
    }

    // The same precedence for the text, but choosing an id rather than a colour: paintButtonText
    // looks it up and finds the button's own colour first.
    const int ownId = on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    const int colourId = isColourSpecified (ownId)
                             ? ownId
                             : (on ? int (Palette::activeColourId) : int (ButtonColours::offTextColourId));
    paintButtonText (*this, g, font, colourId, juce::Justification::centred);
}

FocusOnButton::FocusOnButton() : juce::Button ("ON") {}

juce::Rectangle<int> FocusOnButton::innerBounds (int w, int h)
{
    return {2, 2, juce::jmax (0, w - 4), juce::jmax (0, h - 4)};
}

// Ignores both mouse flags, so hovering and pressing change nothing in the drawing. The text is
// fixed as well: setButtonText does not alter it.
void FocusOnButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto r = innerBounds (getWidth(), getHeight());
    if (getToggleState())
    {
        g.setColour (colourOf (*this, ButtonColours::focusOnColourId));
        g.fillRect (r);
        {
            // An inner shadow: the shadow of a frame around r, seen through r.
            juce::Graphics::ScopedSaveState state (g);
            // Without the clip the shadow would spill over the 2 px margin around r.
            g.reduceClipRegion (r);
            juce::Path frame;
            frame.addRectangle (r);
            frame.addRectangle (r.expanded (10));
            // Even-odd filling turns r into a hole in the larger rectangle; with non-zero winding
            // the two would merge into one solid block. The 10 px border exceeds the shadow's
            // radius of 8 plus its offset of 1, keeping the frame's outer rim from showing inside
            // r.
            frame.setUsingNonZeroWinding (false);
            juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 8, {0, 1}).drawForPath (g, frame);
        }
        // The clip is restored by now. The font derives from the one current in g, 2 higher and
        // bold, while the off state uses that font unchanged.
        const auto font = g.getCurrentFont();
        g.setFont (font.withHeight (font.getHeight() + 2.0f).boldened());
        g.setColour (colourOf (*this, ButtonColours::focusOnTextColourId));
        g.drawText ("ON", r, juce::Justification::centred, false);
    }
    else
    {
        g.setColour (colourOf (*this, ButtonColours::focusOnOutlineColourId));
        g.drawRect (r, 1);
        // Takes the outline's colour, which is still set.
        g.drawText ("ON", r, juce::Justification::centred, false);
    }
}

} // namespace ostrel::Vendrall::Appearance
