/*
 * Exercises the time series through its public interface: nearest-point lookup, order of equal
 * times, ownership and iterators. The points carry a name, so results compare as readable strings,
 * and optionally a counter that their destructor raises, so a test can see when the series deletes
 * them. Because a lookup depends on where the previous one left the cursor, the table-driven test
 * runs whole sequences of lookups and judges the last result.
 */
#include <ui/core/TimeSeries.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using ostrel::TimeSeries;

struct Point : TimeSeries::DataPointBase
{
    Point (double t, std::string n, int* deletions = nullptr)
        : DataPointBase (t), name (std::move (n)), deleted (deletions)
    {
    }
    ~Point() override
    {
        // The counter has to outlive the point. The tests that use one declare it before the
        // series, which deletes its remaining points in its destructor.
        if (deleted != nullptr)
            ++*deleted;
    }
    std::string name;
    int* deleted;
};

std::string nameOf (TimeSeries::DataPointBase* p)
{
    // The downcast is valid because every point these tests add is a Point. Null becomes the text
    // "null", so a table row can expect it like a name.
    return p == nullptr ? "null" : static_cast<Point*> (p)->name;
}

const TimeSeries::Predicate any = [] (TimeSeries::DataPointBase*) { return true; };

TimeSeries::Predicate only (std::vector<std::string> names)
{
    // The list is captured by value because the predicate outlives this call. An empty list
    // accepts no point, which the "nothing accepted" row relies on.
    return [names] (TimeSeries::DataPointBase* p)
    { return std::find (names.begin(), names.end(), nameOf (p)) != names.end(); };
}

std::vector<std::string> contents (const TimeSeries& series)
{
    std::vector<std::string> names;
    for (auto it = series.begin(); it != series.end(); ++it)
        names.push_back (nameOf (*it));
    return names;
}

/** Points a, b, c at 1, 2 and 3 seconds. */
struct ThreePoints : ::testing::Test
{
    ThreePoints()
    {
        series.addDataPoint (new Point (1.0, "a"));
        series.addDataPoint (new Point (2.0, "b"));
        series.addDataPoint (new Point (3.0, "c"));
    }
    TimeSeries series;
};

struct LookupCase
{
    const char* description;
    // The last entry is the lookup under test; those before it run with every point accepted.
    std::vector<double> lookups; // earlier lookups place the cursor
    std::vector<std::string> accepted;
    std::string expected;
};

TEST_F (ThreePoints, FindNearestFollowsTheCursorAndTheTieRules)
{
    // In the second row, 2.4 leaves the cursor on b (0.4 away, against 0.6 for c). Then 2.5 is 0.5
    // from both b and c: walking forward meets c first and b is found second, so b wins. In the
    // third row the cursor starts on c, and the same tie goes to c.
    const std::vector<LookupCase> cases = {
        {"nearest, cursor at the first point", {2.4}, {"a", "b", "c"}, "b"},
        {"cursor left at 2.0: 2.5 ties, target after the cursor takes the earlier",
         {2.4, 2.5},
         {"a", "b", "c"},
         "b"},
        {"cursor at 3.0: 2.5 ties, target before the cursor takes the later",
         {2.9, 2.5},
         {"a", "b", "c"},
         "c"},
        {"before all points", {-5.0}, {"a", "b", "c"}, "a"},
        {"after all points", {50.0}, {"a", "b", "c"}, "c"},
        {"exact time", {3.0, 1.0}, {"a", "b", "c"}, "a"},
        {"predicate skips the nearest", {1.9}, {"a", "c"}, "a"},
        // Only points on one side are accepted: the rejected end point of the other side must not win.
        {"accepted only after the target, cursor before it", {1.1}, {"c"}, "c"},
        {"accepted only before the target, cursor after it", {2.95, 2.9}, {"a"}, "a"},
        {"accepted only before the target, cursor before it", {2.9}, {"a"}, "a"},
        {"accepted only after the target, cursor after it", {2.95, 1.1}, {"c"}, "c"},
        {"nothing accepted", {2.0}, {}, "null"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        series.addDataPoint (new Point (100.0, "reset")); // any change puts the cursor first
        // Takes the extra point out again, so each row starts with just a, b and c and does not
        // inherit the previous row's cursor.
        series.removeDataPointsIf (only ({"reset"}));
        TimeSeries::DataPointBase* result = nullptr;
        for (size_t i = 0; i < c.lookups.size(); ++i)
            result = series.findNearest (c.lookups[i], i + 1 < c.lookups.size() ? any : only (c.accepted));
        EXPECT_EQ (nameOf (result), c.expected);
    }
}

TEST (TimeSeries, EqualTimesKeepTheirOrderAndAnExactMatchHonoursThePredicate)
{
    TimeSeries series;
    series.addDataPoint (new Point (2.0, "A"));
    series.addDataPoint (new Point (1.0, "early"));
    series.addDataPoint (new Point (2.0, "B"));
    EXPECT_EQ (contents (series), (std::vector<std::string>{"early", "A", "B"}));

    // A is also exactly at 2.0 and comes first, but the predicate rejects it, so the search has to
    // go on to the next point of equal time.
    EXPECT_EQ (nameOf (series.findNearest (2.0, only ({"B"}))), "B");
    // The exact match left the cursor on the first point, so this tie (target after the cursor) goes
    // to the earlier point; from "B" it would have gone to "A".
    EXPECT_EQ (nameOf (series.findNearest (1.5, any)), "early");
}

TEST (TimeSeries, RemovingDeletesOnlyTheGivenPoints)
{
    int deletions = 0;
    TimeSeries series;
    auto* first = series.addDataPoint (new Point (2.0, "first", &deletions));
    // Shares its time with the first point, so the removal below must go by identity and not by
    // time.
    series.addDataPoint (new Point (2.0, "second", &deletions));

    series.removeDataPoint (nullptr);
    series.removeDataPoint (first);
    EXPECT_EQ (deletions, 1);
    EXPECT_EQ (contents (series), std::vector<std::string>{"second"});

    series.removeDataPoint (new Point (2.0, "stranger", &deletions)); // not in the series: deleted
    EXPECT_EQ (deletions, 2);
    EXPECT_EQ (series.getNumDataPoints(), 1);

    series.addDataPoint (new Point (3.0, "third", &deletions));
    series.removeDataPointsIf (any);
    // One for first, one for the stranger, then second and third through the predicate.
    EXPECT_EQ (deletions, 4);
    EXPECT_EQ (series.getNumDataPoints(), 0);
    // The series was emptied after holding points, so this also checks that the lookup copes with
    // a cursor whose point is gone.
    EXPECT_EQ (series.findNearest (1.0, any), nullptr);
}

TEST (TimeSeries, ClearAndDestructionDeleteEveryPoint)
{
    int deletions = 0;
    {
        TimeSeries series;
        series.addDataPoint (new Point (1.0, "a", &deletions));
        series.addDataPoint (new Point (2.0, "b", &deletions));
        series.clear();
        EXPECT_EQ (deletions, 2);
        // Added after clear to show that the series stays usable; this point is left for the
        // destructor, which brings the count from 2 to 3.
        series.addDataPoint (new Point (3.0, "c", &deletions));
    }
    EXPECT_EQ (deletions, 3);
}

TEST (TimeSeries, AddingNullThrowsAndChangesNothing)
{
    TimeSeries series;
    series.addDataPoint (new Point (1.0, "a"));
    // Caught by hand because the message text is checked as well as the exception type.
    try
    {
        series.addDataPoint (nullptr);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "The given dataPoint must not be nullptr.");
    }
    EXPECT_EQ (contents (series), std::vector<std::string>{"a"});
}

TEST (TimeSeries, IteratorsCopyAndWalkBothWays)
{
    TimeSeries series;
    series.addDataPoint (new Point (1.0, "a"));
    series.addDataPoint (new Point (2.0, "b"));

    auto it = series.begin();
    // The copy must have a position of its own: advancing the original below has to leave it on a.
    auto copy = it;
    ++it;
    EXPECT_EQ (nameOf (*it), "b");
    EXPECT_EQ (nameOf (*copy), "a");
    EXPECT_NE (it, copy);
    copy = it;
    EXPECT_EQ (it, copy);
    ++it;
    EXPECT_EQ (it, series.end());
    // Stepping back from the end position must reach the last point.
    --it;
    EXPECT_EQ (nameOf (*it), "b");
}
} // namespace
