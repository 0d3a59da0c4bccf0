/*
 * Checks the bounds arithmetic of SizeLimits with GoogleTest, comparing minimum and maximum as one
 * value through a small pair type. Each test starts from fresh limits, calls the setters or writes
 * the effective fields directly, and reads the result back. Several tests look at the absolute
 * pair as well: the setters and a border reach it, while an intersection and relative fractions
 * stop at the effective bounds. Where one operation has several interesting inputs, a table of
 * cases drives a single loop.
 */
#include <layout/SizeLimits.h>
#include <layout/LayoutTestSupport.h>

#include <gtest/gtest.h>

namespace
{

using ostrel::Layout::Dimension;
using ostrel::Layout::Orientation;
using ostrel::Layout::SizeLimits;
using ostrel::Layout::testing::inf;

struct Pair
{
    int min, max;
    bool operator== (const Pair& o) const { return min == o.min && max == o.max; }
};

// GoogleTest finds this by argument-dependent lookup, as it sits in the namespace of Pair; without
// it a failed comparison would print raw bytes.
std::ostream& operator<< (std::ostream& os, const Pair& p)
{
    return os << "(" << p.min << ", " << p.max << ")";
}

Pair width (const SizeLimits& l)
{
    return {l.minWidth, l.maxWidth};
}
Pair height (const SizeLimits& l)
{
    return {l.minHeight, l.maxHeight};
}
Pair absoluteWidth (const SizeLimits& l)
{
    return {l.absoluteMinWidth, l.absoluteMaxWidth};
}
Pair absoluteHeight (const SizeLimits& l)
{
    return {l.absoluteMinHeight, l.absoluteMaxHeight};
}

TEST (SizeLimits, DefaultsAndZero)
{
    const SizeLimits l;
    EXPECT_EQ (width (l), (Pair{0, inf}));
    EXPECT_EQ (height (l), (Pair{0, inf}));
    EXPECT_EQ (absoluteWidth (l), (Pair{0, inf}));
    EXPECT_EQ (absoluteHeight (l), (Pair{0, inf}));
    EXPECT_FALSE (l.hasRelative (Dimension::width));
    EXPECT_FALSE (l.hasRelative (Dimension::height));
    EXPECT_EQ (l.relativeMinWidth, -1.0f);

    const auto z = SizeLimits::zero();
    EXPECT_EQ (width (z), (Pair{0, 0}));
    EXPECT_EQ (height (z), (Pair{0, 0}));
    EXPECT_EQ (absoluteWidth (z), (Pair{0, 0}));
    EXPECT_EQ (absoluteHeight (z), (Pair{0, 0}));
    EXPECT_EQ (z.relativeMaxHeight, -1.0f);
}

TEST (SizeLimits, SettersKeepMinimumBelowMaximum)
{
    struct Case
    {
        const char* name;
        std::function<void (SizeLimits&)> set;
        Pair expected; // effective and absolute width
    };
    // When the two bounds collide, the one written last wins: 10 then 5 gives {5, 5}, while 5 then
    // 10 gives {10, 10}. The fixed size of -3 passes through both steps: the minimum is first
    // lifted to 0, then the maximum stays -3 and drags the minimum down with it.
    const Case cases[] = {
        {"maximum above the cap", [] (auto& l) { l.setMaximum (Dimension::width, 1000000, true); }, {0, inf}},
        {"maximum below the minimum",
         [] (auto& l)
         {
             l.setMinimum (Dimension::width, 10, true);
             l.setMaximum (Dimension::width, 5, true);
         },
         {5, 5}},
        {"minimum above the maximum",
         [] (auto& l)
         {
             l.setMaximum (Dimension::width, 5, true);
             l.setMinimum (Dimension::width, 10, true);
         },
         {10, 10}},
        {"negative minimum", [] (auto& l) { l.setMinimum (Dimension::width, -3, true); }, {0, inf}},
        {"negative fixed size", [] (auto& l) { l.setFixed (Dimension::width, -3, true); }, {-3, -3}},
        {"fixed size", [] (auto& l) { l.setFixed (Dimension::width, 40, true); }, {40, 40}},
        {"negative maximum", [] (auto& l) { l.setMaximum (Dimension::width, -2, true); }, {-2, -2}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SizeLimits l;
        c.set (l);
        EXPECT_EQ (width (l), c.expected);
        EXPECT_EQ (absoluteWidth (l), c.expected);
        EXPECT_EQ (height (l), (Pair{0, inf})) << "the other dimension is untouched";
    }
}

TEST (SizeLimits, RelativeFractions)
{
    SizeLimits l;
    l.setRelative (Dimension::width, true, 1.5f);
    EXPECT_EQ (l.relativeMaxWidth, 1.0f);
    EXPECT_TRUE (l.hasRelative (Dimension::width, true));
    EXPECT_FALSE (l.hasRelative (Dimension::width, false));

    l.setRelative (Dimension::height, false, -0.5f);
    EXPECT_EQ (l.relativeMinHeight, -0.5f);
    EXPECT_FALSE (l.hasRelative (Dimension::height));

    // Pixel setters reset the fraction of the bound they write only when asked.
    l.setMaximum (Dimension::width, 100, false);
    EXPECT_TRUE (l.hasRelative (Dimension::width, true));
    // The pixel value is the same as before, so the flag alone makes the difference. It clears the
    // last width fraction, which turns the query for the whole dimension false.
    l.setMaximum (Dimension::width, 100, true);
    EXPECT_FALSE (l.hasRelative (Dimension::width));
}

TEST (SizeLimits, ExpandBy)
{
    SizeLimits l;
    l.setMinimum (Dimension::width, 10, true);
    l.setFixed (Dimension::height, 20, true);
    l.expandBy (juce::BorderSize<int> (1, 2, 4, 3)); // top, left, bottom, right

    // Left 2 and right 3 add 5 to the width, top 1 and bottom 4 add 5 to the height. Both bounds
    // of the fixed height move from 20 to 25, while the width maximum stays unbounded.
    EXPECT_EQ (width (l), (Pair{15, inf}));
    EXPECT_EQ (absoluteWidth (l), (Pair{15, inf}));
    EXPECT_EQ (height (l), (Pair{25, 25}));

    // A negative border shrinks, never below 0.
    SizeLimits small;
    small.setFixed (Dimension::width, 3, true);
    small.expandBy (juce::BorderSize<int> (0, -5, 0, 0));
    EXPECT_EQ (width (small), (Pair{0, 0}));

    // A maximum just below the cap reaches it exactly.
    SizeLimits nearCap;
    nearCap.setMaximum (Dimension::width, inf - 2, true);
    nearCap.expandBy (juce::BorderSize<int> (0, 1, 0, 1));
    EXPECT_EQ (width (nearCap), (Pair{2, inf}));
}

TEST (SizeLimits, ConstrainToIntersects)
{
    struct Case
    {
        Pair own, other, result;
    };
    const Case cases[] = {
        {{10, 100}, {20, 50}, {20, 50}},
        {{10, 100}, {0, inf}, {10, 100}},
        {{10, 20}, {30, 40}, {20, 20}}, // disjoint: the smaller maximum
        {{30, 40}, {10, 20}, {20, 20}}, // symmetric
    };
    for (const auto& c : cases)
    {
        SizeLimits l;
        // The fields are written directly because the setters would change the absolute pair as
        // well, and the check below relies on it still holding its defaults.
        l.minHeight = c.own.min;
        l.maxHeight = c.own.max;
        l.constrainTo (Dimension::height, c.other.min, c.other.max);
        EXPECT_EQ (height (l), c.result);
        EXPECT_EQ (absoluteHeight (l), (Pair{0, inf})) << "only the effective pair changes";
    }
}

TEST (SizeLimits, StackAddsAlongAndTakesTheLargerAcross)
{
    SizeLimits a;
    a.minWidth = 10;
    a.maxWidth = 20;
    a.minHeight = 5;
    SizeLimits b;
    b.minWidth = 30;
    b.maxWidth = 40;
    b.minHeight = 7;
    b.maxHeight = 8;

    // Accumulation has to begin at zero(): default limits already have an unbounded maximum, and
    // taking the larger across the stack would hold it there.
    auto vertical = SizeLimits::zero();
    vertical.stack (Orientation::vertical, a);
    vertical.stack (Orientation::vertical, b);
    EXPECT_EQ (width (vertical), (Pair{30, 40}));
    // The minimum heights add up to 5 + 7 = 12. The first section has no maximum, so adding 8
    // leaves the sum at inf instead of passing it.
    EXPECT_EQ (height (vertical), (Pair{12, inf}));

    auto horizontal = SizeLimits::zero();
    horizontal.stack (Orientation::horizontal, a);
    horizontal.stack (Orientation::horizontal, b);
    EXPECT_EQ (width (horizontal), (Pair{40, 60}));
    EXPECT_EQ (height (horizontal), (Pair{7, inf}));
}

TEST (SizeLimits, ApplyRelativeRoundsHalvesToEvenAndRestoreUndoesIt)
{
    struct Case
    {
        int reference;
        float fraction;
        int pixels;
    };
    // Exact halves go to the even neighbour: 100.5 becomes 100 and 101.5 becomes 102. Rounding
    // halves up would give 101 for the first.
    const Case cases[] = {
        {201, 0.5f, 100}, {203, 0.5f, 102}, {200, 0.25f, 50}, {301, 0.5f, 150}, {10, 1.0f, 10}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reference);
        SizeLimits l;
        // Fixed at 40 so that the old maximum can limit the new minimum. With 201 the minimum
        // becomes min(100, 40) = 40 and only then does the maximum rise to 100; with 10 both end
        // at 10.
        l.setFixed (Dimension::height, 40, true);
        l.setRelative (Dimension::width, false, c.fraction);
        l.setRelative (Dimension::height, false, c.fraction);
        l.setRelative (Dimension::height, true, c.fraction);

        l.applyRelative (c.reference, c.reference);
        EXPECT_EQ (l.minWidth, c.pixels);
        EXPECT_EQ (height (l), (Pair{std::min (c.pixels, 40), c.pixels}))
            << "the minimum is limited by the old maximum, then the maximum follows the fraction";
        EXPECT_EQ (absoluteHeight (l), (Pair{40, 40}));

        l.restoreAbsolute();
        EXPECT_EQ (width (l), (Pair{0, inf}));
        EXPECT_EQ (height (l), (Pair{40, 40}));
    }

    // The width has a fraction and a usable reference, yet the height reference of 0 alone stops
    // the whole call.
    SizeLimits untouched;
    untouched.setRelative (Dimension::width, false, 0.5f);
    untouched.applyRelative (201, 0);
    EXPECT_EQ (untouched.minWidth, 0) << "nothing happens without both reference sizes";
}

} // namespace
