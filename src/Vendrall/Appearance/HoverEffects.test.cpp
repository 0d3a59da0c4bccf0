/*
 * Checks the hover fade in a test window with a moved mouse: a solid blue box is drawn, and the
 * red that shows through from the white behind it gives its opacity. The fixture parks the mouse
 * outside the box, so a test starts unhovered. The last test keeps the setter and the effect alive
 * past their component and calls them directly.
 */
#include "HoverEffects.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::Vendrall::Appearance::HoverAndDisableStateEffectSetter;
using ostrel::Vendrall::Appearance::HoverImageEffect;

struct Blue : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::blue); }
};

struct AppHover : GuiTest
{
    TestWindow window{{100, 100, 300, 200}};
    Blue box;

    AppHover()
    {
        box.setBounds (50, 50, 100, 60);
        window.addAndMakeVisible (box);
        pump();
        moveTo (window.peer(), {5.0f, 5.0f});
    }

    float drawnOpacity()
    {
        const auto image = render (window);
        // Blue has no red and white has 255, so a box at 0.7 lets through about 77 and gives 1 −
        // 77 / 255, about 0.7.
        return 1.0f - image.getPixelAt (box.getX() + 10, box.getY() + 10).getRed() / 255.0f;
    }
};

constexpr float tolerance = 0.015f; // 8-bit channels

TEST_F (AppHover, HoverFadesToSeventyPercentAndASecondInstallKeepsTheFirstAmount)
{
    HoverAndDisableStateEffectSetter::install (box, true, 0.7f);
    // Differs from the first call in both settings, so getAmount() below tells which one won.
    HoverAndDisableStateEffectSetter::install (box, false, 0.2f);
    auto* setter = dynamic_cast<HoverAndDisableStateEffectSetter*> (
        box.getProperties()[HoverAndDisableStateEffectSetter::propertyName].getObject());
    ASSERT_NE (setter, nullptr);
    EXPECT_EQ (setter->getAmount(), 0.7f);
    EXPECT_EQ (box.getComponentEffect(), nullptr);

    moveTo (window.peer(), {60.0f, 60.0f});
    EXPECT_NEAR (drawnOpacity(), 0.7f, tolerance);
    moveTo (window.peer(), {250.0f, 180.0f});
    EXPECT_EQ (box.getComponentEffect(), nullptr);
    EXPECT_NEAR (drawnOpacity(), 1.0f, tolerance);
}

TEST_F (AppHover, ADisabledTargetGetsTheEffectButKeepsItsAlphas)
{
    // Nothing before the first event, even on a component that is disabled already.
    box.setEnabled (false);
    HoverAndDisableStateEffectSetter::install (box, true, 0.7f);
    EXPECT_EQ (box.getComponentEffect(), nullptr);
    box.setEnabled (true);
    EXPECT_EQ (box.getComponentEffect(), nullptr);
    box.setEnabled (false);
    EXPECT_NE (dynamic_cast<HoverImageEffect*> (box.getComponentEffect()), nullptr);
    EXPECT_NEAR (drawnOpacity(), 1.0f, tolerance);

    // Unlike the toolkit's twin: once enabled and hovered it fades.
    box.setEnabled (true);
    moveTo (window.peer(), {60.0f, 60.0f});
    EXPECT_NEAR (drawnOpacity(), 0.7f, tolerance);

    // Without the disable reaction a disabled, unhovered component shows no effect.
    Blue other;
    // Lies clear of the box, over which the mouse still rests from the step above.
    other.setBounds (160, 50, 50, 50);
    window.addAndMakeVisible (other);
    HoverAndDisableStateEffectSetter::install (other, false, 0.7f);
    other.setEnabled (false);
    EXPECT_EQ (other.getComponentEffect(), nullptr);
}

TEST_F (AppHover, DeletingTheComponentBeforeItsSetterTouchesNothing)
{
    auto doomed = std::make_unique<Blue>();
    doomed->setBounds (50, 50, 100, 60);
    // Covers the fixture's box exactly and is added later, so it is the one on top that receives
    // the mouse.
    window.addAndMakeVisible (*doomed);
    HoverAndDisableStateEffectSetter::install (*doomed, true, 0.7f);
    // A var shares ownership with the component's properties, so the setter survives the reset
    // below.
    juce::var setter = doomed->getProperties()[HoverAndDisableStateEffectSetter::propertyName];
    juce::var effect;
    moveTo (window.peer(), {60.0f, 60.0f});
    // The effect exists only from the first hover on, so it is fetched after the move.
    effect = doomed->getProperties()[HoverImageEffect::propertyName];
    ASSERT_NE (effect.getObject(), nullptr);

    doomed.reset();
    dynamic_cast<HoverAndDisableStateEffectSetter*> (setter.getObject())->update();
    // The effect's target is gone: it fades like an enabled one and draws nothing else.
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    image.clear (image.getBounds(), juce::Colours::blue);
    juce::Image target (juce::Image::ARGB, 4, 4, true);
    {
        juce::Graphics g (target);
        dynamic_cast<HoverImageEffect*> (effect.getObject())->applyEffect (image, g, 1.0f, 1.0f);
    }
    EXPECT_NEAR (target.getPixelAt (1, 1).getFloatAlpha(), 0.7f, tolerance);
    // Dropping the last references runs the setter's destructor with its target gone.
    setter = juce::var();
    effect = juce::var();
}

} // namespace
