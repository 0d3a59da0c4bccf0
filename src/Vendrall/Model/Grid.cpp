/*
 * Turns beats and section starts into lists of time points, one list for each combination of
 * resolution, tuplet mode and added ends. An update hands one source to each cached grid, whose
 * calculation picks sections, beats or triplets, thins groups of bars and then adds start and end.
 * Aligned grids are computed on request and look into the cached unaligned eighth-note grid, so an
 * update with the same beats must come first. Lookups scan the finished points.
 */
#include <Vendrall/Model/Beats.h>
#include <Vendrall/Model/Grid.h>
#include <Vendrall/Model/Sections.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace ostrel::Vendrall::Model
{
namespace
{
using Point = Grid::Point;

// Beats are counted in eighths but positions in sixty-fourths, so beat index 2 stands at position
// 16.
constexpr int sixtyFourthsPerEighth = 8;
constexpr int sixtyFourthsPerBarStep = 64;
// A beat this close to the view start (or end) becomes the downbeat of an aligned bar grid.
constexpr double alignmentToleranceSeconds = 0.01;

Point plainPoint (double time)
{
    Point p;
    p.time = time;
    return p;
}

/** The specification of the cached eighth-note grid that aligned bar grids look into. */
Grid::Specification eighthGridSpecification()
{
    // These values must name a cached grid, since getGrid throws for a specification that is not
    // in the map.
    Grid::Specification s;
    s.resolution = Grid::Resolution::eighth;
    s.includesStart = 0;
    s.includesEnd = 1;
    return s;
}

/** Eighths per bar, E; 0 for a time signature without length. */
int eighthsPerBar (const MusicTheory::TimeSignature& t)
{
    return t.getNumEighthNotesPerBar();
}

/** The beat-grid points of resolution r (1..8). */
std::vector<Point> beatGridPoints (const Grid::Source& source, int r, Grid::Alignment alignment)
{
    std::vector<Point> result;
    if (source.beats == nullptr)
        return result;

    // d is the index of the beat that becomes the downbeat; 0 leaves the bars as they are. Only
    // bar resolutions are shifted. With beats every 0.5 s and a view start of 1.005 s, the beat at
    // 1.0 s is 5 ms away, so its index 2 becomes d.
    int d = 0;
    if (r <= 2)
    {
        if (alignment != Grid::Alignment::none && source.grids != nullptr)
        {
            const double t = alignment == Grid::Alignment::viewStart ? source.viewBounds.getStart()
                                                                     : source.viewBounds.getEnd();
            const auto nearest = source.grids->getGrid (eighthGridSpecification()).getNearestPoint (t);
            if (nearest.beat != nullptr &&
                std::abs (nearest.beat->timestamp.get().inSeconds() - t) < alignmentToleranceSeconds)
                d = nearest.beat->indexInRelationToDownbeat.get();
        }
        r = 2;
    }

    // P is the number of grid steps in a bar and l their distance in sixty-fourths. In 4/4 at
    // sixteenths (r = 6), P = 4 * 16 / 4 = 16 and l = 64 >> 4 = 4, against E = 8.
    const int E = eighthsPerBar (source.timeSignature);
    const int denominator = source.timeSignature.getDenominator();
    // A time signature without a denominator has no subdivisions of its own.
    const int P = denominator > 0 ? static_cast<int> (std::nearbyint (source.timeSignature.getNumerator() *
                                                                      std::ldexp (1.0, r - 2) / denominator))
                                  : 0;
    const int l = r == 2 ? sixtyFourthsPerBarStep : (sixtyFourthsPerBarStep >> (r - 2));

    const auto& beats = *source.beats;
    const int numBeats = beats.size();
    result.reserve (static_cast<size_t> (juce::jmax (numBeats, 0) * juce::jmax (1, E > 0 ? P / E : 1)));

    for (int i = 0; i < numBeats; ++i)
    {
        auto* beat = beats[i];
        // In 64 bits: a damaged project's index may lie anywhere in the int range, and a position
        // beyond it is no place in any bar.
        long long k = static_cast<long long> (beat->indexInRelationToDownbeat.get()) - d;
        // Beats before the new downbeat count as the end of the previous bar: with d = 2 and E =
        // 8, index 0 becomes 6 and index 1 becomes 7.
        if (k < 0)
            k += E;
        const long long p64 = k * sixtyFourthsPerEighth;
        if (p64 < std::numeric_limits<int>::min() || p64 > std::numeric_limits<int>::max())
            continue;
        const int p = static_cast<int> (p64);

        // Bars accept position 0 alone, because in a bar longer than a whole note position 64 is
        // also a multiple of l. Finer grids drop beats off their step: at quarters (l = 16), index
        // 1 with position 8 is skipped.
        if (!(p == 0 || (r >= 3 && p % l == 0)))
            continue;

        const double time = beat->timestamp.get().inSeconds();
        Point point;
        point.time = time;
        point.position = p;
        point.beat = beat;
        result.push_back (point);

        // Steps finer than an eighth are filled in up to the following beat, so the last beat gets
        // none. At sixteenths in 4/4, n = 16 / 8 - 1 = 1 and the step is half the gap, which
        // follows the actual distance of the two beats.
        if (E > 0 && E < P && i + 1 < numBeats)
        {
            const int n = P / E - 1;
            const double step = (beats[i + 1]->timestamp.get().inSeconds() - time) * E / P;
            for (int j = 1; j <= n; ++j)
            {
                Point sub;
                sub.time = time + j * step;
                sub.position = p + j * l;
                result.push_back (sub);
            }
        }
    }

    return result;
}
} // namespace

//==============================================================================
Grid::Point::Type Grid::Point::getType() const
{
    if (!position.hasValue())
        return Type::none;

    // Tested from coarse to fine, since a multiple of 16 also passes each later test. The
    // remainder of a negative multiple is 0 as well, so -16 is a quarter just like 16.
    const int p = position.value();
    if (p == 0)
        return Type::downbeat;
    if (p % 16 == 0)
        return Type::quarter;
    if (p % 8 == 0)
        return Type::eighth;
    if (p % 4 == 0)
        return Type::sixteenth;
    if (p % 2 == 0)
        return Type::thirtysecond;
    return Type::sixtyfourth;
}

int Grid::Point::getNoteDivision() const
{
    switch (getType())
    {
    case Type::downbeat:
        return 1;
    case Type::quarter:
        return 4;
    case Type::eighth:
        return 8;
    case Type::sixteenth:
        return 16;
    case Type::thirtysecond:
        return 32;
    case Type::sixtyfourth:
        return 64;
    case Type::none:
        break;
    }
    return 0;
}

bool Grid::Specification::operator<(const Specification& other) const
{
    const auto key = [] (const Specification& s)
    {
        return std::make_tuple (static_cast<int> (s.tupletMode), static_cast<int> (s.resolution),
                                static_cast<int> (s.alignment), s.includesStart, s.includesEnd);
    };
    return key (*this) < key (other);
}

bool Grid::Specification::operator== (const Specification& other) const
{
    return !(*this < other) && !(other < *this);
}

void Grid::calculate (const Source& source, const Specification& s)
{
    points.clear();
    const int r = static_cast<int> (s.resolution);

    // Triplets start from the next coarser grid and split each gap into thirds: eighth triplets
    // between quarters at 0 s and 1 s fall on 1/3 s and 2/3 s. Bars and sections have no triplets
    // and take the branches below.
    if (s.tupletMode == TupletMode::triplets && r > 2)
    {
        const auto straight = beatGridPoints (source, r - 1, s.alignment);
        points.reserve (straight.size() * 3);
        for (size_t i = 0; i < straight.size(); ++i)
        {
            points.push_back (straight[i]);
            if (i + 1 < straight.size())
            {
                const double a = straight[i].time;
                const double b = straight[i + 1].time;
                points.push_back (plainPoint (a + (b - a) / 3.0));
                points.push_back (plainPoint (a + 2.0 * (b - a) / 3.0));
            }
        }
    }
    else if (r == 0)
    {
        if (source.sections != nullptr)
            for (auto* section : *source.sections)
                points.push_back (plainPoint (section->timestamp.get().inSeconds()));
    }
    else if (r >= 1 && r <= 8)
    {
        points = beatGridPoints (source, r, s.alignment);
    }

    if (s.resolution == Resolution::fourBars && !points.empty())
    {
        const double reference =
            s.alignment == Alignment::viewEnd ? source.viewBounds.getEnd() : source.viewBounds.getStart();

        // Distances in whole milliseconds, so that bars a hair apart count as equally near; kept in
        // double, since a damaged project's times may lie beyond any integer.
        const auto millis = [reference] (const Point& p)
        { return std::floor (std::abs (p.time - reference) * 1000.0); };

        // The strict comparison gives ties to the earlier bar. With bars every 4 s from 0 to 32 s
        // and a view start of 4.1 s, index 1 is nearest (100 ms), so indices 1 and 5 stay, at 4 s
        // and 20 s.
        size_t nearest = 0;
        for (size_t i = 1; i < points.size(); ++i)
            if (millis (points[i]) < millis (points[nearest]))
                nearest = i;

        std::vector<Point> kept;
        for (size_t i = 0; i < points.size(); ++i)
            if ((static_cast<long long> (i) - static_cast<long long> (nearest)) % 4 == 0)
                kept.push_back (points[i]);
        points = std::move (kept);
    }

    // A calculated grid thus has at least one point, even when no start was asked for.
    if (points.empty() || (s.includesStart == 1 && points.front().time != 0.0))
        points.insert (points.begin(), plainPoint (0.0));

    if (s.includesEnd == 1)
        points.push_back (plainPoint (source.length));
}

int Grid::getIndexOfNearestPoint (double time) const
{
    int best = 0;
    for (int i = 1; i < getNumPoints(); ++i)
        if (std::abs (points[static_cast<size_t> (i)].time - time) <
            std::abs (points[static_cast<size_t> (best)].time - time))
            best = i;
    return best;
}

Grid::Point Grid::getNearestPoint (double time) const
{
    if (points.empty())
        return plainPoint (time);
    return points[static_cast<size_t> (getIndexOfNearestPoint (time))];
}

int Grid::getIndexOfPreviousPoint (double time) const
{
    int index = 0;
    for (int i = 0; i < getNumPoints(); ++i)
    {
        // Relies on ascending times: the first point that is not before the given time ends the
        // search.
        if (!(points[static_cast<size_t> (i)].time < time))
            break;
        index = i;
    }
    return index;
}

Grid::Point Grid::getPreviousPoint (double time) const
{
    if (points.empty())
        return plainPoint (time);
    return points[static_cast<size_t> (getIndexOfPreviousPoint (time))];
}

//==============================================================================
Grids::Grids()
{
    // 2 tuplet modes * 9 resolutions * 2 starts * 2 ends = 72 entries. No entry is added or
    // removed later, so references from getGrid last as long as this object, while an update
    // changes the points behind them.
    for (int tuplet = 0; tuplet <= 1; ++tuplet)
        for (int resolution = 0; resolution <= 8; ++resolution)
            for (int start = 0; start <= 1; ++start)
                for (int end = 0; end <= 1; ++end)
                {
                    Grid::Specification s;
                    s.resolution = static_cast<Grid::Resolution> (resolution);
                    s.includesStart = start;
                    s.includesEnd = end;
                    s.tupletMode = static_cast<Grid::TupletMode> (tuplet);
                    grids.emplace (s, Grid());
                }
}

void Grids::update (const Grid::Source& source)
{
    // The copy lets the calculation see this cache without touching the caller's source. As no
    // cached grid is aligned, none reads another while they are being rebuilt.
    auto withCache = source;
    withCache.grids = this;

    for (auto& [specification, grid] : grids)
        grid.calculate (withCache, specification);

    listeners.call ([] (Listener& l) { l.gridsChanged(); });
}

void Grids::clear()
{
    for (auto& entry : grids)
        entry.second.clear();

    listeners.call ([] (Listener& l) { l.gridsChanged(); });
}

const Grid& Grids::getGrid (Grid::Resolution resolution, Grid::Alignment alignment, int includesStart,
                            int includesEnd, Grid::TupletMode tupletMode) const
{
    Grid::Specification s;
    s.resolution = resolution;
    s.alignment = alignment;
    s.includesStart = includesStart;
    s.includesEnd = includesEnd;
    s.tupletMode = tupletMode;
    return getGrid (s);
}

const Grid& Grids::getGrid (const Grid::Specification& specification) const
{
    return grids.at (specification);
}

Grid Grids::calculateGrid (const Grid::Source& source, const Grid::Specification& specification) const
{
    // Aligned bars find their beat through this pointer, so the result is only as recent as the
    // last update of the cache.
    auto withCache = source;
    withCache.grids = this;

    Grid grid;
    grid.calculate (withCache, specification);
    return grid;
}

} // namespace ostrel::Vendrall::Model
