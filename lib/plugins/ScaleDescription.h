#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ostrel
{

/** One breakpoint of a scale: a plain parameter value and its normalised position (0..1). */
struct ScalePoint
{
    float value = 0.0f;
    float position = -1.0f;

    /** The point that stands for "no point": (0, -1). */
    static constexpr ScalePoint empty() { return {0.0f, -1.0f}; }

    friend bool operator== (const ScalePoint& a, const ScalePoint& b)
    {
        return a.value == b.value && a.position == b.position;
    }
    friend bool operator!= (const ScalePoint& a, const ScalePoint& b) { return !(a == b); }
};

/** The position lies in 0..1. */
bool isPositionInRange (const ScalePoint& point);
/** The position lies below 1. */
bool isPositionBelowOne (const ScalePoint& point);
/** The position lies above 0. */
bool isPositionAboveZero (const ScalePoint& point);

/**
    A piecewise-linear mapping between a parameter's plain value and its normalised position 0..1,
    given by breakpoints kept sorted by position. The builders (with...) return modified copies.

    The text travels with the scale (copied, compared, replaced) but nothing here reads it.
*/
class ScaleDescription
{
public:
    /** The whole float range: (-3.4028235e38, 0) and (3.4028235e38, 1). */
    ScaleDescription();
    /** (minimum, 0) and (maximum, 1). */
    ScaleDescription (float minimum, float maximum);
    /** The points as given; the caller passes them sorted by position. */
    explicit ScaleDescription (std::vector<ScalePoint> points);
    /** (top - width, 0) and (top, 1), then addPoint (extraPoint). */
    ScaleDescription (float top, int width, ScalePoint extraPoint);

    virtual ~ScaleDescription() = default;

    ScaleDescription (const ScaleDescription&) = default;
    ScaleDescription& operator= (const ScaleDescription&) = default;
    ScaleDescription (ScaleDescription&&) = default;
    ScaleDescription& operator= (ScaleDescription&&) = default;

    /**
        Adds a point and sorts the points by position. Refuses a position outside 0..1 and, once the
        scale has more than two points, a value below the first point's value or above the last one's.
    */
    bool addPoint (ScalePoint point);
    /** False when the index is out of range. */
    bool removePointAt (int index);

    /** The empty point when the index is out of range. */
    ScalePoint getPoint (int index) const;
    int getNumPoints() const { return static_cast<int> (points.size()); }
    int getNumSegments() const { return getNumPoints() - 1; }
    /** The points at index and index + 1, each limited to the last point. */
    std::pair<ScalePoint, ScalePoint> getSegment (int index) const;
    const std::vector<ScalePoint>& getPoints() const { return points; }

    float getMinimum() const { return getPoint (0).value; }
    float getMaximum() const { return getPoint (getNumPoints() - 1).value; }
    float getRange() const { return getMaximum() - getMinimum(); }
    bool contains (float value) const { return getMinimum() <= value && value <= getMaximum(); }
    bool containsPoint (ScalePoint point) const { return indexOf (point) < getNumPoints(); }

    /**
        The index of the first point equal to the given one, the number of points when there is none.
        A point at position 0 is looked for from the last point backwards.
    */
    int indexOf (ScalePoint point) const;

    /**
        The index of the point nearest to the value among the points from `skip` to count - 1 - `skip`.
        On equal distance a later point at or below the value wins, a point above it only when strictly
        nearer. With fewer than skip + 1 points, or exactly 2 * skip + 1, the answer is `skip`; -1 when
        no point is left to consider.
    */
    int getNearestPointIndex (float value, int skip) const;

    /** The position of a plain value: 0 at or below the first point's value, 1 at or above the last's. */
    float normalise (float value) const;
    /** The plain value at a position (limited to 0..1); 0 for a scale of fewer than two points. */
    float denormalise (float position) const;

    const std::string& getText() const { return text; }

    ScaleDescription withText (std::string newText) const;
    /** The offset added to every value. */
    ScaleDescription withValueOffset (float offset) const;
    /** The offset added to every position, each limited to 0..1. */
    ScaleDescription withPositionOffset (float offset) const;
    /** The copy after addPoint (point). */
    ScaleDescription withPoint (ScalePoint point) const;
    ScaleDescription withoutPointAt (int index) const;
    /** Every equal point dropped; the copy carries no text. */
    ScaleDescription withoutPoint (ScalePoint point) const;
    /**
        n points inserted between every two neighbours, at equal shares of the absolute value and
        position differences, so inserted values rise from the left neighbour even where the scale
        falls; each goes through addPoint's rules.
    */
    ScaleDescription withSubdivisions (int n) const;
    /**
        The copy reduced to its first and last value at positions 0 and 1, the anchor added, then points
        every `positionStep` on both sides of the anchor with a common value step (the smaller of the
        two sides' value per step), as long as they stay inside the value range and inside (0, 1).
    */
    ScaleDescription withSteps (ScalePoint anchor, float positionStep) const;
    /**
        As withSteps with the roles exchanged: points every `valueStep` on both sides of the anchor. The
        position step is the smaller of the anchor position divided by the number of value steps down
        to the first value, and the number of value steps up to the last value divided by the anchor
        position (its inverse when the anchor position is 0).
    */
    ScaleDescription withValueSteps (ScalePoint anchor, float valueStep) const;

    friend bool operator== (const ScaleDescription& a, const ScaleDescription& b)
    {
        return a.points == b.points && a.text == b.text;
    }
    friend bool operator!= (const ScaleDescription& a, const ScaleDescription& b) { return !(a == b); }

private:
    /** The first and last values at positions 0 and 1 when there are three points or more. */
    void reduceToEnds();
    /** Points at whole multiples of the step (value and position) above and below the anchor, up to
        the given counts, while they stay below the last value and position 1, respectively above the
        first value and position 0. */
    void addStepsAround (ScalePoint anchor, ScalePoint step, int stepsUp, int stepsDown, float first,
                         float last);

    std::vector<ScalePoint> points;
    std::string text;
};

} // namespace ostrel
