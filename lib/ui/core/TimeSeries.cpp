/*
 * Keeps owned data points sorted by time and finds the accepted point nearest to a given time. The
 * points sit as raw pointers in a multiset inside Impl, which also holds a cursor: the place where
 * the last walking search ended and the next one starts. Adding and removing put the cursor back
 * to the first point, because an erased element would leave it dangling and an insertion into an
 * empty set would leave it at the end.
 */
#include "TimeSeries.h"

#include <cmath>
#include <set>
#include <stdexcept>

namespace ostrel
{
namespace
{
// Orders by time alone. is_transparent lets equal_range take a plain double, so a search needs no
// dummy point. The time of a stored point must not change, or the set is no longer sorted.
struct ByTime
{
    using is_transparent = void;
    bool operator() (const TimeSeries::DataPointBase* a, const TimeSeries::DataPointBase* b) const
    {
        return a->getTime() < b->getTime();
    }
    bool operator() (const TimeSeries::DataPointBase* a, double t) const { return a->getTime() < t; }
    bool operator() (double t, const TimeSeries::DataPointBase* b) const { return t < b->getTime(); }
};

// A multiset inserts a new element after those that compare equal, which keeps the adding order.
using Points = std::multiset<TimeSeries::DataPointBase*, ByTime>;
} // namespace

class TimeSeries::Impl
{
public:
    ~Impl() { deleteAll(); }

    void deleteAll()
    {
        for (auto* p : points)
            delete p;
        points.clear();
        resetCursor();
    }

    void resetCursor() { cursor = points.begin(); }

    Points points;
    // Declared after points because its initialiser reads them; it equals the end while the series
    // is empty.
    Points::iterator cursor = points.begin();
};

struct TimeSeries::Iterator::State
{
    const Impl* impl;
    Points::const_iterator position;
};

TimeSeries::Iterator::Iterator (std::unique_ptr<State> s) : state (std::move (s)) {}
// Copies the State itself, so moving one iterator leaves its copy where it was.
TimeSeries::Iterator::Iterator (const Iterator& other) : state (std::make_unique<State> (*other.state)) {}
TimeSeries::Iterator& TimeSeries::Iterator::operator= (const Iterator& other)
{
    *state = *other.state;
    return *this;
}
// Defaulted here, where State is complete, as unique_ptr needs that to delete it. The same holds
// for Impl in the destructor of TimeSeries.
TimeSeries::Iterator::~Iterator() = default;

TimeSeries::Iterator& TimeSeries::Iterator::operator++()
{
    ++state->position;
    return *this;
}

TimeSeries::Iterator& TimeSeries::Iterator::operator--()
{
    --state->position;
    return *this;
}

TimeSeries::DataPointBase* TimeSeries::Iterator::operator*() const
{
    return *state->position;
}

// Compares positions alone, so both iterators must come from the same series.
bool TimeSeries::Iterator::operator== (const Iterator& other) const
{
    return state->position == other.state->position;
}

TimeSeries::TimeSeries() : impl (std::make_unique<Impl>()) {}
TimeSeries::~TimeSeries() = default;

// Takes ownership: the series deletes the point later, so the same pointer must not be added
// twice. Null is refused because ByTime reads the time through the pointer.
TimeSeries::DataPointBase* TimeSeries::addDataPoint (DataPointBase* dataPoint)
{
    if (dataPoint == nullptr)
        throw std::invalid_argument ("The given dataPoint must not be nullptr.");
    impl->points.insert (dataPoint);
    impl->resetCursor();
    return dataPoint;
}

void TimeSeries::removeDataPoint (DataPointBase* dataPoint)
{
    if (dataPoint == nullptr)
        return;

    // The range narrows the search to points of equal time; the address then picks the one meant,
    // and others at that time stay.
    auto [first, last] = impl->points.equal_range (dataPoint);
    for (auto it = first; it != last; ++it)
    {
        if (*it == dataPoint)
        {
            impl->points.erase (it);
            break;
        }
    }
    // The lookup above reads the point's time, so the delete has to come after it.
    delete dataPoint;
    impl->resetCursor();
}

void TimeSeries::removeDataPointsIf (const Predicate& predicate)
{
    for (auto it = impl->points.begin(); it != impl->points.end();)
    {
        if (predicate (*it))
        {
            auto* point = *it;
            // erase returns the following position, so the loop goes on without touching the
            // erased one.
            it = impl->points.erase (it);
            delete point;
        }
        else
        {
            ++it;
        }
    }
    impl->resetCursor();
}

void TimeSeries::clear()
{
    impl->deleteAll();
}

int TimeSeries::getNumDataPoints() const
{
    return static_cast<int> (impl->points.size());
}

TimeSeries::Iterator TimeSeries::begin() const
{
    return Iterator (std::make_unique<Iterator::State> (Iterator::State{impl.get(), impl->points.cbegin()}));
}

TimeSeries::Iterator TimeSeries::end() const
{
    return Iterator (std::make_unique<Iterator::State> (Iterator::State{impl.get(), impl->points.cend()}));
}

// Returns null for an empty series or when no point is accepted. With points at 1, 4 and 9, the
// cursor on 1 and x = 5, right walks to 9 and left back to 4; the distances 4 and 1 choose 4,
// where the cursor then stays.
TimeSeries::DataPointBase* TimeSeries::findNearest (double x, const Predicate& predicate)
{
    auto& points = impl->points;
    if (points.empty())
        return nullptr;

    // An accepted point at exactly x wins at once, the earliest added first, and the cursor is not
    // moved.
    auto [sameFirst, sameLast] = points.equal_range (x);
    for (auto it = sameFirst; it != sameLast; ++it)
        if (predicate (*it))
            return *it;

    const auto first = points.begin();
    const auto end = points.end();
    const auto cursor = impl->cursor; // never at the end while there are points

    const auto accepted = [&] (Points::iterator it) { return it != end && predicate (*it); };
    const auto distance = [&] (Points::iterator it) { return std::abs ((*it)->getTime() - x); };

    // Walks from the cursor, as a remembered position makes nearby lookups cheap. A side on which no
    // point is accepted ends on the first or last point; that end does not compete, so the result is an
    // accepted point whenever the series has one.
    const auto walkBack = [&] (Points::iterator& it)
    {
        while (it != first && (*it)->getTime() >= x)
            --it;
        while (it != first && !predicate (*it))
            --it;
    };
    const auto walkForward = [&] (Points::iterator& it)
    {
        while (it != end && (*it)->getTime() < x)
            ++it;
        while (it != end && !predicate (*it))
            ++it;
        // Steps back onto the last point, as the result may become the cursor and is dereferenced
        // by the next search.
        if (it == end)
            --it;
    };

    Points::iterator left, right, chosen;
    // The two branches differ in which side is walked first and in ties, which go to the cursor's
    // side of x: between points at 2 and 6 with x = 4, a cursor on 6 gives 6 and a cursor on 2
    // gives 2.
    if (x <= (*cursor)->getTime())
    {
        left = cursor;
        walkBack (left);
        right = left;
        walkForward (right);
        const bool leftOk = accepted (left), rightOk = accepted (right);
        if (leftOk && rightOk)
            chosen = distance (left) < distance (right) ? left : right;
        else
            chosen = leftOk ? left : right;
        // Both walks ran out without an accepted point. The cursor goes to the last point here and
        // to the first in the other branch, either a valid start for the next search.
        if (!leftOk && !rightOk)
        {
            impl->cursor = right;
            return nullptr;
        }
    }
    else
    {
        right = cursor;
        walkForward (right);
        left = right;
        walkBack (left);
        const bool leftOk = accepted (left), rightOk = accepted (right);
        if (leftOk && rightOk)
            chosen = distance (right) < distance (left) ? right : left;
        else
            chosen = rightOk ? right : left;
        if (!leftOk && !rightOk)
        {
            impl->cursor = left;
            return nullptr;
        }
    }

    impl->cursor = chosen;
    return *chosen;
}

} // namespace ostrel
