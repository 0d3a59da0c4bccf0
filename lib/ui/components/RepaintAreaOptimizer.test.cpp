/*
 * Checks the optimiser against a target that only logs, so a test can compare the exact rectangle
 * sent out. In the fixture the rate is 0: tick plays the timer's part and paintWithClip plays the
 * target's paint, which lets a test choose the order of request, repaint and paint. The last two
 * tests use the message loop instead, one for the real timer and one for a real component in a
 * window.
 */
#include "RepaintAreaOptimizer.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::RepaintAreaOptimizer;
using Rect = juce::Rectangle<int>;

/** A 100 × 100 target that writes down what it is asked to repaint. */
struct RecordingTarget : ostrel::RepaintTarget
{
    explicit RecordingTarget (std::vector<Rect>& log) : repaints (log) {}
    void repaint (Rect area) override { repaints.push_back (area); }
    Rect getLocalBounds() override { return {0, 0, 100, 100}; }
    bool isVisibleOnScreen() override { return true; }
    Rect localAreaToScreen (Rect area) override { return area; }
    Rect screenAreaToLocal (Rect area) override { return area; }

    // A reference to the fixture's list, because the optimizer owns the target and the test has no
    // other way to see the calls.
    std::vector<Rect>& repaints;
};

struct RepaintOptimizer : GuiTest
{
    // Declared before the optimizer, so it exists when the target takes its reference and is
    // destroyed after it.
    std::vector<Rect> repaints;
    /** At frame rate 0 nothing ticks by itself; endAction (true) stands in for a tick. */
    RepaintAreaOptimizer optimizer{std::make_unique<RecordingTarget> (repaints), 0.0f};

    Rect tick()
    {
        // Old entries are dropped so that an empty log means this tick sent nothing. The tick also
        // returns to the common action, but leaves requests pending, as only a paint settles them.
        repaints.clear();
        optimizer.endAction (true);
        return repaints.empty() ? Rect() : repaints.back();
    }

    void paintWithClip (Rect clip)
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        // The clip reduced here is what the optimizer reads back as the painted area.
        g.reduceClipRegion (clip);
        optimizer.paint (g);
    }
};

TEST_F (RepaintOptimizer, RequestsAreClippedToTheTargetAndUnitedPerAction)
{
    optimizer.repaint ({150, 150, 10, 10});
    // This one spans x from -20 to -10, wholly left of the target, so nothing of it is left after
    // clipping.
    optimizer.repaint ({-20, 40, 10, 10});
    EXPECT_EQ (tick(), Rect());
    EXPECT_TRUE (repaints.empty());

    optimizer.beginAction ("marker");
    optimizer.repaint ({0, 0, 10, 10});
    optimizer.repaint ({20, 20, 10, 10});
    EXPECT_EQ (tick(), Rect (0, 0, 30, 30));

    // Partly outside: only the inside part counts.
    optimizer.clear();
    // Cut at 100 in both directions, 30 x 30 becomes 10 x 10. The clear above is needed because
    // the marker's area was never painted and would join in.
    optimizer.repaint ({90, 90, 30, 30});
    EXPECT_EQ (tick(), Rect (90, 90, 10, 10));
}

TEST_F (RepaintOptimizer, AfterAPaintTheNextRequestRepaintsTheOldAndTheNewArea)
{
    optimizer.beginAction ("marker");
    optimizer.repaint ({10, 10, 10, 10});
    optimizer.endAction (false);
    paintWithClip ({0, 0, 100, 100});
    EXPECT_EQ (tick(), Rect()); // painted: nothing pending

    optimizer.beginAction ("marker");
    optimizer.repaint ({60, 10, 10, 10});
    // From the old left edge at 10 to the new right edge at 70 makes a width of 60.
    EXPECT_EQ (tick(), Rect (10, 10, 60, 10));

    // Another action's old area does not join in while it has nothing pending.
    optimizer.clear();
    optimizer.beginAction ("a");
    optimizer.repaint ({0, 0, 5, 5});
    optimizer.beginAction ("b");
    optimizer.repaint ({50, 50, 5, 5});
    paintWithClip ({0, 0, 100, 100});
    optimizer.beginAction ("b");
    optimizer.repaint ({60, 50, 5, 5});
    // Only b has a request, so the union runs from its old 50 to its new 65, and a's area at the
    // origin stays out.
    EXPECT_EQ (tick(), Rect (50, 50, 15, 5));
}

TEST_F (RepaintOptimizer, APaintTakesOnlyTheAreasInsideItsClipEvenForAnActionPaintedBefore)
{
    optimizer.beginAction ("marker");
    optimizer.repaint ({10, 10, 10, 10});
    paintWithClip ({0, 0, 50, 50});

    // A new request of the painted action, and a paint that does not cover it.
    optimizer.repaint ({70, 70, 10, 10});
    // The clip ends at 50 and the request starts at 70, so it stays pending. The tick then unites
    // it with the painted area: 10 to 80 in both directions.
    paintWithClip ({0, 0, 50, 50});
    EXPECT_EQ (tick(), Rect (10, 10, 70, 70)) << "the request was dropped unpainted";

    // A paint that covers it settles it.
    paintWithClip ({60, 60, 40, 40});
    EXPECT_EQ (tick(), Rect());
    // Partly covered is not covered.
    optimizer.beginAction ("other");
    // The area reaches 60 but the clip ends at 50. Nothing was painted for this action before, so
    // the tick sends the request alone.
    optimizer.repaint ({40, 40, 20, 20});
    paintWithClip ({0, 0, 50, 50});
    EXPECT_EQ (tick(), Rect (40, 40, 20, 20));
}

TEST_F (RepaintOptimizer, TheTimerRepaintsAtItsRateAndEndActionWaitsForIt)
{
    EXPECT_EQ (optimizer.getFramesPerSecond(), 0.0f);
    optimizer.setFramesPerSecond (25.0f);
    EXPECT_EQ (optimizer.getFramesPerSecond(), 25.0f);
    optimizer.setFramesPerSecond (24.6f); // rounds to 25: the timer keeps its interval
    EXPECT_EQ (optimizer.getFramesPerSecond(), 25.0f);

    optimizer.repaint ({5, 5, 10, 10});
    repaints.clear();
    optimizer.endAction (true);
    EXPECT_TRUE (repaints.empty()); // the running timer does it

    // Polls in short steps for up to about two seconds, since the moment of the tick isn't fixed;
    // it ends as soon as a repaint is logged.
    for (int waited = 0; waited < 2000 && repaints.empty(); waited += 10)
        pump (10);
    ASSERT_FALSE (repaints.empty());
    EXPECT_EQ (repaints.front(), Rect (5, 5, 10, 10));

    optimizer.setFramesPerSecond (-3.0f);
    EXPECT_EQ (optimizer.getFramesPerSecond(), 0.0f);
}

TEST_F (RepaintOptimizer, AComponentTargetRepaintsAndMapsItsComponent)
{
    TestWindow window ({100, 100, 300, 200});
    struct Counting : juce::Component
    {
        juce::Rectangle<int> lastClip;
        int paints = 0;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            lastClip = g.getClipBounds();
        }
    } child;
    child.setBounds (20, 30, 100, 50);
    window.addAndMakeVisible (child);
    pump (50);

    ostrel::ComponentTarget target (child);
    EXPECT_EQ (target.getLocalBounds(), Rect (0, 0, 100, 50));
    // The window's origin at 100 plus the child's offset of 20 and 30 takes (1, 2) to (121, 132).
    EXPECT_EQ (target.localAreaToScreen ({1, 2, 3, 4}), Rect (121, 132, 3, 4));
    EXPECT_EQ (target.screenAreaToLocal ({121, 132, 3, 4}), Rect (1, 2, 3, 4));
    EXPECT_TRUE (target.isVisibleOnScreen());

    const int before = child.paints;
    target.repaint ({10, 10, 5, 5});
    // A component repaints later, from the message loop, so the test waits for the paint count to
    // rise instead of checking at once.
    for (int waited = 0; waited < 1000 && child.paints == before; waited += 10)
        pump (10);
    EXPECT_GT (child.paints, before);

    // Covered at its corners by a sibling, or hidden: not visible.
    juce::Component cover;
    // As large as the window and added after the child, it lies in front and is the component
    // found at the child's corners.
    cover.setBounds (0, 0, 300, 200);
    window.addAndMakeVisible (cover);
    EXPECT_FALSE (target.isVisibleOnScreen());
    // Removing the cover first leaves the hidden state as the only reason for the last result.
    window.removeChildComponent (&cover);
    child.setVisible (false);
    EXPECT_FALSE (target.isVisibleOnScreen());
}

} // namespace
