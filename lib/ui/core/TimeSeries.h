#pragma once

#include <functional>
#include <memory>

namespace ostrel
{

/**
    An ordered collection of owned, polymorphic points stamped with a time, with a lookup of the point
    nearest to a time that a predicate may restrict. A cursor remembers where the last lookup ended, so
    lookups at nearby times walk only a few points. Points of equal time keep the order of adding.
*/
class TimeSeries
{
public:
    class DataPointBase
    {
    public:
        explicit DataPointBase (double t) : time (t) {}
        virtual ~DataPointBase() = default;
        double getTime() const { return time; }

    private:
        double time;
    };

    using Predicate = std::function<bool (DataPointBase*)>;

    class Impl;

    /** A position in the series. */
    class Iterator
    {
    public:
        struct State;

        explicit Iterator (std::unique_ptr<State> state);
        Iterator (const Iterator& other);
        Iterator& operator= (const Iterator& other);
        virtual ~Iterator();

        Iterator& operator++();
        Iterator& operator--();
        DataPointBase* operator*() const;
        bool operator== (const Iterator& other) const;
        bool operator!= (const Iterator& other) const { return !(*this == other); }

    private:
        std::unique_ptr<State> state;
    };

    TimeSeries();
    ~TimeSeries();
    TimeSeries (const TimeSeries&) = delete;
    TimeSeries& operator= (const TimeSeries&) = delete;

    /** Takes ownership and returns the same pointer; null throws std::invalid_argument. */
    DataPointBase* addDataPoint (DataPointBase* dataPoint);
    /** Removes and deletes exactly this point; a point not in the series is deleted too; null is ignored. */
    void removeDataPoint (DataPointBase* dataPoint);
    void removeDataPointsIf (const Predicate& predicate);
    void clear();
    int getNumDataPoints() const;

    Iterator begin() const;
    Iterator end() const;

    /**
        The point nearest to the time among those the predicate accepts, or null when none does (also
        for an empty series). A point exactly at the time wins at once; otherwise the nearer of the
        nearest accepted points on either side, a tie going to the one found second from the cursor.
        Moves the cursor to the result.
    */
    DataPointBase* findNearest (double time, const Predicate& predicate);

private:
    std::unique_ptr<Impl> impl;
};

} // namespace ostrel
