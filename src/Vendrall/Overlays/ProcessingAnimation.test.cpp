#include "OverlaysTestSupport.h"
#include "ProcessingAnimation.h"

#include <Vendrall/Appearance/PaletteColourIds.h>

namespace
{

using namespace ostrel;
using Vendrall::ProcessingAnimation;

struct ProcessingAnimations : Vendrall::testing::OverlayTest
{
};

TEST_F (ProcessingAnimations, TheDotsSpreadAcrossTheBottomStripAndTheWaveRaisesOneAndLowersTheOneTwoBehind)
{
    struct Case
    {
        int width, height;
        int firstX, lastX, y, dotWidth;
    };
    const Case cases[]{
        // Exactly 80 wide: the dots touch.
        {80, 10, 0, 70, 0, 10},
        // Wider: equal gaps, the first at the left edge and the last at the right edge.
        {150, 40, 0, 140, 30, 10},
        // Lower than a dot: the dots fill the height.
        {150, 6, 0, 140, 0, 10},
        // Narrower: the dots shrink.
        {40, 20, 0, 35, 10, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        ProcessingAnimation animation;
        animation.setSize (c.width, c.height);
        EXPECT_EQ (animation.getNumChildComponents(), 8);
        EXPECT_EQ (animation.getDot (0).getX(), c.firstX);
        EXPECT_EQ (animation.getDot (7).getX(), c.lastX);
        EXPECT_EQ (animation.getDot (3).getY(), c.y);
        EXPECT_EQ (animation.getDot (3).getHeight(), juce::jmin (c.height, 10));
        EXPECT_EQ (animation.getDot (5).getWidth(), c.dotWidth);
        // Equal steps from dot to dot.
        const int step = animation.getDot (1).getX() - animation.getDot (0).getX();
        for (int i = 1; i < 8; ++i)
            EXPECT_NEAR (animation.getDot (i).getX() - animation.getDot (i - 1).getX(), step, 1) << i;
        EXPECT_EQ (animation.getDot (0).getFill().colour,
                   lookAndFeel.findColour (ostrel::Vendrall::Appearance::Palette::panelTextColourId));
    }

    // The wave, tick by tick: dot i is sent to the top, dot i - 2 to the bottom, each for 500 ms.
    ProcessingAnimation animation;
    animation.setSize (150, 40);
    auto& animator = animation.getAnimator();
    for (int tick = 0; tick < 10; ++tick)
    {
        SCOPED_TRACE (tick);
        const int rising = tick % 8, falling = (tick + 6) % 8;
        EXPECT_EQ (animation.getNextIndex(), rising);
        animation.step();
        EXPECT_TRUE (animator.isAnimating (&animation.getDot (rising)));
        EXPECT_EQ (animator.getComponentDestination (&animation.getDot (rising)).getY(), 0);
        EXPECT_EQ (animator.getComponentDestination (&animation.getDot (rising)).getX(),
                   animation.getDot (rising).getX());
        // The first ticks send dots down that are still down: a move to where they are.
        EXPECT_EQ (animator.getComponentDestination (&animation.getDot (falling)).getY(), 30);
    }
    EXPECT_EQ (animation.getNextIndex(), 2);
}

TEST_F (ProcessingAnimations, TheTimerDrivesTheWaveFromTheStart)
{
    ProcessingAnimation animation;
    animation.setSize (150, 40);
    EXPECT_EQ (animation.getNextIndex(), 0);
    EXPECT_TRUE (ostrel::uitest::pumpUntil ([&] { return animation.getNextIndex() >= 3; }));
}

} // namespace
