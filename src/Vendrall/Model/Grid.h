#pragma once

#include <Vendrall/Model/Enumerations.h>
#include <model/ListenerArray.h>
#include <model/Optional.h>

#include <dsp/musictheory/TimeSignature.h>

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace ostrel::Vendrall::Model
{

class Beat;
class Beats;
class Sections;
class Grids;

/** One division of the song's time into musical positions: points in ascending time order. */
class Grid
{
public:
    using Resolution = GridResolution;
    using TupletMode = GridTupletMode;
    using Alignment = GridAlignment;

    struct Point
    {
        using Type = GridPointType;

        double time = 0.0;
        /** Place in the bar in sixty-fourth notes from the downbeat; absent for section starts, the added
            start and end and triplet points. */
        Optional<int> position;
        /** The beat the point was taken from; none for subdivisions, sections, start, end and triplets. */
        Beat* beat = nullptr;

        Type getType() const;
        /** How many notes of the point's type fill a whole note: downbeat 1, quarter 4 ... 64; none 0. */
        int getNoteDivision() const;
    };

    /** Ordered with tupletMode first, then resolution, alignment, includesStart, includesEnd. */
    struct Specification
    {
        Resolution resolution = Resolution::eighth;
        Alignment alignment = Alignment::none;
        int includesStart = 0;
        int includesEnd = 0;
        TupletMode tupletMode = TupletMode::straight;

        bool operator<(const Specification& other) const;
        bool operator== (const Specification& other) const;
    };

    /** What a calculation reads from the document. */
    struct Source
    {
        const Beats* beats = nullptr;
        const Sections* sections = nullptr;
        MusicTheory::TimeSignature timeSignature = MusicTheory::TimeSignature::fourFour();
        juce::Range<double> viewBounds;
        double length = 0.0;
        /** The cache whose eighth-note grid aligns bars to the view; none means no alignment. */
        const Grids* grids = nullptr;
    };

    /** Replaces the points. */
    void calculate (const Source& source, const Specification& specification);

    void clear() { points.clear(); }

    int getNumPoints() const noexcept { return static_cast<int> (points.size()); }
    const Point& getPoint (int index) const { return points[static_cast<size_t> (index)]; }
    const std::vector<Point>& getPoints() const noexcept { return points; }
    bool isEmpty() const noexcept { return points.empty(); }

    /** The nearest point's index; on equal distances the earlier one; 0 for an empty grid. */
    int getIndexOfNearestPoint (double time) const;
    /** A copy of the nearest point; an empty grid gives a point at the time. */
    Point getNearestPoint (double time) const;
    /** The last point strictly before the time; 0 when there is none. */
    int getIndexOfPreviousPoint (double time) const;
    /** A copy of that point (the first one when none lies before); an empty grid gives a point at the time.
     */
    Point getPreviousPoint (double time) const;

private:
    std::vector<Point> points;
};

/** The 72 cached grids of a song (resolution 0..8, with and without start and end, straight and triplets,
    all unaligned), recomputed together and announced to their listeners. */
class Grids
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void gridsChanged() = 0;
    };

    Grids();

    /** Recomputes every cached grid in key order, then tells the listeners. */
    void update (const Grid::Source& source);

    /** Empties every cached grid (keeping its specification) and tells the listeners. */
    void clear();

    /** A cached grid; any other specification (an alignment) throws std::out_of_range. */
    const Grid& getGrid (Grid::Resolution resolution, Grid::Alignment alignment, int includesStart,
                         int includesEnd, Grid::TupletMode tupletMode) const;
    const Grid& getGrid (const Grid::Specification& specification) const;

    /** A newly computed grid that is not cached (used for aligned grids). */
    Grid calculateGrid (const Grid::Source& source, const Grid::Specification& specification) const;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    static constexpr int numCachedGrids = 72;

private:
    std::map<Grid::Specification, Grid> grids;
    ostrel::detail::ListenerArray<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (Grids)
};

} // namespace ostrel::Vendrall::Model
