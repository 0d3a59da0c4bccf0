/*
 * Draws toggle buttons in several styles from state kept on the button itself. ToggleButton stores
 * a plain painter function, and paintButton hands it the button on each repaint. The painter wraps
 * the button in a Look, which resolves colours, numbers and fonts from the colour ids and
 * properties, works out its geometry from the current size, and passes boxes to drawRoundedBox and
 * fitted labels to createFittedTextPath. The style functions and setTexts write the same ids and
 * properties, so a restyled button needs no other link to its painter.
 */
#include "ToggleButtonStyles.h"

#include <ui/core/ToolkitIdentifiers.h>
#include <ui/lookandfeel/OstLookAndFeel.h>

namespace ostrel
{

namespace
{
// Judges solid colours only: a gradient or image fill counts as visible even if all of it is
// transparent.
bool isInvisible (const juce::FillType& fill)
{
    return fill.isColour() && fill.colour.isTransparent();
}

/** Halves to the even neighbour, as the toolkit rounds sizes. */
int roundHalfEven (float value)
{
    // Relies on the default floating-point rounding mode, where ties go to even: 2.5 gives 2, 3.5
    // gives 4.
    return (int)std::nearbyint (value);
}
} // namespace

void strokeInsetOutline (juce::Graphics& g, const juce::Path& path, float thickness)
{
    const auto b = path.getBounds();
    // A one-pixel stroke is centred on its path, so the half-pixel inset makes it cover whole
    // pixels. Bounds from 0 to 60 become 0.5 to 59.5, and the stroke fills columns 0 and 59. Sides
    // shorter than one pixel collapse to zero instead of going negative.
    const juce::Rectangle<float> target (b.getX() + 0.5f, b.getY() + 0.5f,
                                         juce::jmax (0.0f, b.getWidth() - 1.0f),
                                         juce::jmax (0.0f, b.getHeight() - 1.0f));
    // A flat path has a zero side; the factor 1 avoids dividing by it.
    const float sx = b.getWidth() > 0.0f ? target.getWidth() / b.getWidth() : 1.0f;
    const float sy = b.getHeight() > 0.0f ? target.getHeight() / b.getHeight() : 1.0f;
    // The path moves to the origin first because scaling works about the origin; otherwise its
    // offset would be scaled too. The transform is applied before stroking, so the line keeps its
    // full thickness.
    const auto transform = juce::AffineTransform::translation (-b.getX(), -b.getY())
                               .scaled (sx, sy)
                               .translated (target.getX(), target.getY());
    g.strokePath (path,
                  juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                  transform);
}

void drawRoundedBox (juce::Graphics& g, juce::Rectangle<float> area, float radius, float thickness,
                     const juce::FillType& body, const juce::FillType& outline, float shadowWidth,
                     juce::Colour shadowColour)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    juce::Path path;
    // The radius may arrive negative: drawKnob subtracts 2 from a radius that is 0 when the
    // property is absent.
    path.addRoundedRectangle (area, juce::jmax (0.0f, radius));

    if (!isInvisible (body))
    {
        g.setFillType (body);
        g.fillPath (path);
    }

    if (shadowWidth > 0.0f && !shadowColour.isTransparent())
    {
        // Each shadow starts at the box's own edge, wherever the box lies.
        const auto b = path.getBounds();
        // Keeps the shadow's red, green and blue, so the fade changes only the alpha.
        const auto clear = shadowColour.withAlpha ((juce::uint8)0);
        // The side shadows have half the top shadow's alpha: 255 / 2 = 127.5 rounds to 128.
        const auto side = shadowColour.withAlpha (
            (juce::uint8)juce::jmin (255, roundHalfEven (shadowColour.getAlpha() / 2.0f)));
        // The whole path is filled, yet only the first shadowWidth pixels darken, because past its
        // end the gradient stays at the transparent colour. Filling the path also keeps the shadow
        // inside the rounded corners.
        g.setGradientFill (
            juce::ColourGradient (shadowColour, 0.0f, b.getY(), clear, 0.0f, b.getY() + shadowWidth, false));
        g.fillPath (path);
        g.setGradientFill (juce::ColourGradient (side, b.getX(), 0.0f, clear.withAlpha ((juce::uint8)0),
                                                 b.getX() + shadowWidth, 0.0f, false));
        g.fillPath (path);
        // Runs leftwards from the right edge. In a box narrower than twice shadowWidth the two
        // side shadows overlap and add up.
        g.setGradientFill (
            juce::ColourGradient (side, b.getRight(), 0.0f, clear, b.getRight() - shadowWidth, 0.0f, false));
        g.fillPath (path);
    }

    // Drawn last so that the shadows don't darken the outline. Passing the same fill twice, as
    // drawKnob does, leaves the outline out.
    if (thickness > 0.0f && outline != body)
    {
        g.setFillType (outline);
        strokeInsetOutline (g, path, thickness);
    }
}

juce::Path createFittedTextPath (const juce::String& text, const juce::Font& font,
                                 juce::Rectangle<float> area, int flags)
{
    juce::GlyphArrangement glyphs;
    // The baseline lies at y = 0, so the outlines mostly have negative y; the final translation
    // makes up for that.
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    // Empty text or text of spaces alone has no outlines, hence no bounds to fit or align.
    if (path.isEmpty())
        return path;

    auto b = path.getBounds();
    // The larger overshoot decides, so both sides fit after one uniform scale. Text of 80 x 20 in
    // an area of 40 x 30 gives 2 and 0.67; dividing by 2 makes it 40 x 10. A side without length
    // contributes 0 to avoid a division by zero.
    const float ratio = juce::jmax (area.getWidth() > 0.0f ? b.getWidth() / area.getWidth() : 0.0f,
                                    area.getHeight() > 0.0f ? b.getHeight() / area.getHeight() : 0.0f);
    if (ratio > 1.0f)
    {
        path.applyTransform (juce::AffineTransform::scale (1.0f / ratio));
        // Scaling about the origin moves the outlines as well, so the placement below needs fresh
        // bounds.
        b = path.getBounds();
    }
    else if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
    {
        return {}; // no room at all
    }

    // Centring is the default on each axis; the flags then replace x or y independently.
    float x = area.getCentreX() - b.getWidth() / 2.0f, y = area.getCentreY() - b.getHeight() / 2.0f;
    if ((flags & juce::Justification::right) != 0)
        x = area.getRight() - b.getWidth();
    else if ((flags & juce::Justification::left) != 0)
        x = area.getX();
    if ((flags & juce::Justification::bottom) != 0)
        y = area.getBottom() - b.getHeight();
    else if ((flags & juce::Justification::top) != 0)
        y = area.getY();
    // Subtracting the bounds' own corner aligns the visible glyph shapes, not the font's ascent or
    // side bearings.
    path.applyTransform (juce::AffineTransform::translation (x - b.getX(), y - b.getY()));
    return path;
}

namespace Components
{

// The on text also becomes the component's name. Later setTexts calls change the properties but
// leave that name as it was.
ToggleButton::ToggleButton (PaintFunction paint, const juce::String& onText, const juce::String& offText)
    : juce::Button (onText), paintFunction (paint)
{
    setClickingTogglesState (true);
    setTexts (onText, offText);
}

void ToggleButton::setTexts (const juce::String& onText, const juce::String& offText)
{
    // Kept as properties because the painters receive a plain juce::Button and can read them
    // without knowing this class.
    getProperties().set (ToggleButtonProperties::onText, onText);
    getProperties().set (ToggleButtonProperties::offText, offText);
    // Changing a property doesn't redraw the component by itself.
    repaint();
}

// The hover and pressed flags are dropped; a painter that needs hovering asks the button, as
// paintPushToggle does.
void ToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (paintFunction != nullptr)
        paintFunction (g, *this);
}

namespace
{
using namespace ToggleColourIds;

// A snapshot for one paint call: toggle and enabled state are read once at construction, so all
// parts drawn agree. It holds a reference and must not outlive the button.
struct Look
{
    explicit Look (juce::Button& b) : button (b), on (b.getToggleState()), enabled (b.isEnabled()) {}

    juce::Colour colour (const juce::Array<int>& ids, juce::Colour fallback) const
    {
        const auto c = findColourFromIds (&button, ids, fallback);
        // Dimming comes after the lookup, so fallback colours are halved for a disabled button
        // too.
        return enabled ? c : c.withMultipliedBrightness (0.5f);
    }
    /** On: the on id, then the any-state id; off: the off id, the on id, then the any-state id. */
    juce::Colour stateColour (int any, int onId, int offId, juce::Colour fallback) const
    {
        return on ? colour ({onId, any}, fallback) : colour ({offId, onId, any}, fallback);
    }
    juce::Colour text (juce::Colour fallback) const
    {
        return stateColour (ToggleColourIds::text, textOn, textOff, fallback);
    }
    juce::Colour body() const
    {
        return stateColour (ToggleColourIds::body, bodyOn, bodyOff, juce::Colour (0x00ffffff));
    }
    juce::Colour outline() const
    {
        return stateColour (ToggleColourIds::outline, outlineOn, outlineOff, juce::Colour (0xff9c9c9c));
    }
    juce::Colour shadow() const
    {
        return stateColour (ToggleColourIds::shadow, shadowOn, shadowOff, juce::Colour (0xff171817));
    }
    // The on state looks only at the any id, and the off state tries its own id first. A style
    // that sets one knob colour therefore gets it in both states.
    juce::Colour knob (int any, int off) const
    {
        return on ? colour ({any}, juce::Colours::white) : colour ({off, any}, juce::Colours::white);
    }

    // An absent property reads as 0, meaning square corners or no shadow. The int conversion drops
    // fractions: 4.7 becomes 4.
    float number (const juce::Identifier& id) const { return (float)(int)button.getProperties()[id]; }
    juce::String string (const juce::Identifier& id) const { return button.getProperties()[id].toString(); }
    float radius() const { return number (ToggleButtonProperties::roundedOutlineCornerRadius); }
    float shadowWidth() const { return number (ToggleButtonProperties::shadowWidth); }
    juce::Font font (float height) const
    {
        auto name = string (ToggleButtonProperties::fontName);
        if (name.isEmpty())
            name = juce::Font::getDefaultSansSerifFontName();
        return juce::Font (name, string (ToggleButtonProperties::fontTypefaceName), height);
    }

    juce::Button& button;
    bool on, enabled;
};

void drawTrack (juce::Graphics& g, const Look& look, juce::Rectangle<float> r)
{
    drawRoundedBox (g, r, look.radius(), 1.0f, look.body(), look.outline(), look.shadowWidth(),
                    look.shadow());
}

// The knob sits 2 pixels inside the track, so its radius is 2 smaller to keep the corners
// parallel: 4 becomes 2.
void drawKnob (juce::Graphics& g, const Look& look, juce::Rectangle<float> r, juce::Colour colour)
{
    drawRoundedBox (g, r, look.radius() - 2.0f, 1.0f, colour, colour, 0.0f, {});
}
} // namespace

void paintSwitch (juce::Graphics& g, juce::Button& button)
{
    const Look look (button);
    const float w = (float)button.getWidth(), h = (float)button.getHeight();
    // Worked through for 60 x 30: the track is 12 wide, inner is 26, the knob is 10 high (10.4
    // rounded) and 8 wide. It spans y 2 to 12 when on and 18 to 28 when off.
    const float track = juce::jmin (w, 0.4f * h);
    drawTrack (g, look, {0.0f, 0.0f, track, h});

    const float inner = juce::jmax (0.0f, h - 4.0f);
    const float knob = juce::jmin (inner, (float)roundHalfEven (0.4f * inner));
    const float knobWidth = juce::jmax (0.0f, track - 4.0f);
    drawKnob (g, look, {2.0f, look.on ? 2.0f : inner + 2.0f - knob, knobWidth, knob},
              look.knob (switchKnob, switchKnobOff));

    // Labels appear only if the space beside the track is wider than the button is high. Both are
    // drawn in either state, and the knob stands at the end next to the current one.
    if (w - track > h)
    {
        g.setColour (look.text (juce::Colours::white));
        const auto font = look.font (0.5f * h);
        const float gap = juce::jmin (w - track, 5.0f);
        // Each label gets two fifths of the height, leaving the middle fifth empty between them.
        const float x = track + gap, width = w - track - gap, band = juce::jmax (0.0f, h - 0.6f * h);
        g.fillPath (createFittedTextPath (look.string (ToggleButtonProperties::onText), font,
                                          {x, 0.0f, width, band}, juce::Justification::topLeft));
        g.fillPath (createFittedTextPath (look.string (ToggleButtonProperties::offText), font,
                                          {x, 0.6f * h, width, band}, juce::Justification::bottomLeft));
    }
}

void paintPushToggle (juce::Graphics& g, juce::Button& button)
{
    const Look look (button);
    const float w = (float)button.getWidth(), h = (float)button.getHeight();
    // Hover colours fall back to the normal ones of the same state, so a style without hover ids
    // looks the same under the pointer.
    const auto outline =
        button.isMouseOver (false)
            ? (look.on ? look.colour ({outlineOverOn, outlineOn, ToggleColourIds::outline},
                                      juce::Colour (0xff9c9c9c))
                       : look.colour ({outlineOverOff, outlineOff, outlineOn, ToggleColourIds::outline},
                                      juce::Colour (0xff9c9c9c)))
            : look.outline();
    drawRoundedBox (g, {0.0f, 0.0f, w, h}, look.radius(), 1.0f, look.body(), outline, look.shadowWidth(),
                    look.shadow());

    const auto text =
        look.string (look.on ? ToggleButtonProperties::onText : ToggleButtonProperties::offText);
    if (text.isNotEmpty())
    {
        g.setColour (look.text (juce::Colours::white));
        g.setFont (look.font (0.5f * h));
        // Text that is too long ends in an ellipsis here; it isn't shrunk as in the switch
        // painters.
        g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, true);
    }
}

void paintLabelledSwitch (juce::Graphics& g, juce::Button& button)
{
    const Look look (button);
    const float w = (float)button.getWidth(), h = (float)button.getHeight();
    const auto onText = look.string (ToggleButtonProperties::onText);
    const auto offText = look.string (ToggleButtonProperties::offText);

    // x0 and span describe the strip still free for the track; each label present cuts its share
    // off one end.
    float x0 = 0.0f, span = w;
    if (onText.isNotEmpty() || offText.isNotEmpty())
    {
        g.setColour (look.text (juce::Colour (0xffa5d2ff)));
        const auto font = look.font (0.8f * h);
        // At a width of 110, 27.5 rounds to 28. Two labels then leave 54, and the track takes the
        // middle 80 percent: 43.2 wide from x = 33.4.
        const float label = (float)roundHalfEven (0.25f * w);
        if (offText.isNotEmpty())
        {
            const float lw = juce::jmin (w, label);
            g.fillPath (
                createFittedTextPath (offText, font, {0.0f, 0.0f, lw, h}, juce::Justification::centredRight));
            x0 = lw;
            span = w - lw;
        }
        if (onText.isNotEmpty())
        {
            const float lw = juce::jmin (span, label);
            g.fillPath (createFittedTextPath (onText, font, {x0 + span - lw, 0.0f, lw, h},
                                              juce::Justification::centredLeft));
            span -= lw;
        }
    }

    const juce::Rectangle<float> track (x0 + 0.1f * span, 0.2f * h, juce::jmax (0.0f, 0.8f * span),
                                        juce::jmax (0.0f, 0.6f * h));
    drawTrack (g, look, track);

    // Leaves 2 pixels at both ends. At 60 x 30 without labels the track runs from 6 to 54, room is
    // 44 and the knob 18 wide, starting at 34 when on and at 8 when off.
    const float room = juce::jmax (0.0f, track.getWidth() - 4.0f);
    const float knob = juce::jmin (room, (float)roundHalfEven (0.4f * room));
    const float knobX = look.on ? track.getX() + 2.0f + room - knob : track.getX() + 2.0f;
    drawKnob (g, look, {knobX, track.getY() + 2.0f, knob, juce::jmax (0.0f, track.getHeight() - 4.0f)},
              look.knob (labelledKnob, labelledKnobOff));
}

namespace
{
// Both values are whole numbers because Look::number cuts off fractions.
void setCommonProperties (juce::Component& c)
{
    c.getProperties().set (ToggleButtonProperties::shadowWidth, 5.0);
    c.getProperties().set (ToggleButtonProperties::roundedOutlineCornerRadius, 4.0);
}
} // namespace

// Sets only any-state ids, so a caller can still override one state through its own id, such as
// textOff. Returns its argument to allow chaining.
juce::Component& applySwitchStyle (juce::Component& c)
{
    c.setColour (ToggleColourIds::body, juce::Colour (0x00ffffff));
    c.setColour (ToggleColourIds::outline, juce::Colour (0xffffffff));
    c.setColour (ToggleColourIds::text, juce::Colour (0xffffffff));
    c.setColour (ToggleColourIds::shadow, juce::Colour (0xff171817));
    c.setColour (switchKnob, juce::Colour (0xffffffff));
    setCommonProperties (c);
    return c;
}

// Uses separate on and off ids, since this style shows its state by brightness alone: lighter
// outline and text when on, greyer when off.
juce::Component& applyPushStyle (juce::Component& c)
{
    c.setColour (ToggleColourIds::body, juce::Colour (0x00000000));
    c.setColour (outlineOn, juce::Colour (0xfff1f1f1));
    c.setColour (outlineOff, juce::Colour (0xff666666));
    c.setColour (outlineOverOn, juce::Colour (0xffacacac));
    c.setColour (outlineOverOff, juce::Colour (0xff919191));
    c.setColour (ToggleColourIds::shadow, juce::Colour (0xff171817));
    c.setColour (textOn, juce::Colour (0xfff1f1f1));
    c.setColour (textOff, juce::Colour (0xff666666));
    setCommonProperties (c);
    return c;
}

std::unique_ptr<ToggleButton> createSwitchToggleButton (const juce::String& onText,
                                                        const juce::String& offText)
{
    // The style is applied after construction, so colours the caller sets on the returned button
    // replace it.
    auto button = std::make_unique<ToggleButton> (&paintSwitch, onText, offText);
    applySwitchStyle (*button);
    return button;
}

std::unique_ptr<ToggleButton> createPushToggleButton (const juce::String& onText, const juce::String& offText)
{
    auto button = std::make_unique<ToggleButton> (&paintPushToggle, onText, offText);
    applyPushStyle (*button);
    return button;
}

} // namespace Components
} // namespace ostrel
