#include "HoverEffects.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::HoverAndDisableStateEffectSetter;
using ostrel::HoverImageEffect;

/** Solid blue on the white window: the red channel tells the opacity it is drawn with. */
struct Blue : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::blue); }
};

struct Hover : GuiTest
{
    TestWindow window{{100, 100, 300, 200}};
    Blue box, child;

    Hover()
    {
        box.setBounds (50, 50, 100, 60);
        child.setBounds (60, 10, 30, 30);
        box.addAndMakeVisible (child);
        window.addAndMakeVisible (box);
        pump();
        moveTo (window.peer(), {5.0f, 5.0f});
    }

    /** The opacity the box is drawn with, read from a pixel of its own (not its child's). */
    float drawnOpacity()
    {
        const auto image = render (window);
        return 1.0f - image.getPixelAt (box.getX() + 10, box.getY() + 10).getRed() / 255.0f;
    }

    float factorOfSetter()
    {
        auto* setter = dynamic_cast<HoverAndDisableStateEffectSetter*> (
            box.getProperties()[HoverAndDisableStateEffectSetter::propertyName].getObject());
        return setter != nullptr ? setter->getFactor() : -1.0f;
    }

    juce::Point<float> overBox() const { return {60.0f, 60.0f}; }
    juce::Point<float> overChild() const { return {125.0f, 75.0f}; }
    juce::Point<float> away() const { return {250.0f, 180.0f}; }
};

// 8-bit channels and rounding in the effect's image: opacities are good to about 1/100.
constexpr float opacityTolerance = 0.015f;

TEST_F (Hover, AHoveredComponentIsDrawnAtSeventyPercentChildrenIncludedUntilThePointerLeaves)
{
    HoverAndDisableStateEffectSetter::attachTo (box, 0.7f);
    HoverAndDisableStateEffectSetter::attachTo (box, 0.3f); // the first setter stays
    EXPECT_EQ (factorOfSetter(), 0.7f);
    EXPECT_NEAR (drawnOpacity(), 1.0f, opacityTolerance);

    moveTo (window.peer(), overBox());
    EXPECT_NE (box.getComponentEffect(), nullptr);
    EXPECT_NEAR (drawnOpacity(), 0.7f, opacityTolerance);

    moveTo (window.peer(), overChild());
    EXPECT_NE (box.getComponentEffect(), nullptr);
    EXPECT_NEAR (drawnOpacity(), 0.7f, opacityTolerance);

    moveTo (window.peer(), away());
    EXPECT_EQ (box.getComponentEffect(), nullptr);
    EXPECT_NEAR (drawnOpacity(), 1.0f, opacityTolerance);
}

TEST_F (Hover, NothingShowsBeforeTheFirstEventEvenOnADisabledComponent)
{
    box.setEnabled (false);
    HoverAndDisableStateEffectSetter::attachTo (box, 0.7f);
    EXPECT_EQ (box.getComponentEffect(), nullptr);
    EXPECT_NEAR (drawnOpacity(), 1.0f, opacityTolerance);
}

TEST_F (Hover, ADisabledComponentStaysFadedWhileThePointerComesAndGoes)
{
    HoverAndDisableStateEffectSetter::attachTo (box, 0.7f);
    box.setEnabled (false);
    EXPECT_NEAR (drawnOpacity(), 0.7f, opacityTolerance);

    moveTo (window.peer(), overBox());
    moveTo (window.peer(), away());
    EXPECT_NE (box.getComponentEffect(), nullptr);
    EXPECT_NEAR (drawnOpacity(), 0.7f, opacityTolerance);

    // The component's own alpha multiplies in: 0.7 x 0.5.
    box.setAlpha (0.5f);
    EXPECT_NEAR (drawnOpacity(), 0.35f, opacityTolerance);
    box.setAlpha (1.0f);

    // Enabling a component that is not hovered removes the effect.
    box.setEnabled (true);
    EXPECT_EQ (box.getComponentEffect(), nullptr);
    EXPECT_NEAR (drawnOpacity(), 1.0f, opacityTolerance);
}

TEST_F (Hover, ApplyToMakesOneEffectWhoseFactorStays)
{
    HoverImageEffect::applyTo (box, 0.5f);
    auto* effect = box.getComponentEffect();
    HoverImageEffect::applyTo (box, 0.9f);
    EXPECT_EQ (box.getComponentEffect(), effect);
    EXPECT_EQ (dynamic_cast<HoverImageEffect*> (effect)->getFactor(), 0.5f);
    EXPECT_NEAR (drawnOpacity(), 0.5f, opacityTolerance);

    // Something else under the property name is replaced.
    Blue other;
    other.getProperties().set (HoverImageEffect::propertyName, 42);
    HoverImageEffect::applyTo (other, 0.6f);
    EXPECT_NE (dynamic_cast<HoverImageEffect*> (other.getComponentEffect()), nullptr);
}

TEST_F (Hover, DeletingTheComponentFirstLeavesTheSetterNothingToTouch)
{
    auto doomed = std::make_unique<Blue>();
    doomed->setBounds (50, 50, 100, 60);
    window.addAndMakeVisible (*doomed);
    HoverAndDisableStateEffectSetter::attachTo (*doomed, 0.7f);

    // Keep the setter alive beyond the component, as another holder of the object would.
    juce::var setter = doomed->getProperties()[HoverAndDisableStateEffectSetter::propertyName];
    moveTo (window.peer(), overBox());
    EXPECT_NE (doomed->getComponentEffect(), nullptr);

    doomed.reset();
    moveTo (window.peer(), away());
    dynamic_cast<HoverAndDisableStateEffectSetter*> (setter.getObject())->update();
    setter = juce::var(); // released after its component: removes nothing, touches nothing
    pump();
}

} // namespace
