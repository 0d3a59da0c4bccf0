/*
 * Turns presses, drags and double clicks on the overview into changes of the loop range and the
 * play position. mouseDown remembers the loop as it was and picks a mode: either edge, or a move
 * of the whole loop. mouseDrag and mouseUp work from that snapshot until mouseUp clears the mode,
 * so the three must come in this order with the same time mapping. Edge drags write the range
 * directly, while moves go through ViewStateController and do nothing without one.
 */
#include "OverviewLoopDragging.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/SectionController.h>
#include <Vendrall/Controllers/ViewStateController.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
using Grid = Model::Grid;

// Compared with the stored zoomStepSize and passed on as a step size, so the numbers must agree
// with the model's.
constexpr int sectionStep = 1, fourBarStep = 2, barStep = 3, beatStep = 4;

// The zone is half open: for an edge at 100 and a zone of n pixels it covers 100 - n up to 100 + n
// - 1.
bool inZone (int x, int edge)
{
    return x >= edge - LoopRangeDragHelper::edgeZonePixels && x < edge + LoopRangeDragHelper::edgeZonePixels;
}

Grid::Specification spec (Grid::Resolution r, Grid::Alignment a, int withStart)
{
    Grid::Specification s;
    s.resolution = r;
    s.alignment = a;
    s.includesStart = withStart;
    s.includesEnd = 1;
    s.tupletMode = Grid::TupletMode::straight;
    return s;
}
} // namespace

OverviewLoopDragging::OverviewLoopDragging (Application& app) : application (app) {}

// Refuses only while the song plays without looping; a press is then left to mouseUp as a jump.
bool OverviewLoopDragging::mayEditLoop() const
{
    const auto& engineState = application.getModel().file.getEngineState();
    return engineState.isLooping.get() || !engineState.isPlaying();
}

Grid::Resolution OverviewLoopDragging::moveResolution() const
{
    const int step = static_cast<int> (application.getModel().file.getViewState().zoomStepSize.get());
    return step == beatStep ? Grid::Resolution::eighth : Grid::Resolution::bar;
}

const Grid& OverviewLoopDragging::moveGrid() const
{
    return application.getModel().file.getGrids().getGrid (spec (moveResolution(), Grid::Alignment::none, 0));
}

// The step for a move can be finer than the zoom step: four bars move by one bar, and a section
// step moves by bars unless the loop lies on a section.
int OverviewLoopDragging::moveStepSize() const
{
    const int step = static_cast<int> (application.getModel().file.getViewState().zoomStepSize.get());
    if (step == fourBarStep)
        return barStep;
    if (step == sectionStep)
    {
        auto* sections = application.getController<SectionController>();
        return sections != nullptr && sections->getSectionOfLoop() != nullptr ? sectionStep : barStep;
    }
    return step;
}

double OverviewLoopDragging::dragTime (const juce::MouseEvent& event,
                                       const TimePositionManager& mapping) const
{
    // Measured from the press and not from the previous event, so rounding does not add up. With a
    // loop from 10 to 20 s, a press at 12 and the pointer at 15, the start goes to 13; after a
    // press outside the loop the result is simply 15.
    const double tp = mapping.getTimeForX (event.getMouseDownX());
    const double tc = mapping.getTimeForX (event.x);
    // A press inside the loop drags it by where its start would go.
    return start0 <= tp && tp < end0 ? start0 + tc - tp : tc;
}

void OverviewLoopDragging::moveLoopTo (double time, bool keepLength, bool onlyIfOutside, const Grid& grid)
{
    if (auto* viewState = application.getController<ViewStateController>())
        viewState->moveLoopToTime (time, keepLength, onlyIfOutside, &grid, moveStepSize());
}

void OverviewLoopDragging::setPlayPosition (double seconds)
{
    if (auto* viewState = application.getController<ViewStateController>())
        if (auto* playback = viewState->getPlayback())
            playback->setPlayPosition (seconds);
}

void OverviewLoopDragging::mouseDown (const juce::MouseEvent& event, const TimePositionManager& mapping)
{
    mode = none;
    // Kept for the whole gesture, since zoomBounds changes while dragging.
    const auto loop = application.getModel().file.getViewState().zoomBounds.get();
    start0 = loop.getStart();
    end0 = loop.getEnd();
    if (!mayEditLoop() || start0 == end0)
        return;

    const int x = event.x;
    const int startX = mapping.getRoundedXForTime (start0);
    const int endX = mapping.getRoundedXForTime (end0);
    auto& file = application.getModel().file;
    const auto r = moveResolution();
    // Where the zones overlap, the start pixel divides them.
    if (inZone (x, endX) && !(inZone (x, startX) && startX >= x))
    {
        // With the start at 100 and the end at 104, and both zones reaching the pointer, a press
        // at 100 takes the start and one at 101 the end. A very short loop can therefore still be
        // widened on either side.
        mode = endEdge;
        // Calculated once per press, because it is aligned to the end that the drag is about to
        // move.
        snapGrid =
            file.getGrids().calculateGrid (file.getGridSource(), spec (r, Grid::Alignment::viewEnd, 0));
    }
    else if (inZone (x, startX))
    {
        mode = startEdge;
        snapGrid =
            file.getGrids().calculateGrid (file.getGridSource(), spec (r, Grid::Alignment::viewStart, 1));
    }
    else
    {
        mode = move;
        auto* sections = application.getController<SectionController>();
        // Decided at the press and kept for the drag. Such a loop may change its length when it
        // moves, as sections differ in length.
        sectionLoop = static_cast<int> (file.getViewState().zoomStepSize.get()) == sectionStep &&
                      sections != nullptr && sections->getSectionOfLoop() != nullptr;
        const double t = mapping.getTimeForX (x);
        // A press outside brings the loop there at once; one inside waits for a drag or the
        // release.
        if (!(start0 <= t && t < end0))
            moveLoopTo (t, !sectionLoop, false, moveGrid());
    }
}

void OverviewLoopDragging::mouseDrag (const juce::MouseEvent& event, const TimePositionManager& mapping)
{
    if (!event.mouseWasDraggedSinceMouseDown())
        return;

    auto& zoomBounds = application.getModel().file.getViewState().zoomBounds;
    switch (mode)
    {
    case move:
        if (!zoomBounds.get().isEmpty())
            moveLoopTo (dragTime (event, mapping), !sectionLoop, true, moveGrid());
        break;
    case endEdge:
    {
        const double s = snapGrid.getNearestPoint (mapping.getTimeForX (event.x)).time;
        // A snapped end at or before the start is ignored and the last valid range stays, so the
        // loop cannot become empty or reversed.
        if (s > start0)
            zoomBounds.set ({start0, s});
        break;
    }
    case startEdge:
    {
        const double s = snapGrid.getNearestPoint (mapping.getTimeForX (event.x)).time;
        if (s < end0)
            zoomBounds.set ({s, end0});
        break;
    }
    default:
        break;
    }
}

void OverviewLoopDragging::mouseUp (const juce::MouseEvent& event, const TimePositionManager& mapping)
{
    const double t = mapping.getTimeForX (event.x);
    const auto& file = application.getModel().file;
    const auto& engineState = file.getEngineState();
    const bool dragged = event.mouseWasDraggedSinceMouseDown();

    // The press left the mode at none but had already stored the loop, which dragTime needs here.
    // The loop follows to the clicked bar if it lies elsewhere, and playback jumps to the exact,
    // unsnapped time.
    if (mode == none && !dragged && !engineState.isLooping.get() && engineState.isPlaying())
    {
        const auto& bars = file.getGrids().getGrid (spec (Grid::Resolution::bar, Grid::Alignment::none, 0));
        moveLoopTo (dragTime (event, mapping), false, true, bars);
        setPlayPosition (t);
    }
    else if (mode == move && engineState.isLooping.get() && start0 != end0)
    {
        // A click jumps only inside the loop as it was at the press; one outside has already moved
        // the loop in mouseDown.
        if (dragged)
            moveLoopTo (dragTime (event, mapping), !sectionLoop, true, moveGrid());
        else if (start0 <= t && t < end0)
            setPlayPosition (t);
    }
    mode = none;
}

void OverviewLoopDragging::mouseDoubleClick (const juce::MouseEvent& event,
                                             const TimePositionManager& mapping)
{
    auto& file = application.getModel().file;
    const auto& sections = file.getAnalysis().sections;
    if (sections.size() == 0)
        return;

    const double t = mapping.getTimeForX (event.x);
    // A click before the first section counts as the first one; otherwise the last entry that has
    // begun by then is taken.
    const Model::Section* section = sections[0];
    for (int i = 0; i < sections.size(); ++i)
        if (sections[i]->timestamp.get().inSeconds() <= t)
            section = sections[i];

    const auto& grid = file.getGrids().getGrid (spec (Grid::Resolution::part, Grid::Alignment::none, 0));
    if (grid.isEmpty())
        return;
    const int last = grid.getNumPoints() - 1;
    const int i = juce::jlimit (0, last, grid.getIndexOfNearestPoint (section->timestamp.get().inSeconds()));
    // At the last grid point both indices are equal, the range comes out empty and the double
    // click has no effect.
    const int j = juce::jlimit (0, last, i + 1);
    const double start = grid.getPoint (i).time;
    juce::Range<double> range (start, juce::jmax (start, grid.getPoint (j).time));
    if (range.isEmpty())
        return;
    if (auto* viewState = application.getController<ViewStateController>())
        viewState->clampRangeToSong (range);
}

} // namespace ostrel::Vendrall::Features::MainView
