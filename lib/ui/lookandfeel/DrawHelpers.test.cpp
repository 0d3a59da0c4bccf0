/*
 * Checks the box, shadow, outline, arrow and image-mask drawing by rendering into small
 * transparent images and reading single pixels back. A test usually builds a helper object, draws
 * through a juce::Graphics that lives in an inner block, and probes pixels chosen to lie just
 * inside or just outside the expected shape. Path and placement calculations are compared as
 * geometry, without rendering. One test follows the configuration stack through nested scopes and
 * surplus pops, since the drawing calls read their style from the top of that stack.
 */
#include "DrawHelpers.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::DrawHelpers;
using Flags = juce::Button::ConnectedEdgeFlags;

juce::Image canvas (int w, int h)
{
    // The last argument clears the image, so an alpha of 0 in a later check means that nothing was
    // painted there.
    return juce::Image (juce::Image::ARGB, w, h, true);
}

struct DrawingHelpers : GuiTest
{
    /** Only the shadows show: red from top and bottom, blue from the sides. */
    static DrawHelpers shadowsOnly()
    {
        // A default style has fully transparent fill and outline colours. With just the two shadow
        // colours set, the red channel shows the top shadow and the blue channel the side shadows.
        DrawHelpers::Configuration c;
        c.enabledStyle.topShadowColour = juce::Colours::red;
        c.enabledStyle.sideShadowColour = juce::Colours::blue;
        c.enabledStyle.shadowSize = 5.0f;
        c.enabledStyle.cornerRadius = 0.0f;
        return DrawHelpers (c);
    }
};

TEST_F (DrawingHelpers, ACornerIsRoundedOnlyWhenNeitherOfItsEdgesIsConnected)
{
    const DrawHelpers helpers;
    const juce::Rectangle<int> bounds (10, 20, 40, 30);
    // The four edge flags are separate bits, so 0 to 15 covers each combination of connected
    // edges.
    for (int edges = 0; edges < 16; ++edges)
    {
        const auto path = helpers.createBoxPath (bounds, edges, true);
        const bool left = edges & Flags::ConnectedOnLeft, right = edges & Flags::ConnectedOnRight,
                   top = edges & Flags::ConnectedOnTop, bottom = edges & Flags::ConnectedOnBottom;
        struct Corner
        {
            juce::Point<float> inside;
            bool square;
        };
        // Half a pixel in from each corner: inside the box only when that corner is square.
        const Corner corners[]{{{10.5f, 20.5f}, left || top},
                               {{49.5f, 20.5f}, right || top},
                               {{10.5f, 49.5f}, left || bottom},
                               {{49.5f, 49.5f}, right || bottom}};
        // With the standard radius of 4, the top left arc is centred at (14, 24). The probe (10.5,
        // 20.5) is 3.5 away on both axes, about 4.95 in all, so it falls outside the arc and is
        // contained only by a square corner.
        for (const auto& c : corners)
            EXPECT_EQ (path.contains (c.inside), c.square)
                << "edges " << edges << " at " << c.inside.toString();
        // Rounding cuts corners off but must not shrink or shift the box, whichever edges are
        // connected.
        EXPECT_EQ (path.getBounds(), bounds.toFloat());
    }
}

TEST_F (DrawingHelpers, ABoxShadesItsUnconnectedTopAndSidesButNeverItsBottom)
{
    const auto helpers = shadowsOnly();
    struct Case
    {
        int edges;
        bool top, left, right;
    };
    const Case cases[]{{0, true, true, true},
                       {Flags::ConnectedOnLeft | Flags::ConnectedOnTop, false, false, true},
                       {Flags::ConnectedOnRight, true, true, false},
                       {Flags::ConnectedOnBottom, true, true, true}};
    for (const auto& c : cases)
    {
        auto image = canvas (40, 40);
        {
            // The context is destroyed before the pixels are read, so a renderer that defers its
            // work has finished by then.
            juce::Graphics g (image);
            helpers.drawBox (g, {0, 0, 40, 40}, false, false, true, c.edges);
        }
        SCOPED_TRACE (c.edges);
        // Each probe sits in the middle of an edge, about 20 pixels from the neighbouring edges.
        // Shadows 5 pixels deep can't reach it from there, so it answers for one shadow alone.
        EXPECT_EQ (image.getPixelAt (20, 1).getRed() > 100, c.top);
        EXPECT_EQ (image.getPixelAt (1, 20).getBlue() > 100, c.left);
        EXPECT_EQ (image.getPixelAt (38, 20).getBlue() > 100, c.right);
        EXPECT_EQ (image.getPixelAt (20, 38).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0); // deeper than the shadows
    }
}

TEST_F (DrawingHelpers, ABoxAwayFromTheOriginLooksLikeTheBoxAtTheOriginMoved)
{
    const DrawHelpers helpers;
    // The second canvas is larger than the box on every side: the box spans 120 to 180 across and
    // 90 to 130 down in 200 × 150. Both boxes are drawn in the same hover state, so position is
    // the one difference.
    auto atOrigin = canvas (60, 40), moved = canvas (200, 150);
    {
        juce::Graphics g (atOrigin);
        helpers.drawBox (g, {0, 0, 60, 40}, false, true, true, 0);
    }
    {
        juce::Graphics g (moved);
        helpers.drawBox (g, {120, 90, 60, 40}, false, true, true, 0);
    }
    // The rasteriser may shade an anti-aliased corner pixel a little differently elsewhere; a
    // shadow that started at the canvas's edge instead would leave whole edges off.
    const auto difference = compareImages (moved.getClippedImage ({120, 90, 60, 40}), atOrigin, 8);
    // The limit equals four of the 2400 pixels, one for each rounded corner.
    EXPECT_LE (difference.shareOfPixelsOff, 4.0 / (60 * 40));
    EXPECT_LT (difference.meanChannelDifference, 0.5);
    // And the shadow is really there: the standard top shadow is 0.8 alpha at the edge.
    EXPECT_GT (moved.getPixelAt (150, 91).getAlpha(), 120);
}

TEST_F (DrawingHelpers, TheStandardDisabledStyleDrawsNothingVisible)
{
    const DrawHelpers helpers;
    auto image = canvas (50, 30);
    {
        juce::Graphics g (image);
        // Down and over are both set, so a disabled box that still reacted to the pointer would
        // leave an outline here.
        helpers.drawBox (g, {0, 0, 50, 30}, true, true, false, 0);
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST_F (DrawingHelpers, ScopedConfigurationsRestoreInReverseOrderAndNeverPopTheLast)
{
    DrawHelpers helpers;
    // Each level gets its own radius (1, 2, 3), so the value read after a scope ends tells which
    // entry is on top.
    helpers.getCurrentConfiguration().enabledStyle.cornerRadius = 1.0f;
    {
        DrawHelpers::ScopedConfiguration first (helpers);
        helpers.getCurrentConfiguration().enabledStyle.cornerRadius = 2.0f;
        {
            DrawHelpers::ScopedConfiguration second (helpers);
            EXPECT_EQ (helpers.getCurrentConfiguration().enabledStyle.cornerRadius,
                       2.0f); // a copy of the top
            helpers.getCurrentConfiguration().enabledStyle.cornerRadius = 3.0f;
            // The original entry and one copy for each of the two open scopes.
            EXPECT_EQ (helpers.getStack().size(), 3u);
        }
        EXPECT_EQ (helpers.getCurrentConfiguration().enabledStyle.cornerRadius, 2.0f);
    }
    EXPECT_EQ (helpers.getCurrentConfiguration().enabledStyle.cornerRadius, 1.0f);

    // Popping the only entry leaves it, also at the end of a scope that lost its own entry.
    helpers.popConfiguration();
    EXPECT_EQ (helpers.getStack().size(), 1u);
    {
        // The scope pushes a second entry and the explicit pop takes it away. When the scope ends,
        // its own pop finds a single entry and must leave it, so the radius of 1 survives.
        DrawHelpers::ScopedConfiguration scope (helpers);
        helpers.popConfiguration();
    }
    ASSERT_EQ (helpers.getStack().size(), 1u);
    EXPECT_EQ (helpers.getCurrentConfiguration().enabledStyle.cornerRadius, 1.0f);

    // A copy takes the whole stack.
    helpers.pushConfiguration();
    const DrawHelpers copy (helpers);
    EXPECT_EQ (copy.getStack().size(), 2u);
}

TEST_F (DrawingHelpers, StandardAndDefaultStylesHoldTheirValues)
{
    const auto standard = DrawHelpers::Configuration::standard().enabledStyle;
    // The alpha bytes set the shadow strengths: 0xcc is 204 of 255, or 0.8, and 0x33 is 51 of 255,
    // or 0.2.
    EXPECT_EQ (standard.topShadowColour.getARGB(), 0xcc171817u);
    EXPECT_EQ (standard.sideShadowColour.getARGB(), 0x33171817u);
    EXPECT_EQ (standard.outlineColour.getARGB(), 0xff666666u);
    EXPECT_EQ (standard.outlineOverColour.getARGB(), 0xffa5a5a5u);
    EXPECT_EQ (standard.outlineDownColour.getARGB(), 0xfff1f1f1u);
    EXPECT_EQ (standard.fillColour.getARGB(), 0u);
    EXPECT_EQ (standard.cornerRadius, 4.0f);
    EXPECT_EQ (standard.shadowSize, 5.0f);
    EXPECT_EQ (standard.outlineThickness, 1.0f);

    // A style nobody filled in has a thickness of 1 but a transparent outline colour, so its
    // outline stays invisible.
    const DrawHelpers::Style plain;
    EXPECT_EQ (plain.outlineColour.getARGB(), 0u);
    EXPECT_EQ (plain.cornerRadius, 0.0f);
    EXPECT_EQ (plain.outlineThickness, 1.0f);
}

TEST_F (DrawingHelpers, TheOutlineFollowsTheHalfPixelInsetAndTheStateColour)
{
    const DrawHelpers helpers;
    juce::Path box;
    box.addRectangle (0.0f, 0.0f, 20.0f, 10.0f);
    juce::Path mapped (box);
    mapped.applyTransform (DrawHelpers::outlineTransform (box));
    // The 20 × 10 box loses half a pixel on each side. A stroke one pixel wide along that line
    // covers whole pixels, from 0 to 1 at the left and top, instead of blurring over two.
    EXPECT_EQ (mapped.getBounds(), juce::Rectangle<float> (0.5f, 0.5f, 19.0f, 9.0f));

    struct Case
    {
        bool down, over;
        juce::uint32 colour;
    };
    // The last case sets both flags to show that the pressed colour wins over the hover colour.
    for (const auto& c :
         {Case{false, false, 0xff666666}, Case{false, true, 0xffa5a5a5}, Case{true, true, 0xfff1f1f1}})
    {
        auto image = canvas (20, 10);
        {
            juce::Graphics g (image);
            helpers.drawOutline (g, box, c.down, c.over, true);
        }
        // The stroke is centred on row 0.5, so row 0 holds it fully.
        EXPECT_LE (colourDistance (image.getPixelAt (10, 0), juce::Colour (c.colour)), 2);
        // The centre stays empty because the outline call strokes without filling.
        EXPECT_EQ (image.getPixelAt (10, 5).getAlpha(), 0);
    }
}

TEST_F (DrawingHelpers, ArrowsAndImageMasksFitTheirAreas)
{
    const DrawHelpers helpers;
    struct Case
    {
        bool pointDown;
        float scale;
        juce::Point<int> filled, empty;
    };
    // A unit-high triangle fitted into 20 × 20: apex at the top middle (or the bottom when down).
    const Case cases[]{
        {false, 1.0f, {3, 18}, {3, 2}}, {true, 1.0f, {3, 2}, {3, 18}}, {false, 0.5f, {10, 12}, {3, 18}}};
    // At full scale an upward arrow is about 18.5 wide at row 18, so x = 3 is inside, but only 2.5
    // wide at row 2, where x = 3 is outside. At half scale the triangle keeps to the middle 10 ×
    // 10, which holds (10, 12) and leaves (3, 18) empty.
    for (const auto& c : cases)
    {
        auto image = canvas (20, 20);
        {
            juce::Graphics g (image);
            helpers.drawArrow (g, {0.0f, 0.0f, 20.0f, 20.0f}, juce::Colours::red, c.scale, 1.0f, c.pointDown);
        }
        EXPECT_EQ (image.getPixelAt (c.filled.x, c.filled.y), juce::Colours::red) << c.pointDown << c.scale;
        EXPECT_EQ (image.getPixelAt (c.empty.x, c.empty.y).getAlpha(), 0) << c.pointDown << c.scale;
    }

    // A 28 × 28 mask into (0, 0, 40, 20) is halved once and centred at (13, 3).
    EXPECT_EQ (DrawHelpers::fittedImageBounds ({0, 0, 28, 28}, {0, 0, 40, 20}),
               juce::Rectangle<int> (13, 3, 14, 14));
    // An image that already fits keeps its size. The area's own offset counts too: 5 + (40 - 10) /
    // 2 = 20 and 5 + (20 - 10) / 2 = 10.
    EXPECT_EQ (DrawHelpers::fittedImageBounds ({0, 0, 10, 10}, {5, 5, 40, 20}),
               juce::Rectangle<int> (20, 10, 10, 10));
    // One halving gives 40 × 4. A width equal to the area's counts as fitting, so no second
    // halving follows.
    EXPECT_EQ (DrawHelpers::fittedImageBounds ({0, 0, 80, 8}, {0, 0, 40, 20}),
               juce::Rectangle<int> (0, 8, 40, 4));

    juce::Image mask (juce::Image::ARGB, 28, 28, true);
    mask.clear (mask.getBounds(), juce::Colours::white);
    auto image = canvas (40, 20);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::green);
        helpers.drawImageCentred (g, mask, {0, 0, 40, 20});
    }
    EXPECT_EQ (image.getPixelAt (20, 10), juce::Colours::green); // the current colour, not the image's
    // The halved mask covers 13 to 27 across and 3 to 17 down, so (14, 4) is just inside its
    // corner, while the next two probes lie left of it and above it.
    EXPECT_EQ (image.getPixelAt (14, 4), juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (11, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 1).getAlpha(), 0);
}

TEST_F (DrawingHelpers, AnInnerShadowFallsInsideTheShapeOnly)
{
    juce::Path shape;
    shape.addRectangle (10.0f, 10.0f, 30.0f, 30.0f);
    auto image = canvas (50, 50);
    {
        juce::Graphics g (image);
        // The offset moves the shadow down by 2, which makes the band along the top edge the
        // strongest place to probe.
        ostrel::drawInnerShadow (g, shape, juce::DropShadow (juce::Colours::black, 4, {0, 2}));
    }
    EXPECT_GT (image.getPixelAt (25, 11).getAlpha(), 100); // just inside the top edge, the offset side
    EXPECT_LT (image.getPixelAt (25, 25).getAlpha(), 10);  // the middle stays clear
    EXPECT_EQ (image.getPixelAt (25, 5).getAlpha(), 0);    // nothing outside the shape
    EXPECT_EQ (image.getPixelAt (5, 25).getAlpha(), 0);
}

} // namespace
