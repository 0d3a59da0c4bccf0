/*
 * Keeps the visible region of a song on its grid and turns changes of the view state into
 * follow-up actions. Commands that zoom, scroll, resize or move the region work out a range from
 * eighth, bar or section grids and pass it to clampRangeToSong, which fits it into the song,
 * stores it as zoomBounds and starts the preview's glide. propertyChanged answers the stored
 * value: a new region clears the selection, and a changed selection sets the start position and,
 * while looping, the loop. Step sizes run from 1, sections, to 4, eighth notes. Work left to later
 * messages checks the shared alive flag first.
 */
#include "ViewStateController.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/SectionController.h>
#include <Vendrall/Controllers/StateControllerHelpers.h>
#include <Vendrall/Engine/Engine.h>

#include <algorithm>

namespace ostrel::Vendrall
{
namespace
{
using Range = ViewStateController::Range;
using Grid = Model::Grid;

// The preview glides for 0.5 s at 20 frames per second on a 1500 MHz processor, shorter and smoother on
// faster ones: 0.2 s less and 5 frames more per further 1500 MHz.
constexpr int referenceMegahertz = 1500;
constexpr double referenceDuration = 0.5;
constexpr double durationPerReference = 0.2;
constexpr int referenceFramesPerSecond = 20;
constexpr int framesPerReference = 5;

constexpr int previewMilliseconds = 500;
// Points this close to a time count as before it (grids carry rounding errors of their own).
constexpr double pointTolerance = 0.001;
// How far a section point must lie from the region start to count as another section.
constexpr double sectionTolerance = 0.0001;
// Widening a bar zoom by more than this forgets the region saved before it.
constexpr double barZoomSlack = 0.1;

int readCpuSpeed (const ViewStateController::Environment& environment)
{
    return environment.cpuSpeedMegahertz ? environment.cpuSpeedMegahertz()
                                         : juce::SystemStats::getCpuSpeedInMegahertz();
}

// Linear in the speed: 1500 MHz gives 0.5 s, 3000 MHz gives 0.5 - 1500 * 0.2 / 1500 = 0.3 s. A
// slower processor gets a longer glide, 0.6 s at 750 MHz.
double previewDuration (const ViewStateController::Environment& environment)
{
    const int megahertz = readCpuSpeed (environment);
    return referenceDuration - (megahertz - referenceMegahertz) * durationPerReference / referenceMegahertz;
}

// Integer arithmetic, so part frames are dropped: 3000 MHz gives 25 frames per second, 2400 MHz
// gives 20 + 900 * 5 / 1500 = 23.
int previewFramesPerSecond (const ViewStateController::Environment& environment)
{
    const int megahertz = readCpuSpeed (environment);
    return referenceFramesPerSecond +
           (megahertz - referenceMegahertz) * framesPerReference / referenceMegahertz;
}

// Step 4 has no case of its own: it and values outside 1 to 4 end up at eighth notes.
Grid::Resolution resolutionForStepSize (int stepSize)
{
    switch (stepSize)
    {
    case 1:
        return Grid::Resolution::part;
    case 2:
        return Grid::Resolution::fourBars;
    case 3:
        return Grid::Resolution::bar;
    default:
        return Grid::Resolution::eighth;
    }
}

// The index is clamped, so callers may step one past either end and get the end point itself. The
// grid must have at least one point, as the upper limit would otherwise be -1.
double pointTime (const Grid& grid, int index)
{
    return grid.getPoint (juce::jlimit (0, grid.getNumPoints() - 1, index)).time;
}

/** The range from a to b, never ending before a. */
Range span (double a, double b)
{
    return {a, std::max (a, b)};
}

void toggle (ModelProperty<bool>& property)
{
    property.set (!property.get());
}
} // namespace

void ViewStateController::ApplicationPlayback::setStartPosition (double seconds, bool snapToBeat)
{
    if (auto* transport = application.getController<EngineStateController>())
        transport->setStartPosition (seconds, snapToBeat);
    else
        application.getModel().file.getEngineState().startPosition.set (juce::RelativeTime (seconds));
}

void ViewStateController::ApplicationPlayback::setPlayPosition (double seconds)
{
    application.getEngine().setPlayPosition (seconds);
}

int ViewStateController::getCpuSpeedMegahertz() const
{
    return readCpuSpeed (Environment{cpuSpeedSource, {}});
}

//==============================================================================
ViewStateController::ViewStateController (Application& app, Environment environment)
    : ControllerBase (app), previewAnimation (previewDuration (environment),
                                              previewFramesPerSecond (environment), environment.clock),
      previewCountdown (
          [this] { model->file.getViewState().isZoomBoundsPreviewShowing.setOutsideUndoHistory (false); },
          environment.clock),
      cpuSpeedSource (environment.cpuSpeedMegahertz)
{
    auto& file = model->file;
    auto& view = file.getViewState();
    // Frames and the flag's end come from timers, long after the user's action: written through the undo
    // manager they would join whatever transaction is open, and one arriving after an undo would throw
    // the redo history away.
    previewAnimation.callback = [&view] (Range r)
    { view.zoomBoundsPreview.setOutsideUndoHistory (span (r.getStart(), r.getEnd())); };

    rememberMainWindowContent (view.mainWindowContent.get());

    file.addListener (this);
    file.getEngineState().addListener (this);
    listenTo (view.zoomBounds, view.zoomStepSize, view.selectedLoopBounds, view.isMainMenuShowing,
              view.isProjectSidebarShowing, view.mainWindowContent, view.helpMode,
              model->settings.colourTheme);

    // The listener hears later changes of the theme; the present one has to be applied here.
    applyColourTheme();
}

ViewStateController::~ViewStateController()
{
    // Lambdas still queued by fileAnalysed and playPositionChanged hold a copy of this pointer and
    // return when they read false.
    alive->store (false);
    model->file.removeListener (this);
    model->file.getEngineState().removeListener (this);
    previewAnimation.callback = nullptr;
    previewCountdown.stop();
    unlistenAll();
}

//==============================================================================
int ViewStateController::getStepSize() const
{
    return static_cast<int> (model->file.getViewState().zoomStepSize.get());
}

Range ViewStateController::getZoomBounds() const
{
    return model->file.getViewState().zoomBounds.get();
}

double ViewStateController::getSongLength() const
{
    return model->file.length.get().inSeconds();
}

bool ViewStateController::isLoopOneSection() const
{
    const auto* sections = application->getController<SectionController>();
    return sections != nullptr && sections->isLoopOneSection();
}

Grid ViewStateController::calculateGrid (const Grid::Specification& specification) const
{
    const auto& file = model->file;
    return file.getGrids().calculateGrid (file.getGridSource(), specification);
}

Grid ViewStateController::calculateStepGrid (int stepSize, int alignment, int includesStart) const
{
    Grid::Specification s;
    s.resolution = resolutionForStepSize (stepSize);
    s.alignment = static_cast<Grid::Alignment> (alignment);
    s.includesStart = includesStart;
    s.includesEnd = 1;
    s.tupletMode = Grid::TupletMode::straight;
    return calculateGrid (s);
}

// One index step here is one eighth note, which lets the move and scroll methods count region
// lengths and distances in indices.
Grid ViewStateController::calculateBeatGrid() const
{
    return calculateStepGrid (4, 1, 1);
}

const Grid& ViewStateController::getCachedGrid (Grid::Resolution resolution, int includesStart) const
{
    return model->file.getGrids().getGrid (resolution, Grid::Alignment::none, includesStart, 1,
                                           Grid::TupletMode::straight);
}

//==============================================================================
void ViewStateController::clampRangeToSong (Range& range)
{
    // The range is cut, not shifted. In a song of 100 s, -5 to 120 becomes 0 to 100, and 110 to
    // 130 becomes the empty range at 100. The last step keeps the start from passing an end that
    // was cut. The caller's range takes the result too.
    double start = std::max (range.getStart(), 0.0);
    double end = std::max (range.getEnd(), start);
    end = std::min (end, getSongLength());
    start = std::min (start, end);
    range = Range (start, end);

    auto& view = model->file.getViewState();
    view.zoomBounds.set (range);

    const auto preview = view.zoomBoundsPreview.get();
    // Started even if the stored region did not change, and from the preview's present range, so a
    // glide in progress goes on from where it is.
    previewAnimation.animateTo (span (range.getStart(), range.getEnd()),
                                span (preview.getStart(), preview.getEnd()));
}

// Picks one interval of the step's grid, found from the play position or from the start of the
// given range. Step 0 or a grid without points gives an empty range.
Range ViewStateController::getLoopBoundsForStepSize (Range range, int stepSize, bool followPlayPosition) const
{
    if (stepSize == 0)
        return {};

    const auto grid = calculateStepGrid (stepSize, 1, stepSize == 4 ? 1 : 0);
    const int n = grid.getNumPoints();
    if (n == 0)
        return {};

    const auto& engineState = model->file.getEngineState();
    int i = 0;
    // Eighth notes never follow the play position. The tolerance lets a position of 1.9995 s count
    // as having reached a point at 2 s. A section is chosen by the point before the start, not the
    // nearest one: a region late in a long section would otherwise jump to the next.
    if (followPlayPosition && engineState.isPlaying() && stepSize != 4)
        i = grid.getIndexOfPreviousPoint (engineState.getPlayPosition() + pointTolerance);
    else if (stepSize == 1)
        i = grid.getIndexOfPreviousPoint (range.getStart() + pointTolerance);
    else
        i = grid.getIndexOfNearestPoint (range.getStart());

    // The interval at the last point is the last one of the grid.
    i = std::max (std::min (i, n - 2), 0);
    // With five points, a start at index 4 was moved back to 3, giving the interval 3 to 4. With a
    // single point both indices are 0 and the range is empty.
    const int j = std::min (i + 1, n - 1);
    if (j == n - 1)
        i = std::max (j - 1, 0);

    return span (pointTime (grid, i), pointTime (grid, j));
}

Range ViewStateController::getLoopBoundsForStepSize (int stepSize, bool followPlayPosition) const
{
    return getLoopBoundsForStepSize (getZoomBounds(), stepSize, followPlayPosition);
}

void ViewStateController::applyStepSizeToLoopLength (bool followPlayPosition, double anchor)
{
    const auto old = getZoomBounds();
    const int stepSize = getStepSize();
    auto result = getLoopBoundsForStepSize (old, stepSize, followPlayPosition);

    // An anchor of 0 means there is none, and sections keep their own bounds. Example: old region
    // 10 to 30, anchor 15, new region 8 to 16. The anchor lay at a quarter, which is 10 in the new
    // region, so that shifts by 5 to 13 to 21. The result need not lie on the grid.
    if (stepSize != 1 && anchor != 0.0)
    {
        // An empty region has no inside to keep the anchor's place in: the anchor becomes the start.
        const double proportion =
            old.isEmpty() ? 0.0 : juce::jlimit (0.0, 1.0, (anchor - old.getStart()) / old.getLength());
        const double shift = anchor - (result.getStart() + proportion * result.getLength());
        result += shift;
    }

    clampRangeToSong (result);
}

// Without snapToStepGrid the region becomes the step interval that holds the time, and
// onlyIfOutside and grid are not looked at. With it, the region keeps its length in eighths and
// moves as a whole. A stepSize of 0 stands for the current one.
void ViewStateController::moveLoopToTime (double time, bool snapToStepGrid, bool onlyIfOutside,
                                          const Grid* grid, int stepSize)
{
    const int s = stepSize != 0 ? stepSize : getStepSize();
    const auto zoom = getZoomBounds();

    if (!snapToStepGrid)
    {
        const auto& steps = getCachedGrid (resolutionForStepSize (s), s == 4 ? 1 : 0);
        if (steps.isEmpty())
            return;
        // Bars at 0, 2, 4 and 6 s with time 5: three points lie before it, i is 2 and the region 4
        // to 6. A time of exactly 4 still belongs to 2 to 4. Times outside the grid get the first
        // or last interval.
        const int g = steps.getNumPoints() - 1;
        const auto& points = steps.getPoints();
        const int below = static_cast<int> (std::count_if (
            points.begin(), points.end(), [time] (const Grid::Point& p) { return p.time < time; }));
        const int i = std::min (std::max (g - 1, 0), std::max (below - 1, 0));
        const int j = std::min (g, i + 1);
        auto range = span (pointTime (steps, i), pointTime (steps, j));
        clampRangeToSong (range);
        return;
    }

    // The test uses the step interval found from the region's start, not the region itself, and
    // the interval's end counts as outside.
    const auto current = getLoopBoundsForStepSize (zoom, s, false);
    if (onlyIfOutside && current.getStart() <= time && time < current.getEnd())
        return;

    const auto beats = calculateBeatGrid();
    const Grid& candidates = grid != nullptr ? *grid : beats;
    if (beats.isEmpty() || candidates.isEmpty())
        return;

    const int last = candidates.getNumPoints() - 1;
    int c = 0;
    if (s == 1)
    {
        const auto sectionStart = getCachedGrid (Grid::Resolution::part, 0).getPreviousPoint (time);
        c = candidates.getIndexOfNearestPoint (sectionStart.time);
    }
    else
    {
        const int a = candidates.getIndexOfNearestPoint (current.getStart());
        const int e = std::max (candidates.getIndexOfNearestPoint (current.getEnd()), a);
        const int h = std::max (e - a, 1);
        if (onlyIfOutside)
        {
            // Candidates lie a whole number of region lengths from the current region's start.
            const int first = juce::jlimit (0, last, a);
            // Starts at the last such candidate and walks back to one before the time. With point
            // n at n seconds, first 10, h 8 and last 50, time 30 gives 50, 42, 34, then 26.
            // Running below 1 gives the first candidate.
            int m = first + ((last - first) / h) * h;
            while (m >= 1 && !(candidates.getPoint (m).time < time))
                m -= h;
            c = m >= 1 ? m : 0;
        }
        else
        {
            c = candidates.getIndexOfPreviousPoint (time);
        }
    }

    if (&candidates != &beats)
        c = beats.getIndexOfNearestPoint (candidates.getPoint (c).time);

    const int o = beats.getNumPoints() - 1;
    // The region keeps its length, at least one eighth. Past the end it moves back: with last
    // index 100, c 98 and length 8 it covers 92 to 100. A region longer than the grid is left as
    // it was.
    const int length = std::max (
        beats.getIndexOfNearestPoint (zoom.getEnd()) - beats.getIndexOfNearestPoint (zoom.getStart()), 1);
    if (c + length > o)
        c = std::max (o - length, 0);
    if (c + length <= o)
    {
        auto range = span (pointTime (beats, c), pointTime (beats, c + length));
        clampRangeToSong (range);
    }
}

void ViewStateController::shiftLoopBounds (double delta)
{
    const auto zoom = getZoomBounds();
    // The shift is limited by the song's end, then by its start: in a song of 100 s, 80 to 95
    // shifted by 10 moves by 5.
    delta = std::min (delta, getSongLength() - zoom.getEnd());
    delta = std::max (delta, -zoom.getStart());

    const auto grid = calculateStepGrid (4, 1, getStepSize() == 4 ? 1 : 0);
    // Each end goes to its own nearest eighth, so the length can change a little.
    const double end = grid.getNearestPoint (zoom.getEnd() + delta).time;
    const double start = grid.getNearestPoint (zoom.getStart() + delta).time;
    auto range = span (start, end);
    clampRangeToSong (range);
}

Range ViewStateController::computeResizedLoopBounds (int mode, int edge) const
{
    const auto zoom = getZoomBounds();
    const bool atStart = edge == 0;
    const auto grid = calculateStepGrid (getStepSize(), atStart ? 1 : 2, 1);
    if (grid.isEmpty())
        return zoom;

    const int k = grid.getIndexOfNearestPoint (atStart ? zoom.getStart() : zoom.getEnd());
    // Reducing moves the start later and the end earlier, expanding does the reverse. At the
    // grid's first or last point pointTime clamps the step, so the edge cannot leave the grid.
    const bool later = (mode == reduce) == atStart;
    const double moved = pointTime (grid, k + (later ? 1 : -1));

    double start = zoom.getStart(), end = zoom.getEnd();
    if (atStart)
    {
        // An edge that reaches or passes the other takes it along, so the test below sees an empty
        // region and the old one is returned. canMoveLoopBounds then reports false.
        start = moved;
        end = std::max (end, start);
    }
    else
    {
        end = moved;
        start = std::min (start, end);
    }

    if (start == end)
        return zoom;
    return {start, end};
}

// Moves the region by one step of the current size, counted in eighths on the beat grid and cut
// short at the grid's ends.
Range ViewStateController::computeScrolledLoopBounds (bool forwards) const
{
    const auto zoom = getZoomBounds();
    const auto beats = calculateBeatGrid();
    if (beats.isEmpty())
        return zoom;

    const int a = beats.getIndexOfNearestPoint (zoom.getStart());
    const int e = beats.getIndexOfNearestPoint (zoom.getEnd());
    if (e < a)
        return zoom;

    const int stepSize = getStepSize();
    const int eighthsPerBar = model->file.getAnalysis().timeSignature.get().getNumEighthNotesPerBar();
    int m = 0;
    // In 4/4 a bar has 8 eighths, so four bars are 32 index steps; in 3/4 they are 24.
    if (stepSize == 2)
        m = 4 * eighthsPerBar;
    else if (stepSize == 3)
        m = eighthsPerBar;
    else if (stepSize == 4)
        m = 1;
    else if (stepSize == 1)
    {
        // Sections: as far as the next (or previous) section start.
        const auto& sections = getCachedGrid (Grid::Resolution::part, 0);
        const auto& points = sections.getPoints();
        double boundary = zoom.getStart();
        if (forwards)
        {
            // The tolerance keeps the section point at the region's own start from being found as
            // the next one. If none follows, the last point is used.
            const double from = zoom.getStart() + sectionTolerance;
            const auto it = std::find_if (points.begin(), points.end(),
                                          [from] (const Grid::Point& p) { return p.time >= from; });
            const int index = it == points.end() ? static_cast<int> (points.size()) - 1
                                                 : static_cast<int> (it - points.begin());
            boundary = pointTime (sections, std::max (index, 1));
        }
        else
        {
            boundary =
                pointTime (sections, sections.getIndexOfPreviousPoint (zoom.getStart() - sectionTolerance));
        }
        m = std::abs (beats.getIndexOfNearestPoint (boundary) - a);
    }

    const int last = beats.getNumPoints() - 1;
    const int b = std::min (a, m);
    const int f = std::min (m, last - e);

    // With a at 90, e at 98, last 100 and m 8, f is 2. A bar step gives 92 to 100 and keeps the
    // length; a section step moves the start by the full 8, to 98, and the region gets shorter.
    Range result;
    if (forwards)
        result = span (pointTime (beats, stepSize == 1 ? a + m : a + f), pointTime (beats, e + f));
    else
        result = span (pointTime (beats, a - b), pointTime (beats, stepSize == 1 ? e - m : e - b));

    // Sections differ in length: a region of one section takes the bounds of the section it has
    // arrived at.
    if (stepSize == 1 && isLoopOneSection())
        result = getLoopBoundsForStepSize (result, 1, false);

    return result;
}

// Stores nothing, which lets moveLoopBounds and canMoveLoopBounds share it. Before the analysis is
// done, and for unknown modes, the region comes back unchanged.
Range ViewStateController::computeMovedLoopBounds (int mode, int edge) const
{
    if (model->file.getState() != Model::File::analysed)
        return getZoomBounds();

    switch (mode)
    {
    case scroll:
        return computeScrolledLoopBounds (edge == 1);
    case reduce:
    case expand:
        return computeResizedLoopBounds (mode, edge);
    default:
        return getZoomBounds();
    }
}

void ViewStateController::moveLoopBounds (int mode, int edge)
{
    auto range = computeMovedLoopBounds (mode, edge);
    clampRangeToSong (range);

    const auto& engineState = model->file.getEngineState();
    // Playback that is not looping is taken along to the new region. The start is read back from
    // the model, as clamping may have changed it.
    if (!engineState.isLooping.get() && engineState.isPlaying() && playback != nullptr)
        playback->setPlayPosition (getZoomBounds().getStart());
}

bool ViewStateController::canMoveLoopBounds (int mode, int edge) const
{
    const auto moved = computeMovedLoopBounds (mode, edge);
    return !moved.isEmpty() && moved != getZoomBounds();
}

//==============================================================================
void ViewStateController::setStepSize (int stepSize)
{
    model->file.getViewState().zoomStepSize.set (static_cast<Model::ZoomStepSize> (stepSize));
}

// Higher numbers are finer, and at 4 nothing happens even with apply set.
void ViewStateController::increaseZoomStepSize (bool apply, double anchor)
{
    const int stepSize = getStepSize();
    if (stepSize >= 4)
        return;
    // Set before the region is recalculated, because applyStepSizeToLoopLength reads the step size
    // from the model.
    setStepSize (stepSize + 1);
    if (apply)
        applyStepSizeToLoopLength (model->settings.followPlayCursorOnStepSizeChange.get(), anchor);
}

void ViewStateController::decreaseZoomStepSize (bool apply, double anchor)
{
    const int stepSize = getStepSize();
    if (stepSize <= 1)
        return;
    setStepSize (stepSize - 1);
    if (apply)
        applyStepSizeToLoopLength (model->settings.followPlayCursorOnStepSizeChange.get(), anchor);
}

void ViewStateController::snapLoopToBars()
{
    const auto zoom = getZoomBounds();
    const auto& bars = getCachedGrid (Grid::Resolution::bar, 0);
    if (bars.isEmpty())
        return;
    const int first = bars.getIndexOfNearestPoint (zoom.getStart());
    const int last = std::max (first, bars.getIndexOfNearestPoint (zoom.getEnd()));
    auto range = span (pointTime (bars, first), pointTime (bars, last));
    clampRangeToSong (range);
}

void ViewStateController::refineStepAtTime (double time)
{
    if (getStepSize() == 2)
    {
        // The region first moves to the bar that holds the time. The finer step then takes the bar
        // at the region's start, unless it follows the play position, so no anchor is needed.
        const double barStart = getCachedGrid (Grid::Resolution::bar, 0).getPreviousPoint (time).time;
        auto range = getZoomBounds().movedToStartAt (barStart);
        clampRangeToSong (range);
        increaseZoomStepSize (true, 0.0);
        return;
    }

    increaseZoomStepSize (true, time);
    // Eighths are left alone: with bars 2 s apart, 4.25 to 4.5 would round to 4 at both ends and
    // leave an empty region.
    if (getStepSize() != 4)
        snapLoopToBars();
}

// At step 1 the step stays, but the region is still snapped to bars.
void ViewStateController::coarsenStepAtTime (double time)
{
    decreaseZoomStepSize (true, time);
    snapLoopToBars();
}

void ViewStateController::toggleBarZoomAtTime (double time)
{
    if (!savedZoomBounds.isEmpty())
    {
        restoreZoomBeforeBarZoom();
        return;
    }

    savedZoomStepSize = getStepSize();
    const auto old = getZoomBounds();
    setStepSize (3);
    applyStepSizeToLoopLength (false, 0.0);
    moveLoopToTime (time, false, true, nullptr, 0);
    // Kept as the measure for propertyChanged, which forgets the saved region once the current one
    // is longer than this by more than the slack: with a bar of 2 s, above 2.1 s.
    barZoomBounds = getZoomBounds();
    // A region no longer than the bar is not saved, so the next call zooms again instead of
    // restoring.
    if (old.getLength() > barZoomBounds.getLength())
        savedZoomBounds = old;
}

void ViewStateController::restoreZoomBeforeBarZoom()
{
    if (savedZoomBounds.isEmpty())
        return;
    setStepSize (savedZoomStepSize);
    // A copy, because propertyChanged may empty savedZoomBounds while clampRangeToSong is still
    // using its argument.
    auto range = savedZoomBounds;
    clampRangeToSong (range);
    savedZoomBounds = {};
}

//==============================================================================
void ViewStateController::setSelectedLoopBounds (const Optional<juce::Range<juce::RelativeTime>>& selection)
{
    model->file.getViewState().selectedLoopBounds.set (selection);
}

// The selection is empty, with start and end at the time. While looping, propertyChanged then
// loops the whole region but starts at this time.
void ViewStateController::setStartPosition (double time)
{
    const juce::RelativeTime t (time);
    model->file.getEngineState().startPosition.set (t);
    setSelectedLoopBounds (juce::Range<juce::RelativeTime> (t, t));
}

void ViewStateController::setTransportStartPosition (double seconds)
{
    // The selection is exact: no snapping.
    if (playback != nullptr)
        playback->setStartPosition (seconds, false);
    else
        model->file.getEngineState().startPosition.set (juce::RelativeTime (seconds));
}

void ViewStateController::showZoomBoundsPreview (int milliseconds)
{
    // An earlier countdown would otherwise end this showing too soon.
    previewCountdown.stop();
    model->file.getViewState().isZoomBoundsPreviewShowing.set (true);
    previewCountdown.start (milliseconds);
}

void ViewStateController::holdZoomBoundsPreview()
{
    previewCountdown.stop();
    model->file.getViewState().isZoomBoundsPreviewShowing.setOutsideUndoHistory (true);
}

void ViewStateController::rememberMainWindowContent (Model::MainWindowContent content)
{
    // Only a page Escape can return to: before the first page is shown ("none") the main view is the way
    // back.
    if (content == Model::MainWindowContent::mainView || content == Model::MainWindowContent::libraryView)
        lastMainWindowContent = static_cast<int> (content);
}

void ViewStateController::showMainWindowContent (Model::MainWindowContent content)
{
    model->file.getViewState().mainWindowContent.set (content);
}

void ViewStateController::toggleMainMenu()
{
    toggle (model->file.getViewState().isMainMenuShowing);
}

void ViewStateController::toggleProjectSidebar()
{
    toggle (model->file.getViewState().isProjectSidebarShowing);
}

void ViewStateController::toggleProjectSidebarEditPage()
{
    auto& viewState = model->file.getViewState();
    // Opened before the toggle, since propertyChanged resets the edit page when the sidebar's flag
    // changes.
    viewState.isProjectSidebarShowing.set (true);
    toggle (viewState.isProjectSidebarEditPageShowing);
}

void ViewStateController::toggleFullscreen()
{
    toggle (model->file.getViewState().isInFullscreenMode);
}

void ViewStateController::togglePluginWindow()
{
    toggle (model->file.getViewState().isPluginWindowShown);
}

void ViewStateController::hideProjectSidebar()
{
    model->file.getViewState().isProjectSidebarShowing.set (false);
}

void ViewStateController::hideMainMenu()
{
    model->file.getViewState().isMainMenuShowing.set (false);
}

void ViewStateController::hideExportMenu()
{
    model->file.getViewState().isExportMenuShowing.set (false);
}

void ViewStateController::hidePluginWindow()
{
    model->file.getViewState().isPluginWindowShown.set (false);
}

void ViewStateController::showLoopViewContent (Model::LoopViewContent content)
{
    model->file.getViewState().loopViewContent.set (content);
}

void ViewStateController::setHelpMode (Model::HelpMode mode)
{
    model->file.getViewState().helpMode.set (mode);
}

void ViewStateController::toggleDetailedHelp()
{
    toggle (model->file.getViewState().isInDetailedHelpMode);
}

void ViewStateController::showMixerMenu()
{
    model->file.getViewState().isMixerMenuShowing.set (true);
}

void ViewStateController::hideMixerMenu()
{
    model->file.getViewState().isMixerMenuShowing.setOutsideUndoHistory (false);
}

// The length is stored even when the pause is off, so it is kept for when it is turned on.
void ViewStateController::rememberPauseAfterLoop (double seconds, bool enabled)
{
    auto& viewState = model->file.getViewState();
    viewState.pauseAfterLoop.set (juce::RelativeTime (seconds));
    viewState.isPauseAfterLoopEnabled.set (enabled);
}

void ViewStateController::switchLoopViewContent()
{
    auto& content = model->file.getViewState().loopViewContent;
    // Whatever is shown other than the waveform gives way to it; from the waveform the piano roll
    // follows.
    content.set (content.get() != Model::LoopViewContent::waveform ? Model::LoopViewContent::waveform
                                                                   : Model::LoopViewContent::pianoRoll);
}

void ViewStateController::restoreMainWindowContent()
{
    model->file.getViewState().mainWindowContent.set (
        static_cast<Model::MainWindowContent> (lastMainWindowContent));
}

void ViewStateController::applyColourTheme()
{
    Appearance::applyColourScheme (static_cast<int> (model->settings.colourTheme.get()),
                                   juce::LookAndFeel::getDefaultLookAndFeel());
    if (auto* window = application->getMainWindow())
        window->repaint();
}

//==============================================================================
void ViewStateController::propertyChanged (const ModelPropertySpec& spec)
{
    auto& file = model->file;
    auto& view = file.getViewState();
    auto& engineState = file.getEngineState();

    if (refersTo (spec, view.zoomBounds))
    {
        const auto zoom = getZoomBounds();
        // A song's first region is its first picture: nothing to glide from. Any other glide starts from
        // the range on screen, which a drag or a loaded view may have moved from the last computed one.
        if (firstRegionOfAnalysis)
        {
            previewAnimation.jumpTo (span (zoom.getStart(), zoom.getEnd()));
        }
        else
        {
            const auto shown = view.zoomBoundsPreview.get();
            previewAnimation.animateTo (span (zoom.getStart(), zoom.getEnd()),
                                        span (shown.getStart(), shown.getEnd()));
        }
        if (zoom.getLength() > barZoomBounds.getLength() + barZoomSlack)
            savedZoomBounds = {};
        view.selectedLoopBounds.set ({});
    }
    else if (refersTo (spec, view.zoomStepSize))
    {
        showZoomBoundsPreview (previewMilliseconds);
    }
    else if (refersTo (spec, view.selectedLoopBounds))
    {
        const auto selection = view.selectedLoopBounds.get();
        const auto zoom = getZoomBounds();
        if (engineState.isLooping.get())
        {
            // An empty selection marks just a start, so the whole region loops. With region 10 to
            // 20 and selection 12 to 12, the loop is 10 to 20 and the start position goes to 10,
            // then to 12 below.
            const auto loop =
                selection.hasValue() && !selection.value().isEmpty() ? toSeconds (selection.value()) : zoom;
            engineState.loopBounds.set (toTimes (loop));
            setTransportStartPosition (loop.getStart());
        }
        setTransportStartPosition (selection.hasValue() ? selection.value().getStart().inSeconds()
                                                        : zoom.getStart());
    }
    else if (refersTo (spec, view.isMainMenuShowing))
    {
        if (view.isMainMenuShowing.get() && mainView != nullptr)
            mainView->showMainMenu();
    }
    else if (refersTo (spec, view.isProjectSidebarShowing))
    {
        // Both opening and closing the sidebar put the edit page back to its default.
        view.isProjectSidebarEditPageShowing.set (view.isProjectSidebarEditPageShowing.getDefaultValue());
        if (view.isProjectSidebarShowing.get() && mainView != nullptr)
            mainView->showProjectSidebar();
    }
    else if (refersTo (spec, view.mainWindowContent))
    {
        const auto content = view.mainWindowContent.get();
        rememberMainWindowContent (content);
        if (content == Model::MainWindowContent::mainView && !file.isAnalysed() && mainView != nullptr)
            mainView->setLoopViewContent (nullptr);
        // Help does not carry over from one page to the next.
        view.helpMode.set (Model::HelpMode::none);
    }
    else if (refersTo (spec, view.helpMode))
    {
        if (view.helpMode.get() == Model::HelpMode::overlay)
            engineState.setPlaying (false);
    }
    else if (refersTo (spec, model->settings.colourTheme))
    {
        applyColourTheme();
    }
}

void ViewStateController::fileAnalysed()
{
    // An analysed song's first picture shows its region, and the one the analysis sets in the same
    // message, at once: a glide left from the song before would start from a range of another song.
    const auto zoom = getZoomBounds();
    previewAnimation.jumpTo (span (zoom.getStart(), zoom.getEnd()));
    firstRegionOfAnalysis = true;
    juce::MessageManager::callAsync (
        [this, stillAlive = alive]
        {
            // Runs in a later message than the analysis, so region changes from then on glide
            // again.
            if (stillAlive->load())
                firstRegionOfAnalysis = false;
        });
    if (model->file.getViewState().isProjectSidebarShowing.get() && mainView != nullptr)
        mainView->showProjectSidebar();
}

void ViewStateController::playPositionChanged (double seconds)
{
    const auto& engineState = model->file.getEngineState();
    const auto zoom = getZoomBounds();
    // Both ends count as inside: a position exactly on the region's end does not scroll yet.
    if (!engineState.isPlaying() || (seconds >= zoom.getStart() && seconds <= zoom.getEnd()))
        return;

    // The region is changed in a later message, not within this call. Step size and section state
    // are read then, as they may have changed meanwhile.
    juce::MessageManager::callAsync (
        [this, seconds, stillAlive = alive]
        {
            if (!stillAlive->load())
                return;
            auto& view = model->file.getViewState();
            // Set around the move so that code reading the flag can tell automatic scrolling from
            // a user's command.
            view.isAutoScrollingInPlayToEndMode.set (true);
            const bool oneSection = getStepSize() == 1 && isLoopOneSection();
            // A single section is replaced by the one that holds the position. A region of four
            // bars lasting 8 s instead moves on by its own length: 0 to 8 becomes 8 to 16 at
            // position 8.01.
            moveLoopToTime (seconds, !oneSection, true, nullptr, 0);
            view.isAutoScrollingInPlayToEndMode.set (false);
        });
}

} // namespace ostrel::Vendrall
