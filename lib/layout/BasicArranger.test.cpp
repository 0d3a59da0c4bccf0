/*
 * Drives the arranger directly: Column builds a parent with plain children, a test sets their
 * limits, passes an area and compares the bounds the children end up with. The expected numbers
 * are worked out by hand, except in the randomised test, which compares against a slow second
 * implementation of the distribution. The remaining tests cover the parts around it, namely
 * spacers, justification, relative limits, combined sizes and positions at the end of the int
 * range.
 */
#include <layout/BasicArranger.h>
#include <layout/LayoutTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace
{

using namespace ostrel::Layout;
using ostrel::Layout::testing::inf;

/** A parent section with n children whose limits a test sets; the arranger of the parent is used. */
struct Column
{
    // The orientation is a parameter, so in spite of its name the helper also builds rows. Without
    // further arguments there are no spacers, and the children alone share the area.
    Column (int n, Orientation orientation, std::pair<int, int> spacerSize = {0, inf},
            int placement = ChildSpacerPlacement::none)
    {
        parent.setArranger (std::make_unique<BasicArranger> (orientation, spacerSize, placement));
        for (int i = 0; i < n; ++i)
            parent.addSection (juce::String (i));
    }

    // The unchecked cast relies on the constructor having installed a BasicArranger; a test that
    // gives the parent another arranger must not use this.
    BasicArranger& arranger() { return *static_cast<BasicArranger*> (parent.getArranger()); }
    Section& child (int i) { return *parent.getChildren()[i]; }
    // Goes past the parent's own bounds, so the area given here is the only one that counts.
    void arrange (juce::Rectangle<int> area) { arranger().arrange (parent.getChildren(), area); }

    std::vector<juce::Rectangle<int>> bounds()
    {
        // Spacers do not show up here, because they never become children of the parent; they are
        // visible only as gaps.
        std::vector<juce::Rectangle<int>> result;
        for (auto* c : parent.getChildren())
            result.push_back (c->getBounds());
        return result;
    }

    Section parent{"parent"};
};

using Rects = std::vector<juce::Rectangle<int>>;

TEST (BasicArranger, SharesFreeSpaceRoundRobinStartingWithTheSecondChild)
{
    Column column (3, Orientation::vertical);
    // Each child gets 33 of the 100 pixels, and the one left over goes to the second, so the third
    // starts at 33 + 34 = 67.
    column.arrange ({0, 0, 60, 100});
    EXPECT_EQ (column.bounds(), (Rects{{0, 0, 60, 33}, {0, 33, 60, 34}, {0, 67, 60, 33}}));

    Column one (1, Orientation::horizontal);
    one.arrange ({5, 6, 70, 20});
    EXPECT_EQ (one.bounds(), (Rects{{5, 6, 70, 20}}));
}

TEST (BasicArranger, FixedChildrenArePackedFromTheStart)
{
    // A fixed height leaves no room to grow, so both children drop out of the distribution and 50
    // of the 100 pixels stay unused at the end. The offsets count from the area's own corner at
    // (10, 10).
    Column column (2, Orientation::vertical);
    column.child (0).setHeight (20);
    column.child (1).setHeight (30);
    column.arrange ({10, 10, 40, 100});
    EXPECT_EQ (column.bounds(), (Rects{{10, 10, 40, 20}, {10, 30, 40, 30}}));
}

TEST (BasicArranger, SpacersBeforeAndAfterCentreTheChildren)
{
    struct Case
    {
        int areaHeight;
        int firstY, secondY;
    };
    // The spacer after the children takes the odd pixel.
    const Case cases[] = {{100, 25, 45}, {101, 25, 45}, {102, 26, 46}, {50, 0, 20}, {40, 0, 20}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.areaHeight);
        Column column (2, Orientation::vertical, {0, inf}, ChildSpacerPlacement::beforeAndAfter);
        column.child (0).setHeight (20);
        column.child (1).setHeight (30);
        // The children need 50. With 102 each spacer gets 26; with 50 both get nothing; with 40
        // the length is raised to 50, so the second child still starts at 20 and runs past the
        // area.
        column.arrange ({0, 0, 40, c.areaHeight});
        EXPECT_EQ (column.child (0).getBounds(), juce::Rectangle<int> (0, c.firstY, 40, 20));
        EXPECT_EQ (column.child (1).getBounds(), juce::Rectangle<int> (0, c.secondY, 40, 30));
    }
}

TEST (BasicArranger, SpacersInBetweenSkipCollapsedChildren)
{
    Column row (3, Orientation::horizontal, {8, 8}, ChildSpacerPlacement::inBetween);
    for (int i = 0; i < 3; ++i)
        row.child (i).setWidth (10);

    // Each step is a width of 10 and a spacer of 8, which gives 0, 18 and 36. The 46 pixels used
    // are all that can be, as nothing here may grow.
    row.arrange ({0, 0, 100, 20});
    EXPECT_EQ (row.bounds(), (Rects{{0, 0, 10, 20}, {18, 0, 10, 20}, {36, 0, 10, 20}}));

    // No spacer before the collapsed second child; the one before the third stays.
    row.child (1).setVisibility (Visibility::collapsed);
    // The collapsed child keeps a place in the order but has no size: it lands at x = 10, and at y
    // = (20 - 0) / 2 = 10. The third follows after a single spacer, at 10 + 8 = 18.
    row.arrange ({0, 0, 100, 20});
    EXPECT_EQ (row.child (0).getBounds(), juce::Rectangle<int> (0, 0, 10, 20));
    EXPECT_EQ (row.child (1).getBounds(), juce::Rectangle<int> (10, 10, 0, 0)) << "centred in its slot";
    EXPECT_EQ (row.child (2).getBounds(), juce::Rectangle<int> (18, 0, 10, 20));
}

TEST (BasicArranger, SmallerChildrenCatchUpBeforeLargerOnesGrow)
{
    struct Case
    {
        int free;
        int first, second;
    };
    // Minima 10 and 30: the first grows to 30 before the second gets a pixel, then they alternate.
    const Case cases[] = {{0, 10, 30}, {15, 25, 30}, {20, 30, 30}, {21, 30, 31}, {40, 40, 40}, {41, 40, 41}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.free);
        Column column (2, Orientation::vertical);
        column.child (0).setMinHeight (10);
        column.child (1).setMinHeight (30);
        // The minima take 40, so the rest of the height is exactly the free part. Of 21 free
        // pixels, 20 lift the first child from 10 to 30; the second is then no longer larger than
        // all others, and its turn comes next, which gives 30 and 31.
        column.arrange ({0, 0, 10, 40 + c.free});
        EXPECT_EQ (column.child (0).getBounds().getHeight(), c.first);
        EXPECT_EQ (column.child (1).getBounds().getHeight(), c.second);
        EXPECT_EQ (column.child (1).getBounds().getY(), c.first);
    }
}

/** A slow reference for the arranger's spare pixels: one pixel per visit, round-robin from the second
    item, which the arranger's closed-form distribution must match exactly. */
std::vector<int> pixelByPixel (const std::vector<int>& minima, const std::vector<int>& maxima, int target)
{
    const int n = static_cast<int> (minima.size());
    std::vector<int> size = minima;
    int sum = 0;
    for (int m : minima)
        sum += m;

    std::vector<int> candidates;
    for (int k = 0; k < n; ++k)
        candidates.push_back (k);

    int j = n;
    // There is no exit for an empty candidate list, so the target must not exceed the sum of the
    // maxima. The caller limits it accordingly.
    while (sum < target)
    {
        j = (j + 1) % n;
        const auto found = std::find (candidates.begin(), candidates.end(), j);
        if (found == candidates.end())
            continue;

        const int cur = size[j];
        const int mn = minima[j];
        // Same rule as in the arranger, asked the other way round: the item may go on as soon as
        // some other item is at least as large. Dropped items count in this comparison too. The
        // check for two candidates keeps the last one from waiting forever.
        if (mn > 0 && cur <= mn && candidates.size() >= 2)
        {
            bool otherAtLeastAsLarge = false;
            for (int k = 0; k < n; ++k)
                otherAtLeastAsLarge = otherAtLeastAsLarge || (k != j && size[k] >= cur);
            if (!otherAtLeastAsLarge)
                continue;
        }

        if (cur < maxima[j])
        {
            ++size[j];
            ++sum;
        }
        else
        {
            // A full item leaves without using up a pixel. The iterator is looked up again on each
            // visit, so the erase does no harm to later rounds.
            candidates.erase (found);
        }
    }
    return size;
}

TEST (BasicArranger, DistributionMatchesPixelByPixelHandOut)
{
    juce::Random random (20261214); // fixed seed: the same cases every run
    for (int trial = 0; trial < 300; ++trial)
    {
        const int n = 1 + random.nextInt (8);
        Column row (n, Orientation::horizontal);
        std::vector<int> minima, maxima;
        int minimumSum = 0, maximumSum = 0;
        for (int k = 0; k < n; ++k)
        {
            // About a third of the minima are forced to zero, for which the waiting rule does not
            // apply, and about a third of the maxima are unbounded. The others lie at most 79
            // above the minimum, so children also fill up on the way.
            const int lo = random.nextInt (3) == 0 ? 0 : random.nextInt (60);
            const int hi = random.nextInt (3) == 0 ? inf : lo + random.nextInt (80);
            row.child (k).setMinWidth (lo);
            row.child (k).setMaxWidth (hi);
            minima.push_back (lo);
            maxima.push_back (hi);
            minimumSum += lo;
            // Capped at inf, so that several unbounded children together count as no more than
            // one.
            maximumSum = std::min (maximumSum + hi, inf);
        }

        // Eight minima of at most 59 add up to 472 at the highest, so widths up to 699 fall below,
        // between and above the limits of a row.
        const int areaWidth = random.nextInt (700);
        row.arrange ({0, 0, areaWidth, 10});

        // Repeats the arranger's choice of length: at least the minima, even if the area is
        // smaller, and at most the maxima.
        const int target = areaWidth < minimumSum ? minimumSum : std::min (areaWidth, maximumSum);
        const auto expected = pixelByPixel (minima, maxima, target);
        int x = 0;
        for (int k = 0; k < n; ++k)
        {
            SCOPED_TRACE (::testing::Message() << "trial " << trial << ", child " << k);
            EXPECT_EQ (row.child (k).getBounds().getWidth(), expected[k]);
            // Without spacers the children touch, so each one starts where the widths before it
            // end.
            EXPECT_EQ (row.child (k).getBounds().getX(), x);
            x += expected[k];
        }
    }
}

TEST (BasicArranger, AnAreaSmallerThanTheMinimaIsOverrun)
{
    Column column (3, Orientation::horizontal);
    for (int i = 0; i < 3; ++i)
        column.child (i).setMinWidth (40);
    column.arrange ({0, 0, 100, 10});
    // The minima need 120 pixels. None is shrunk to fit, and the third child ends 20 pixels beyond
    // the area.
    EXPECT_EQ (column.bounds(), (Rects{{0, 0, 40, 10}, {40, 0, 40, 10}, {80, 0, 40, 10}}));
}

// Minima that add up beyond the int range (each one as large as a section's limit gets): the
// positions stop at the end of the range instead of wrapping around to negative ones.
TEST (BasicArranger, PositionsBeyondTheIntRangeStopAtItsEnd)
{
    constexpr int tall = inf;
    constexpr int n = 2200; // 2200 x 999999 is about 2.2e9
    Column column (n, Orientation::vertical);
    for (int i = 0; i < n; ++i)
        column.child (i).setMinHeight (tall);
    column.arrange ({0, 0, 100, 100});
    const auto placed = column.bounds();
    for (int i = 0; i < n; ++i)
    {
        SCOPED_TRACE (i);
        // Multiplied in a wider type, since the product itself leaves the int range. Child 2147
        // still starts at 2146997853; from child 2148 on the expected position is INT_MAX.
        const long long expectedY = std::min<long long> (static_cast<long long> (i) * tall, INT_MAX);
        EXPECT_EQ (placed[static_cast<size_t> (i)].getY(), expectedY);
        EXPECT_EQ (placed[static_cast<size_t> (i)].getHeight(), tall);
    }
}

TEST (BasicArranger, JustificationPlacesAChildAcrossItsSlot)
{
    struct Case
    {
        int justification;
        int x;
        int y;
    };
    // With a width of 50 in a slot of 200, centring gives 150 / 2 = 75 and right gives 150. Bottom
    // changes nothing, because along a column the slot is just as high as the child. In the last
    // row both horizontal flags are set, and centring wins.
    const Case cases[] = {
        {juce::Justification::centred, 75, 0},
        {juce::Justification::right, 150, 0},
        {juce::Justification::left, 0, 0},
        {juce::Justification::bottomRight, 150, 0},
        {juce::Justification::horizontallyCentred | juce::Justification::right, 75, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.justification);
        Column column (1, Orientation::vertical);
        column.child (0).setWidth (50);
        column.child (0).setJustification (c.justification);
        column.child (0).setMaxHeight (30);
        column.arrange ({0, 0, 200, 30});
        EXPECT_EQ (column.child (0).getBounds(), juce::Rectangle<int> (c.x, c.y, 50, 30));
    }

    // Along a row the slot is the child's own height only across: a short child moves down.
    Column row (1, Orientation::horizontal);
    row.child (0).setSize (20, 10);
    row.child (0).setJustification (juce::Justification::centredBottom);
    // The slot is 31 high and the child 10, so the bottom flag moves it down by 21. Its width
    // fills the row, which leaves nothing to centre.
    row.arrange ({0, 0, 20, 31});
    EXPECT_EQ (row.child (0).getBounds(), juce::Rectangle<int> (0, 21, 20, 10));
}

TEST (BasicArranger, RelativeLimitsHoldOnlyDuringTheArrangement)
{
    Column column (2, Orientation::vertical);
    column.child (0).setRelativeHeight (0.5f);

    // Starts at a value no height can have, so a callback that never ran would not go unnoticed.
    int heightDuringLayout = -1;
    column.child (0).addLayoutCallback ([&] (Section& s)
                                        { heightDuringLayout = s.getSizeLimits().minHeight; });

    column.arrange ({0, 0, 30, 201});
    EXPECT_EQ (column.child (0).getBounds().getHeight(), 100) << "100.5 rounds to the even 100";
    EXPECT_EQ (heightDuringLayout, 100);
    EXPECT_EQ (column.child (1).getBounds(), juce::Rectangle<int> (0, 100, 30, 101));

    // The 100 pixels were written into the limits only for the arrangement and are gone again
    // here, while the callback above still saw them.
    const auto& own = column.child (0).getOwnSizeLimits();
    EXPECT_EQ (own.minHeight, 0);
    EXPECT_EQ (own.maxHeight, inf);
}

TEST (BasicArranger, CombinedLimitsAndContentSize)
{
    Column column (3, Orientation::vertical, {5, 5}, ChildSpacerPlacement::inBetween);
    column.child (0).setSize (10, 20);
    column.child (1).setMinSize (30, 5);
    column.child (2).setVisibility (Visibility::collapsed);

    const auto limits = column.arranger().getSizeLimits (column.parent.getChildren());
    EXPECT_EQ (limits.minHeight, 20 + 5 + 5) << "one spacer: the collapsed child gets none before it";
    // Across the direction the largest minimum counts, 30 rather than 10 + 30, and the spacer adds
    // nothing. The maximum stays inf because the second child is unbounded in width, although the
    // first is fixed at 10.
    EXPECT_EQ (limits.minWidth, 30);
    EXPECT_EQ (limits.maxWidth, inf);

    // The content size is measured from the current bounds, not from the limits: 20 + 5 + 7 = 32,
    // where the 7 is above the second child's minimum of 5. The collapsed child adds neither a
    // height nor a spacer.
    column.child (0).setBounds ({0, 0, 10, 20});
    column.child (1).setBounds ({0, 0, 30, 7});
    EXPECT_EQ (column.arranger().getContentSize (column.parent.getChildren()),
               juce::Rectangle<int> (0, 0, 30, 32));
}

TEST (BasicArranger, NoChildrenNoLayout)
{
    Column column (0, Orientation::vertical);
    // Returns at once, as there is nothing to place.
    column.arrange ({0, 0, 100, 100});
    EXPECT_EQ (column.parent.getNumChildren(), 0);
    EXPECT_EQ (column.arranger().getContentSize ({}), juce::Rectangle<int>());
    // The total starts from zero and not from an unlimited size, so with no children and no
    // spacers the maximum is 0.
    EXPECT_EQ (column.arranger().getSizeLimits ({}).maxHeight, 0);
}

TEST (BasicArranger, SpacerSizeSetters)
{
    BasicArranger arranger (Orientation::horizontal, {0, inf}, ChildSpacerPlacement::none);
    // The maximum is raised to the minimum, so a reversed pair gives the fixed size (4, 4) and is
    // not swapped.
    arranger.setChildSpacerSize (4, 2);
    EXPECT_EQ (arranger.getChildSpacerSize(), std::make_pair (4, 4));
    arranger.setChildSpacerSize (3, 9);
    EXPECT_EQ (arranger.getChildSpacerSize(), std::make_pair (3, 9));
    arranger.setChildSpacerSize (6);
    EXPECT_EQ (arranger.getChildSpacerSize(), std::make_pair (6, 6));
}

} // namespace
