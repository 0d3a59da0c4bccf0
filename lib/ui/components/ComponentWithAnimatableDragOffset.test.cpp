/*
 * Feeds made-up touch lists to the drag component and checks the offset, scale, hook order and
 * snapshot drawing that result. Most tests make two calls: the first list sets the starting
 * measure, the second is compared with it, so expected values follow from the difference between
 * them. A recording subclass logs hooks and listener calls together, which makes their relative
 * order testable. The anchor test needs a window on a real display because it works in screen
 * coordinates, and the last test renders the component and examines pixels.
 */
#include "ComponentWithAnimatableDragOffset.h"

#include <ui/testing/UiTestSupport.h>

#include <string>
#include <vector>

namespace
{

using namespace ostrel::uitest;
using ostrel::TouchGestures::ComponentWithAnimatableDragOffset;
using Touches = juce::Array<juce::Point<int>>;
using Flags = ComponentWithAnimatableDragOffset::Flags;

// Lets a case write its touches as nested braces. The round brackets of the call also hold the
// commas together inside test macros, which split their arguments at commas that stand in braces
// alone.
Touches T (std::initializer_list<juce::Point<int>> points)
{
    Touches touches;
    for (auto p : points)
        touches.add (p);
    return touches;
}

/** Records the subclass hooks and the listener calls in one log. */
struct Recording : ComponentWithAnimatableDragOffset, ComponentWithAnimatableDragOffset::Listener
{
    explicit Recording (int flags, bool snapshot = false)
        : ComponentWithAnimatableDragOffset (flags, true, snapshot)
    {
        // The object listens to itself, so hook and listener entries land in one log. The list
        // keeps a plain pointer, which the destructor takes out again while both base parts still
        // exist.
        addListener (this);
    }
    ~Recording() override { removeListener (this); }

    void onDragStart() override
    {
        // Logging the values seen inside the hook shows that they were cleared before it ran: the
        // entry reads "start 0, 0 1, 1" even after an earlier gesture left other values.
        log.push_back ("start " +
                       juce::String (getOffset().toString() + " " + getScale().toString()).toStdString());
    }
    void onDragOffsetChanged() override { log.push_back ("changed"); }
    void onDragReset() override { log.push_back ("reset"); }
    void dragStarted() override { log.push_back ("told started"); }
    void dragReset() override { log.push_back ("told reset"); }

    std::vector<std::string> log;
};

// Absorbs the float rounding from averaging positions and dividing by sizes and spreads.
constexpr float pointTolerance = 1.0e-5f;

// The argument is evaluated once into p, and the loop form makes the macro a single statement that
// takes a semicolon. Both axes are reported, since EXPECT_NEAR does not stop the test.
#define EXPECT_POINT(actual, ex, ey)                                                                         \
    do                                                                                                       \
    {                                                                                                        \
        const auto p = (actual);                                                                             \
        EXPECT_NEAR (p.x, (ex), pointTolerance);                                                             \
        EXPECT_NEAR (p.y, (ey), pointTolerance);                                                             \
    } while (false)

struct DragOffset : GuiTest
{
};

TEST_F (DragOffset, OneFingerShiftsAlongTheFlaggedAxesInUnitsOfTheSize)
{
    struct Case
    {
        int flags;
        float dx, dy;
    };
    // (30, -20) on 300 x 200 is (0.1, -0.1); flags 0 means the default flags (3 here).
    const Case cases[] = {{0, 0.1f, -0.1f},
                          {Flags::moveHorizontally, 0.1f, 0.0f},
                          {Flags::moveVertically, 0.0f, -0.1f},
                          {Flags::scaleVertically, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        // A fresh component for each case, so no touches or values carry over from the previous
        // flags.
        Recording component (Flags::moveVertically | Flags::moveHorizontally);
        component.setSize (300, 200);
        // The first touch is compared with itself and gives offset 0; the shift appears with the
        // second call.
        component.setDragOffset (T ({{500, 400}}), c.flags);
        component.setDragOffset (T ({{530, 380}}), c.flags);
        EXPECT_POINT (component.getOffset(), c.dx, c.dy);
        // A single finger has no spread, so the scale stays 1 even in the case that asks for
        // vertical scaling.
        EXPECT_POINT (component.getScale(), 1.0f, 1.0f);
        EXPECT_TRUE (component.isDragging());
        EXPECT_EQ (component.getNumTouches(), 1);
    }
}

TEST_F (DragOffset, TwoFingersScaleByTheirSpreadOnTheFlaggedAxesOnly)
{
    struct Case
    {
        int flags;
        float sx, sy;
    };
    // The last row has no scale flag, so the same spreading fingers leave both axes at 1.
    const Case cases[] = {{Flags::scaleVertically, 1.0f, 1.5f},
                          {Flags::scaleHorizontally, 1.5f, 1.0f},
                          {Flags::scaleVertically | Flags::scaleHorizontally, 1.5f, 1.5f},
                          {Flags::moveVertically, 1.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        Recording component (c.flags);
        component.setSize (300, 200);
        // 100 px apart, then 150 px apart about the same centre (400, 300), on a slant.
        component.setDragOffset (T ({{370, 260}, {430, 340}}));
        // Each finger was (30, 40) from the centre, a distance of 50, and is now (45, 60) away, a
        // distance of 75, so the ratio is 150 / 100 = 1.5.
        component.setDragOffset (T ({{355, 240}, {445, 360}}));
        EXPECT_POINT (component.getScale(), c.sx, c.sy);
        EXPECT_POINT (component.getOffset(), 0.0f, 0.0f);
    }

    // Start touches on one spot have no spread to compare: the scale stays 1.
    Recording together (Flags::scaleVertically | Flags::scaleHorizontally);
    together.setSize (300, 200);
    together.setDragOffset (T ({{400, 300}, {400, 300}}));
    // The fingers do move apart, to a spread of 100, but the starting spread of 0 rules out a
    // ratio.
    together.setDragOffset (T ({{350, 300}, {450, 300}}));
    EXPECT_POINT (together.getScale(), 1.0f, 1.0f);
}

TEST_F (DragOffset, AnAnchoredVerticalScaleKeepsThePointBetweenTheFingersStill)
{
    // Stops here without a display, as the rest depends on screen positions.
    ASSERT_TRUE (hasDisplay);
    TestWindow window{{100, 100, 400, 300}};
    juce::Component parent;
    // The shifted parent makes the component's screen position differ from its local one, so
    // mixing the two would change the expected offset.
    parent.setBounds (20, 10, 300, 200);
    window.addAndMakeVisible (parent);
    Recording component (Flags::moveVertically | Flags::scaleVertically);
    component.setBounds (0, 40, 300, 100);
    parent.addAndMakeVisible (component);
    juce::Component child;
    child.setBounds (10, 10, 50, 50);
    component.addAndMakeVisible (child);

    const int topOnScreen = component.getScreenY();
    // Fingers centred on the top edge, 40 px apart and then 80 px apart: vertical scale 2.
    const Touches start = T ({{200, topOnScreen - 20}, {200, topOnScreen + 20}});
    const Touches spread = T ({{200, topOnScreen - 40}, {200, topOnScreen + 40}});
    // Flags 0 picks up the moving and scaling flags given to the constructor, and the component
    // serves as its own anchor.
    component.setDragOffset (start, 0, &component);
    component.setDragOffset (spread, 0, &component);
    EXPECT_POINT (component.getScale(), 1.0f, 2.0f);
    // The fingers' centre lies 0 of the way down the anchor, so the correction is -(0 - 0.5) * (2
    // - 1) = 0.5, while the centre itself has not moved.
    EXPECT_POINT (component.getOffset(), 0.0f, 0.5f);
    // The top edge stays in place: the snapshot area is y = 50 - 100 + 50.
    EXPECT_NEAR (component.getSnapshotBounds().getY(), 0.0f, pointTolerance);

    // Through the static operation the given child is the anchor (screen rows 50 px high).
    component.resetDragOffset();
    const int childTop = child.getScreenY();
    EXPECT_TRUE (ComponentWithAnimatableDragOffset::setDragOffset (
        &child, T ({{200, childTop - 10}, {200, childTop + 10}})));
    EXPECT_TRUE (ComponentWithAnimatableDragOffset::setDragOffset (
        &child, T ({{200, childTop - 20}, {200, childTop + 20}})));
    EXPECT_POINT (ComponentWithAnimatableDragOffset::getScale (&child), 1.0f, 2.0f);
    // Again 0.5, since the correction works with the fraction of the anchor's height and the
    // child's top edge is fraction 0 whatever that height is.
    EXPECT_POINT (ComponentWithAnimatableDragOffset::getOffset (&child), 0.0f, 0.5f);

    // With a transform on the way to the screen, the anchor's rectangle is measured through it:
    // scaled twice about the window's origin, the component's top edge is 50 px further down.
    component.resetDragOffset();
    parent.setTransform (juce::AffineTransform::scale (2.0f));
    // Read again because the transform moved the edge. With the old value the centre would lie 50
    // px above an anchor now 200 px high, a fraction of -0.25, and the offset would be 0.75.
    const int scaledTop = component.getScreenY();
    component.setDragOffset (T ({{200, scaledTop - 20}, {200, scaledTop + 20}}), 0, &component);
    component.setDragOffset (T ({{200, scaledTop - 40}, {200, scaledTop + 40}}), 0, &component);
    EXPECT_POINT (component.getOffset(), 0.0f, 0.5f);
}

TEST_F (DragOffset, StaticOperationsFindTheNearestEnclosingComponent)
{
    Recording outer (Flags::moveHorizontally);
    outer.setSize (300, 200);
    juce::Component middle, leaf, stranger;
    // The leaf sits two levels down, so the search has to climb past a plain component.
    outer.addChildComponent (middle);
    middle.addChildComponent (leaf);

    using C = ComponentWithAnimatableDragOffset;
    EXPECT_EQ (C::findEnclosing (&leaf), &outer);
    EXPECT_EQ (C::findEnclosing (&outer), &outer);
    EXPECT_EQ (C::findEnclosing (&stranger), nullptr);
    EXPECT_EQ (C::findEnclosing (nullptr), nullptr);

    EXPECT_TRUE (C::setDragOffset (&leaf, T ({{0, 0}})));
    // A move of 60 px over the outer width of 300 gives 0.2; the size of the leaf plays no part.
    EXPECT_TRUE (C::setDragOffset (&leaf, T ({{60, 0}})));
    EXPECT_EQ (C::getNumTouches (&leaf), 1);
    EXPECT_TRUE (C::isDragging (&middle));
    EXPECT_POINT (C::getOffset (&leaf), 0.2f, 0.0f);
    EXPECT_TRUE (C::resetDragOffset (&leaf));
    EXPECT_FALSE (C::isDragging (&leaf));

    // With no enclosing component the setters report false, and the getters below answer with no
    // touches, no offset and scale 1.
    EXPECT_FALSE (C::setDragOffset (&stranger, T ({{0, 0}})));
    EXPECT_FALSE (C::resetDragOffset (&stranger));
    EXPECT_FALSE (C::isDragging (&stranger));
    EXPECT_EQ (C::getNumTouches (&stranger), 0);
    EXPECT_POINT (C::getOffset (&stranger), 0.0f, 0.0f);
    EXPECT_POINT (C::getScale (&stranger), 1.0f, 1.0f);
}

TEST_F (DragOffset, LiftingAFingerReBasesAndTheLastValuesOutliveTheGesture)
{
    Recording component (Flags::moveHorizontally | Flags::moveVertically | Flags::scaleHorizontally);
    component.setSize (300, 200);
    component.setDragOffset (T ({{100, 100}, {200, 100}}));
    // The centre goes from 150 to 180, and 30 px of 300 is 0.1; the distance between the fingers
    // is unchanged.
    component.setDragOffset (T ({{130, 100}, {230, 100}}));
    EXPECT_POINT (component.getOffset(), 0.1f, 0.0f);

    // The second finger lifts: measured afresh from the remaining finger where it is now.
    component.setDragOffset (T ({{130, 100}}));
    // The offset falls back to 0 because the remaining touch is now both start and current
    // position. Whoever wants to keep the earlier shift has to read it before the count changes.
    EXPECT_POINT (component.getOffset(), 0.0f, 0.0f);
    component.setDragOffset (T ({{160, 120}}));
    // Measured from (130, 100): 30 of 300 and 20 of 200 are both 0.1.
    EXPECT_POINT (component.getOffset(), 0.1f, 0.1f);
    EXPECT_POINT (component.getScale(), 1.0f, 1.0f);

    component.setDragOffset ({});
    EXPECT_FALSE (component.isDragging());
    // Ending by an empty list returns before any value is computed, so the last offset is still
    // there to be applied.
    EXPECT_POINT (component.getOffset(), 0.1f, 0.1f);

    // Only a new gesture starts from zero; the subclass hears of it before the listeners.
    component.log.clear();
    component.setDragOffset (T ({{10, 10}}));
    // "changed" follows even for the first touch, because the starting call goes on to compute and
    // store values.
    EXPECT_EQ (component.log, (std::vector<std::string>{"start 0, 0 1, 1", "told started", "changed"}));
    component.resetDragOffset();
    // The log below holds the reset pair twice: hook and listener are called whether or not a
    // gesture was running.
    component.resetDragOffset(); // also on an idle component
    EXPECT_EQ (component.log, (std::vector<std::string>{"start 0, 0 1, 1", "told started", "changed", "reset",
                                                        "told reset", "reset", "told reset"}));
}

TEST_F (DragOffset, TheSubclassConstrainsWhatIsStored)
{
    struct Limited : ComponentWithAnimatableDragOffset
    {
        Limited()
            : ComponentWithAnimatableDragOffset (Flags::moveHorizontally | Flags::scaleHorizontally, false,
                                                 false)
        {
        }
        // Both arguments are references, so assigning to them alters what the base class stores.
        // The parameters hide nothing the function needs, as it works on the proposed values
        // alone.
        void constrainDragOffset (juce::Point<float>& offset, juce::Point<float>& scale) override
        {
            offset.x = juce::jlimit (-0.25f, 0.25f, offset.x);
            scale.x = juce::jmax (1.0f, scale.x);
        }
    } limited;
    limited.setSize (100, 100);
    limited.setDragOffset (T ({{0, 0}, {40, 0}}));
    // Unconstrained this would be offset 50 / 100 = 0.5 and scale 20 / 40 = 0.5; the limits turn
    // them into 0.25 and 1.
    limited.setDragOffset (T ({{60, 0}, {80, 0}})); // centre +50 px, spread halved
    EXPECT_POINT (limited.getOffset(), 0.25f, 0.0f);
    EXPECT_POINT (limited.getScale(), 1.0f, 1.0f);
}

/** Coloured children on a white ground, so a snapshot shows where they went. */
struct ColouredChildrenOnWhite : Recording
{
    ColouredChildrenOnWhite()
        : Recording (Flags::moveHorizontally | Flags::moveVertically | Flags::scaleHorizontally |
                         Flags::scaleVertically,
                     true)
    {
        setSize (120, 80);
        const juce::Colour colours[] = {juce::Colours::red, juce::Colours::green, juce::Colours::blue};
        for (int i = 0; i < 3; ++i)
        {
            children[i].colour = colours[i];
            // Left edges fall at 10, 45 and 80, which leaves white gaps of 5 px between the boxes.
            children[i].setBounds (10 + 35 * i, 20, 30, 40);
            addAndMakeVisible (children[i]);
        }
        // Together with the untouched first child this covers opaque, half transparent and fully
        // transparent, the three states that the end of a gesture has to bring back.
        children[1].setAlpha (0.5f);
        children[2].setAlpha (0.0f);
    }

    void paint (juce::Graphics& g) override
    {
        // The ground goes first, since the base class draws the picture over it. While the
        // snapshot is being taken the base draws nothing, so the picture holds the ground and the
        // children.
        g.fillAll (juce::Colours::white);
        ComponentWithAnimatableDragOffset::paint (g);
    }

    struct Box : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour;
    } children[3];
};

TEST_F (DragOffset, SnapshotModeDrawsThePictureMovedAndHidesTheChildrenUntilTheEnd)
{
    ColouredChildrenOnWhite boxes;
    // Read back from the child rather than written as 0.5, because the stored value is rounded.
    const float halfAlpha = boxes.children[1].getAlpha(); // as stored, in steps of 1/255
    // Two fingers 20 px apart spread to 30 px, their centre moved by (12, 8): scale 1.5, offset (0.1, 0.1).
    boxes.setDragOffset (T ({{50, 40}, {70, 40}}));
    // The first touch alone hides the children; no movement is needed.
    for (auto& child : boxes.children)
        EXPECT_EQ (child.getAlpha(), 0.0f);
    boxes.setDragOffset (T ({{57, 48}, {87, 48}}));
    EXPECT_POINT (boxes.getScale(), 1.5f, 1.5f);
    EXPECT_POINT (boxes.getOffset(), 0.1f, 0.1f);
    // Scaled about the centre (60, 40), then moved by (12, 8).
    EXPECT_EQ (boxes.getSnapshotBounds(), juce::Rectangle<float> (-18.0f, -12.0f, 180.0f, 120.0f));

    const auto frame = render (boxes);
    // The red box (10..40, 20..60) is drawn at 1.5 times from (-18, -12): (-3..42, 18..78).
    EXPECT_LT (colourDistance (frame.getPixelAt (20, 50), juce::Colours::red), 8);
    // Traced back into the picture, this pixel is (20 + 18) / 1.5 = 25.3 across and (10 + 12) /
    // 1.5 = 14.7 down, above the red box that begins at 20.
    EXPECT_LT (colourDistance (frame.getPixelAt (20, 10), juce::Colours::white), 8);
    expectMatchesReference (
        frame, juce::File (VENDRALL_UI_COMPONENTS_TESTDATA).getChildFile ("drag-snapshot-frame.png"));

    boxes.setDragOffset ({});
    EXPECT_EQ (boxes.children[0].getAlpha(), 1.0f);
    EXPECT_EQ (boxes.children[1].getAlpha(), halfAlpha);
    // A child that was transparent before the gesture must stay so, which rules out restoring
    // everything to 1.
    EXPECT_EQ (boxes.children[2].getAlpha(), 0.0f);
    // Idle again: the children are drawn where they are, the picture is gone.
    const auto idle = render (boxes);
    EXPECT_LT (colourDistance (idle.getPixelAt (20, 50), juce::Colours::red), 8);
    EXPECT_LT (colourDistance (idle.getPixelAt (20, 10), juce::Colours::white), 8);
}

} // namespace

#undef EXPECT_POINT
