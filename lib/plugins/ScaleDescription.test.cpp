#include <plugins/ScaleDescription.h>

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using ostrel::ScaleDescription;
using ostrel::ScalePoint;
using Points = std::vector<ScalePoint>;

std::string describe (const Points& points)
{
    std::ostringstream out;
    for (const auto& p : points)
        out << "(" << p.value << ", " << p.position << ") ";
    return out.str();
}

// The builders' points come from single-precision sums and quotients; 1e-4 is far above their rounding
// and far below the smallest difference the cases below tell apart.
void expectPoints (const ScaleDescription& scale, const Points& expected)
{
    SCOPED_TRACE ("got " + describe (scale.getPoints()) + "expected " + describe (expected));
    ASSERT_EQ (scale.getNumPoints(), static_cast<int> (expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR (scale.getPoints()[i].value, expected[i].value, 1e-4f) << "point " << i;
        EXPECT_NEAR (scale.getPoints()[i].position, expected[i].position, 1e-4f) << "point " << i;
    }
}

TEST (ScaleDescription, Constructors)
{
    const float big = std::numeric_limits<float>::max();
    expectPoints (ScaleDescription(), {{-big, 0.0f}, {big, 1.0f}});
    EXPECT_EQ (ScaleDescription().getMaximum(), 3.4028235e38f);

    expectPoints (ScaleDescription (-6.0f, 6.0f), {{-6.0f, 0.0f}, {6.0f, 1.0f}});

    // Copied as given, not re-sorted.
    expectPoints (ScaleDescription (Points{{1.0f, 0.0f}, {3.0f, 0.25f}, {9.0f, 1.0f}}),
                  {{1.0f, 0.0f}, {3.0f, 0.25f}, {9.0f, 1.0f}});

    // (top - width, 0), (top, 1) and the extra point, which with two points may lie outside them.
    expectPoints (ScaleDescription (0.0f, 60, {-12.0f, 0.75f}),
                  {{-60.0f, 0.0f}, {-12.0f, 0.75f}, {0.0f, 1.0f}});
    expectPoints (ScaleDescription (0.0f, 60, {6.0f, 0.5f}), {{-60.0f, 0.0f}, {6.0f, 0.5f}, {0.0f, 1.0f}});
    expectPoints (ScaleDescription (0.0f, 60, {6.0f, 1.5f}), {{-60.0f, 0.0f}, {0.0f, 1.0f}});
}

TEST (ScaleDescription, NormaliseAndDenormaliseAlongTheSegments)
{
    const ScaleDescription scale (Points{{0.0f, 0.0f}, {10.0f, 0.5f}, {100.0f, 1.0f}});

    struct Case
    {
        float value, position;
    };
    for (const auto c :
         {Case{5.0f, 0.25f}, Case{55.0f, 0.75f}, Case{10.0f, 0.5f}, Case{0.0f, 0.0f}, Case{100.0f, 1.0f}})
    {
        EXPECT_FLOAT_EQ (scale.normalise (c.value), c.position) << c.value;
        EXPECT_FLOAT_EQ (scale.denormalise (c.position), c.value) << c.position;
    }

    // Beyond the ends: positions 0 and 1; positions are limited to 0..1 first.
    EXPECT_EQ (scale.normalise (-3.0f), 0.0f);
    EXPECT_EQ (scale.normalise (1000.0f), 1.0f);
    EXPECT_EQ (scale.denormalise (-0.5f), 0.0f);
    EXPECT_EQ (scale.denormalise (1.5f), 100.0f);

    // The whole float range is wider than a float can hold, yet its middle is 0.
    EXPECT_FLOAT_EQ (ScaleDescription().normalise (0.0f), 0.5f);
    EXPECT_FLOAT_EQ (ScaleDescription().normalise (1.0e38f), 0.5f + 0.5f * 1.0e38f / 3.4028235e38f);
    EXPECT_EQ (ScaleDescription().denormalise (0.5f), 0.0f);

    // A segment whose positions are equal gives its first position; the first enclosing segment wins.
    const ScaleDescription flat (Points{{0.0f, 0.0f}, {10.0f, 0.5f}, {20.0f, 0.5f}, {30.0f, 1.0f}});
    EXPECT_EQ (flat.normalise (15.0f), 0.5f);
    EXPECT_EQ (flat.denormalise (0.5f), 10.0f);
    EXPECT_FLOAT_EQ (flat.denormalise (0.75f), 25.0f);

    // Fewer than two points: nothing to interpolate.
    EXPECT_EQ (ScaleDescription (Points{{7.0f, 0.5f}}).denormalise (0.5f), 0.0f);
    EXPECT_EQ (ScaleDescription (Points{}).normalise (7.0f), 0.0f);
    EXPECT_EQ (ScaleDescription (Points{}).denormalise (0.5f), 0.0f);

    // A falling scale: every value is at or below its first value.
    EXPECT_EQ (ScaleDescription (10.0f, 0.0f).normalise (5.0f), 0.0f);
    EXPECT_FLOAT_EQ (ScaleDescription (10.0f, 0.0f).denormalise (0.25f), 7.5f);
}

TEST (ScaleDescription, AddPointKeepsPositionsInRangeAndValuesInsideOnceThereAreThreePoints)
{
    struct Case
    {
        Points start;
        ScalePoint added;
        bool accepted;
    };
    const Points two{{0.0f, 0.0f}, {10.0f, 1.0f}};
    const Points three{{0.0f, 0.0f}, {5.0f, 0.5f}, {10.0f, 1.0f}};
    const Case cases[] = {
        {two, {5.0f, 1.5f}, false},    {two, {5.0f, -0.1f}, false},   {two, {50.0f, 0.5f}, true},
        {two, {-50.0f, 0.5f}, true},   {two, {5.0f, 0.0f}, true},     {two, {5.0f, 1.0f}, true},
        {three, {-1.0f, 0.2f}, false}, {three, {11.0f, 0.8f}, false}, {three, {0.0f, 0.2f}, true},
        {three, {10.0f, 0.8f}, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c.start) + "+ " + describe ({c.added}));
        ScaleDescription scale (c.start);
        EXPECT_EQ (scale.addPoint (c.added), c.accepted);
        EXPECT_EQ (scale.getNumPoints(), static_cast<int> (c.start.size()) + (c.accepted ? 1 : 0));
        for (int i = 1; i < scale.getNumPoints(); ++i)
            EXPECT_LE (scale.getPoint (i - 1).position, scale.getPoint (i).position) << "sorted by position";
    }

    // An equal position goes after the points already there.
    ScaleDescription scale (0.0f, 10.0f);
    scale.addPoint ({3.0f, 0.5f});
    scale.addPoint ({4.0f, 0.5f});
    expectPoints (scale, {{0.0f, 0.0f}, {3.0f, 0.5f}, {4.0f, 0.5f}, {10.0f, 1.0f}});
}

TEST (ScaleDescription, PointsSegmentsAndRange)
{
    ScaleDescription scale (Points{{-2.0f, 0.0f}, {1.0f, 0.5f}, {6.0f, 1.0f}});
    EXPECT_EQ (scale.getNumSegments(), 2);
    EXPECT_EQ (scale.getMinimum(), -2.0f);
    EXPECT_EQ (scale.getMaximum(), 6.0f);
    EXPECT_EQ (scale.getRange(), 8.0f);
    EXPECT_TRUE (scale.contains (-2.0f));
    EXPECT_TRUE (scale.contains (6.0f));
    EXPECT_FALSE (scale.contains (6.5f));
    EXPECT_TRUE (scale.containsPoint ({1.0f, 0.5f}));
    EXPECT_FALSE (scale.containsPoint ({1.0f, 0.4f}));

    EXPECT_EQ (scale.getPoint (-1), ScalePoint::empty());
    EXPECT_EQ (scale.getPoint (3), (ScalePoint{0.0f, -1.0f}));

    const auto segment = scale.getSegment (1);
    EXPECT_EQ (segment.first, (ScalePoint{1.0f, 0.5f}));
    EXPECT_EQ (segment.second, (ScalePoint{6.0f, 1.0f}));
    const auto beyond = scale.getSegment (5);
    EXPECT_EQ (beyond.first, (ScalePoint{6.0f, 1.0f})) << "limited to the last point";
    EXPECT_EQ (beyond.second, (ScalePoint{6.0f, 1.0f}));

    EXPECT_FALSE (scale.removePointAt (3));
    EXPECT_FALSE (scale.removePointAt (-1));
    EXPECT_TRUE (scale.removePointAt (1));
    expectPoints (scale, {{-2.0f, 0.0f}, {6.0f, 1.0f}});
}

TEST (ScaleDescription, IndexOfSearchesPositionZeroFromTheEnd)
{
    const ScaleDescription scale (
        Points{{5.0f, 0.0f}, {5.0f, 0.0f}, {7.0f, 0.5f}, {7.0f, 0.5f}, {9.0f, 1.0f}});
    EXPECT_EQ (scale.indexOf ({5.0f, 0.0f}), 1) << "the last equal point at position 0";
    EXPECT_EQ (scale.indexOf ({7.0f, 0.5f}), 2) << "the first equal point elsewhere";
    EXPECT_EQ (scale.indexOf ({9.0f, 1.0f}), 4);
    EXPECT_EQ (scale.indexOf ({6.0f, 0.0f}), 5) << "none: the number of points";
    EXPECT_EQ (scale.indexOf ({7.0f, 0.6f}), 5);
    EXPECT_EQ (ScaleDescription (Points{}).indexOf ({0.0f, 0.0f}), 0);
}

TEST (ScaleDescription, NearestPoint)
{
    struct Case
    {
        std::vector<float> values;
        float value;
        int skip;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {{0, 10, 20}, 12.0f, 0, 1, "nearest"},
        {{0, 10, 20}, 5.0f, 0, 0, "a tie: the later point lies above"},
        {{20, 10, 0}, 15.0f, 0, 1, "a tie: the later point lies below"},
        {{0, 5, 5, 20}, 6.0f, 0, 2, "a tie between equal values: the later one"},
        {{0, 10, 20}, 10.0f, 0, 1, "exact"},
        {{0, 10, 20, 30, 40}, 100.0f, 1, 3, "the outer points are skipped"},
        {{0, 10, 20, 30, 40}, -100.0f, 1, 1, "the outer points are skipped"},
        {{0, 10}, 10.0f, 3, 3, "fewer points than skip + 1"},
        {{0, 10, 20}, 20.0f, 1, 1, "exactly 2 * skip + 1 points"},
        {{0, 10}, 5.0f, 1, -1, "nothing left to consider"},
        {{0, 10, 20, 30}, 5.0f, 2, -1, "nothing left to consider"},
        {{}, 5.0f, 0, 0, "no points, skip 0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        Points points;
        for (size_t i = 0; i < c.values.size(); ++i)
            points.push_back ({c.values[i], static_cast<float> (i) / static_cast<float> (c.values.size())});
        EXPECT_EQ (ScaleDescription (points).getNearestPointIndex (c.value, c.skip), c.expected);
    }
}

TEST (ScaleDescription, SimpleBuildersReturnModifiedCopies)
{
    const ScaleDescription scale =
        ScaleDescription (Points{{0.0f, 0.0f}, {4.0f, 0.5f}, {8.0f, 1.0f}}).withText ("dB");
    EXPECT_EQ (scale.getText(), "dB");

    expectPoints (scale.withValueOffset (-2.0f), {{-2.0f, 0.0f}, {2.0f, 0.5f}, {6.0f, 1.0f}});
    EXPECT_EQ (scale.withValueOffset (-2.0f).getText(), "dB");
    expectPoints (scale.withPositionOffset (0.25f), {{0.0f, 0.25f}, {4.0f, 0.75f}, {8.0f, 1.0f}});
    expectPoints (scale.withPositionOffset (-0.75f), {{0.0f, 0.0f}, {4.0f, 0.0f}, {8.0f, 0.25f}});
    expectPoints (scale.withPoint ({6.0f, 0.75f}), {{0.0f, 0.0f}, {4.0f, 0.5f}, {6.0f, 0.75f}, {8.0f, 1.0f}});
    expectPoints (scale.withPoint ({9.0f, 0.75f}), scale.getPoints());
    expectPoints (scale.withoutPointAt (0), {{4.0f, 0.5f}, {8.0f, 1.0f}});
    expectPoints (scale.withoutPointAt (7), scale.getPoints());

    const ScaleDescription doubled (Points{{0.0f, 0.0f}, {4.0f, 0.5f}, {4.0f, 0.5f}, {8.0f, 1.0f}});
    const auto without = doubled.withText ("dB").withoutPoint ({4.0f, 0.5f});
    expectPoints (without, {{0.0f, 0.0f}, {8.0f, 1.0f}});
    EXPECT_EQ (without.getText(), "") << "the copy carries no text";

    // A falling scale of three points takes no further point: none lies at or above its first value and
    // at or below its last.
    const ScaleDescription falling (Points{{8.0f, 0.0f}, {4.0f, 0.5f}, {0.0f, 1.0f}});
    expectPoints (falling.withPoint ({6.0f, 0.25f}), falling.getPoints());
    expectPoints (falling.withValueOffset (1.0f), {{9.0f, 0.0f}, {5.0f, 0.5f}, {1.0f, 1.0f}});
    expectPoints (falling.withPositionOffset (0.5f), {{8.0f, 0.5f}, {4.0f, 1.0f}, {0.0f, 1.0f}});
    expectPoints (falling.withoutPointAt (1), {{8.0f, 0.0f}, {0.0f, 1.0f}});
    expectPoints (falling.withoutPointAt (1).withPoint ({6.0f, 0.25f}),
                  {{8.0f, 0.0f}, {6.0f, 0.25f}, {0.0f, 1.0f}});

    // The original is untouched, and text takes part in equality.
    expectPoints (scale, {{0.0f, 0.0f}, {4.0f, 0.5f}, {8.0f, 1.0f}});
    EXPECT_EQ (scale, scale.withText ("dB"));
    EXPECT_NE (scale, scale.withText ("Hz"));
    EXPECT_NE (scale, scale.withValueOffset (1.0f));
}

TEST (ScaleDescription, Subdivisions)
{
    // Rising: equal shares of every segment.
    expectPoints (ScaleDescription (0.0f, 100.0f).withSubdivisions (3),
                  {{0, 0}, {25, 0.25f}, {50, 0.5f}, {75, 0.75f}, {100, 1}});
    expectPoints (ScaleDescription (Points{{0, 0}, {10, 0.5f}, {100, 1}}).withSubdivisions (1),
                  {{0, 0}, {5, 0.25f}, {10, 0.5f}, {55, 0.75f}, {100, 1}});
    expectPoints (ScaleDescription (0.0f, 100.0f).withSubdivisions (0), {{0, 0}, {100, 1}});

    // Falling: the inserted values rise from the left point (absolute differences); the first is taken
    // while the scale has two points, the later ones lie outside the end values and are refused.
    expectPoints (ScaleDescription (100.0f, 0.0f).withSubdivisions (1), {{100, 0}, {150, 0.5f}, {0, 1}});
    expectPoints (ScaleDescription (100.0f, 0.0f).withSubdivisions (3), {{100, 0}, {125, 0.25f}, {0, 1}});
}

TEST (ScaleDescription, PositionSteps)
{
    // The value step is the smaller side's value per position step, its divisor enlarged by 0.0001:
    // 50 / (0.5 / 0.25 + 0.0001) = 24.99875.
    expectPoints (ScaleDescription (0.0f, 100.0f).withSteps ({50.0f, 0.5f}, 0.25f),
                  {{0, 0}, {25.00125f, 0.25f}, {50, 0.5f}, {74.99875f, 0.75f}, {100, 1}});

    // Three points are first reduced to the ends; steps stop short of position 0 and 1.
    // min (40 / (2 + 0.0001), 60 / (8 + 0.0001)) = 7.49990625.
    const float b = 60.0f / 8.0001f;
    Points expected{{0, 0}, {40.0f - b, 0.1f}, {40, 0.2f}};
    for (int i = 1; i <= 7; ++i)
        expected.push_back ({40.0f + static_cast<float> (i) * b, 0.2f + static_cast<float> (i) * 0.1f});
    expected.push_back ({100, 1});
    expectPoints (ScaleDescription (Points{{0, 0}, {10, 0.5f}, {100, 1}}).withSteps ({40.0f, 0.2f}, 0.1f),
                  expected);

    // Falling: the steps would leave the value range at once; only the anchor is added.
    expectPoints (ScaleDescription (100.0f, 0.0f).withSteps ({50.0f, 0.5f}, 0.25f),
                  {{100, 0}, {50, 0.5f}, {0, 1}});

    // A step that is not positive adds nothing but the anchor.
    expectPoints (ScaleDescription (0.0f, 100.0f).withSteps ({50.0f, 0.5f}, 0.0f),
                  {{0, 0}, {50, 0.5f}, {100, 1}});
}

TEST (ScaleDescription, ValueSteps)
{
    // 3 value steps up, 2 down: position step min (0.4 / 2, 3 / 0.4) = 0.2; 100 at position 1 and 0 at
    // position 0 are the ends, not steps.
    expectPoints (ScaleDescription (0.0f, 100.0f).withValueSteps ({40.0f, 0.4f}, 20.0f),
                  {{0, 0}, {20, 0.2f}, {40, 0.4f}, {60, 0.6f}, {80, 0.8f}, {100, 1}});

    // Anchor at position 0: no steps down, the position step is the inverse of the 5 steps up.
    expectPoints (ScaleDescription (0.0f, 100.0f).withValueSteps ({0.0f, 0.0f}, 20.0f),
                  {{0, 0}, {0, 0}, {20, 0.2f}, {40, 0.4f}, {60, 0.6f}, {80, 0.8f}, {100, 1}});

    // No step down and the anchor elsewhere: the position step is steps up / anchor position = 3 / 0.9,
    // beyond position 1, so no point is added.
    expectPoints (ScaleDescription (0.0f, 100.0f).withValueSteps ({10.0f, 0.9f}, 30.0f),
                  {{0, 0}, {10, 0.9f}, {100, 1}});

    // Three points are reduced to the ends first.
    expectPoints (
        ScaleDescription (Points{{0, 0}, {90, 0.1f}, {100, 1}}).withValueSteps ({50.0f, 0.5f}, 25.0f),
        {{0, 0}, {25, 0.25f}, {50, 0.5f}, {75, 0.75f}, {100, 1}});

    // Falling: no whole value step fits either way.
    expectPoints (ScaleDescription (100.0f, 0.0f).withValueSteps ({50.0f, 0.5f}, 10.0f),
                  {{100, 0}, {50, 0.5f}, {0, 1}});
}

TEST (ScaleDescription, PointPredicatesAndEquality)
{
    struct Case
    {
        float position;
        bool inRange, belowOne, aboveZero;
    };
    for (const auto c :
         {Case{-0.1f, false, true, false}, Case{0.0f, true, true, false}, Case{0.5f, true, true, true},
          Case{1.0f, true, false, true}, Case{1.1f, false, false, true}})
    {
        const ScalePoint p{3.0f, c.position};
        EXPECT_EQ (ostrel::isPositionInRange (p), c.inRange) << c.position;
        EXPECT_EQ (ostrel::isPositionBelowOne (p), c.belowOne) << c.position;
        EXPECT_EQ (ostrel::isPositionAboveZero (p), c.aboveZero) << c.position;
    }

    EXPECT_EQ ((ScalePoint{1.0f, 0.5f}), (ScalePoint{1.0f, 0.5f}));
    EXPECT_NE ((ScalePoint{1.0f, 0.5f}), (ScalePoint{1.0f, 0.25f}));
    EXPECT_NE ((ScalePoint{1.0f, 0.5f}), (ScalePoint{2.0f, 0.5f}));
}

} // namespace
