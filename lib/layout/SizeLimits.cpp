/*
 * Does the arithmetic on the size limits of a section, the same way for width and height. Each
 * dimension has a current minimum and maximum, an absolute pair that remembers the values set, and
 * two optional fractions of a reference size. The setters write the current and absolute values
 * together; applyRelative replaces current values by fractions of a reference, and restoreAbsolute
 * takes them back. The methods that change current values leave the minimum no greater than the
 * maximum, moving the other end where needed.
 */
#include <layout/SizeLimits.h>

#include <algorithm>
#include <cmath>

namespace ostrel::Layout
{

namespace
{

/** The six fields of one dimension. */
struct Axis
{
    // References into a SizeLimits, so assigning to a field changes that object, even through a
    // copy of the Axis. An Axis must not outlive the object it came from.
    int& min;
    int& max;
    int& absoluteMin;
    int& absoluteMax;
    float& relativeMin;
    float& relativeMax;
};

Axis axisOf (SizeLimits& l, Dimension d)
{
    if (d == Dimension::width)
        return {l.minWidth,         l.maxWidth,         l.absoluteMinWidth,
                l.absoluteMaxWidth, l.relativeMinWidth, l.relativeMaxWidth};

    return {l.minHeight,         l.maxHeight,         l.absoluteMinHeight,
            l.absoluteMaxHeight, l.relativeMinHeight, l.relativeMaxHeight};
}

Axis axisOf (const SizeLimits& l, Dimension d)
{
    // The cast lets both overloads share one mapping. Callers with a const object must only read
    // through the result.
    return axisOf (const_cast<SizeLimits&> (l), d);
}

bool isSet (float fraction)
{
    // A negative fraction means not set, and the setters store -1 for it. Zero is a valid
    // fraction.
    return fraction >= 0.0f;
}

/** The fraction of a reference size in single precision, rounded to the nearest integer, halves to even. */
int scaled (int reference, float fraction)
{
    const float product = static_cast<float> (reference) * fraction;
    // For example, 5 at 0.5 is 2.5 and gives 2, while 7 at 0.5 is 3.5 and gives 4.
    return static_cast<int> (std::nearbyint (product));
}

// Moves both ends by s and stores the results as the absolute values too, so restoreAbsolute will
// not undo the change. Limits of 10 to 20 with s of 6 become 16 to 26.
void expandAxis (Axis a, int s)
{
    const int cap = SizeLimits::unbounded;

    // A sum beyond the cap is held there, so an unbounded maximum stays unbounded when a border is
    // added.
    const int m = a.max + s >= cap + 1 ? cap : a.max + s;
    a.max = m;
    a.min = std::min (a.min, m);
    a.absoluteMax = m;
    a.absoluteMin = std::min (a.absoluteMin, m);

    const int n = std::max (a.min + s, 0);
    a.min = n;
    a.absoluteMin = n;
    // Happens when s takes away more than the maximum: 20 with s of -30 gives m of -10 while n is
    // held at 0, so the maximum is raised to 0.
    if (m < n)
    {
        a.max = n;
        a.absoluteMax = n;
    }
}

} // namespace

SizeLimits SizeLimits::zero()
{
    SizeLimits l;
    // The maxima must be 0 for a running total: stack adds to them, and starting from unbounded
    // would hide the limits of what is stacked.
    l.maxWidth = l.maxHeight = l.absoluteMaxWidth = l.absoluteMaxHeight = 0;
    return l;
}

// Negative values count as 0. A maximum below the new minimum is raised with it: 10 to 20 with a
// minimum of 30 becomes 30 to 30. If resetRelative is false, a stored fraction survives and the
// next applyRelative can replace the value.
void SizeLimits::setMinimum (Dimension dimension, int value, bool resetRelative)
{
    auto a = axisOf (*this, dimension);
    const int v = std::max (value, 0);
    a.min = v;
    a.max = std::max (a.max, v);
    a.absoluteMin = v;
    a.absoluteMax = std::max (a.absoluteMax, v);

    if (resetRelative)
        a.relativeMin = -1.0f;
}

// Mirrors setMinimum: a minimum above the new maximum is lowered with it, so 10 to 20 with a
// maximum of 5 becomes 5 to 5.
void SizeLimits::setMaximum (Dimension dimension, int value, bool resetRelative)
{
    auto a = axisOf (*this, dimension);
    const int v = std::min (value, unbounded);
    a.max = v;
    a.min = std::min (a.min, v);
    a.absoluteMax = v;
    a.absoluteMin = std::min (a.absoluteMin, v);

    if (resetRelative)
        a.relativeMax = -1.0f;
}

void SizeLimits::setFixed (Dimension dimension, int value, bool resetRelative)
{
    // From 0 to 100, a value of 16 first gives 16 to 100 and then 16 to 16.
    setMinimum (dimension, value, resetRelative);
    setMaximum (dimension, value, resetRelative);
}

// Only stores the fraction, at most 1; the current limits change when applyRelative runs. A
// negative fraction passes through and switches the relative limit off.
void SizeLimits::setRelative (Dimension dimension, bool isMaximum, float fraction)
{
    auto a = axisOf (*this, dimension);
    (isMaximum ? a.relativeMax : a.relativeMin) = std::min (fraction, 1.0f);
}

bool SizeLimits::hasRelative (Dimension dimension) const
{
    return hasRelative (dimension, false) || hasRelative (dimension, true);
}

bool SizeLimits::hasRelative (Dimension dimension, bool isMaximum) const
{
    const auto a = axisOf (*this, dimension);
    return isSet (isMaximum ? a.relativeMax : a.relativeMin);
}

int SizeLimits::getMinimum (Dimension dimension) const
{
    return axisOf (*this, dimension).min;
}

int SizeLimits::getMaximum (Dimension dimension) const
{
    return axisOf (*this, dimension).max;
}

void SizeLimits::expandBy (const juce::BorderSize<int>& border)
{
    // Both sides count: a border of top 1, left 2, bottom 3 and right 4 adds 6 to the width limits
    // and 4 to the height limits.
    expandAxis (axisOf (*this, Dimension::width), border.getLeft() + border.getRight());
    expandAxis (axisOf (*this, Dimension::height), border.getTop() + border.getBottom());
}

void SizeLimits::constrainTo (Dimension dimension, int lo, int hi)
{
    auto a = axisOf (*this, dimension);
    // The upper bound wins over lo, and the maximum is never raised: 0 to 100 with lo 50 and hi 30
    // becomes 30 to 30. The absolute values stay as they were.
    const int newMax = std::min (a.max, hi);
    a.min = std::min (std::max (a.min, lo), newMax);
    a.max = newMax;
}

// Combines the limits of two neighbours. Along the orientation they add up, across it the larger
// value counts: 10 to 20 and 5 to 30 give 15 to 50 along and 10 to 30 across. Only the current
// values change.
void SizeLimits::stack (Orientation orientation, const SizeLimits& other)
{
    const auto along = orientation == Orientation::horizontal ? Dimension::width : Dimension::height;
    const auto across = orientation == Orientation::horizontal ? Dimension::height : Dimension::width;

    auto a = axisOf (*this, along);
    const auto o = axisOf (other, along);
    // Summed in 64 bits and held at unbounded: many large children must not wrap the int.
    const auto sum = [] (int x, int y) {
        return static_cast<int> (
            std::clamp<long long> (static_cast<long long> (x) + y, -unbounded, unbounded));
    };
    a.min = sum (a.min, o.min);
    a.max = std::max (sum (a.max, o.max), a.min);

    auto c = axisOf (*this, across);
    const auto oc = axisOf (other, across);
    c.min = std::max (c.min, oc.min);
    c.max = std::max (std::max (c.max, oc.max), c.min);
}

void SizeLimits::applyRelative (int referenceWidth, int referenceHeight)
{
    // Both references must be positive; if one is not, neither dimension is touched.
    if (referenceWidth <= 0 || referenceHeight <= 0)
        return;

    const std::pair<Dimension, int> dimensions[] = {{Dimension::width, referenceWidth},
                                                    {Dimension::height, referenceHeight}};
    for (const auto& [dimension, reference] : dimensions)
    {
        auto a = axisOf (*this, dimension);

        // The minimum is applied first and capped by the current maximum; the maximum then may not
        // fall below it. With a reference of 200, limits of 0 to 300 and fractions 0.5 and 0.25,
        // the minimum becomes 100 and the maximum, 50 by itself, is held at 100. Calling
        // restoreAbsolute beforehand keeps a maximum from an earlier reference from capping the
        // new minimum.
        if (isSet (a.relativeMin))
            a.min = std::min (scaled (reference, a.relativeMin), a.max);

        if (isSet (a.relativeMax))
            a.max = std::max (scaled (reference, a.relativeMax), a.min);
    }
}

void SizeLimits::restoreAbsolute()
{
    for (const auto dimension : {Dimension::width, Dimension::height})
    {
        auto a = axisOf (*this, dimension);

        // Only an end with a fraction is restored, so changes made to the others by stack or
        // constrainTo remain, unless they have to move to keep the order.
        if (isSet (a.relativeMax))
        {
            a.max = a.absoluteMax;
            a.min = std::min (a.min, a.max);
        }

        // Done last, so the absolute minimum wins: if it is 40 and the maximum is 30, both end at
        // 40.
        if (isSet (a.relativeMin))
        {
            a.min = a.absoluteMin;
            a.max = std::max (a.max, a.min);
        }
    }
}

} // namespace ostrel::Layout
