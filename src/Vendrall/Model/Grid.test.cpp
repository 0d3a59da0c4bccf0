/*
 * Checks grid calculation, lookups and snapping against times worked out by hand. Each test fills
 * an analysis with beats, usually half a second apart, hands it over as a source and compares
 * points, positions or moved objects with the expected values. The cached grids do not follow
 * edits of the analysis, so a test that changes it calls update again before reading them. Some
 * tests calculate a lone grid directly, without any cache.
 */
#include <Vendrall/Model/Analysis.h>
#include <Vendrall/Model/Grid.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace ostrel::Vendrall::Model;
namespace MT = ostrel::MusicTheory;
using R = Grid::Resolution;
using T = Grid::TupletMode;

/** An analysis with eighth-note beats (0.5 s apart) numbered 0..E-1 in each bar. */
struct GridFixture : ::testing::Test
{
    juce::ValueTree tree{"ANALYSIS"};
    Analysis analysis{tree, nullptr};
    Grids grids;

    void addBars (int numBars, int eighthsPerBar = 8, double firstBeat = 0.0)
    {
        // The index restarts in each bar: 2 bars of 8 give 16 beats from 0 to 7.5 s, with
        // downbeats at 0 s and 4 s.
        for (int i = 0; i < numBars * eighthsPerBar; ++i)
            analysis.beats.addBeat (firstBeat + 0.5 * i, i % eighthsPerBar);
    }

    Grid::Source source (juce::Range<double> view = {}, double length = 100.0) const
    {
        // The source points into the fixture's analysis and leaves the cache pointer null; update
        // and calculateGrid put in their own, while a direct calculate does without.
        Grid::Source s;
        s.beats = &analysis.beats;
        s.sections = &analysis.sections;
        s.timeSignature = analysis.timeSignature.get();
        s.viewBounds = view;
        s.length = length;
        return s;
    }

    static Grid::Specification spec (R r, int start = 0, int end = 0, T tuplet = T::straight,
                                     Grid::Alignment alignment = Grid::Alignment::none)
    {
        Grid::Specification s;
        s.resolution = r;
        s.alignment = alignment;
        s.includesStart = start;
        s.includesEnd = end;
        s.tupletMode = tuplet;
        return s;
    }

    static std::vector<double> times (const Grid& grid)
    {
        std::vector<double> t;
        for (const auto& p : grid.getPoints())
            t.push_back (p.time);
        return t;
    }

    static std::vector<int> positions (const Grid& grid)
    {
        // -1 stands for a missing position; the grids compared this way have no point at the real
        // position -1.
        std::vector<int> p;
        for (const auto& point : grid.getPoints())
            p.push_back (point.position.hasValue() ? point.position.value() : -1);
        return p;
    }
};

TEST_F (GridFixture, PointsPerResolution)
{
    addBars (2); // 16 beats, 0 .. 7.5 s
    grids.update (source());

    struct Case
    {
        R resolution;
        T tuplet;
        size_t numPoints;
        std::vector<double> firstTimes;
        std::vector<int> firstPositions; // -1: no position
    };
    // The counts follow from 16 beats and 15 gaps: each gap gets P / E - 1 extra points, which is
    // 1 at sixteenths, 3 at thirty-seconds and 7 at sixty-fourths. Triplets add two points to each
    // gap of the next coarser grid, so quarter triplets have 4 half-note points plus 3 * 2.
    const std::vector<Case> cases{
        {R::bar, T::straight, 2, {0.0, 4.0}, {0, 0}},
        {R::half, T::straight, 4, {0.0, 2.0, 4.0}, {0, 32, 0}},
        {R::quarter, T::straight, 8, {0.0, 1.0, 2.0}, {0, 16, 32}},
        {R::eighth, T::straight, 16, {0.0, 0.5, 1.0}, {0, 8, 16}},
        // One midpoint between neighbouring beats, none after the last beat.
        {R::sixteenth, T::straight, 16 + 15, {0.0, 0.25, 0.5, 0.75}, {0, 4, 8, 12}},
        {R::thirtysecond, T::straight, 16 + 15 * 3, {0.0, 0.125, 0.25}, {0, 2, 4}},
        {R::sixtyfourth, T::straight, 16 + 15 * 7, {0.0, 0.0625, 0.125}, {0, 1, 2}},
        // Eighth triplets: the quarter points with two more between neighbours.
        {R::eighth, T::triplets, 8 + 7 * 2, {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0}, {0, -1, -1, 16}},
        {R::quarter, T::triplets, 4 + 3 * 2, {0.0, 2.0 / 3.0, 4.0 / 3.0, 2.0}, {0, -1, -1, 32}},
        // Bars and parts have no triplets.
        {R::bar, T::triplets, 2, {0.0, 4.0}, {0, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.resolution) * 10 + static_cast<int> (c.tuplet));
        const auto& grid = grids.getGrid (c.resolution, Grid::Alignment::none, 0, 0, c.tuplet);
        // A wrong count ends the test here, as the loop below indexes the points without a range
        // check.
        ASSERT_EQ (static_cast<size_t> (grid.getNumPoints()), c.numPoints);
        for (size_t i = 0; i < c.firstTimes.size(); ++i)
        {
            EXPECT_NEAR (grid.getPoint (static_cast<int> (i)).time, c.firstTimes[i], 1e-12) << i;
            EXPECT_EQ (positions (grid)[i], c.firstPositions[i]) << i;
        }
        if (c.resolution >= R::eighth && c.tuplet == T::straight)
        {
            EXPECT_EQ (grid.getPoints().back().time, 7.5); // nothing after the last beat
        }
    }

    // Points taken from beats know their beat; subdivisions do not.
    const auto& sixteenth = grids.getGrid (R::sixteenth, Grid::Alignment::none, 0, 0, T::straight);
    // Index 2 of the sixteenth grid is the second beat, at 0.5 s; index 1 is the midpoint before
    // it, with position 4.
    EXPECT_EQ (sixteenth.getPoint (2).beat, analysis.beats[1]);
    EXPECT_EQ (sixteenth.getPoint (1).beat, nullptr);
    EXPECT_EQ (sixteenth.getPoint (2).getType(), Grid::Point::Type::eighth);
    EXPECT_EQ (sixteenth.getPoint (1).getType(), Grid::Point::Type::sixteenth);
    EXPECT_EQ (sixteenth.getPoint (0).getNoteDivision(), 1);
}

TEST_F (GridFixture, PointTypesComeFromSignedPositions)
{
    struct Case
    {
        int position;
        Grid::Point::Type type;
        int division;
    };
    using PT = Grid::Point::Type;
    // The values reach each divisor and both signs: 12 is a multiple of 4 but not of 8, 6 of 2 but
    // not of 4, and -3 is odd. 32 counts as a quarter because half notes have no type of their
    // own.
    for (const auto& c : std::vector<Case>{{0, PT::downbeat, 1},
                                           {16, PT::quarter, 4},
                                           {32, PT::quarter, 4},
                                           {24, PT::eighth, 8},
                                           {-16, PT::quarter, 4},
                                           {12, PT::sixteenth, 16},
                                           {6, PT::thirtysecond, 32},
                                           {-3, PT::sixtyfourth, 64},
                                           {7, PT::sixtyfourth, 64}})
    {
        Grid::Point p;
        p.position = c.position;
        EXPECT_EQ (p.getType(), c.type) << c.position;
        EXPECT_EQ (p.getNoteDivision(), c.division) << c.position;
    }
    EXPECT_EQ (Grid::Point().getType(), PT::none);
    EXPECT_EQ (Grid::Point().getNoteDivision(), 0);
}

TEST_F (GridFixture, SkipsBeatsOffTheStepAndUsesTheTimeSignature)
{
    // 3/4: six eighths per bar.
    analysis.timeSignature.set (MT::TimeSignature::threeFour());
    // Bars last 6 * 0.5 = 3 s. Quarters use indices 0, 2 and 4 of each bar and get no extra
    // points, as P = 3 is below E = 6.
    addBars (2, 6);
    grids.update (source());
    EXPECT_EQ (times (grids.getGrid (R::bar, Grid::Alignment::none, 0, 0, T::straight)),
               (std::vector<double>{0.0, 3.0}));
    EXPECT_EQ (grids.getGrid (R::quarter, Grid::Alignment::none, 0, 0, T::straight).getNumPoints(), 6);
    // Half notes: index 0 and 4 of each bar (positions 0 and 32).
    EXPECT_EQ (times (grids.getGrid (R::half, Grid::Alignment::none, 0, 0, T::straight)),
               (std::vector<double>{0.0, 2.0, 3.0, 5.0}));
}

TEST_F (GridFixture, GroupsOfFourBarsKeepTheBarNearestTheViewStart)
{
    addBars (9); // downbeats every 4 s: 0, 4, ..., 32
    struct Case
    {
        juce::Range<double> view;
        Grid::Alignment alignment;
        std::vector<double> expected;
    };
    // With a view end of 12.2 s the bar at 12 s, index 3, is nearest, so indices 3 and 7 stay: 12
    // s and 28 s.
    for (const auto& c : std::vector<Case>{
             {{0.0, 10.0}, Grid::Alignment::none, {0.0, 16.0, 32.0}},
             {{4.1, 10.0}, Grid::Alignment::none, {4.0, 20.0}},
             // Exactly between the bars at 4 s and 8 s: the earlier one.
             {{6.0, 10.0}, Grid::Alignment::none, {4.0, 20.0}},
             {{0.0, 12.2}, Grid::Alignment::viewEnd, {12.0, 28.0}},
             // A view far beyond any song (a damaged project): every bar is equally far, and the
             // first is kept.
             {{1.0e300, 2.0e300}, Grid::Alignment::none, {0.0, 16.0, 32.0}},
             {{-2.0e300, -1.0e300}, Grid::Alignment::viewEnd, {0.0, 16.0, 32.0}},
         })
    {
        // Without a cache in the source the downbeat cannot shift, but the view still decides
        // which bars of the group stay.
        Grid grid;
        grid.calculate (source (c.view), spec (R::fourBars, 0, 0, T::straight, c.alignment));
        EXPECT_EQ (times (grid), c.expected) << c.view.getStart();
    }
}

// Bars of a damaged project far out in time (found by the fuzz target): their distance from the view
// in milliseconds once overflowed a conversion to integer, and the wrapped value made the farthest
// bar the nearest.
TEST_F (GridFixture, FarAwayBarsAreFarAway)
{
    addBars (5); // downbeats 0, 4, ..., 16
    // Added after the five near bars, these become bars 5 to 7. With bar 0 nearest, only bars 0
    // and 4 are kept, so choosing a far bar as nearest would change the result.
    for (double t : {1.0e17, 2.0e17, 3.0e17})
        analysis.beats.addBeat (t, 0);
    Grid grid;
    grid.calculate (source ({0.0, 10.0}, 4.0e17), spec (R::fourBars));
    EXPECT_EQ (times (grid), (std::vector<double>{0.0, 16.0}));
}

// A damaged project's beat index far outside any bar (found by the fuzz target): its position in
// sixty-fourths once overflowed and wrapped to a place on the grid; such a beat is on no grid.
TEST_F (GridFixture, BeatsWithIndicesBeyondAnyBarAreOnNoGrid)
{
    addBars (1); // eighths 0, 0.5, ..., 3.5
    // 1935998977 * 8 = 15487991816 exceeds the int range. The second index first gains one bar,
    // and -2147483639 * 8 = -17179869112 cut to 32 bits would be 72, a multiple of 8 that would
    // pass as an eighth.
    analysis.beats.addBeat (3.75, 1935998977);
    analysis.beats.addBeat (3.8, -2147483647);
    Grid grid;
    grid.calculate (source(), spec (R::eighth));
    EXPECT_EQ (times (grid), (std::vector<double>{0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5}));
}

TEST_F (GridFixture, AlignedBarsStartAtABeatWithinTenMillisecondsOfTheView)
{
    addBars (2);
    // calculateGrid looks for the beat in the cached eighth-note grid, so the cache has to be
    // filled first.
    grids.update (source());

    struct Case
    {
        double viewStart;
        std::vector<double> expected;
    };
    // With index 2 as the downbeat, the beats at 1 s and 5 s move to position 0, while index 0
    // becomes 6, position 48, and drops out of the bar grid.
    for (const auto& c : std::vector<Case>{{1.005, {1.0, 5.0}}, // beat index 2 becomes the downbeat
                                           {0.995, {1.0, 5.0}},
                                           {1.01, {0.0, 4.0}}, // 10 ms or more away: bars unchanged
                                           {1.2, {0.0, 4.0}}})
    {
        const auto grid = grids.calculateGrid (source ({c.viewStart, 50.0}),
                                               spec (R::bar, 0, 0, T::straight, Grid::Alignment::viewStart));
        EXPECT_EQ (times (grid), c.expected) << c.viewStart;
    }

    EXPECT_THROW (grids.getGrid (R::bar, Grid::Alignment::viewStart, 0, 0, T::straight), std::out_of_range);
}

TEST_F (GridFixture, StartEndAndSections)
{
    addBars (1, 8, 0.3); // first beat at 0.3 s
    analysis.sections.addSection (5.0, 0, "A");
    analysis.sections.addSection (30.0, 1, "B");
    grids.update (source ({}, 60.0));

    // The first bar lies at 0.3 s, so a separate start point goes before it; the end is the length
    // given to the source.
    EXPECT_EQ (times (grids.getGrid (R::bar, Grid::Alignment::none, 1, 1, T::straight)),
               (std::vector<double>{0.0, 0.3, 60.0}));
    EXPECT_EQ (times (grids.getGrid (R::part, Grid::Alignment::none, 0, 0, T::straight)),
               (std::vector<double>{5.0, 30.0}));
    EXPECT_EQ (times (grids.getGrid (R::part, Grid::Alignment::none, 1, 0, T::straight)),
               (std::vector<double>{0.0, 5.0, 30.0}));

    // A section at 0 s is not doubled by the start point.
    analysis.sections[0]->timestamp.set (juce::RelativeTime (0.0));
    grids.update (source ({}, 60.0));
    EXPECT_EQ (times (grids.getGrid (R::part, Grid::Alignment::none, 1, 0, T::straight)),
               (std::vector<double>{0.0, 30.0}));

    // No beats: only the start (and end) point.
    analysis.beats.removeAll();
    grids.update (source ({}, 60.0));
    // Neither start nor end is asked for here, yet a calculation that finds no points still leaves
    // one at 0 s.
    EXPECT_EQ (times (grids.getGrid (R::eighth, Grid::Alignment::none, 0, 0, T::straight)),
               (std::vector<double>{0.0}));
    EXPECT_EQ (times (grids.getGrid (R::eighth, Grid::Alignment::none, 0, 1, T::triplets)),
               (std::vector<double>{0.0, 60.0}));
}

TEST_F (GridFixture, LookupsAndListeners)
{
    addBars (1);
    struct Counter : Grids::Listener
    {
        int calls = 0;
        void gridsChanged() override { ++calls; }
    } counter;
    grids.addListener (&counter);
    grids.update (source());
    EXPECT_EQ (counter.calls, 1);

    const auto& grid = grids.getGrid (R::quarter, Grid::Alignment::none, 0, 0, T::straight); // 0, 1, 2, 3
    // 1.5 is 0.5 away from both 1 and 2, and a later point has to be strictly nearer to win.
    EXPECT_EQ (grid.getIndexOfNearestPoint (1.5), 1); // equal distances: the earlier
    EXPECT_EQ (grid.getIndexOfNearestPoint (1.51), 2);
    EXPECT_EQ (grid.getIndexOfNearestPoint (-5.0), 0);
    EXPECT_EQ (grid.getPreviousPoint (2.0).time, 1.0); // a point exactly at the time is not "previous"
    EXPECT_EQ (grid.getPreviousPoint (2.01).time, 2.0);
    EXPECT_EQ (grid.getPreviousPoint (-1.0).time, 0.0); // before the first: the first
    EXPECT_EQ (grid.getIndexOfPreviousPoint (0.0), 0);

    const Grid empty;
    // A newly made grid has no points at all, unlike a calculated one, so only here does the
    // lookup give back the asked time itself.
    EXPECT_EQ (empty.getNearestPoint (3.5).time, 3.5);
    EXPECT_FALSE (empty.getPreviousPoint (3.5).position.hasValue());
    EXPECT_EQ (empty.getIndexOfNearestPoint (3.5), 0);

    grids.clear();
    EXPECT_EQ (counter.calls, 2);
    EXPECT_TRUE (grids.getGrid (R::quarter, Grid::Alignment::none, 0, 0, T::straight).isEmpty());
    // The counter is a local and is destroyed before the fixture's grids, so it has to leave their
    // listener list first.
    grids.removeListener (&counter);
}

TEST_F (GridFixture, SnappingMovesChordsAndAllSectionsButTheFirst)
{
    addBars (1); // eighth grid 0, 0.5, ..., 3.5
    grids.update (source());
    const auto& eighths = grids.getGrid (R::eighth, Grid::Alignment::none, 0, 0, T::straight);

    analysis.chords.addChord (0.1, MT::Chord (MT::PitchClass::C, MT::ChordType::major));
    analysis.chords.addChord (1.25, MT::Chord (MT::PitchClass::D, MT::ChordType::minor)); // halfway: earlier
    analysis.sections.addSection (0.1, 0, "A");
    analysis.sections.addSection (0.8, 1, "B");
    analysis.sections.addSection (1.1, 2, "C");

    // A grid of two points changes nothing.
    Grid twoPoints;
    // A source without beats and with length 0 gives a start and an end that are both at 0 s. If
    // snapping took place, the chord at 0.1 s would move to 0, so its unchanged time shows that
    // this grid was ignored.
    twoPoints.calculate (Grid::Source{}, spec (R::eighth, 1, 1));
    ASSERT_EQ (twoPoints.getNumPoints(), 2);
    analysis.chords.snapToGrid (twoPoints);
    analysis.sections.snapToGrid (twoPoints);
    EXPECT_EQ (analysis.chords[0]->timestamp.get().inSeconds(), 0.1);

    analysis.chords.snapToGrid (eighths);
    analysis.sections.snapToGrid (eighths);
    EXPECT_EQ (analysis.chords[0]->timestamp.get().inSeconds(), 0.0);
    EXPECT_EQ (analysis.chords[1]->timestamp.get().inSeconds(), 1.0);
    EXPECT_EQ (analysis.sections[0]->timestamp.get().inSeconds(), 0.1); // the first keeps its start
    // 0.8 is 0.2 from 1.0 and 0.3 from 0.5, and 1.1 is nearest to 1.0 too, so B and C end up with
    // the same start.
    EXPECT_EQ (analysis.sections[1]->timestamp.get().inSeconds(), 1.0);
    EXPECT_EQ (analysis.sections[2]->timestamp.get().inSeconds(), 1.0);
    EXPECT_EQ (analysis.sections[1]->label.get(), "B"); // still sorted, equal starts keep their order
}

TEST_F (GridFixture, NotesOnTheGrid)
{
    addBars (1);
    grids.update (source());
    const auto& quarters = grids.getGrid (R::quarter, Grid::Alignment::none, 0, 0, T::straight); // 0 1 2 3
    const MT::Pitch c4 (MT::PitchClass::C, 4);

    struct Case
    {
        double time;
        double start, length;
    };
    // A time exactly on a point belongs to the cell that ends there, so 2.0 gives the cell from 1
    // to 2. Times outside go to an end cell: -1.0 to the first, and 9.0 to the one from 2 to 3,
    // because no cell starts at the last point.
    for (const auto& c :
         std::vector<Case>{{2.0, 1.0, 1.0}, {-1.0, 0.0, 1.0}, {9.0, 2.0, 1.0}, {0.5, 0.0, 1.0}})
    {
        auto* note = analysis.notes.addNoteInGridCell (c.time, c4, quarters);
        ASSERT_NE (note, nullptr);
        EXPECT_EQ (note->timestamp.get().inSeconds(), c.start) << c.time;
        EXPECT_EQ (note->length.get().inSeconds(), c.length) << c.time;
    }

    // Both times lie nearest to the point at 1 s, which by itself would leave the note without any
    // length.
    auto* sameCell = analysis.notes.addNoteOnGrid (1.1, 0.9, c4, quarters);
    ASSERT_NE (sameCell, nullptr);
    EXPECT_EQ (sameCell->timestamp.get().inSeconds(), 1.0);
    EXPECT_EQ (sameCell->length.get().inSeconds(), 1.0); // at least one step
    // 3.2 and 9.0 both lie nearest to the last point at 3 s, so the note is expected one step
    // earlier, where a full cell fits.
    auto* atEnd = analysis.notes.addNoteOnGrid (3.2, 9.0, c4, quarters);
    EXPECT_EQ (atEnd->timestamp.get().inSeconds(), 2.0);
    EXPECT_EQ (atEnd->length.get().inSeconds(), 1.0);

    // Fewer than two points: nothing is added.
    Grid single;
    // Without beats, start or end the grid still gets its one point at 0 s, and a single point
    // bounds no cell.
    single.calculate (Grid::Source{}, spec (R::eighth));
    ASSERT_EQ (single.getNumPoints(), 1);
    const int before = analysis.notes.size();
    EXPECT_EQ (analysis.notes.addNoteInGridCell (1.0, c4, single), nullptr);
    EXPECT_EQ (analysis.notes.addNoteOnGrid (1.0, 2.0, c4, single), nullptr);
    EXPECT_EQ (analysis.notes.size(), before);
}

} // namespace
