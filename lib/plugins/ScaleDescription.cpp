/*
 * Converts between plain values and normalised positions by linear interpolation over breakpoints
 * sorted by position. Single points enter through addPoint, which checks them and restores the
 * order; the constructors, the offset builders and reduceToEnds write the points directly. The
 * with... functions change a copy and leave the original as it was. withSteps and withValueSteps
 * share one path: reduce to the ends, add the anchor, count the steps, derive the missing half of
 * the step and let addStepsAround place the points.
 */
#include <plugins/ScaleDescription.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel
{

bool isPositionInRange (const ScalePoint& point)
{
    // A NaN position fails both comparisons, so addPoint refuses it.
    return point.position >= 0.0f && point.position <= 1.0f;
}

bool isPositionBelowOne (const ScalePoint& point)
{
    return point.position < 1.0f;
}

bool isPositionAboveZero (const ScalePoint& point)
{
    return point.position > 0.0f;
}

namespace
{
/** How many whole steps fit into the span; 0 for a step that is not positive, never beyond int. */
int wholeSteps (float span, float step)
{
    // Dividing before the check does no harm in floating point: a zero step gives infinity or NaN,
    // and the negated comparisons below turn both into 0. A span of 0.9 with a step of 0.25 gives
    // 3.6, so 3 steps.
    const float steps = span / step;
    if (!(step > 0.0f) || !(steps >= 1.0f))
        return 0;

    // Converting a float beyond int's range is undefined. The largest int rounds up to 2147483648
    // as a float, which is itself out of range, hence >= and not >.
    if (steps >= static_cast<float> (std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();

    return static_cast<int> (steps);
}

/** A quotient whose divisor is 0 sets no bound. */
float quotientOrUnbounded (float numerator, float denominator)
{
    return denominator != 0.0f ? numerator / denominator : std::numeric_limits<float>::infinity();
}
} // namespace

ScaleDescription::ScaleDescription()
    : ScaleDescription (-std::numeric_limits<float>::max(), std::numeric_limits<float>::max())
{
}

ScaleDescription::ScaleDescription (float minimum, float maximum) : points{{minimum, 0.0f}, {maximum, 1.0f}}
{
}

ScaleDescription::ScaleDescription (std::vector<ScalePoint> pointsToUse) : points (std::move (pointsToUse)) {}

ScaleDescription::ScaleDescription (float top, int width, ScalePoint extraPoint)
    : ScaleDescription (top - static_cast<float> (width), top)
{
    // Only two points exist at this moment, so any value is accepted; a position outside 0..1
    // drops the point silently. A top of 10 and a width of 4 give (6, 0) and (10, 1) before it.
    addPoint (extraPoint);
}

bool ScaleDescription::addPoint (ScalePoint point)
{
    if (!isPositionInRange (point))
        return false;

    // Up to two points the value is free: (0, 0) and (1, 1) still take (5, 0.5).
    if (points.size() > 2 && (point.value < points.front().value || point.value > points.back().value))
        return false;

    points.push_back (point);
    // The stable sort puts a new point after those already at its position. Adding (5, 1) to (0,
    // 0) and (1, 1) therefore makes 5 the new maximum.
    std::stable_sort (points.begin(), points.end(),
                      [] (const ScalePoint& a, const ScalePoint& b) { return a.position < b.position; });
    return true;
}

bool ScaleDescription::removePointAt (int index)
{
    if (index < 0 || index >= getNumPoints())
        return false;

    points.erase (points.begin() + index);
    return true;
}

ScalePoint ScaleDescription::getPoint (int index) const
{
    // getMinimum and getMaximum rely on this: on an empty scale they ask for 0 and -1 and get the
    // value 0.
    if (index < 0 || index >= getNumPoints())
        return ScalePoint::empty();

    return points[static_cast<size_t> (index)];
}

std::pair<ScalePoint, ScalePoint> ScaleDescription::getSegment (int index) const
{
    const int last = getNumPoints() - 1;
    // At the last index both halves are the same point, and on an empty scale both are the empty
    // point.
    return {getPoint (std::min (index, last)), getPoint (std::min (index + 1, last))};
}

int ScaleDescription::indexOf (ScalePoint point) const
{
    const int count = getNumPoints();

    // The direction matters only for duplicates: with (0, 0) stored at 0 and 1, the answer is 1.
    if (point.position == 0.0f)
    {
        for (int i = count; --i >= 0;)
            if (points[static_cast<size_t> (i)] == point)
                return i;

        return count;
    }

    for (int i = 0; i < count; ++i)
        if (points[static_cast<size_t> (i)] == point)
            return i;

    return count;
}

int ScaleDescription::getNearestPointIndex (float value, int skip) const
{
    jassert (skip >= 0);
    const int count = getNumPoints();

    // The index returned need not exist: an empty scale with skip 0 gives 0. With three points and
    // skip 1 only the middle one is left, index 1.
    if (count < skip + 1 || count == 2 * skip + 1)
        return skip;

    const int last = count - 1 - skip;
    // Two points with skip 1 end up here: last is 0, below skip.
    if (last < skip)
        return -1;

    int best = skip;
    float bestDistance = std::abs (points[static_cast<size_t> (skip)].value - value);

    for (int i = skip + 1; i <= last; ++i)
    {
        const float pointValue = points[static_cast<size_t> (i)].value;
        const float distance = std::abs (pointValue - value);

        // For the value 3 between points at 2 and 4 the distances are equal, and 4 lies above, so
        // 2 stays. Of two points at 2 the later one wins.
        if (distance < bestDistance || (distance == bestDistance && pointValue <= value))
        {
            best = i;
            bestDistance = distance;
        }
    }

    return best;
}

// The interpolations run in double: the default scale spans the whole float range, whose width does
// not fit into a float.
float ScaleDescription::normalise (float value) const
{
    if (points.empty() || value <= points.front().value)
        return 0.0f;

    if (value >= points.back().value)
        return 1.0f;

    for (size_t k = 0; k + 1 < points.size(); ++k)
    {
        const auto& a = points[k];
        const auto& b = points[k + 1];

        // A segment may fall within the scale, hence min and max. The first match wins: with (0,
        // 0), (8, 0.5), (4, 0.7), (10, 1) the value 6 is found in the first segment and gives
        // 0.375.
        if (std::min (a.value, b.value) <= value && value <= std::max (a.value, b.value))
        {
            // Equal values would make the share below zero divided by zero.
            if (a.position == b.position || a.value == b.value)
                return a.position;

            const double share =
                (static_cast<double> (value) - a.value) / (static_cast<double> (b.value) - a.value);
            // With (0, 0), (4, 0.5), (10, 1) the value 7 has a share of 3 / 6 and gives 0.5 + 0.5
            // * 0.5 = 0.75; denormalise leads from 0.75 back to 7.
            return static_cast<float> (a.position + share * (static_cast<double> (b.position) - a.position));
        }
    }

    // A NaN value fails every comparison above and ends here.
    return 0.0f;
}

float ScaleDescription::denormalise (float position) const
{
    if (points.size() < 2)
        return 0.0f;

    position = std::clamp (position, 0.0f, 1.0f);

    // A scale whose points do not reach 0 or 1 keeps its end values beyond them.
    if (position <= points.front().position)
        return points.front().value;

    if (position >= points.back().position)
        return points.back().value;

    for (size_t k = 0; k + 1 < points.size(); ++k)
    {
        const auto& a = points[k];
        const auto& b = points[k + 1];

        // Both ends are included, so a jump is answered by the segment on its left: with (0, 0),
        // (2, 0.5), (8, 0.5), (10, 1) the position 0.5 gives 2.
        if (a.position <= position && position <= b.position)
        {
            if (a.position == b.position)
                return a.value;

            const double share = (static_cast<double> (position) - a.position) /
                                 (static_cast<double> (b.position) - a.position);
            return static_cast<float> (a.value + share * (static_cast<double> (b.value) - a.value));
        }
    }

    return points.back().value;
}

ScaleDescription ScaleDescription::withText (std::string newText) const
{
    auto copy = *this;
    copy.text = std::move (newText);
    return copy;
}

ScaleDescription ScaleDescription::withValueOffset (float offset) const
{
    auto copy = *this;
    for (auto& p : copy.points)
        p.value += offset;
    return copy;
}

ScaleDescription ScaleDescription::withPositionOffset (float offset) const
{
    auto copy = *this;
    for (auto& p : copy.points)
        p.position = std::clamp (p.position + offset, 0.0f, 1.0f);
    return copy;
}

ScaleDescription ScaleDescription::withPoint (ScalePoint point) const
{
    auto copy = *this;
    // The answer is ignored: a refused point gives an unchanged copy.
    copy.addPoint (point);
    return copy;
}

ScaleDescription ScaleDescription::withoutPointAt (int index) const
{
    auto copy = *this;
    copy.removePointAt (index);
    return copy;
}

ScaleDescription ScaleDescription::withoutPoint (ScalePoint point) const
{
    std::vector<ScalePoint> kept;
    for (const auto& p : points)
        if (p != point)
            kept.push_back (p);

    return ScaleDescription (std::move (kept));
}

ScaleDescription ScaleDescription::withSubdivisions (int n) const
{
    auto copy = *this;
    const auto divisor = static_cast<float> (n + 1);

    // Walks the original points, not the growing copy, so inserted points are not divided again.
    // With (0, 0), (8, 1) and n = 3 the new points are (2, 0.25), (4, 0.5) and (6, 0.75).
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[i + 1];

        for (int k = 1; k <= n; ++k)
        {
            const auto share = static_cast<float> (k);
            copy.addPoint ({a.value + std::abs (b.value - a.value) * share / divisor,
                            a.position + std::abs (b.position - a.position) * share / divisor});
        }
    }

    return copy;
}

void ScaleDescription::reduceToEnds()
{
    if (points.size() < 3)
        return;

    // The new list is complete before the assignment replaces the old points, so reading front and
    // back here is fine.
    points = {{points.front().value, 0.0f}, {points.back().value, 1.0f}};
}

void ScaleDescription::addStepsAround (ScalePoint anchor, ScalePoint step, int stepsUp, int stepsDown,
                                       float first, float last)
{
    for (int i = 1; i <= stepsUp; ++i)
    {
        const auto n = static_cast<float> (i);
        // Multiplies from the anchor instead of adding up, so rounding errors do not build up. The
        // first point outside ends the loop, as later ones lie further out.
        const ScalePoint p{anchor.value + n * step.value, anchor.position + n * step.position};
        if (!(p.value < last && isPositionBelowOne (p)))
            break;
        addPoint (p);
    }

    for (int i = 1; i <= stepsDown; ++i)
    {
        const auto n = static_cast<float> (i);
        const ScalePoint p{anchor.value - n * step.value, anchor.position - n * step.position};
        if (!(p.value > first && isPositionAboveZero (p)))
            break;
        addPoint (p);
    }
}

ScaleDescription ScaleDescription::withSteps (ScalePoint anchor, float positionStep) const
{
    auto copy = *this;
    copy.reduceToEnds();
    // Both ends are read before the anchor goes in, because an anchor at position 1 would sort
    // behind the last point and change the maximum.
    const float first = copy.getMinimum();
    const float last = copy.getMaximum();
    copy.addPoint (anchor);

    const int stepsUp = wholeSteps (1.0f - anchor.position, positionStep);
    const int stepsDown = wholeSteps (anchor.position, positionStep);
    // A step that is not positive also leaves here, so the divisions below never see a zero
    // positionStep.
    if (stepsUp == 0 && stepsDown == 0)
        return copy;

    // The smaller step keeps both sides inside the range: for 0..10, anchor (2, 0.5) and step 0.25
    // the sides allow about 1 and 4, so points come at about (1, 0.25) and (3, 0.75). The 0.0001
    // keeps the divisor above zero when the anchor sits at position 0 or 1.
    const float valueStep =
        std::min ((anchor.value - first) / (anchor.position / positionStep + 0.0001f),
                  (last - anchor.value) / ((1.0f - anchor.position) / positionStep + 0.0001f));

    copy.addStepsAround (anchor, {valueStep, positionStep}, stepsUp, stepsDown, first, last);
    return copy;
}

ScaleDescription ScaleDescription::withValueSteps (ScalePoint anchor, float valueStep) const
{
    auto copy = *this;
    copy.reduceToEnds();
    const float first = copy.getMinimum();
    const float last = copy.getMaximum();
    copy.addPoint (anchor);

    // For 0..10, anchor (5, 0.5) and a step of 2 both counts are 2.
    const int stepsUp = wholeSteps (last - anchor.value, valueStep);
    const int stepsDown = wholeSteps (anchor.value - first, valueStep);
    if (stepsUp == 0 && stepsDown == 0)
        return copy;

    const auto up = static_cast<float> (stepsUp);
    // With no step down the first bound is infinite and the second decides. In the example the
    // bounds are 0.25 and 4, so 0.25 is used.
    const float positionStep =
        std::min (quotientOrUnbounded (anchor.position, static_cast<float> (stepsDown)),
                  anchor.position == 0.0f ? quotientOrUnbounded (1.0f, up) : up / anchor.position);

    // The example gains (7, 0.75) and (3, 0.25); the second steps land on positions 1 and 0 and
    // are left out.
    copy.addStepsAround (anchor, {valueStep, positionStep}, stepsUp, stepsDown, first, last);
    return copy;
}

} // namespace ostrel
