#include "NoteComponent.h"

#include <Vendrall/Model/Model.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
namespace MT = MusicTheory;

// Equal temperament from A4: 69 gives 440 Hz, 57 gives 220 Hz. Fractions are allowed, which is how
// the view range gets its half-semitone ends.
MT::Frequency midiFrequency (double midi)
{
    return MT::Frequency (440.0 * std::pow (2.0, (midi - 69.0) / 12.0));
}

/**
    The notes component's two mappings: 0 to 10 s over 1000 pixels, and 48 semitones over 480 pixels, from
    half a semitone below B2 (47) to half a semitone above B6 (95), so that the lane of MIDI note m runs
    from y = (95 - m) x 10 to (96 - m) x 10.
*/
struct NotesStandIn : juce::Component, TimePositionManager, FrequencyPositionManager
{
    NotesStandIn() { setSize (1000, 480); }
    juce::Range<int> getPixelRange() const override { return {0, getWidth()}; }
    juce::Range<double> getTimeRange() const override { return {0.0, 10.0}; }
    juce::Range<int> getPositionRange() const override { return {0, getHeight()}; }
    juce::Range<Frequency> getFrequencyRange() const override { return range(); }
    Frequency getTuningFrequency() const override { return Frequency (440.0); }
    // Static, so that the fixture can write the same range into the document's view state that the
    // mapping itself uses.
    static juce::Range<Frequency> range() { return {midiFrequency (47.5), midiFrequency (95.5)}; }
};

// The top pixel of a MIDI note's lane: 60 gives 350, and one semitone lower gives 360, since pitch
// falls as y grows.
int laneTop (int midi)
{
    return (95 - midi) * 10;
}

struct NoteComponentTest : Vendrall::testing::ViewTest
{
    NoteComponentTest()
    {
        auto& file = model().file;
        // The committed and the previewed range start out equal, so no frequency preview is
        // running until a test changes one of them.
        file.getViewState().spectrogramRange.set (NotesStandIn::range());
        file.getViewState().spectrogramRangePreview.set (NotesStandIn::range());
        // The beats are eighth notes, one every half second: a grid point every 50 pixels.
        auto& analysis = file.getAnalysis();
        analysis.timeSignature.set (MT::TimeSignature::fourFour());
        for (int i = 0; i < 24; ++i)
            analysis.beats.addBeat (0.5 * i, i % 8);
        // The last of the 24 beats falls at 11.5 s, so all of them lie within the length. The
        // grids are updated after signature, beats and length are in place.
        file.length.set (juce::RelativeTime (12.0));
        file.updateGrids();
    }

    const Model::Grid& eighthGrid()
    {
        return model().file.getGrids().getGrid (Model::Grid::Resolution::eighth, Model::Grid::Alignment::none,
                                                0, 1, Model::Grid::TupletMode::straight);
    }

    /** A note component in the stand-in at the bounds. */
    NoteComponent& place (juce::Rectangle<int> bounds, Model::Note* note = nullptr)
    {
        // The parent is passed twice, once as the time mapping and once as the frequency mapping.
        notes.push_back (std::make_unique<NoteComponent> (*application, note, parent, parent));
        auto& n = *notes.back();
        // Added before it gets its bounds, so that the component already has a parent when it is
        // resized and its click area can be placed there.
        parent.addAndMakeVisible (n);
        n.setBounds (bounds);
        return n;
    }

    NotesStandIn parent;
    // Declared after the parent, so destroyed before it: the components hold references to its
    // mappings. The unique pointers keep references returned earlier valid when the vector grows.
    std::vector<std::unique_ptr<NoteComponent>> notes;
};

// A 30 pixel note has a right band of 10 (from x 20) and a left band of 6 (x 0 to 5). At width 2
// both bands round down to 0 and the whole note is body.
TEST_F (NoteComponentTest, HitZonesAcrossNoteWidths)
{
    struct Case
    {
        int width;
        std::vector<std::pair<int, int>> xAndZone;
    };
    // Right band min(w / 3, 24), left band min(w / 3, 6), the right tested first; points clamped into the
    // note, so a press beside it counts as its nearest column.
    const Case cases[] = {
        {1, {{-4, 1}, {0, 1}, {5, 1}}},
        {2, {{-4, 1}, {0, 1}, {1, 1}, {6, 1}}},
        {3, {{-4, 2}, {0, 2}, {1, 1}, {2, 3}, {9, 3}}},
        {30, {{0, 2}, {5, 2}, {6, 1}, {19, 1}, {20, 3}, {29, 3}, {40, 3}}},
        {90, {{5, 2}, {6, 1}, {65, 1}, {66, 3}, {89, 3}}},
    };
    for (const auto& c : cases)
    {
        auto& n = place ({100, 100, c.width, 10});
        for (const auto& [x, zone] : c.xAndZone)
        {
            EXPECT_EQ (n.hitZone ({x, 5}), zone) << "width " << c.width << ", x " << x;
            // A press above the note must give the same zone: y is clamped as well and has no say
            // in the choice.
            EXPECT_EQ (n.hitZone ({x, -3}), zone) << "above, width " << c.width << ", x " << x;
        }
    }
}

TEST_F (NoteComponentTest, CursorsByZoneAndTheDefaultForAMutedNote)
{
    auto* note = model().file.getAnalysis().notes.addNote (2.0, MT::Pitch::C4, 1.0);
    ASSERT_NE (note, nullptr);
    auto& n = place ({200, laneTop (60), 90, 10}, note);
    using C = juce::MouseCursor;
    // In a note 90 wide, x 40 is body, x 2 lies in the left band and x 80 in the right one, which
    // starts at 66.
    EXPECT_EQ (n.getMouseCursorAt ({40, 5}), C (C::DraggingHandCursor));
    EXPECT_EQ (n.getMouseCursorAt ({2, 5}), C (C::LeftRightResizeCursor));
    EXPECT_EQ (n.getMouseCursorAt ({80, 5}), C (C::LeftRightResizeCursor));
    // Muting takes the drag and resize cursors away from the edges as well as from the body.
    note->isMuted.set (true);
    EXPECT_EQ (n.getMouseCursorAt ({40, 5}), C (C::NormalCursor));
    EXPECT_EQ (n.getMouseCursorAt ({2, 5}), C (C::NormalCursor));
}

// For a 2 by 10 note the area grows by 22 / 2 = 11 pixels left and right and 14 / 2 = 7 above and
// below. Odd differences round down, which is why a 1 by 1 note ends up at 23.
TEST_F (NoteComponentTest, TheClickAreaReachesTheTargetBehindTheNotesAndHoldsDuringAFrequencyPreview)
{
    struct Case
    {
        juce::Rectangle<int> note, area;
    };
    // Grown by max(24 - size, 3) / 2 each side.
    const Case cases[] = {{{100, 100, 2, 10}, {89, 93, 24, 24}},
                          {{100, 100, 1, 1}, {89, 89, 23, 23}},
                          {{100, 100, 30, 30}, {99, 99, 32, 32}},
                          {{100, 100, 23, 40}, {99, 99, 25, 42}}};
    for (const auto& c : cases)
    {
        auto& n = place (c.note);
        EXPECT_EQ (n.getClickArea().getBounds(), c.area);
        EXPECT_EQ (n.getClickArea().getParentComponent(), &parent);
        EXPECT_EQ (parent.getIndexOfChildComponent (&n.getClickArea()), 0) << "behind every note";
    }

    auto& n = *notes.front();
    const auto before = n.getClickArea().getBounds();
    // Changes the previewed range alone. It now differs from the committed one, which is what
    // makes a frequency preview, so moving the note must leave its click area where it was.
    model().file.getViewState().spectrogramRangePreview.set ({midiFrequency (50.0), midiFrequency (70.0)});
    n.setBounds (n.getBounds().translated (0, 40));
    EXPECT_EQ (n.getClickArea().getBounds(), before);

    n.setVisible (false);
    EXPECT_FALSE (n.getClickArea().isVisible());
    // The click area is a sibling and not a child, so it has to leave the parent along with its
    // note.
    parent.removeChildComponent (&n);
    EXPECT_EQ (n.getClickArea().getParentComponent(), nullptr);
}

TEST_F (NoteComponentTest, DragsMoveAndResizeWithAndWithoutTheGrid)
{
    const auto& grid = eighthGrid();
    ASSERT_GT (grid.getNumPoints(), 10);
    // Ties the grid to the pixels: point 4 at 2 s is x 200, the left edge of the note in the cases
    // below.
    ASSERT_NEAR (grid.getPoint (4).time, 2.0, 1e-9);
    Model::Grid onePoint;

    struct Case
    {
        const char* name;
        juce::Point<int> start, offset; // start in the stand-in
        const Model::Grid* grid;
        int mode;
        juce::Rectangle<int> expected;
    };
    // The note: 2 s to 3 s (x 200 to 300), MIDI 60.
    const juce::Rectangle<int> at (200, laneTop (60), 100, 10);
    // The vertical centre, 355, keeps each press inside the note's row; x alone then decides the
    // mode.
    const int mid = at.getCentreY();
    const Case cases[] = {
        {"move", {250, mid}, {37, 0}, nullptr, 1, {237, laneTop (60), 100, 10}},
        {"move a semitone down", {250, mid}, {0, 10}, nullptr, 1, {200, laneTop (59), 100, 10}},
        {"move two up, snapped", {250, mid}, {37, -20}, &grid, 1, {250, laneTop (62), 100, 10}},
        {"move on a one-point grid", {250, mid}, {37, 0}, &onePoint, 1, {237, laneTop (60), 100, 10}},
        {"right edge", {295, mid}, {22, 0}, nullptr, 3, {200, laneTop (60), 117, 10}},
        {"right edge, snapped", {295, mid}, {32, 7}, &grid, 3, {200, laneTop (60), 150, 10}},
        {"right edge past the left", {295, mid}, {-150, 0}, nullptr, 3, {200, laneTop (60), 1, 10}},
        {"right edge past the left, snapped", {295, mid}, {-150, 0}, &grid, 3, {200, laneTop (60), 50, 10}},
        {"left edge", {202, mid}, {-30, 0}, nullptr, 2, {172, laneTop (60), 128, 10}},
        {"left edge past the right", {202, mid}, {200, 0}, nullptr, 2, {299, laneTop (60), 1, 10}},
        {"left edge, snapped", {202, mid}, {-30, 0}, &grid, 2, {150, laneTop (60), 150, 10}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh component for each case, so that the mode comes from this case's start point and
        // not from an earlier drag. Snapped example: the right edge goes from 300 to 332, the
        // nearest grid point is 350, and the width becomes 150.
        auto& n = place (at);
        n.updateDrag (c.offset, c.start, c.grid);
        EXPECT_EQ (n.dragMode, c.mode);
        EXPECT_EQ (n.dragStartBounds, at);
        EXPECT_EQ (n.getBounds(), c.expected);
    }
}

// With 67 previewed and a transposition of 2 the note lands on row 65, although the pointer, 30
// pixels down, is on row 61. A previewed note of 0 counts as none.
TEST_F (NoteComponentTest, ANewNoteStretchesToThePointerOnThePreviewedRow)
{
    auto& engine = model().file.getEngineState();
    struct Case
    {
        const char* name;
        int previewNote, transpose;
        juce::Point<int> offset;
        juce::Rectangle<int> expected;
    };
    // Drawn from x 400, a lane's height at MIDI 64; the previewed note (less the transposition) wins over
    // the pointer's height.
    const Case cases[] = {
        {"to the right", 0, 0, {80, 0}, {400, laneTop (64), 80, 10}},
        {"down a third", 0, 0, {80, 30}, {400, laneTop (61), 80, 10}},
        {"to the left: one pixel", 0, 0, {-50, 0}, {400, laneTop (64), 1, 10}},
        {"previewed 67, transposed by 2", 67, 2, {80, 30}, {400, laneTop (65), 80, 10}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.setPreviewNote (c.previewNote);
        engine.transpose.set (c.transpose);
        auto& n = place ({400, laneTop (64), 0, 10});
        // Mode and start bounds are set by hand, as the notes component does when a hold starts a
        // drawing; otherwise the first update would derive the mode from the press position.
        n.dragMode = NoteComponent::newNote;
        n.dragStartBounds = n.getBounds();
        n.updateDrag (c.offset, {400, laneTop (64) + 5}, nullptr);
        EXPECT_EQ (n.dragMode, NoteComponent::newNote);
        EXPECT_EQ (n.getBounds(), c.expected);
    }
    // Takes back the 67 and the 2 that the last case left in the engine state.
    engine.setPreviewNote (0);
    engine.transpose.set (0);
}

} // namespace
} // namespace ostrel::Vendrall::Features::PianoRollView
