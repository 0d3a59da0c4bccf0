#include "BlurredPath.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::BlurredPath;

struct Shadows : GuiTest
{
    // Black at full alpha so the shadow is easy to find; offset straight down.
    const juce::DropShadow shadow{juce::Colours::black, 3, {0, 6}};

    static std::unique_ptr<juce::DrawablePath> square (juce::Rectangle<float> r, juce::Colour fill)
    {
        auto p = std::make_unique<juce::DrawablePath>();
        juce::Path path;
        path.addRectangle (r);
        p->setPath (path);
        p->setFill (fill);
        return p;
    }

    static juce::Image draw (const juce::Drawable& d, int w = 80, int h = 80)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        d.draw (g, 1.0f);
        return image;
    }
};

TEST_F (Shadows, TheShadowFallsUnderItsPathWhereverThePathLiesInTheIcon)
{
    // A second shape keeps the composite's origin away from the shadowed square's corner, which is
    // where a shadow placed at the origin would be caught out.
    const juce::Rectangle<float> places[]{{10, 10, 12, 12}, {40, 30, 12, 12}, {55, 5, 12, 12}};
    for (const auto& place : places)
    {
        juce::DrawableComposite icon;
        icon.addAndMakeVisible (square ({0, 0, 2, 2}, juce::Colours::red).release());
        icon.addAndMakeVisible (square (place, juce::Colours::red).release());
        ASSERT_EQ (ostrel::addPathDropShadows (icon, shadow), 2);

        const auto image = draw (icon);
        const auto below = place.getBottomLeft().translated (place.getWidth() / 2, 3).roundToInt();
        const auto above = place.getTopLeft().translated (place.getWidth() / 2, -3).roundToInt();
        const auto inside = place.getCentre().roundToInt();
        SCOPED_TRACE (place.toString());
        // Six pixels down: the band just below the square is in shadow, the band above is not.
        EXPECT_LT (image.getPixelAt (below.x, below.y).getBrightness(), 0.6f);
        EXPECT_EQ (image.getPixelAt (above.x, above.y), juce::Colours::white);
        // The shape is painted over its own shadow.
        EXPECT_EQ (image.getPixelAt (inside.x, inside.y), juce::Colours::red);
    }
}

TEST_F (Shadows, EveryPathNestedOrNotGetsOneShadowAtTheFrontInPathOrder)
{
    juce::DrawableComposite icon;
    icon.addAndMakeVisible (square ({5, 5, 10, 10}, juce::Colours::red).release());
    auto* group = new juce::DrawableComposite();
    group->addAndMakeVisible (square ({30, 5, 10, 10}, juce::Colours::green).release());
    icon.addAndMakeVisible (group);
    // Invisible fill: its shadow is empty, as the shape shows nothing to cast one.
    icon.addAndMakeVisible (square ({50, 5, 10, 10}, juce::Colours::transparentBlack).release());

    EXPECT_EQ (
        ostrel::addPathDropShadows (icon, juce::DropShadow (juce::Colours::transparentBlack, 4, {0, 2})), 0);
    EXPECT_EQ (icon.getNumChildComponents(), 3);

    ASSERT_EQ (ostrel::addPathDropShadows (icon, shadow), 3);
    ASSERT_EQ (icon.getNumChildComponents(), 6);
    const float expectedLeft[]{5.0f, 30.0f};
    for (int i = 0; i < 2; ++i)
    {
        auto* blurred = dynamic_cast<BlurredPath*> (icon.getChildComponent (i));
        ASSERT_NE (blurred, nullptr) << i;
        EXPECT_EQ (blurred->getDrawableBounds().getX(), expectedLeft[i]);
        EXPECT_EQ (blurred->getShadow().offset, juce::Point<int> (0, 6));
        EXPECT_TRUE (blurred->isVisible());
    }
    auto* invisible = dynamic_cast<BlurredPath*> (icon.getChildComponent (2));
    ASSERT_NE (invisible, nullptr);
    EXPECT_TRUE (invisible->getPath().isEmpty());

    // The icon's own extent ignores the blur, so fitting it into a button does not change.
    EXPECT_EQ (icon.getDrawableBounds(), juce::Rectangle<float> (5, 5, 55, 10));

    // A copy (buttons copy their images) keeps the shadows and draws the same picture.
    auto copy = icon.createCopy();
    EXPECT_EQ (copy->getNumChildComponents(), 6);
    EXPECT_NE (dynamic_cast<BlurredPath*> (copy->getChildComponent (0)), nullptr);
    const auto difference = compareImages (draw (*copy), draw (icon), 0);
    EXPECT_EQ (difference.shareOfPixelsOff, 0.0);

    // A bare path has nothing to stand behind.
    auto bare = square ({0, 0, 4, 4}, juce::Colours::red);
    EXPECT_EQ (ostrel::addPathDropShadows (*bare, shadow), 0);
}

TEST_F (Shadows, AStrokedOutlineCastsTheShadowOfItsStroke)
{
    juce::DrawableComposite icon;
    auto ring = square ({20, 20, 20, 20}, juce::Colours::transparentBlack);
    ring->setStrokeFill (juce::Colours::blue);
    ring->setStrokeThickness (4.0f);
    icon.addAndMakeVisible (ring.release());
    ASSERT_EQ (ostrel::addPathDropShadows (icon, shadow), 1);

    auto* blurred = dynamic_cast<BlurredPath*> (icon.getChildComponent (0));
    ASSERT_NE (blurred, nullptr);
    EXPECT_EQ (blurred->getPath().getBounds(), juce::Rectangle<float> (18, 18, 24, 24));
    const auto image = draw (icon);
    EXPECT_LT (image.getPixelAt (30, 45).getBrightness(), 0.6f); // below the ring's bottom edge
}

} // namespace
