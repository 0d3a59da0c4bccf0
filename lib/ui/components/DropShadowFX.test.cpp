/*
 * Checks the shadow's life and place on live components: each test builds its own window and
 * owner, attaches an effect, changes the owner and reads the shadow back. The bounds expected are
 * the owner's, moved by -40 in both directions and enlarged by 80. The last test compares a
 * rendered picture with a stored one.
 */
#include "DropShadowFX.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::DropShadowFX;

struct Filled : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::cornflowerblue); }
};

struct DropShadows : GuiTest
{
};

TEST_F (DropShadows, TheShadowStandsDirectlyBehindTheOwnerFortyPixelsLargerAndFollowsIt)
{
    TestWindow window;
    juce::Component before, after;
    Filled owner;
    window.addAndMakeVisible (before);
    window.addAndMakeVisible (owner);
    window.addAndMakeVisible (after);
    owner.setBounds (10, 10, 100, 50);

    // Declared after the owner, so it is destroyed first and takes its shadow out of a window that
    // still exists.
    DropShadowFX fx;
    fx.setOwner (owner);
    auto* shadow = fx.getShadowWindow();
    ASSERT_NE (shadow, nullptr);
    EXPECT_EQ (shadow->getName(), "Shadow");
    EXPECT_EQ (shadow->getParentComponent(), &window);
    // From the owner's (10, 10, 100, 50): 10 - 40 = -30 for both coordinates, 100 + 80 = 180 and
    // 50 + 80 = 130.
    EXPECT_EQ (shadow->getBounds(), juce::Rectangle<int> (-30, -30, 180, 130));
    // Later children are drawn on top, so directly behind means exactly one index lower.
    EXPECT_EQ (window.getIndexOfChildComponent (shadow) + 1, window.getIndexOfChildComponent (&owner));
    // Both start as true, so the check passes only if the call clears them.
    bool self = true, children = true;
    shadow->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    owner.setBounds (50, 60, 20, 10);
    EXPECT_EQ (shadow->getBounds(), juce::Rectangle<int> (10, 20, 100, 90));

    // Brought to the front, the owner takes its shadow along.
    window.addAndMakeVisible (owner);
    // The owner becomes the last child, and the shadow has to climb past the other children to the
    // place before it.
    owner.toFront (false);
    EXPECT_EQ (window.getIndexOfChildComponent (shadow) + 1, window.getIndexOfChildComponent (&owner));
    EXPECT_EQ (window.getIndexOfChildComponent (&owner), window.getNumChildComponents() - 1);

    // Hidden: the shadow goes; shown again: a new one.
    juce::Component::SafePointer<juce::Component> old (shadow);
    owner.setVisible (false);
    // A safe pointer turns null only on deletion, so this tells a deleted shadow from a merely
    // hidden one.
    EXPECT_EQ (old.getComponent(), nullptr);
    EXPECT_EQ (fx.getShadowWindow(), nullptr);
    owner.setVisible (true);
    ASSERT_NE (fx.getShadowWindow(), nullptr);
    EXPECT_EQ (fx.getShadowWindow()->getBounds(), juce::Rectangle<int> (10, 20, 100, 90));

    // No size: no shadow.
    owner.setSize (0, 10);
    // One empty side is enough, although the height is still 10.
    EXPECT_EQ (fx.getShadowWindow(), nullptr);
}

TEST_F (DropShadows, MovingTheOwnerToAnotherParentMovesTheListeningAndTheShadow)
{
    TestWindow window;
    juce::Component first, second;
    first.setBounds (0, 0, 200, 150);
    second.setBounds (200, 0, 200, 150);
    window.addAndMakeVisible (first);
    window.addAndMakeVisible (second);
    Filled owner;
    owner.setBounds (60, 60, 40, 30);
    first.addAndMakeVisible (owner);

    DropShadowFX fx;
    fx.setOwner (owner);
    ASSERT_NE (fx.getShadowWindow(), nullptr);
    EXPECT_EQ (fx.getShadowWindow()->getParentComponent(), &first);

    // Adding the owner here also takes it out of the first parent.
    second.addAndMakeVisible (owner);
    ASSERT_NE (fx.getShadowWindow(), nullptr);
    EXPECT_EQ (fx.getShadowWindow()->getParentComponent(), &second);
    // No children at all: the old shadow was deleted and not left behind.
    EXPECT_EQ (first.getNumChildComponents(), 0);

    // The new parent is heard: a child added above the owner puts the shadow back behind it.
    juce::Component cover;
    second.addAndMakeVisible (cover);
    owner.toFront (false);
    EXPECT_EQ (second.getIndexOfChildComponent (fx.getShadowWindow()) + 1,
               second.getIndexOfChildComponent (&owner));
    // The old one is not: its children no longer matter.
    juce::Component other;
    first.addAndMakeVisible (other);
    EXPECT_EQ (fx.getShadowWindow()->getParentComponent(), &second);
}

TEST_F (DropShadows, ADesktopOwnersShadowIsAClickThroughWindowOfItsOwn)
{
    TestWindow owner ({300, 200, 120, 80});
    DropShadowFX fx;
    fx.setOwner (owner);
    auto* shadow = fx.getShadowWindow();
    ASSERT_NE (shadow, nullptr);
    EXPECT_TRUE (shadow->isOnDesktop());
    EXPECT_EQ (shadow->getParentComponent(), nullptr);
    ASSERT_NE (shadow->getPeer(), nullptr);
    // The mask looks at these bits alone, so further style flags do not matter.
    EXPECT_EQ (shadow->getPeer()->getStyleFlags() & 0x406, 0x406);
    EXPECT_EQ (shadow->getBounds(), juce::Rectangle<int> (260, 160, 200, 160));

    owner.setTopLeftPosition (310, 220);
    // The pointer from before the move is still good, since a move shifts the existing window and
    // makes no new one.
    EXPECT_EQ (shadow->getBounds(), juce::Rectangle<int> (270, 180, 200, 160));
    owner.setVisible (false);
    EXPECT_EQ (fx.getShadowWindow(), nullptr);
}

TEST_F (DropShadows, AnOwnerWithItsShadowMatchesItsReference)
{
    TestWindow window ({100, 100, 200, 150});
    Filled owner;
    owner.setBounds (50, 40, 100, 60);
    window.addAndMakeVisible (owner);
    DropShadowFX fx (juce::DropShadow (juce::Colour (0x90000000), 4, {0, 0}));
    fx.setOwner (owner);
    pump();
    expectMatchesReference (render (window),
                            juce::File (VENDRALL_UI_COMPONENTS_TESTDATA).getChildFile ("drop-shadow.png"));

    // Gone with the effect.
    juce::Component::SafePointer<juce::Component> shadow (fx.getShadowWindow());
    {
        // A second effect on the same owner, whose shadow exists beside the first one until the
        // scope ends.
        DropShadowFX temporary;
        temporary.setOwner (owner);
        shadow = temporary.getShadowWindow();
        EXPECT_NE (shadow.getComponent(), nullptr);
    }
    // The owner is still showing, so the shadow can only have gone through the effect's
    // destructor.
    EXPECT_EQ (shadow.getComponent(), nullptr);
}

} // namespace
