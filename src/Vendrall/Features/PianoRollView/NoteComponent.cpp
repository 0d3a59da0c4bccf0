/*
 * Shows one note as a rectangle, tells which part of it the pointer is over, and moves or resizes
 * it during a drag. The first updateDrag call of a drag picks the mode with hitZone and keeps the
 * starting bounds; later calls work out the new bounds from those and the total offset, so
 * snapping errors don't add up. Horizontal edges go through snapX to the time grid, vertical
 * places through pitchRow to a pitch's row. New bounds lead through moved and resized to the click
 * area, a separate component behind the notes that makes small ones easier to hit.
 */
#include "NoteComponent.h"

#include "NoteLanes.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/PixelRounding.h>
#include <Vendrall/Model/Model.h>
#include <dsp/musictheory/Pitch.h>

#include <cmath>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
// Out of 255: about half opaque for a plain note, 40 percent in note-edit mode and during a drag.
constexpr juce::uint8 noteAlpha = 128, editAlpha = 102;
constexpr float outlineThickness = 2.0f, handleThickness = 3.0f, handleWidth = 8.0f;
// The right edge is the easier one to grab: up to 24 pixels, the left only up to 6.
constexpr int widestRightBand = 24, widestLeftBand = 6;

// The ends are compared exactly, so the smallest difference between the two ranges counts as a
// running preview.
bool frequencyPreviewRuns (Application& application)
{
    const auto& view = application.getModel().file.getViewState();
    const auto a = view.spectrogramRange.get(), b = view.spectrogramRangePreview.get();
    return a.getStart().getHz() != b.getStart().getHz() || a.getEnd().getHz() != b.getEnd().getHz();
}

// Snapping needs at least one interval, so two points. With anything less the edges follow the
// pointer freely.
bool isUsableGrid (const Model::Grid* grid)
{
    return grid != nullptr && grid->getNumPoints() >= 2;
}
} // namespace

NoteComponent::NoteComponent (Application& app, Model::Note* noteToShow, TimePositionManager& times,
                              FrequencyPositionManager& frequencies)
    : note (noteToShow), application (app), timePositions (times), frequencyPositions (frequencies)
{
    // JUCE then paints from a cached image, so a change of look that leaves the size alone shows
    // only after repaint().
    setBufferedToImage (true);
}

NoteComponent::~NoteComponent() = default;

void NoteComponent::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    if (dragMode == notDragging)
    {
        const bool editing = application.getModel().file.getEditState().isInNoteEditMode.get();
        g.setColour (editing ? findColour (editModeFillColourId).withAlpha (editAlpha)
                             : findColour (noteFillColourId).withAlpha (noteAlpha));
        g.fillRect (area);
        g.setColour (findColour (outlineColourId));
        g.drawRect (area, outlineThickness);
        return;
    }

    g.setColour (findColour (previewFillColourId).withAlpha (editAlpha));
    g.fillRect (area);
    g.setColour (findColour (outlineColourId));
    g.drawRect (area, outlineThickness);
    const float h = area.getHeight();
    // A move shows both handles, an edge drag only the handle of the edge being dragged, and a new
    // note none.
    if (dragMode == move || dragMode == leftEdge)
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, handleWidth, h), handleThickness);
    if (dragMode == move || dragMode == rightEdge)
        g.drawRect (juce::Rectangle<float> (area.getWidth() - handleWidth, 0.0f, handleWidth, h),
                    handleThickness);
}

// During a drag the cursor set on the component stays, even when the pointer leaves the zone where
// the drag began.
juce::MouseCursor NoteComponent::getMouseCursor()
{
    if (dragMode != notDragging)
        return Component::getMouseCursor();
    return getMouseCursorAt (getMouseXYRelative());
}

// A muted note offers no drag cursor. Points outside the bounds are answered as well, since
// hitZone moves them to the nearest pixel.
juce::MouseCursor NoteComponent::getMouseCursorAt (juce::Point<int> point) const
{
    if (note != nullptr && note->isMuted.get())
        return juce::MouseCursor::NormalCursor;
    switch (hitZone (point))
    {
    case body:
        return juce::MouseCursor::DraggingHandCursor;
    case leftEdgeZone:
    case rightEdgeZone:
        return juce::MouseCursor::LeftRightResizeCursor;
    default:
        return juce::MouseCursor::NormalCursor;
    }
}

void NoteComponent::parentHierarchyChanged()
{
    // Done first and in any case: a note taken out of its parent must not leave its click area
    // behind there.
    if (auto* oldParent = clickArea.getParentComponent())
        oldParent->removeChildComponent (&clickArea);
    if (auto* parent = getParentComponent())
    {
        // addChildComponent leaves visibility as it is, unlike addAndMakeVisible.
        clickArea.setVisible (true);
        parent->addChildComponent (clickArea);
        // Behind every note, so that a press on a note reaches the note itself.
        clickArea.toBack();
    }
}

// The click area is the note's sibling, not its child, so it doesn't disappear with the note by
// itself.
void NoteComponent::visibilityChanged()
{
    clickArea.setVisible (isVisible());
}

void NoteComponent::resized()
{
    updateClickArea();
}

// JUCE reports a change of position and a change of size separately, so both callbacks have to
// update the click area.
void NoteComponent::moved()
{
    updateClickArea();
}

// Widens each side by half of what is missing to clickTarget, and by at least 1 pixel, as 3 / 2 is
// 1. Whole-number halves make an odd gap end one pixel short: 11 missing gives 5 on each side.
juce::Rectangle<int> NoteComponent::getClickAreaBounds (juce::Rectangle<int> noteBounds)
{
    const int w = juce::jmax (noteBounds.getWidth(), 0), h = juce::jmax (noteBounds.getHeight(), 0);
    const int dx = juce::jmax (clickTarget - w, 3) / 2, dy = juce::jmax (clickTarget - h, 3) / 2;
    return {noteBounds.getX() - dx, noteBounds.getY() - dy, w + 2 * dx, h + 2 * dy};
}

// While a preview runs, the area keeps the bounds from the last call made without one.
void NoteComponent::updateClickArea()
{
    // During a frequency preview the notes stand where the preview puts them, but a press still means the
    // note at its committed place.
    if (!frequencyPreviewRuns (application))
        clickArea.setBounds (getClickAreaBounds (getBounds()));
}

// The bands are at most a third of the width, so they never meet. At width 60 the left band is 0
// to 5, the body 6 to 39 and the right band 40 to 59. Below 3 pixels there are no bands and the
// whole note is body; at width 0 the answer is outside.
int NoteComponent::hitZone (juce::Point<int> point) const
{
    const int w = getWidth(), h = getHeight();
    const int x = juce::jlimit (0, juce::jmax (w - 1, 0), point.x);
    const int y = juce::jlimit (0, juce::jmax (h - 1, 0), point.y);
    const int third = w / 3;
    const int rightBand = third > 0 ? juce::jmin (third, widestRightBand) : 0;
    const int leftBand = third > 0 ? juce::jmin (third, widestLeftBand) : 0;

    if (rightBand > 0 && x >= w - rightBand && x < w && y < h)
        return rightEdgeZone;
    if (x < leftBand)
        return leftEdgeZone;
    if (x < w && y < h)
        return body;
    return outside;
}

// Returns the pixel of the grid point nearest to x, kept between the indices lo and hi. A negative
// hi means up to the last point. The grid must have passed isUsableGrid.
int NoteComponent::snapX (int x, int lo, int hi, const Model::Grid& grid) const
{
    const int n = grid.getNumPoints() - 1;
    if (hi < 0 || hi > n)
        hi = n;
    if (lo < 1)
        lo = 0;
    int i = grid.getIndexOfNearestPoint (timePositions.getTimeForX (x));
    // lo may pass hi at the grid's end: hi wins, and nothing is read outside the grid.
    i = juce::jmin (juce::jmax (i, lo), hi);
    i = juce::jlimit (0, n, i);
    return Appearance::roundToPixel (timePositions.getXForTime (grid.getPoint (i).time));
}

int NoteComponent::newLeftEdge (int value, const Model::Grid* grid) const
{
    const int x = dragStartBounds.getX() + value;
    if (!isUsableGrid (grid))
        return x;
    // Keeps the edge within the visible part, and its last index one short so that a grid step
    // remains to the right: with points 4 and 12 nearest the parent's two sides, the edge snaps to
    // 4 to 11.
    const int first = grid->getIndexOfNearestPoint (timePositions.getTimeForX (0));
    const int last = grid->getIndexOfNearestPoint (timePositions.getTimeForX (getParentWidth())) - 1;
    return snapX (x, first, last, *grid);
}

int NoteComponent::newRightEdge (int value, const Model::Grid* grid) const
{
    const int x = value + dragStartBounds.getWidth() + dragStartBounds.getX();
    if (!isUsableGrid (grid))
        return x;
    // Starts one point after the one nearest the note's left edge, so the note keeps at least one
    // grid step: from point 4 the right edge can go back to 5.
    const int first = grid->getIndexOfNearestPoint (timePositions.getTimeForX (dragStartBounds.getX())) + 1;
    const int last = grid->getIndexOfNearestPoint (timePositions.getTimeForX (getParentWidth()));
    return snapX (x, first, last, *grid);
}

// Finds the pitch a drag points at and returns its top and bottom pixels. A previewed note decides
// if there is one; otherwise the pointer's height does.
NoteComponent::Row NoteComponent::pitchRow (int dy) const
{
    using MusicTheory::Frequency;
    auto& file = application.getModel().file;
    auto& engine = file.getEngineState();
    const auto tuning = frequencyPositions.getTuningFrequency();
    const int semitones = engine.transpose.get() + (engine.octaveUp.get() ? 12 : 0);

    MusicTheory::Pitch pitch = MusicTheory::Pitch::C4;
    // The preview note includes the transposition, which is taken off to get the written pitch: 74
    // with a transpose of 2 and the octave up gives 60. Zero means no preview, and a negative
    // result falls back to the pointer's height.
    if (const int previewed = engine.getPreviewNote() - semitones;
        engine.getPreviewNote() != 0 && previewed >= 0)
    {
        pitch = MusicTheory::Pitch::fromMidiNoteNumber (previewed);
    }
    else
    {
        const int y = dragStartBounds.getY() + dragStartBounds.getHeight() / 2 + dy;
        const auto range = file.getViewState().spectrogramRange.get();
        // The inner jmax keeps the upper limit from falling below the lower one, which jlimit
        // requires.
        const double hz = juce::jlimit (range.getStart().getHz(),
                                        juce::jmax (range.getStart().getHz(), range.getEnd().getHz()),
                                        frequencyPositions.getFrequencyAtPosition (y).getHz());
        pitch = MusicTheory::Pitch::fromFrequency (Frequency (hz), tuning);
    }

    const double f = pitch.getFrequency (tuning).getHz();
    // An octave has 1200 cents, so multiplying and dividing by this ratio puts both borders at the
    // same musical distance from the pitch. The higher frequency gives the smaller y.
    const double ratio = std::pow (2.0, halfSemitoneCents / 1200.0);
    const int top = frequencyPositions.getRoundedPositionOfFrequency (Frequency (f * ratio));
    const int bottom = frequencyPositions.getRoundedPositionOfFrequency (Frequency (f / ratio));
    return {top, juce::jmax (bottom, top)};
}

void NoteComponent::updateDrag (juce::Point<int> offset, juce::Point<int> startPosition,
                                const Model::Grid* grid)
{
    if (dragMode == notDragging)
    {
        // startPosition is in the parent's coordinates, hence the subtraction. The zone is stored
        // directly as the mode, so the zone and mode values must correspond.
        dragMode = hitZone (startPosition - getPosition());
        dragStartBounds = getBounds();
    }
    if (!isUsableGrid (grid))
        grid = nullptr;

    const auto& s = dragStartBounds;
    // Adding this to the offset puts the dragged edge under the pointer itself. For a note from
    // 100 to 160 pressed at 150 it is -10; after moving 25 the edge goes to 160 + 15 = 175, where
    // the pointer is. A note that starts without an area uses the plain offset.
    const int grab = (s.getWidth() <= 0 || s.getHeight() <= 0)
                         ? 0
                         : startPosition.x - s.getX() - (dragMode == leftEdge ? 0 : s.getWidth());

    juce::Rectangle<int> r;
    switch (dragMode)
    {
    case move:
    {
        const int left = newLeftEdge (offset.x, grid);
        const auto row = pitchRow (offset.y);
        int x = left, width = s.getWidth();
        if (grid != nullptr)
        {
            // The right end snaps on its own, so the width can change with the grid: left 120 and
            // width 60 aim at 180, and a nearest point at 176 makes it 56. At the grid's end right
            // may fall before left, which the next two lines turn into width 0.
            const int right = snapX (left + s.getWidth(), 0, -1, *grid);
            x = juce::jmin (left, right);
            width = juce::jmax (right - left, 0);
        }
        r = {x, row.top, width, row.bottom - row.top};
        break;
    }
    case rightEdge:
    {
        // At least one pixel remains, however far the edge is dragged past the other one; the left
        // edge below keeps the same rule.
        const int right = juce::jmax (newRightEdge (grab + offset.x, grid), s.getX() + 1);
        r = {s.getX(), s.getY(), right - s.getX(), s.getHeight()};
        break;
    }
    case leftEdge:
    {
        const int left = juce::jmin (newLeftEdge (grab + offset.x, grid), s.getRight() - 1);
        r = {left, s.getY(), s.getRight() - left, s.getHeight()};
        break;
    }
    case newNote:
    {
        // A new note keeps its left edge while its right edge and its pitch both follow the
        // pointer.
        const int right = juce::jmax (newRightEdge (grab + offset.x, grid), s.getX() + 1);
        const auto row = pitchRow (offset.y);
        r = {s.getX(), row.top, right - s.getX(), row.bottom - row.top};
        break;
    }
    default:
        return;
    }

    setBounds (r.withWidth (juce::jmax (r.getWidth(), 0)).withHeight (juce::jmax (r.getHeight(), 0)));
    // Needed even when the bounds come out unchanged: the first call has already switched to the
    // drag look, and the cached image still shows the old one.
    repaint();
}

} // namespace ostrel::Vendrall::Features::PianoRollView
