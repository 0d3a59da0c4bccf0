/*
 * Draws the boxes, shadows, outlines, arrows and centred images that widget looks are made of.
 * Colours and sizes come from the current entry of a stack of configurations; the code here keeps
 * at least one entry on it, because pushing copies the last one unchecked. A box is built as a
 * path first, then filled, shaded and outlined in that order, so that the outline lies on top.
 */
#include "DrawHelpers.h"

namespace ostrel
{

namespace
{
const juce::Colour darkShadow (0xff171817);

bool connected (int edges, int flag)
{
    return (edges & flag) != 0;
}
} // namespace

DrawHelpers::Configuration DrawHelpers::Configuration::standard()
{
    // Only the enabled style is set here. Its fill is transparent, so a box shows what lies
    // beneath it until a fill colour is chosen.
    Configuration c;
    auto& s = c.enabledStyle;
    s.fillColour = juce::Colour (0x00000000);
    s.topShadowColour = darkShadow.withAlpha (0.8f);
    s.sideShadowColour = darkShadow.withAlpha (0.2f);
    s.outlineColour = juce::Colour (0xff666666);
    s.outlineOverColour = juce::Colour (0xffa5a5a5);
    s.outlineDownColour = juce::Colour (0xfff1f1f1);
    s.cornerRadius = 4.0f;
    s.shadowSize = 5.0f;
    s.outlineThickness = 1.0f;
    return c;
}

// Changes made during this object's life go to a copied configuration and vanish with it, also on
// an early return. The destructor drops whatever entry is last, so pushes and pops in between must
// balance.
DrawHelpers::ScopedConfiguration::ScopedConfiguration (DrawHelpers& h) : helpers (h)
{
    helpers.pushConfiguration();
}

DrawHelpers::ScopedConfiguration::~ScopedConfiguration()
{
    helpers.popConfiguration();
}

DrawHelpers::DrawHelpers (const Configuration& configuration) : stack{configuration} {}

DrawHelpers::DrawHelpers (std::deque<Configuration> stackIn) : stack (std::move (stackIn))
{
    // An empty stack would leave nothing to draw with or to copy from.
    if (stack.empty())
        stack.push_back (Configuration::standard());
}

void DrawHelpers::pushConfiguration()
{
    stack.push_back (stack.back());
}

void DrawHelpers::popConfiguration()
{
    // The last entry stays, so one pop too many has no effect.
    if (stack.size() > 1)
        stack.pop_back();
}

juce::Path DrawHelpers::createBoxPath (juce::Rectangle<int> bounds, int edges, bool enabled) const
{
    using Flags = juce::Button::ConnectedEdgeFlags;
    const bool left = connected (edges, Flags::ConnectedOnLeft),
               right = connected (edges, Flags::ConnectedOnRight),
               top = connected (edges, Flags::ConnectedOnTop),
               bottom = connected (edges, Flags::ConnectedOnBottom);
    const float radius = getCurrentConfiguration().style (enabled).cornerRadius;
    const auto r = bounds.toFloat();
    juce::Path path;
    // A corner is round only if neither of its two edges is connected. With ConnectedOnBottom
    // alone, both bottom corners turn square and both top ones stay round.
    path.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, !(left || top),
                              !(right || top), !(left || bottom), !(right || bottom));
    return path;
}

void DrawHelpers::drawBox (juce::Graphics& g, juce::Rectangle<int> bounds, bool isDown, bool isOver,
                           bool enabled, int edges) const
{
    using Flags = juce::Button::ConnectedEdgeFlags;
    const auto path = createBoxPath (bounds, edges, enabled);
    g.setColour (getCurrentConfiguration().style (enabled).fillColour);
    g.fillPath (path);

    // A connected edge gets no shadow, so that joined boxes look like one surface. The bottom edge
    // gets none in either case.
    if (!connected (edges, Flags::ConnectedOnTop))
        drawEdgeShadow (g, path, juce::Justification::top, enabled);
    if (!connected (edges, Flags::ConnectedOnLeft))
        drawEdgeShadow (g, path, juce::Justification::left, enabled);
    if (!connected (edges, Flags::ConnectedOnRight))
        drawEdgeShadow (g, path, juce::Justification::right, enabled);

    drawOutline (g, path, isDown, isOver, enabled);
}

void DrawHelpers::drawEdgeShadow (juce::Graphics& g, const juce::Path& path, int edge, bool enabled) const
{
    const auto& style = getCurrentConfiguration().style (enabled);
    const auto b = path.getBounds();
    const float s = style.shadowSize;
    const bool side = edge == juce::Justification::left || edge == juce::Justification::right;
    const auto colour = side ? style.sideShadowColour : style.topShadowColour;

    // Each gradient starts at the path's own edge, so a box anywhere gets the shadow a box at the
    // origin gets.
    juce::Point<float> from, to;
    // The gradient runs inwards from the edge: with a right edge at x = 100 and a shadow size of 5
    // it goes from 100 to 95.
    switch (edge)
    {
    case juce::Justification::left:
        from = {b.getX(), 0.0f}, to = {b.getX() + s, 0.0f};
        break;
    case juce::Justification::right:
        from = {b.getRight(), 0.0f}, to = {b.getRight() - s, 0.0f};
        break;
    case juce::Justification::top:
        from = {0.0f, b.getY()}, to = {0.0f, b.getY() + s};
        break;
    case juce::Justification::bottom:
        from = {0.0f, b.getBottom()}, to = {0.0f, b.getBottom() - s};
        break;
    default:
        return;
    }
    if (from == to)
        return; // no depth, no shadow
    g.setGradientFill (juce::ColourGradient (colour, from, juce::Colours::transparentBlack, to, false));
    // The whole path is filled, but past the gradient's end the colour is transparent, so only the
    // strip along the edge darkens.
    g.fillPath (path);
}

void DrawHelpers::drawShadows (juce::Graphics& g, const juce::Path& path, bool enabled) const
{
    drawEdgeShadow (g, path, juce::Justification::top, enabled);
    drawEdgeShadow (g, path, juce::Justification::left, enabled);
    drawEdgeShadow (g, path, juce::Justification::right, enabled);
}

// Shrinks the path by one pixel and moves it by half a pixel, so that a one-pixel stroke fills
// whole pixels inside the bounds. A box 160 wide at x = 0 gets its line from 0.5 to 159.5,
// covering the columns 0 to 159.
juce::AffineTransform DrawHelpers::outlineTransform (const juce::Path& path)
{
    const auto b = path.getBounds();
    const float w = juce::jmax (b.getWidth() - 1.0f, 0.0f), h = juce::jmax (b.getHeight() - 1.0f, 0.0f);
    // An empty width or height keeps the scale at 1 instead of dividing by zero.
    const float sx = b.getWidth() > 0.0f ? w / b.getWidth() : 1.0f;
    const float sy = b.getHeight() > 0.0f ? h / b.getHeight() : 1.0f;
    return juce::AffineTransform::translation (-b.getX(), -b.getY())
        .scaled (sx, sy)
        .translated (b.getX() + 0.5f, b.getY() + 0.5f);
}

void DrawHelpers::drawOutline (juce::Graphics& g, const juce::Path& path, bool isDown, bool isOver,
                               bool enabled) const
{
    const auto& style = getCurrentConfiguration().style (enabled);
    // Down wins over over when both are set.
    g.setColour (isDown ? style.outlineDownColour : (isOver ? style.outlineOverColour : style.outlineColour));
    // The transform moves the path's points before they are stroked, so the line keeps its full
    // thickness.
    g.strokePath (path,
                  juce::PathStrokeType (style.outlineThickness, juce::PathStrokeType::mitered,
                                        juce::PathStrokeType::butt),
                  outlineTransform (path));
}

void DrawHelpers::drawArrow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float scale,
                             float height, bool pointDown) const
{
    juce::Path arrow;
    // The triangle is one unit wide with its tip on top, so height sets its proportions and not
    // its size in pixels.
    arrow.addTriangle (0.5f, 0.0f, 0.0f, height, 1.0f, height);
    if (pointDown)
        arrow.applyTransform (juce::AffineTransform::verticalFlip (height));
    arrow.applyTransform (arrow.getTransformToScaleToFit (area, true, juce::Justification::centred));
    const auto centre = arrow.getBounds().getCentre();
    // Scaling about the arrow's own centre keeps it in the middle of the area: a scale of 0.5
    // halves it in place.
    arrow.applyTransform (juce::AffineTransform::scale (scale, scale, centre.x, centre.y));
    g.setColour (colour);
    g.fillPath (arrow);
}

juce::Rectangle<int> DrawHelpers::fittedImageBounds (juce::Rectangle<int> imageBounds,
                                                     juce::Rectangle<int> area)
{
    int w = imageBounds.getWidth(), h = imageBounds.getHeight();
    // Halves both sides until the image fits and never enlarges it: 100 × 60 in an area of 30 × 30
    // becomes 50 × 30, then 25 × 15, placed at (3, 8). The second condition ends the loop at 0 × 0
    // if the area's size is negative.
    while ((w > area.getWidth() || h > area.getHeight()) && (w > 0 || h > 0))
        w /= 2, h /= 2;
    return {area.getX() + area.getWidth() / 2 - w / 2, area.getY() + area.getHeight() / 2 - h / 2, w, h};
}

void DrawHelpers::drawImageCentred (juce::Graphics& g, const juce::Image& image,
                                    juce::Rectangle<int> area) const
{
    if (!image.isValid())
        return;
    const auto r = fittedImageBounds (image.getBounds(), area);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The final true uses the image's alpha as a mask for the current colour, so the caller must
    // set that colour first.
    g.drawImageWithin (image, r.getX(), r.getY(), r.getWidth(), r.getHeight(),
                       juce::RectanglePlacement::centred, true);
}

void drawInnerShadow (juce::Graphics& g, const juce::Path& path, const juce::DropShadow& shadow)
{
    const juce::Graphics::ScopedSaveState saved (g);
    const auto b = path.getBounds();
    juce::Path outer (path);
    outer.addRectangle (b.getX() - 10.0f, b.getY() - 10.0f, juce::jmax (b.getWidth() + 20.0f, 0.0f),
                        juce::jmax (b.getHeight() + 20.0f, 0.0f));
    // Even-odd filling turns the path into a hole in the larger rectangle. The shadow of that
    // frame falls into the hole, and the clip to the path keeps just this inner part.
    outer.setUsingNonZeroWinding (false);
    g.reduceClipRegion (path);
    shadow.drawForPath (g, outer);
}

} // namespace ostrel
